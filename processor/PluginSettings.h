#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The values of an instance that are not host parameters, as saved with the
// plug-in state in a "PluginSettings" tree.
struct PluginSettings
{
    int oversampling = 0;
    bool dcBlocking = true;
    int overflowMode = 0;
    bool gainLink = false;
    bool autoNormalize = false;
    int editorWidth = 0;
    int editorHeight = 0;
    int lastSelectedLane = -1;
    juce::String pluginPresetPath;
    juce::String irPath;

    static const juce::Identifier treeType;

    juce::ValueTree toValueTree() const;

    // Reads a "PluginSettings" tree: absent properties take their defaults,
    // oversampling and overflow mode are clamped, an absent overflow mode comes
    // from the older "softClipping" flag. Nothing for another or an invalid tree.
    static std::optional<PluginSettings> fromValueTree(const juce::ValueTree& tree);

    bool operator==(const PluginSettings&) const = default;
};

namespace settings_io
{
// An int property read without trusting its type: non-numbers, NaN and values
// outside the int range give the fallback or the nearest int.
int readInt(const juce::ValueTree& tree, const juce::Identifier& id, int fallback);
bool readBool(const juce::ValueTree& tree, const juce::Identifier& id, bool fallback);
// A double property, finite or the fallback.
double readDouble(const juce::ValueTree& tree, const juce::Identifier& id, double fallback);
} // namespace settings_io
