#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace Service
{
// How a community call failed.
enum class CommunityErrorKind : std::uint8_t
{
    None = 0,
    Network = 1,     // no connection; the text is "Network error"
    ClientError = 2, // status 400 to 499
    ServerError = 3, // status 500 and above
    Other = 4        // another status outside 200 to 299, a malformed answer, or a local failure
};

// The kind of a status outside 200 to 299 (0 means no connection).
CommunityErrorKind errorKindForStatus(int statusCode);

// Whether a failed call got no answer at all (no connection, an answer cut
// short or too late), as against an answer that came and was refused (its
// headers too large), which carries no status either but says why.
bool isNoConnection(CommunityErrorKind kind, const juce::String& error);

// The words every view gives a failed call, after its own lead-in: "No
// internet connection" when no answer came; else the call's own error text
// (a refused answer names the refusal), or `fallback` without one.
juce::String describeCommunityFailure(CommunityErrorKind kind, const juce::String& error, const juce::String& fallback);

// One record of the online catalogue.
struct CommunityPreset
{
    juce::String slug;
    juce::String title;
    juce::String description;
    juce::StringArray tags;
    juce::String author;
    juce::String type;
    juce::int64 fileSize = 0;
    int downloadCount = 0;
    juce::String createdAt;
    juce::String updatedAt;
    juce::String status = "active";
};

struct CommunityListResult
{
    std::vector<CommunityPreset> items;
    int statusCode = 0;
    juce::String error;
    CommunityErrorKind errorKind = CommunityErrorKind::None;
    // The service's cursor for the page after this one ("next"); empty when it gave none.
    juce::String nextCursor;
};

struct ProfileResult
{
    juce::String handle;
    int statusCode = 0;
    juce::String error;
};

struct DeviceAuthStartResult
{
    juce::String deviceCode;
    juce::String userCode;
    juce::String verificationUrl;
    int expiresIn = 0;
    int intervalSeconds = 5;
    int statusCode = 0;
    juce::String error;
};

struct DeviceAuthPollResult
{
    enum class Status : std::uint8_t
    {
        Pending = 0,
        Approved = 1,
        Expired = 2,
        Denied = 3,
        Error = 4
    };

    Status status = Status::Error;
    juce::String accessToken;
    juce::String refreshToken;
    int accessExpiresIn = 0;
    int statusCode = 0;
    juce::String error;
};

struct CommunityUploadResult
{
    juce::String slug; // the new catalogue entry
    int statusCode = 0;
    juce::String error;
    CommunityErrorKind errorKind = CommunityErrorKind::None;
};

struct CommunityDownloadResult
{
    juce::File file; // the file written
    int statusCode = 0;
    juce::String error;
    CommunityErrorKind errorKind = CommunityErrorKind::None;
};

struct CommunityFetchResult
{
    juce::MemoryBlock data;
    int statusCode = 0;
    juce::String error;
    CommunityErrorKind errorKind = CommunityErrorKind::None;
};

// The service's time texts as times. A text without a zone is UTC; an empty text is time 0.
juce::Time parseServerTimestamp(const juce::String& text);

// a, then " · " and b when b is not empty; at most 120 characters.
juce::String joinWithMiddleDot(const juce::String& a, const juce::String& b);
} // namespace Service
