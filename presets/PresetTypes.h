#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
enum class PresetType
{
    plugin = 0,            // ".qvxpreset"
    transferFunction = 1,  // ".tfunc"
    any = 2
};

// One preset file's metadata as lists show it.
struct BrowserMetadata
{
    juce::String name, description, tags, artist;
    juce::int64 createdAt = 0;  // ms since 1970-01-01 UTC, 0 when unknown
    juce::String remoteSlug;
    int numLanes = -1;
    int mixerMode = -1;
    juce::String readError;     // why the file could not be read; empty when it was
};
} // namespace Service
