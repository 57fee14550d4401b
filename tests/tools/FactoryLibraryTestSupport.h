#pragma once

#include "platform/Folders.h"
#include "support/TempFolder.h"
#include "tools/factory_library/FactoryLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace factory_test
{
// The factory library as the generator writes it, once per test process, into a
// temporary folder that stands for the machine-wide application-data folder.
struct WrittenFactory
{
    juce::File base = createBase();
    juce::File machine = base.getChildFile("machine");
    factory_library::WrittenLibrary files;

    WrittenFactory() { files = factory_library::writeLibrary(machine); }
    ~WrittenFactory() { base.deleteRecursively(); }

    juce::File maker() const { return machine.getChildFile(platform::makerFolderName); }

    // In memory where the system offers it: every test process writes the library
    // once, and on a busy disk the writes take most of that time.
    static juce::File createBase()
    {
        if (const juce::File shm("/dev/shm"); shm.isDirectory() && shm.hasWriteAccess())
        {
            std::string pattern = shm.getChildFile("qvx-factory-XXXXXX").getFullPathName().toStdString();
            if (::mkdtemp(pattern.data()) != nullptr)
                return juce::File(juce::String(pattern));
        }
        return test_support::createUniqueTempFolder("qvx-factory");
    }
};

inline const WrittenFactory& factory()
{
    static const WrittenFactory written;
    return written;
}

// A private per-user folder over the written factory root, for one test.
struct FactoryRoots
{
    juce::File user = test_support::createUniqueTempFolder("qvx-factory-user");
    platform::ScopedFolderRoots roots { user, factory().machine };

    ~FactoryRoots() { user.deleteRecursively(); }
};

// Every preset file of the library, curve presets first, with its recipe's texts.
struct LibraryPreset
{
    juce::File file;
    factory_library::PresetText text;
    bool isCurve = false;
};

inline std::vector<LibraryPreset> libraryPresets()
{
    std::vector<LibraryPreset> all;
    const auto& written = factory().files;
    const auto& curves = factory_library::curveRecipes();
    const auto& patches = factory_library::patchRecipes();
    for (int i = 0; i < written.curves.size() && i < (int) curves.size(); ++i)
        all.push_back({ written.curves[i], curves[(size_t) i].text, true });
    for (int i = 0; i < written.patches.size() && i < (int) patches.size(); ++i)
        all.push_back({ written.patches[i], patches[(size_t) i].text, false });
    return all;
}

inline juce::StringArray tagsOf(const factory_library::PresetText& text)
{
    juce::StringArray tags;
    tags.addTokens(text.tags, ",", {});
    tags.trim();
    tags.removeEmptyStrings();
    return tags;
}
} // namespace factory_test
