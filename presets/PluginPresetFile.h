#pragma once

#include "presets/PresetSerializer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The ".qvxpreset" whole-plug-in preset format. Stateless.
namespace Service::PluginPresetFile
{
inline constexpr int formatVersion = 4;
inline constexpr int thumbnailPoints = 128;
inline constexpr int thumbnailPositions = 5;

// The root type shared by the writer and the readers.
extern const juce::Identifier rootType;

struct Settings
{
    int oversampling = 0;
    bool dcBlocking = true;
    int overflowMode = 0;
    bool gainLink = false;
    bool autoNormalize = false;
};

// A factory impulse response travels by key and file name, any other file by
// file name, content hash and bytes. No key and no data: none.
struct EmbeddedImpulseResponse
{
    juce::String factoryKey;
    juce::String fileName;
    juce::String contentHash;
    juce::MemoryBlock data;
};
using ImpulseResponseInfo = EmbeddedImpulseResponse;

struct ReadResult
{
    bool ok = false;
    juce::ValueTree laneMixer;
    juce::ValueTree parameters;
    juce::ValueTree pluginSettings;
    int formatVersion = 0;
    bool hasImpulseResponse = false;
    EmbeddedImpulseResponse impulseResponse;
    juce::String error;
};

struct Metadata
{
    juce::String name, description, tags, artist, createdAt;
    int numLanes = -1;
    int mixerMode = -1;
    bool ok = false;  // the bytes hold a preset tree
};

// Renders the current mix at the given morph positions, 128 points each,
// position by position; false when it cannot.
using ThumbnailRenderer = std::function<bool(float* out, const float* morphPositions)>;

juce::ValueTree makeThumbnail(const ThumbnailRenderer& render);

// The bytes of a complete file from the lane mixer's state tree and its
// thumbnail renderer (may be empty), and the parameter state tree.
PresetSerializer::EncodeResult write(const juce::ValueTree& laneMixerState,
                                     const ThumbnailRenderer& renderThumbnail,
                                     const juce::ValueTree& parameterState,
                                     const Settings& settings,
                                     const juce::String& artist,
                                     const juce::String& description,
                                     const juce::String& tags,
                                     const juce::String& createdAt,
                                     const EmbeddedImpulseResponse& impulseResponse);

inline juce::ValueTree parameterStateOf(juce::AudioProcessorValueTreeState& parameters)
{
    return parameters.copyState();
}

inline juce::ValueTree parameterStateOf(const juce::ValueTree& parameters)
{
    return parameters;
}

// The same for a lane mixer object (its state tree and thumbnail renderer) and
// the live parameter state or a copy of its tree.
template <typename LaneMixer, typename Parameters>
    requires requires(LaneMixer& m, Parameters&& p, float* out, const float* positions) {
        { m.toValueTree() } -> std::convertible_to<juce::ValueTree>;
        { m.renderThumbnail(out, positions) } -> std::convertible_to<bool>;
        { parameterStateOf(p) } -> std::convertible_to<juce::ValueTree>;
    }
PresetSerializer::EncodeResult write(LaneMixer& mixer,
                                     Parameters&& parameters,
                                     const Settings& settings,
                                     const juce::String& artist,
                                     const juce::String& description,
                                     const juce::String& tags,
                                     const juce::String& createdAt,
                                     const EmbeddedImpulseResponse& impulseResponse)
{
    return write(
        mixer.toValueTree(),
        [&mixer](float* out, const float* positions) { return mixer.renderThumbnail(out, positions); },
        parameterStateOf(parameters), settings, artist, description, tags, createdAt, impulseResponse);
}

ReadResult read(const void* data, int size);
Metadata readMetadata(const void* data, int size);
int peekFormatVersion(const void* data, int size);

// Local time in ISO 8601 with milliseconds and the UTC offset.
juce::String formatLocalTime(const juce::Time& time);
} // namespace Service::PluginPresetFile
