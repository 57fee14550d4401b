#pragma once

#include "editing/Snapshot.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>

// The whole plug-in at one moment, for undo: the curve editor's state per
// registration, the parameter values, the settings, the mixer mode, the
// impulse-response file and the plug-in preset path.
struct CompositeSnapshot
{
    std::map<juce::String, transfer_function_editor::Snapshot> laneSnapshots;
    juce::ValueTree parameterState; // a deep copy, never modified after capture
    int oversampling = 0;
    bool dcBlocking = true;
    int overflowMode = 0;
    bool gainLink = false;
    bool autoNormalize = false;
    bool hasSettings = false;
    int mixerMode = 0;
    bool hasMixerMode = false;
    juce::String impulseResponsePath;
    bool hasImpulseResponse = false;
    juce::String pluginPresetPath; // filled by the caller
    juce::String description;      // filled by the caller
    juce::int64 timestampMs = 0;
};
