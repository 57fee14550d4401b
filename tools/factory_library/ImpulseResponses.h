#pragma once

#include "tools/factory_library/FactoryRecipes.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace factory_library
{
inline constexpr double impulseResponseSampleRate = 48000.0;

// The response of a recipe, mono at 48 kHz, scaled to unit energy (so that the
// cabinet keeps the level of broadband material) and faded out at its end.
juce::AudioBuffer<float> synthesiseImpulseResponse(const ImpulseResponseRecipe& recipe);

// The bytes of a 24-bit mono WAV file of the buffer, through the framework's WAV writer.
juce::MemoryBlock encodeWav(const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace factory_library
