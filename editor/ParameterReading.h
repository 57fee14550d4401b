#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A parameter's plain value as the parameter itself holds it. Unlike the tree's raw
// value, it is already current inside the parameter's own change listeners, which run
// before the tree's copy is updated.
inline float currentPlainValue(const juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                               float fallback = 0.0f)
{
    const auto* parameter = tree.getParameter(id);
    return parameter != nullptr ? parameter->convertFrom0to1(parameter->getValue()) : fallback;
}

inline int currentIndex(const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return juce::roundToInt(currentPlainValue(tree, id));
}
