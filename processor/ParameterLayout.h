#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The host parameters of the parameter tree, in host order.
namespace ParameterLayout
{
inline constexpr int numParameters = 86;

juce::AudioProcessorValueTreeState::ParameterLayout create();

// A range whose normalised position is logarithmic in the value: start * (end/start)^p.
juce::NormalisableRange<float> makeLogRange(float start, float end);
} // namespace ParameterLayout
