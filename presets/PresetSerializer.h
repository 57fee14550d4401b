#pragma once

#include "presets/PresetTypes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The ".tfunc" curve preset format, and metadata edits on preset files of
// either kind. Stateless; any thread may call these.
namespace Service::PresetSerializer
{
inline constexpr int tableSize = 16384;
inline constexpr int formatVersion = 5;

// Inflated sample payloads beyond this are refused.
inline constexpr size_t maxPayloadBytes = size_t(8) << 20;

struct EncodeResult
{
    bool ok = false;
    juce::MemoryBlock data;
    juce::String error;
};

struct DecodeResult
{
    bool ok = false;
    std::vector<double> table;
    juce::String error;
};

struct PresetMetadata
{
    juce::String name, artist, tags, description, remoteSlug;
    juce::String createdAt;  // ISO 8601; empty when the file does not record it
    bool ok = false;         // the bytes hold a curve preset tree
};

EncodeResult encodeTransferFunction(const std::vector<double>& table, const juce::String& artist);

DecodeResult decodeTransferFunction(const void* data, int size, int tableSize);
DecodeResult readTransferFunction(const juce::ValueTree& tree, int tableSize);

std::vector<double> samplesToDoubles(const juce::MemoryBlock& block, int count, bool isFloat32);
std::vector<double> resampleLinear(const std::vector<double>& input, int size);

PresetMetadata readMetadata(const void* data, int size);
int peekFormatVersion(const void* data, int size);

juce::String formatDisplayName(const juce::String& name, const juce::String& artist, const juce::String& extra);
PresetType presetTypeFromExtension(const juce::File& file);

// The reason given for a file that was read but holds no preset.
inline constexpr const char* unreadablePresetText = "Not a readable preset (damaged or another format)";

// A listing's metadata; readError tells why a file cannot be used.
BrowserMetadata readBrowserMetadata(const juce::File& file);

// Both rewrite the file as a new file, so they first record the old file's
// creation time in the metadata ("createdAt") when it holds none: lists that
// sort by age keep the preset where it was.
bool writeMetadata(const juce::File& file, const BrowserMetadata& metadata);
bool writeRemoteInfo(const juce::File& file,
                     const juce::String& remoteSlug,
                     const juce::String& name,
                     const juce::String& description,
                     const juce::StringArray& tags,
                     const juce::String& artist);

bool makeUploadPayload(const juce::File& file, juce::MemoryBlock& payload);

// IEEE-754 binary32 values, little-endian.
juce::MemoryBlock floatsToBytes(const float* values, size_t count);

// Parses untrusted preset bytes as a ValueTree; invalid when they are not one.
juce::ValueTree parseTree(const void* data, int size);
} // namespace Service::PresetSerializer
