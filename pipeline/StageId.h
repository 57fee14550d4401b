#pragma once

#include <string>

namespace dsp_core::audio_pipeline
{
// Identifiers of the chain's stages; their names are the registry keys.
enum class StageId : int
{
    inputGain = 0,
    audioInputWriter = 1,
    softClip = 2,
    waveshaper = 3,
    oversampling = 4,
    dcBlock = 5,
    outputGain = 6,
    dryWetMix = 7,
    hysteresis = 8,
    surge = 9,
    bias = 10,
    autoSquash = 11,
    autoRestore = 12,
    envelopeFollower = 13,
    modulator1 = 14,
    modulator2 = 15,
    tonePre = 16,
    tonePost = 17
};

// The stage's name, or "unknown" for a value outside the enumeration.
std::string toString(StageId id);
} // namespace dsp_core::audio_pipeline
