#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

namespace Service
{
// One HTTP exchange as the community client sends it.
struct WebRequest
{
    juce::String url;            // the whole address, with the query for a GET
    bool post = false;
    juce::StringArray headers;   // extra "Name: value" lines
    juce::MemoryBlock body;      // sent only with post
    int connectTimeoutMs = 10000;
    int deadlineMs = 0;          // the whole exchange, connection included; 0: none
};

// A finished exchange: the status (0 when there is no answer), the headers
// and at most the bytes asked for of the body.
struct WebStreamAnswer
{
    int statusCode = 0;
    juce::StringPairArray headers;
    juce::MemoryBlock body;
    bool connected = false;
    juce::String error; // why an answer that came was refused; empty otherwise

    // The text a caller reports when there is no answer.
    juce::String failure() const { return error.isNotEmpty() ? error : juce::String("Network error"); }
};

// One exchange on libcurl's multi interface, driven by the calling thread in
// short polls, so that cancel() from any other thread ends it at once,
// whether it is still connecting or already reading (JUCE's own stream
// cannot end a connection attempt until the connect time-out).
class WebTransfer
{
public:
    explicit WebTransfer(const WebRequest& request);
    ~WebTransfer();

    // Runs the exchange to its end. At most maxBytes (negative: no limit) of
    // the body are kept and the rest is not fetched; with readErrorBodies
    // false the body of an answer outside 200 to 299 is not read. An answer
    // cut short (fewer bytes than announced, a broken chunked body, a reset),
    // the deadline and a cancel all give no answer.
    WebStreamAnswer run(juce::int64 maxBytes, bool readErrorBodies);
    void cancel();

    // An answer with more header lines or header bytes than these is
    // refused: every header is kept, and a flood of them cost time and
    // memory without end.
    static constexpr int maxHeaderLines = 100;
    static constexpr size_t maxHeaderBytes = 64 * 1024;
    static constexpr const char* headersTooLarge = "The answer's headers are too large";

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    int currentStatus() const;
    int redirectsFollowed() const;
    // True when the header block just ended leads to another answer.
    bool startsNewAnswer() const;

    WebRequest request;
    void* easy = nullptr;
    void* multi = nullptr;
    void* headerList = nullptr;
    std::atomic<bool> cancelled { false };
    WebStreamAnswer answer;
    juce::int64 keepBytes = -1;
    // Bytes of answer.body in use: the block grows by doubling while the body
    // arrives (growing it by each chunk copied it over and over, a quadratic
    // cost on a body of megabytes) and is cut to this size at the end.
    size_t bodyUsed = 0;
    void keepBody(const char* data, size_t bytes);
    bool keepErrorBodies = true;
    bool stoppedOnPurpose = false;
    // Header lines and bytes of the answer being read (a redirect followed or
    // an interim answer starts a new count).
    int headerLines = 0;
    size_t headerBytes = 0;
    bool headersRefused = false;
    // The next header line is the first of a block; the status and the
    // redirects followed when the last block began.
    bool atBlockStart = true;
    bool sawStatusLine = false;
    int blockStatus = 0;
    int blockRedirects = 0;

    JUCE_DECLARE_NON_COPYABLE(WebTransfer)
};

// Lets another thread cancel the transfer a worker is running. close()
// cancels the transfer in flight and refuses every later one.
class WebStreamGate
{
public:
    // False when the gate is closed: do not connect.
    bool begin(WebTransfer& transfer);
    void end();

    void close();
    bool isClosed() const;

private:
    mutable std::mutex lock;
    WebTransfer* current = nullptr;
    bool closed = false;
};

// Runs one request through the gate; a closed gate or a cancel gives no answer.
WebStreamAnswer runWebStream(WebStreamGate& gate, const WebRequest& request, juce::int64 maxBytes,
                             bool readErrorBodies = true);
} // namespace Service
