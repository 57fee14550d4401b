#pragma once

// Small but complete preset files for the browser benchmarks.
#include "presets/PluginPresetFile.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace bench
{
inline const juce::StringArray& tagPool()
{
    static const juce::StringArray tags { "Tube", "Fuzz", "Tape", "Grit", "Crunch", "Clean Boost", "Diode",
                                          "Amp",  "Pedal", "Maths", "Experimental", "Saturation" };
    return tags;
}

inline juce::String tagsFor(int i)
{
    return tagPool()[i % tagPool().size()] + ", " + tagPool()[(i / 7) % tagPool().size()];
}

// A small full patch numbered n in the folder, with texts, tags, a creation
// time and a lane configuration of its own.
inline void writeBenchPreset(const juce::File& folder, int n)
{
    juce::ValueTree tree(Service::PluginPresetFile::rootType);
    tree.setProperty("formatVersion", Service::PluginPresetFile::formatVersion, nullptr);
    juce::ValueTree metadata("metadata");
    metadata.setProperty("name", "Preset " + juce::String(n), nullptr);
    metadata.setProperty("tags", tagsFor(n), nullptr);
    metadata.setProperty("description", "A sound for bench number " + juce::String(n), nullptr);
    metadata.setProperty("artist", "Artist " + juce::String(n % 50), nullptr);
    metadata.setProperty("createdAt", juce::Time(juce::int64(1600000000000) + n * 60000).toISO8601(true), nullptr);
    tree.appendChild(metadata, nullptr);
    juce::ValueTree mixer("LaneMixer");
    mixer.setProperty("numLanes", 1 + n % 4, nullptr);
    mixer.setProperty("mixerMode", n % 3, nullptr);
    tree.appendChild(mixer, nullptr);
    folder.createDirectory();
    const auto file = folder.getChildFile("Preset " + juce::String(n) + ".qvxpreset");
    {
        juce::FileOutputStream out(file);
        tree.writeToStream(out);
    }
    // Written long ago, as a library is that a browser opens again.
    file.setLastModificationTime(juce::Time(juce::int64(1600000000000) + n * 60000));
}
} // namespace bench
