#pragma once

#include "tools/factory_library/FactoryRecipes.h"

#include <juce_core/juce_core.h>

// Writes the factory library: the curve presets, whole-plug-in presets and
// impulse responses that the installer puts into the machine-wide folders.
// The files come from the plug-in's own writers, so they are exactly what the
// plug-in saves, and they are the same bytes on every run.
namespace factory_library
{
inline constexpr const char* artistName = "Halvik";

struct WrittenLibrary
{
    bool ok = false;
    juce::String error;
    juce::Array<juce::File> curves, patches, impulseResponses;
};

// Writes everything below machineRoot / "Halvik" ("Transfer Functions",
// "Quorvex" and "Impulse Responses"), replacing files of the same names.
// Message thread; the folder roots are pointed at machineRoot and a scratch
// per-user folder while it runs, and put back afterwards.
WrittenLibrary writeLibrary(const juce::File& machineRoot);

// Where a preset of the library lies relative to its factory folder.
juce::String relativePathOf(const PresetText& text, const juce::String& extension);

// The creation time recorded in the n-th file of a kind: fixed, one minute apart.
juce::String creationTimeText(int index);
} // namespace factory_library
