#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
// The one way the community client (and the update check) reads a JSON
// answer. The reader takes the same texts as JUCE's parser (double- or
// single-quoted strings, its escapes, a trailing comma, anything after the
// top-level value ignored) and gives the same values, but it goes no deeper
// than maxAnswerNesting arrays and objects: a deeper body is refused where
// the bound is reached, so no stack depth depends on what a server sends.
struct JsonAnswer
{
    juce::var value;      // void when the body is not JSON or was refused
    bool refused = false; // nested deeper than the bound

    static constexpr int maxAnswerNesting = 32;

    static JsonAnswer parse(const juce::String& body);
};
} // namespace Service
