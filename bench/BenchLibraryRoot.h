#pragma once

#include "platform/Folders.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace bench
{
// A new temporary folder holding the per-user and machine-wide roots for the
// run, with a factory and a user preset folder in them; removed at the end.
struct BenchLibraryRoot
{
    juce::File root;
    std::unique_ptr<platform::ScopedFolderRoots> roots;
    juce::File factory = root.getChildFile("machine/Presets");
    juce::File user = root.getChildFile("user/Presets");

    explicit BenchLibraryRoot(const juce::String& name)
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile(name, "")),
          roots(std::make_unique<platform::ScopedFolderRoots>(root.getChildFile("user"), root.getChildFile("machine")))
    {
    }

    ~BenchLibraryRoot()
    {
        roots.reset();
        root.deleteRecursively();
    }
};
} // namespace bench
