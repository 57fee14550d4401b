/*
 * Helpers shared by the community calls. They sort an HTTP status into an error kind, tell a
 * missing answer from a refused one, pick the failure text a view shows, read the service's time
 * texts, and join two labels with a middle dot.
 */
#include "community/CommunityRecords.h"
#include "community/HttpTransport.h"

namespace Service
{
CommunityErrorKind errorKindForStatus(int statusCode)
{
    // Zero or below means no status arrived at all; 1xx and 3xx statuses fall through to Other.
    if (statusCode <= 0)
        return CommunityErrorKind::Network;
    if (statusCode >= 200 && statusCode <= 299)
        return CommunityErrorKind::None;
    if (statusCode >= 400 && statusCode <= 499)
        return CommunityErrorKind::ClientError;
    if (statusCode >= 500)
        return CommunityErrorKind::ServerError;
    return CommunityErrorKind::Other;
}

bool isNoConnection(CommunityErrorKind kind, const juce::String& error)
{
    return kind == CommunityErrorKind::Network && (error.isEmpty() || error == HttpResponse::networkError().error);
}

juce::String describeCommunityFailure(CommunityErrorKind kind, const juce::String& error, const juce::String& fallback)
{
    if (isNoConnection(kind, error))
        return "No internet connection";
    return error.isNotEmpty() ? error : fallback;
}

juce::Time parseServerTimestamp(const juce::String& text)
{
    if (text.isEmpty())
        return juce::Time(0);

    auto s = text.replaceCharacter(' ', 'T');
    // A text holding "Z" or "+" already has a zone. "YYYY-MM-DD hh:mm:ss" becomes
    // "YYYY-MM-DDThh:mm:ss", whose last '-' is at index 7, so "Z" is added.
    if (! s.endsWithChar('Z') && ! s.containsChar('+'))
    {
        // A "-" at position 10 or later starts a zone offset after the time.
        if (s.lastIndexOfChar('-') < 10)
            s << "Z";
    }
    return juce::Time::fromISO8601(s);
}

juce::String joinWithMiddleDot(const juce::String& a, const juce::String& b)
{
    auto result = a;
    if (b.isNotEmpty())
        result << " " << juce::String::charToString((juce::juce_wchar) 0x00B7) << " " << b;
    if (result.length() > 120)
        result = result.substring(0, 120);
    return result;
}
} // namespace Service
