/*
 * Runs one HTTP exchange on libcurl's multi interface and lets another thread cut it short.
 * WebTransfer owns the easy and multi handles. run sets their options and then loops through
 * perform, collect and poll, in slices of at most pollSliceMs, checking the cancel flag and the
 * deadline on each. The static onHeader and onBody callbacks get the transfer as user data; they
 * bound the headers, fill answer, and return 0 to stop the exchange on purpose. WebStreamGate
 * holds the transfer in flight under a mutex so close can cancel it. runWebStream registers a
 * transfer, runs it, unregisters it, and drops its answer once the gate is closed.
 */
#include "community/WebStreamGate.h"

#include <curl/curl.h>

#include <cmath>
#include <cstring>

namespace Service
{
namespace
{
void initialiseCurlOnce()
{
    // The function-local static runs the global init once, on the first transfer, even when
    // several threads start at the same time.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    juce::ignoreUnused(initialised);
}

// easy and multi are stored as void pointers; these helpers turn them back into libcurl's handle
// types.
CURL* easyOf(void* handle) { return static_cast<CURL*>(handle); }
CURLM* multiOf(void* handle) { return static_cast<CURLM*>(handle); }

constexpr int pollSliceMs = 100;
constexpr long maxRedirects = 5;
} // namespace

WebTransfer::WebTransfer(const WebRequest& r) : request(r)
{
    initialiseCurlOnce();
    // Either handle may come back null, and run then gives no answer.
    easy = curl_easy_init();
    multi = curl_multi_init();
}

WebTransfer::~WebTransfer()
{
    // The easy handle leaves the multi handle before either is cleaned up, and the header list is
    // freed last because the easy handle refers to it.
    if (multi != nullptr && easy != nullptr)
        curl_multi_remove_handle(multiOf(multi), easyOf(easy));
    if (easy != nullptr)
        curl_easy_cleanup(easyOf(easy));
    if (multi != nullptr)
        curl_multi_cleanup(multiOf(multi));
    if (headerList != nullptr)
        curl_slist_free_all(static_cast<curl_slist*>(headerList));
}

void WebTransfer::cancel()
{
    // run reads the flag at the top of each slice; the wakeup ends a curl_multi_poll already
    // waiting, so the cancel does not wait out the slice.
    cancelled = true;
    if (multi != nullptr)
        curl_multi_wakeup(multiOf(multi));
}

int WebTransfer::currentStatus() const
{
    long status = 0;
    curl_easy_getinfo(easyOf(easy), CURLINFO_RESPONSE_CODE, &status);
    return (int) status;
}

size_t WebTransfer::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto& transfer = *static_cast<WebTransfer*>(self);
    const auto bytes = size * count;
    // Only the first line of a header block is a status line, and only one
    // that begins a new answer ends the count of the last: the final answer
    // after an interim one ("100 Continue"), or the answer to a redirect libcurl
    // followed. Any other line, whatever it begins with, counts toward the bound.
    const bool statusLine = transfer.atBlockStart && bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0
                            && (! transfer.sawStatusLine || transfer.startsNewAnswer());
    if (statusLine)
    {
        // Each new answer starts its own count, so an interim block and the final one are bounded
        // separately.
        transfer.headerLines = 0;
        transfer.headerBytes = 0;
    }
    transfer.headerBytes += bytes;
    // Returning 0 makes libcurl end the transfer with a write error, and run then reports
    // headersTooLarge. Either the 101st line of one answer or the line that takes its bytes past
    // 64 KiB ends it.
    if (++transfer.headerLines > maxHeaderLines || transfer.headerBytes > maxHeaderBytes)
    {
        transfer.headersRefused = true;
        return 0; // ends the exchange
    }

    const auto line = juce::String::fromUTF8(data, (int) bytes).trimEnd();
    // The empty line ends a block.
    transfer.atBlockStart = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
    if (statusLine)
    {
        transfer.sawStatusLine = true;
        // "HTTP/1.1 200 OK" gives "200 OK" and so 200.
        transfer.blockStatus = line.fromFirstOccurrenceOf(" ", false, false).getIntValue();
        // Recording the redirect count when this block begins lets startsNewAnswer detect that a
        // later block follows a redirect.
        transfer.blockRedirects = transfer.redirectsFollowed();
        // Only the headers of the last answer read are kept.
        transfer.answer.headers.clear();
    }
    else if (const int colon = line.indexOfChar(':'); colon > 0)
    {
        const auto name = line.substring(0, colon).trim();
        const auto value = line.substring(colon + 1).trim();
        auto& headers = transfer.answer.headers;
        const auto previous = headers.getValue(name, {});
        // A repeated header name keeps every value, joined by commas: two "Vary" lines "a" and "b"
        // give "a,b".
        headers.set(name, previous.isEmpty() ? value : previous + "," + value);
    }
    return bytes;
}

bool WebTransfer::startsNewAnswer() const
{
    // Checked at the next status line: the block before it led to another answer when its status
    // was 1xx or libcurl followed a redirect after the block began.
    return (blockStatus >= 100 && blockStatus <= 199) || redirectsFollowed() > blockRedirects;
}

int WebTransfer::redirectsFollowed() const
{
    long redirects = 0;
    curl_easy_getinfo(easyOf(easy), CURLINFO_REDIRECT_COUNT, &redirects);
    return (int) redirects;
}

size_t WebTransfer::onBody(char* data, size_t size, size_t count, void* self)
{
    auto& transfer = *static_cast<WebTransfer*>(self);
    const auto bytes = size * count;
    const int status = transfer.currentStatus();
    if (! transfer.keepErrorBodies && (status < 200 || status > 299))
    {
        // stoppedOnPurpose lets run count the resulting write error as a complete answer, which
        // then has no body.
        transfer.stoppedOnPurpose = true;
        return 0;
    }

    const auto used = (juce::int64) transfer.bodyUsed;
    // With keepBytes 10, 8 bytes kept and a chunk of 5, two more bytes are kept and the transfer
    // stops. A chunk ending exactly at the limit is kept whole, and the next chunk stops the
    // transfer with nothing kept.
    if (transfer.keepBytes >= 0 && used + (juce::int64) bytes > transfer.keepBytes)
    {
        transfer.keepBody(data, (size_t) (transfer.keepBytes - used));
        transfer.stoppedOnPurpose = true;
        return 0; // enough: the rest is not fetched
    }
    transfer.keepBody(data, bytes);
    return bytes;
}

void WebTransfer::keepBody(const char* data, size_t bytes)
{
    auto& body = answer.body;
    // The block grows to at least 16384 bytes and at least double its size: a first chunk of 100
    // bytes gives 16384.
    if (bodyUsed + bytes > body.getSize())
        body.setSize(juce::jmax(bodyUsed + bytes, (size_t) 16384, body.getSize() * 2));
    if (bytes > 0)
        std::memcpy(static_cast<char*>(body.getData()) + bodyUsed, data, bytes);
    bodyUsed += bytes;
}

WebStreamAnswer WebTransfer::run(juce::int64 maxBytes, bool readErrorBodies)
{
    if (easy == nullptr || multi == nullptr)
        return {};
    keepBytes = maxBytes;
    keepErrorBodies = readErrorBodies;

    auto* handle = easyOf(easy);
    const auto userAgent = juce::String("curl/") + curl_version_info(CURLVERSION_NOW)->version;
    // The address keeps its query for a GET; JUCE rebuilds it the way the service expects.
    const auto address = juce::URL(request.url).toString(! request.post);

    curl_slist* lines = nullptr;
    for (const auto& header : request.headers)
        lines = curl_slist_append(lines, header.toRawUTF8());
    if (request.post)
        lines = curl_slist_append(lines, "Expect:"); // send the body at once, no "100 Continue" round
    // Kept so the destructor frees the list after the easy handle is done with it.
    headerList = lines;

    curl_easy_setopt(handle, CURLOPT_URL, address.toRawUTF8());
    // Both the first address and any redirect are limited to http and https.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals, which a worker thread cannot rely on.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A name lookup still under way when the transfer is cancelled is left to end on
    // its own: cleaning up would otherwise wait for the resolver, however slow.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.toRawUTF8());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lines);
    // A proxy's answer to the tunnel request is not the service's.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &WebTransfer::onHeader);
    // this becomes the user data, so the static callbacks reach this transfer's state.
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WebTransfer::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    if (request.connectTimeoutMs > 0)
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, (long) request.connectTimeoutMs);
    if (request.post)
    {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) request.body.getSize());
        // An empty body still gets a pointer that is not null, with size 0.
        static const char nothing[] = "";
        const void* body = request.body.isEmpty() ? static_cast<const void*>(nothing) : request.body.getData();
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body);
    }

    if (curl_multi_add_handle(multiOf(multi), handle) != CURLM_OK)
        return {};

    // The deadline is measured from here, after the handle is added, and so includes connecting.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    CURLcode outcome = CURLE_OK;
    bool finished = false;
    while (! finished)
    {
        if (cancelled)
            return {};
        auto waitMs = pollSliceMs;
        if (request.deadlineMs > 0)
        {
            const auto left = request.deadlineMs - (juce::Time::getMillisecondCounterHiRes() - start);
            if (left <= 0)
                return {}; // too slow: the whole exchange has a deadline
            // Each wait is cut to the time left, with a minimum of 1 ms: 42.3 ms left gives a wait
            // of 43 ms.
            waitMs = juce::jlimit(1, pollSliceMs, (int) std::ceil(left));
        }

        int running = 0;
        if (curl_multi_perform(multiOf(multi), &running) != CURLM_OK)
            return {};
        int queued = 0;
        // Every queued message is read, and only the one for this handle marks the end and gives
        // its result.
        while (auto* message = curl_multi_info_read(multiOf(multi), &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            {
                outcome = message->data.result;
                finished = true;
            }
        // A running count of 0 with no message for the handle also ends the loop, with outcome
        // still CURLE_OK.
        if (finished || running == 0)
            break;
        // Returns after waitMs, on socket activity, or at once after cancel's wakeup.
        curl_multi_poll(multiOf(multi), nullptr, 0, waitMs, nullptr);
    }

    if (cancelled)
        return {};
    if (headersRefused)
    {
        // A refused answer is not connected, so failure() reports headersTooLarge.
        WebStreamAnswer refused;
        refused.error = headersTooLarge;
        return refused;
    }
    // Cuts the block from its doubled capacity down to the bytes kept.
    answer.body.setSize(bodyUsed);
    const bool complete = outcome == CURLE_OK || (outcome == CURLE_WRITE_ERROR && stoppedOnPurpose);
    answer.statusCode = currentStatus();
    // An error libcurl raised, or no status at all, gives no answer.
    if (! complete || answer.statusCode <= 0)
        return {};
    answer.connected = true;
    return std::move(answer);
}

//==============================================================================
bool WebStreamGate::begin(WebTransfer& transfer)
{
    const std::lock_guard<std::mutex> guard(lock);
    if (closed)
        return false;
    // The gate holds a single transfer, so a second begin replaces the first.
    current = &transfer;
    return true;
}

void WebStreamGate::end()
{
    const std::lock_guard<std::mutex> guard(lock);
    // Runs before the transfer is destroyed, and close takes the same lock, so close never cancels
    // a transfer that is gone.
    current = nullptr;
}

void WebStreamGate::close()
{
    const std::lock_guard<std::mutex> guard(lock);
    // The gate never reopens: every later begin returns false.
    closed = true;
    if (current != nullptr)
        current->cancel();
}

bool WebStreamGate::isClosed() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return closed;
}

WebStreamAnswer runWebStream(WebStreamGate& gate, const WebRequest& request, juce::int64 maxBytes, bool readErrorBodies)
{
    // The transfer lives in this stack frame, and end runs before it is destroyed.
    WebTransfer transfer(request);
    if (! gate.begin(transfer))
        return {};
    auto answer = transfer.run(maxBytes, readErrorBodies);
    gate.end();

    // A transfer cancelled half-way is no answer at all.
    if (gate.isClosed())
        return {};
    return answer;
}
} // namespace Service
