#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The bytes a host keeps for the plug-in: four binary value trees one after
// another (parameters, settings, lane mixer, automation mappings), with no
// header and no lengths of their own.
namespace PluginStateBlob
{
struct Streams
{
    juce::ValueTree parameters;
    juce::ValueTree settings;
    juce::ValueTree laneMixer;
    juce::ValueTree mappings;
};

// Appends the four streams to dest. An invalid tree is written as an empty tree
// of the type the stream should have, so that the next three still follow.
void write(juce::MemoryBlock& dest, const Streams& streams);

// Reads the streams through the checked reader. The first stream that is
// missing, truncated or refused ends the read: it and every later one are
// invalid. Never reads outside [data, data + sizeInBytes).
Streams read(const void* data, int sizeInBytes);

// A copy of a stored parameter tree that is safe to hand to the parameter
// tree: only "PARAM" children with a text "id", the first one per id, and
// their "value" only when it is a finite number. Invalid for another type.
juce::ValueTree sanitiseParameters(const juce::ValueTree& stored, const juce::Identifier& expectedType);
} // namespace PluginStateBlob
