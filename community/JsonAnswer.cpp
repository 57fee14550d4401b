/*
 * Parses a JSON text into a juce::var by recursive descent and refuses nesting deeper than
 * JsonAnswer::maxAnswerNesting. parse hands the body's characters to a BoundedJsonReader. Its
 * readTopLevel accepts an object, an array or an empty body. readObject and readArray call readAny
 * for each element, and readAny picks a string, number, literal or deeper container from the first
 * character. Two private exception types carry a failure out of any depth: Malformed leaves the
 * value void, and TooDeep also sets refused. The reader's only state is its position and depth
 * counter, so each parse uses a fresh reader.
 */
#include "community/JsonAnswer.h"

namespace Service
{
namespace
{
// Thrown for any text the reader does not accept; parse turns it into a void value.
struct Malformed
{
};
// Thrown by enterLevel one level past the bound; parse turns it into refused.
struct TooDeep
{
};

// Recursive descent whose recursion is bounded by the nesting limit: every
// array or object entered counts one level, and the level past the limit
// is refused before anything of it is read.
class BoundedJsonReader
{
public:
    explicit BoundedJsonReader(juce::String::CharPointerType text) : at(text) {}

    // A body of only whitespace gives a void value without throwing. A bare string, number or
    // literal at top level is Malformed, and whatever follows the top-level value is never read.
    juce::var readTopLevel()
    {
        skipWhitespace();
        if (matchIf('{'))
            return readObject();
        if (matchIf('['))
            return readArray();
        if (! isEnd())
            throw Malformed {};
        return {};
    }

private:
    juce::String::CharPointerType at;
    // The number of containers open now; it rises on entry and falls only on a normal exit, since
    // a throw abandons the reader.
    int depth = 0;

    void skipWhitespace() { at = at.findEndOfWhitespace(); }
    juce::juce_wchar peek() const { return *at; }
    bool isEnd() const { return peek() == 0; }

    // Never steps past the terminating zero.
    juce::juce_wchar readChar()
    {
        const auto c = *at;
        if (c != 0)
            ++at;
        return c;
    }

    // Consumes one character only when it matches, so a failed match leaves the position where it
    // was.
    bool matchIf(char c)
    {
        if (peek() != (juce::juce_wchar) c)
            return false;
        ++at;
        return true;
    }

    // Matches the rest of a literal after its first letter; characters matched before a mismatch
    // stay consumed, and the caller then throws.
    bool matchWord(const char* rest)
    {
        for (; *rest != 0; ++rest)
            if (! matchIf(*rest))
                return false;
        return true;
    }

    // After an element: true at a comma, false at the closing bracket.
    bool anotherElement(char closing)
    {
        skipWhitespace();
        if (matchIf(','))
            return true;
        if (matchIf(closing))
            return false;
        // Anything else after an element, including the end of the text, is Malformed.
        throw Malformed {};
    }

    void enterLevel()
    {
        // Counts before checking, so with a bound of 32 the 32nd nested container is read and the
        // 33rd throws before its first element.
        if (++depth > JsonAnswer::maxAnswerNesting)
            throw TooDeep {};
    }

    juce::var readAny()
    {
        skipWhitespace();
        // start keeps the first character's position so a digit can be handed back to readNumber.
        const auto start = at;
        switch (readChar())
        {
            case '{': return readObject();
            case '[': return readArray();
            case '"': return readString('"');
            case '\'': return readString('\'');
            case '-':
                // Whitespace is allowed between the minus sign and the digits; readNumber reads
                // the magnitude and applies the sign.
                skipWhitespace();
                return readNumber(true);
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                // The switch consumed the digit; stepping back lets readNumber read it as the
                // first digit.
                at = start;
                return readNumber(false);
            case 't':
                if (matchWord("rue"))
                    return true;
                break;
            case 'f':
                if (matchWord("alse"))
                    return false;
                break;
            case 'n':
                if (matchWord("ull"))
                    return {};
                break;
            default: break;
        }
        // Also reached for a 't', 'f' or 'n' that does not spell true, false or null.
        throw Malformed {};
    }

    juce::String readString(juce::juce_wchar quote)
    {
        juce::MemoryOutputStream text(256);
        for (;;)
        {
            auto c = readChar();
            if (c == quote)
                break;
            if (c == '\\')
            {
                c = readChar();
                switch (c)
                {
                    case 'a': c = '\a'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'u':
                    {
                        c = 0;
                        for (int i = 0; i < 4; ++i)
                        {
                            const auto digit = juce::CharacterFunctions::getHexDigitValue(readChar());
                            if (digit < 0)
                                throw Malformed {};
                            c = (juce::juce_wchar) ((c << 4) + (juce::juce_wchar) digit);
                        }
                        break;
                    }
                    default: break; // the character itself: quotes, backslash, slash and any other
                }
            }
            // The zero that readChar returns at the end of the text ends an unterminated string
            // here, and an escape that decodes to zero is refused the same way.
            if (c == 0)
                throw Malformed {};
            text.appendUTF8Char(c);
        }
        // The characters are collected as UTF-8 bytes and made into one String at the end.
        return text.toUTF8();
    }

    juce::var readNumber(bool negative)
    {
        // start lies after any minus sign, so a fractional or exponent form is read again from
        // here as a positive double and then negated.
        const auto start = at;
        const auto first = readChar();
        if (first < '0' || first > '9')
            throw Malformed {};

        // Unsigned, so that an absurdly long run of digits wraps instead of
        // overflowing; such a number means nothing either way.
        std::uint64_t magnitude = (std::uint64_t) (first - '0');
        for (;;)
        {
            const auto before = at;
            const auto c = readChar();
            if (c >= '0' && c <= '9')
            {
                magnitude = magnitude * 10u + (std::uint64_t) (c - '0');
                continue;
            }
            if (c == 'e' || c == 'E' || c == '.')
            {
                at = start;
                const auto asDouble = juce::CharacterFunctions::readDoubleValue(at);
                return negative ? -asDouble : asDouble;
            }
            // These characters end the number. The position returns to the terminator so that
            // anotherElement sees it; any other character, such as a letter, throws.
            if (juce::CharacterFunctions::isWhitespace(c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                at = before;
                break;
            }
            throw Malformed {};
        }
        // A magnitude needing more than 31 bits becomes an int64 and anything smaller an int: 42
        // and -42 give ints, while 3000000000 and -2147483648 both give int64.
        const auto value = (juce::int64) magnitude;
        const auto signedValue = negative ? (juce::int64) (0u - magnitude) : value;
        if ((value >> 31) != 0)
            return signedValue;
        return (int) signedValue;
    }

    juce::var readObject()
    {
        enterLevel();
        auto* object = new juce::DynamicObject();
        // The var owns the object at once, so an exception thrown while members are read still
        // frees it.
        juce::var result(object);
        auto& properties = object->getProperties();
        for (;;)
        {
            skipWhitespace();
            // A '}' here closes an empty object or follows a trailing comma.
            const auto c = readChar();
            if (c == '}')
                break;
            if (c != '"')
                throw Malformed {};
            const auto key = readString('"');
            // An empty key is refused before an Identifier is made from it.
            if (key.isEmpty())
                throw Malformed {};
            const juce::Identifier name(key);
            skipWhitespace();
            if (readChar() != ':')
                throw Malformed {};
            // set replaces an earlier value, so with a repeated key the last one wins.
            properties.set(name, readAny());
            if (! anotherElement('}'))
                break;
        }
        --depth;
        return result;
    }

    juce::var readArray()
    {
        enterLevel();
        juce::var result { juce::Array<juce::var>() };
        auto* elements = result.getArray();
        for (;;)
        {
            skipWhitespace();
            // An immediate ']' closes an empty array or follows a trailing comma.
            if (matchIf(']'))
                break;
            // The end of the text inside an array is Malformed instead of being read as an
            // element.
            if (isEnd())
                throw Malformed {};
            elements->add(readAny());
            if (! anotherElement(']'))
                break;
        }
        --depth;
        return result;
    }
};
} // namespace

JsonAnswer JsonAnswer::parse(const juce::String& body)
{
    JsonAnswer answer;
    try
    {
        // The value is assigned only when reading completes, so either exception leaves it void.
        answer.value = BoundedJsonReader(body.getCharPointer()).readTopLevel();
    }
    catch (const Malformed&)
    {
    }
    catch (const TooDeep&)
    {
        answer.refused = true;
    }
    return answer;
}
} // namespace Service
