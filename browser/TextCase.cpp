/*
 * Case-maps characters and strings, and compares them without regard to case. ASCII is handled
 * directly. Other code points go to the C library's towupper_l/towlower_l under a UTF-8 locale
 * made once, or to JUCE's own mapping when no such locale exists. String mapping scans the bytes
 * first and decodes only non-ASCII text; the comparison maps only where two code points differ.
 */
#include "browser/TextCase.h"

#include <locale.h>
#include <wctype.h>

namespace Service::TextCase
{
namespace
{
// A UTF-8 character-type locale made once; null when the C library has none,
// in which case the process locale's mapping is used.
locale_t unicodeLocale() noexcept
{
    // The lambda runs once, at the first call; the three names are tried in order and the first
    // locale the C library accepts is kept for the life of the process.
    static const locale_t locale = []
    {
        for (const char* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" })
            if (auto made = ::newlocale(LC_CTYPE_MASK, name, locale_t(0)))
                return made;
        return locale_t(0);
    }();
    return locale;
}

// Builds a new string by passing each decoded code point through map; reserving the source's UTF-8
// size plus 8 bytes avoids most regrowth when the mapped text stays about the same size.
template <typename Map>
juce::String mapEach(const juce::String& text, Map&& map)
{
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8() + 8);
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        out += juce::String::charToString(map(p.getAndAdvance()));
    return out;
}
} // namespace

juce::juce_wchar toUpper(juce::juce_wchar c) noexcept
{
    // The letters a to z and A to Z lie 32 apart, so ASCII needs no table or locale.
    if (c < 128)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (const auto locale = unicodeLocale())
        return juce::juce_wchar(::towupper_l(wint_t(c), locale));
    return juce::CharacterFunctions::toUpperCase(c);
}

juce::juce_wchar toLower(juce::juce_wchar c) noexcept
{
    if (c < 128)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (const auto locale = unicodeLocale())
        return juce::juce_wchar(::towlower_l(wint_t(c), locale));
    return juce::CharacterFunctions::toLowerCase(c);
}

juce::String toLowerCase(const juce::String& text)
{
    // Plain ASCII text (the usual case) maps without decoding.
    bool ascii = true;
    // Any byte at or above 128 belongs to a multi-byte UTF-8 sequence and stops the scan, sending
    // the text through the per-code-point mapping.
    for (auto* p = text.toRawUTF8(); *p != 0 && ascii; ++p)
        ascii = static_cast<unsigned char>(*p) < 128;
    if (ascii)
        return text.toLowerCase();
    return mapEach(text, toLower);
}

juce::String toUpperCase(const juce::String& text)
{
    bool ascii = true;
    for (auto* p = text.toRawUTF8(); *p != 0 && ascii; ++p)
        ascii = static_cast<unsigned char>(*p) < 128;
    if (ascii)
        return text.toUpperCase();
    return mapEach(text, toUpper);
}

int compareIgnoreCase(const juce::String& a, const juce::String& b) noexcept
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();
    for (;;)
    {
        const auto c1 = p.getAndAdvance();
        const auto c2 = q.getAndAdvance();
        if (c1 == c2)
        {
            if (c1 == 0)
                return 0;
            continue;
        }
        // Only a mismatch is mapped to upper case, so 'a' against 'A' goes on, while "ab" against
        // "a" ends with 'b' against the terminator 0 and returns 1.
        const auto u1 = toUpper(c1);
        const auto u2 = toUpper(c2);
        if (u1 != u2)
            return u1 < u2 ? -1 : 1;
    }
}

bool equalsIgnoreCase(const juce::String& a, const juce::String& b) noexcept
{
    return compareIgnoreCase(a, b) == 0;
}
} // namespace Service::TextCase
