#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Service
{
struct HttpRequest
{
    enum class Method : std::uint8_t
    {
        Get = 0,
        Post = 1
    };

    juce::String url;         // the whole address, with the query for a GET
    Method method = Method::Get;
    juce::String bearerToken; // empty: no "Authorization" header
    juce::String body;        // JSON, sent only with Post
    int timeoutMs = 10000;    // for the connection
    int deadlineMs = 30000;   // for the whole exchange, connection included; 0: none
};

struct HttpResponse
{
    int statusCode = 0;  // 0 when no connection was made
    juce::String body;   // at most maxBodyBytes of the answer, as UTF-8
    juce::String error;  // "Network error" when no whole answer came (no connection,
                         // a body cut short, the deadline); WebTransfer::headersTooLarge
                         // for an answer with too many or too large headers

    static constexpr int maxBodyBytes = 2 * 1024 * 1024;

    bool isSuccess() const { return error.isEmpty() && statusCode >= 200 && statusCode <= 299; }
    static HttpResponse networkError() { return { 0, {}, "Network error" }; }
};

// Sends one request and blocks until its answer has been read. Every HTTP
// status comes back as an answer; only a missing or broken exchange is an error.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;

    virtual HttpResponse perform(const HttpRequest& request) = 0;

    // Ends the request in flight at once (it answers "Network error") and makes
    // every later request fail without connecting. Called from another thread
    // when the owner shuts down.
    virtual void cancelAll() {}
};
} // namespace Service
