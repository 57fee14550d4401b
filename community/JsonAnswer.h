#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
// The one way the community client reads a JSON answer. JUCE's parser
// recurses once per nesting level, so a body nested deeper than
// maxAnswerNesting is refused before it reaches the parser (a hostile or
// broken service could otherwise overflow the worker's stack with a few
// hundred kilobytes of brackets).
struct JsonAnswer
{
    juce::var value;      // void when the body is not JSON or was refused
    bool refused = false; // nested deeper than the bound

    static constexpr int maxAnswerNesting = 32;

    static JsonAnswer parse(const juce::String& body);
    // The deepest nesting of arrays and objects, counted outside strings;
    // stops counting once it passes the limit.
    static int nestingDepth(const juce::String& body, int limit);
};
} // namespace Service
