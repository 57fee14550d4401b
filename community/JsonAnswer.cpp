#include "community/JsonAnswer.h"

namespace Service
{
int JsonAnswer::nestingDepth(const juce::String& body, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (auto p = body.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            deepest = juce::jmax(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        }
        else if (c == ']' || c == '}')
            depth = juce::jmax(0, depth - 1);
    }
    return deepest;
}

JsonAnswer JsonAnswer::parse(const juce::String& body)
{
    JsonAnswer answer;
    if (nestingDepth(body, maxAnswerNesting) > maxAnswerNesting)
    {
        answer.refused = true;
        return answer;
    }
    answer.value = juce::JSON::parse(body);
    return answer;
}
} // namespace Service
