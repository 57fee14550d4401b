#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Checks binary ValueTree data before JUCE parses it. JUCE's reader trusts the
// counts and lengths in the stream (it reserves storage for them and recurses
// without bound), so untrusted data must pass through here first.
namespace Service::SafeValueTreeReader
{
struct Limits
{
    int maxDepth = 64;                     // nested trees and var arrays
    size_t maxItems = size_t(1) << 20;     // trees, properties and array elements
    size_t maxBytes = size_t(256) << 20;   // encoded size of one tree
};

// Encoded size of the tree at the start of `data`; 0 when it is truncated,
// malformed or beyond the limits.
size_t measure(const void* data, size_t size, const Limits& limits = {});

// The tree at the start of `data`, or an invalid tree when measure() refuses it.
juce::ValueTree readFromData(const void* data, size_t size, const Limits& limits = {});

// The tree at the stream's position, moving past it; on refusal the position
// stays and the tree is invalid.
juce::ValueTree readFromStream(juce::MemoryInputStream& stream, const Limits& limits = {});
} // namespace Service::SafeValueTreeReader
