/*
 * Talks to the community service from one background thread. Each public call enqueues a job that
 * runs a blocking request on the Worker, in queue order, and post hands the result to the message
 * thread. The session's tokens and expiry are written by jobs on that thread. setSession and
 * clearSession bump sessionGeneration under sessionLock, so a refresh overlapping a sign-in or
 * sign-out keeps nothing. Authed calls refresh near expiry and retry once after a 401. Uploads and
 * downloads stream through runWebStream and streamGate, which the destructor closes along with the
 * transport before joining the worker.
 */
#include "community/HalvikCommunityClient.h"

#include "community/JsonAnswer.h"

#include "platform/System.h"
#include "presets/PresetFileIO.h"

namespace Service
{
//==============================================================================
class HalvikCommunityClient::Worker : public juce::Thread
{
public:
    Worker() : juce::Thread("HalvikCommunityClient") {}

    ~Worker() override
    {
        // The owner has ended the thread already; this only covers an early failure.
        signalThreadShouldExit();
        notify();
        // This waits without a time limit, so a job still running keeps the destructor waiting
        // until it returns.
        waitForThreadToExit(-1);
    }

    // The lock covers only the push. notify wakes run at once instead of after its one-second
    // wait.
    void enqueue(Job job)
    {
        {
            const juce::ScopedLock guard(queueLock);
            queue.push_back(std::move(job));
        }
        notify();
    }

    void run() override
    {
        // Jobs run one at a time in the order queued. Once exit is asked for, jobs still queued
        // are never run.
        while (! threadShouldExit())
        {
            Job job;
            {
                const juce::ScopedLock guard(queueLock);
                if (! queue.empty())
                {
                    job = std::move(queue.front());
                    // The job is taken out and the lock released before it runs, so a running job
                    // can enqueue more work without blocking.
                    queue.erase(queue.begin());
                }
            }

            if (job)
            {
                job();
                continue;
            }
            // With nothing queued, the thread sleeps until enqueue notifies or one second passes,
            // then checks for exit again.
            wait(1000);
        }
    }

private:
    juce::CriticalSection queueLock;
    std::vector<Job> queue;
};

namespace
{
// Returns true when the thread was asked to exit and false when the time ran out. It sleeps in
// slices of at most 100 ms: a 250 ms wait sleeps 100, 100 and 50. Below 1 ms it returns false at
// once.
bool interruptibleWait(int milliseconds)
{
    const auto start = juce::Time::getMillisecondCounter();
    const auto end = milliseconds < 1 ? start : start + (juce::uint32) milliseconds;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= end)
            return false;
        if (juce::Thread::currentThreadShouldExit())
            return true;
        juce::Thread::sleep((int) juce::jmin<juce::uint32>(100, end - now));
    }
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

juce::String jsonBody(std::initializer_list<std::pair<const char*, juce::String>> fields)
{
    // The var takes over the object, so no delete is needed; every value is written as a JSON
    // string.
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : fields)
        object->setProperty(key, value);
    return juce::JSON::toString(juce::var(object));
}

juce::String escapeParameter(const juce::String& value)
{
    return juce::URL::addEscapeChars(value, true);
}

// The "error" text of a JSON object body, empty otherwise.
juce::String errorField(const juce::String& body)
{
    const auto parsed = JsonAnswer::parse(body).value;
    return parsed.isObject() ? parsed.getProperty("error", {}).toString() : juce::String();
}

// Seconds of token life as milliseconds on the 32-bit counter; kept well
// inside half its range so that expiry comparisons stay meaningful.
std::uint32_t lifetimeMs(int seconds)
{
    // Examples: 3600 s gives 3,600,000 ms; a negative value gives 0; anything over 20 days
    // (1,728,000 s) gives 1,728,000,000 ms, below the 2,147,483,648 that half the range allows.
    return (std::uint32_t) juce::jlimit(0, 20 * 24 * 3600, seconds) * 1000u;
}

const char* const malformedResponse = "Malformed response";

juce::String httpStatusText(int status)
{
    // For example, 404 gives "HTTP 404"; this text is used when a failed answer names no error.
    return "HTTP " + juce::String(status);
}
} // namespace

//==============================================================================
juce::String HalvikCommunityClient::chooseBaseUrl()
{
    // Taken as given: a trailing "/" stays.
    const auto fromEnvironment = platform::getEnvironmentVariable(baseUrlVariable);
    return fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String(builtInBaseUrl);
}

HalvikCommunityClient::HalvikCommunityClient(std::unique_ptr<HttpTransport> t)
    : HalvikCommunityClient(std::move(t), chooseBaseUrl())
{
}

// sleep waits between rate-limit retries and returns true to abort. Without one, interruptibleWait
// is used, which aborts when the worker is asked to exit.
HalvikCommunityClient::HalvikCommunityClient(std::unique_ptr<HttpTransport> t, juce::String base,
                                             std::function<bool(int)> sleep)
    : transport(std::move(t)),
      baseUrl(std::move(base)),
      sleepFn(sleep ? std::move(sleep) : std::function<bool(int)>(interruptibleWait)),
      worker(std::make_unique<Worker>())
{
    // The thread starts only in the body, once transport, baseUrl and sleepFn are set, since jobs
    // read them.
    worker->startThread(juce::Thread::Priority::normal);
}

HalvikCommunityClient::~HalvikCommunityClient()
{
    // Never kill the worker: it may hold a lock of the HTTP library or of a
    // store. Ask it to exit, cut the request in flight short (a curl transfer
    // ends within one poll of its socket, a 429 wait within 100 ms), and wait
    // for it before anything it uses goes. Queued jobs are dropped unrun.
    worker->signalThreadShouldExit();
    if (transport != nullptr)
        transport->cancelAll();
    // Uploads and downloads use runWebStream with this gate rather than transport, so closing it
    // cuts those short too.
    streamGate->close();
    worker->notify();
    worker->waitForThreadToExit(-1);
    // The worker is destroyed only after its thread has exited, so no job is left using members
    // that are about to go.
    worker.reset();
}

void HalvikCommunityClient::enqueue(Job job)
{
    worker->enqueue(std::move(job));
}

template <typename Result>
void HalvikCommunityClient::post(std::function<void(Result)> callback, Result result)
{
    // A job cut short by the shut-down reports nothing.
    if (workerMustStop() || ! callback)
        return;
    // The posted lambda holds the callback and the result but no pointer to the client, so it can
    // run after the client is gone. The callback runs on the message thread.
    juce::MessageManager::callAsync([callback = std::move(callback), result = std::move(result)]() mutable {
        callback(std::move(result));
    });
}

HttpResponse HalvikCommunityClient::send(const HttpRequest& request)
{
    // Without a transport, or during shut-down, send returns the same answer as a lost connection
    // and sends nothing.
    if (transport == nullptr || workerMustStop())
        return HttpResponse::networkError();
    return transport->perform(request);
}

bool HalvikCommunityClient::workerMustStop() const
{
    return worker->threadShouldExit();
}

std::uint32_t HalvikCommunityClient::nowMs() const
{
    // This is the high-resolution counter cut to 32 bits. It wraps after about 49.7 days, which is
    // why lifetimes stay far below half its range.
    return (std::uint32_t) (std::uint64_t) (juce::int64) platform::getMillisecondCounterHiRes();
}

//==============================================================================
void HalvikCommunityClient::setSession(const juce::String& access, const juce::String& refresh, int expiresInSeconds)
{
    // The generation and sessionFlag change at once on the caller's thread, under sessionLock. The
    // tokens change later in a queued job, so a request already running keeps its tokens and new
    // ones apply between jobs. A refresh running meanwhile sees sessionGeneration ahead of
    // appliedGeneration and keeps nothing.
    std::uint64_t generation;
    {
        const std::lock_guard<std::mutex> guard(sessionLock);
        generation = ++sessionGeneration;
        // The flag is true when either token is present, so a session with only a refresh token
        // counts as signed in.
        sessionFlag = access.isNotEmpty() || refresh.isNotEmpty();
    }
    enqueue([this, access, refresh, expiresInSeconds, generation] {
        accessToken = access;
        refreshToken = refresh;
        // For example, expiresInSeconds 0 sets the expiry to now, so the next authed call
        // refreshes first.
        accessExpiryMs = nowMs() + lifetimeMs(expiresInSeconds);
        appliedGeneration = generation;
    });
}

void HalvikCommunityClient::clearSession()
{
    std::uint64_t generation;
    {
        const std::lock_guard<std::mutex> guard(sessionLock);
        generation = ++sessionGeneration;
        sessionFlag = false;
    }
    enqueue([this, generation] {
        accessToken.clear();
        refreshToken.clear();
        accessExpiryMs = 0;
        appliedGeneration = generation;
    });
}

bool HalvikCommunityClient::sessionIsCurrent() const
{
    // True when the latest setSession or clearSession has been applied on the worker and no newer
    // one has been made since.
    return sessionGeneration.load() == appliedGeneration;
}

void HalvikCommunityClient::dropSession()
{
    // Forgets the tokens in memory. The owner is warned through onSessionExpired, on the message
    // thread, only when these tokens came from the latest setSession or clearSession, and never
    // during shut-down.
    accessToken.clear();
    refreshToken.clear();
    accessExpiryMs = 0;

    {
        // A newer setSession or clearSession owns the flag and needs no warning.
        const std::lock_guard<std::mutex> guard(sessionLock);
        if (! sessionIsCurrent())
            return;
        sessionFlag = false;
    }
    if (onSessionExpired && ! workerMustStop())
        juce::MessageManager::callAsync(onSessionExpired);
}

//==============================================================================
HttpResponse HalvikCommunityClient::performAuthedWithRetry(const std::function<HttpResponse(const juce::String&)>& request)
{
    // A bare 401 stands for a refresh that failed without a usable answer, so the caller reports
    // it like any refused request.
    const HttpResponse refused { 401, {}, {} };

    const auto now = nowMs();
    // The access token is used as is while it is more than refreshMarginMs from expiry, or when no
    // refresh token exists to renew it. With a refresh token, an expiry of 0 always forces a
    // refresh.
    const bool useAsIs = (accessExpiryMs != 0 && (std::uint32_t) (now + refreshMarginMs) < accessExpiryMs)
                         || refreshToken.isEmpty();
    if (! useAsIs)
    {
        std::optional<HttpResponse> unavailable;
        // When a refresh is stopped by no connection or a failing service, that answer is
        // returned, so the caller reports the outage and not an expired session.
        if (! refreshAccessTokenSync(&unavailable))
            return unavailable ? *unavailable : refused;
    }

    if (workerMustStop())
        return HttpResponse::networkError();
    // The request function can run twice, once with the old token and once with the renewed one,
    // so it must build its request afresh each time.
    auto response = request(accessToken);
    if (response.statusCode != 401)
        return response;

    if (refreshToken.isEmpty())
    {
        // Nothing can renew this session: it has ended.
        dropSession();
        return response;
    }

    std::optional<HttpResponse> unavailable;
    if (! refreshAccessTokenSync(&unavailable))
        return unavailable ? *unavailable : refused;

    if (workerMustStop())
        return HttpResponse::networkError();
    // This is the second and last try: a 401 even with a fresh token ends the session.
    response = request(accessToken);
    if (response.statusCode == 401)
        dropSession();
    return response;
}

bool HalvikCommunityClient::refreshAccessTokenSync(std::optional<HttpResponse>* unavailable)
{
    // Renews both tokens with the refresh token and returns true only when a new pair was stored.
    // A 4xx refusal, or a success without both tokens, drops the session. A 429 that outlasted its
    // retries keeps the session. Any other failure, including status 0, keeps it too and hands the
    // answer back through a non-null unavailable.
    if (refreshToken.isEmpty() || transport == nullptr)
        return false;

    HttpRequest request;
    request.url = baseUrl + "/api/auth/refresh";
    request.method = HttpRequest::Method::Post;
    request.body = jsonBody({ { "refreshToken", refreshToken } });
    request.timeoutMs = requestTimeoutMs;
    request.deadlineMs = requestDeadlineMs;

    // nullopt means the worker must stop or a backoff wait was aborted.
    const auto answer = performWithRateLimitRetry(request);
    if (! answer || workerMustStop())
        return false;

    // A session replaced or ended while the refresh ran keeps nothing of it.
    if (! sessionIsCurrent())
        return false;

    if (isSuccess(answer->statusCode) && answer->error.isEmpty())
    {
        const auto parsed = JsonAnswer::parse(answer->body).value;
        const auto newAccess = parsed.isObject() ? parsed.getProperty("accessToken", {}).toString() : juce::String();
        const auto newRefresh = parsed.isObject() ? parsed.getProperty("refreshToken", {}).toString() : juce::String();
        if (newAccess.isNotEmpty() && newRefresh.isNotEmpty())
        {
            // A missing accessExpiresIn counts as 0, so the next authed call refreshes again. The
            // callback gets the new token, then the one it replaces, before sessionLock is taken,
            // so it can call setSession without deadlock.
            const auto expiresIn = (int) parsed.getProperty("accessExpiresIn", 0);
            // Stored by the owner first, so a rotated token is not lost.
            if (onRefreshTokenChanged)
                onRefreshTokenChanged(newRefresh, refreshToken);

            // The generation is checked again under the lock, so a setSession or clearSession made
            // during the callback wins, and sessionFlag turns true only while this session is the
            // latest.
            const std::lock_guard<std::mutex> guard(sessionLock);
            if (! sessionIsCurrent())
                return false;
            accessToken = newAccess;
            refreshToken = newRefresh;
            accessExpiryMs = nowMs() + lifetimeMs(expiresIn);
            sessionFlag = true;
            return true;
        }
        dropSession();
        return false;
    }

    if (answer->statusCode == 429)
        return false; // the retries ran out; the tokens stay

    // No connection or a failing service says nothing about the tokens: keep
    // them, so that being offline does not sign the user out.
    const bool refusal = answer->statusCode >= 400 && answer->statusCode <= 499;
    if (! refusal)
    {
        if (unavailable != nullptr)
            *unavailable = *answer;
        return false;
    }

    // Any 4xx other than 429 is a refusal of the refresh token itself, so the session ends.
    dropSession();
    return false;
}

std::optional<HttpResponse> HalvikCommunityClient::performWithRateLimitRetry(const HttpRequest& request)
{
    // Sends once and repeats only on a 429, waiting rateLimitBackoffMs[step] before each repeat,
    // so there is at most one send more than there are steps. With steps of 1000 and 2000 ms and a
    // cap of 2500 ms, the second 429 comes back without waiting, since 1000 + 2000 exceeds the
    // cap. Negative steps count as 0.
    size_t step = 0;
    int totalWaitMs = 0;
    for (;;)
    {
        if (workerMustStop())
            return std::nullopt;
        auto response = send(request);
        if (response.statusCode != 429 || step >= rateLimitBackoffMs.size())
            return response;

        const int waitMs = juce::jmax(0, rateLimitBackoffMs[step]);
        totalWaitMs += waitMs;
        if (totalWaitMs > maxTotalRateLimitWaitMs)
            return response;
        // A sleep that reports exit ends the loop with nullopt, so no answer is reported.
        if (sleepFn && sleepFn(waitMs))
            return std::nullopt;
        ++step;
    }
}

juce::String HalvikCommunityClient::wordUnauthorised() const
{
    // A 401 while the flag still says signed in is reported as rate limiting. That is the case
    // when a refresh held back by 429 returns the bare 401 and keeps the session. After
    // dropSession the flag is false, giving "session_expired".
    return sessionFlag.load() ? "rate_limited" : "session_expired";
}

//==============================================================================
juce::String HalvikCommunityClient::buildPresetListUrl(const juce::String& base, const ListQuery& query)
{
    juce::String url;
    // sort, limit and offset are always present; the other parameters only when set, with one tag
    // parameter per tag. For example, sort "new", limit 50, offset 0 and tags "bass" and "pad"
    // give "?sort=new&limit=50&offset=0&tag=bass&tag=pad".
    url << base << "/api/community/presets?sort=" << escapeParameter(query.sort)
        << "&limit=" << query.limit << "&offset=" << query.offset;
    if (query.type.isNotEmpty())
        url << "&type=" << escapeParameter(query.type);
    if (query.q.isNotEmpty())
        url << "&q=" << escapeParameter(query.q);
    for (const auto& tag : query.tags)
        url << "&tag=" << escapeParameter(tag);
    if (query.since.isNotEmpty())
        url << "&since=" << escapeParameter(query.since);
    if (query.after.isNotEmpty())
        url << "&after=" << escapeParameter(query.after);
    return url;
}

CommunityPreset HalvikCommunityClient::parseCommunityPreset(const juce::var& element)
{
    CommunityPreset preset;
    // A non-object element gives a record with empty texts, size 0 and status "active".
    if (! element.isObject())
        return preset;

    auto text = [&element](const char* key) { return element.getProperty(key, {}).toString(); };
    preset.slug = text("slug");
    preset.title = text("title");
    preset.description = text("description");
    preset.author = text("author");
    preset.type = text("type");
    preset.createdAt = text("createdAt");
    preset.updatedAt = text("updatedAt");
    // An empty or missing status keeps the default "active".
    if (const auto status = text("status"); status.isNotEmpty())
        preset.status = status;

    // Sizes are read in 64 bits, so a file over 2 GiB is not a negative size.
    const auto size = element.getProperty("fileSize", {});
    // For example, the string "3000000000" reads as 3,000,000,000.
    preset.fileSize = size.isString() ? size.toString().getLargeIntValue() : (juce::int64) size;
    preset.downloadCount = (int) element.getProperty("downloadCount", 0);

    // A tags value that is not an array is ignored, leaving the list empty.
    if (const auto* tags = element.getProperty("tags", {}).getArray())
        for (const auto& tag : *tags)
            preset.tags.add(tag.toString());
    return preset;
}

juce::String HalvikCommunityClient::extractErrorText(const juce::String& body)
{
    // The machine-readable errorCode wins over the free-text error. A body that is not a JSON
    // object gives empty text.
    const auto parsed = JsonAnswer::parse(body).value;
    if (! parsed.isObject())
        return {};
    if (const auto code = parsed.getProperty("errorCode", {}).toString(); code.isNotEmpty())
        return code;
    return parsed.getProperty("error", {}).toString();
}

CommunityListResult HalvikCommunityClient::requestPresetList(const ListQuery& query)
{
    HttpRequest request;
    request.url = buildPresetListUrl(baseUrl, query);
    request.timeoutMs = requestTimeoutMs;
    request.deadlineMs = requestDeadlineMs;
    // The catalogue is read without a token and without rate-limit retries.
    const auto response = send(request);

    CommunityListResult result;
    result.statusCode = response.statusCode;
    // A transport error counts as Network whatever the status, and its text is kept as is.
    if (response.error.isNotEmpty())
    {
        result.error = response.error;
        result.errorKind = CommunityErrorKind::Network;
        return result;
    }
    if (! isSuccess(response.statusCode))
    {
        result.error = errorField(response.body);
        if (result.error.isEmpty())
            result.error = httpStatusText(response.statusCode);
        result.errorKind = errorKindForStatus(response.statusCode);
        return result;
    }

    // A success without a "presets" array is malformed. A missing or non-string "next" leaves
    // nextCursor empty.
    const auto parsed = JsonAnswer::parse(response.body).value;
    const auto* presets = parsed.isObject() ? parsed.getProperty("presets", {}).getArray() : nullptr;
    if (presets == nullptr)
    {
        result.error = malformedResponse;
        result.errorKind = CommunityErrorKind::Other;
        return result;
    }
    result.items.reserve((size_t) presets->size());
    for (const auto& element : *presets)
        result.items.push_back(parseCommunityPreset(element));
    if (const auto next = parsed.getProperty("next", {}); next.isString())
        result.nextCursor = next.toString();
    return result;
}

CommunityListResult HalvikCommunityClient::requestAllPages(ListQuery query)
{
    // Fetches page after page from the start until one comes back shorter than the page size. For
    // example, a limit of 50 and pages of 50, 50 and 20 give 120 records from offsets 0, 50 and
    // 100, each request passing on the previous page's cursor. A failing page is returned alone
    // with its items cleared, so earlier pages are dropped.
    CommunityListResult result;
    const int pageSize = query.limit;
    if (pageSize <= 0)
    {
        result.error = "Invalid page size";
        result.errorKind = CommunityErrorKind::Other;
        return result;
    }

    query.offset = 0;
    query.after.clear();
    for (int pages = 1;; ++pages)
    {
        if (workerMustStop())
            return {};
        auto page = requestPresetList(query);
        if (page.error.isNotEmpty())
        {
            page.items.clear();
            return page;
        }

        result.statusCode = page.statusCode;
        for (auto& item : page.items)
            result.items.push_back(std::move(item));
        // A last page of exactly pageSize records costs one more request, which comes back empty.
        if ((int) page.items.size() < pageSize)
            return result;

        // A service that never runs out of pages must not exhaust memory.
        if (pages >= maxPages || (int) result.items.size() >= maxRecords)
        {
            // A catalogue that is too large gives no records at all, not the pages read so far.
            CommunityListResult tooLarge;
            tooLarge.statusCode = result.statusCode;
            tooLarge.error = "Catalogue too large";
            tooLarge.errorKind = CommunityErrorKind::Other;
            return tooLarge;
        }
        // The offset still advances for a service that pages by offset only.
        query.offset += pageSize;
        query.after = page.nextCursor;
    }
}

ProfileResult HalvikCommunityClient::requestProfile()
{
    ProfileResult result;
    // Either token is enough, since performAuthedWithRetry can get a fresh access token from the
    // refresh token.
    if (accessToken.isEmpty() && refreshToken.isEmpty())
    {
        result.error = "Not signed in";
        return result;
    }

    const auto url = baseUrl + "/api/me";
    // The lambda captures url by reference, which is sound because performAuthedWithRetry runs it
    // before returning.
    const auto response = performAuthedWithRetry([this, &url](const juce::String& token) {
        HttpRequest request;
        request.url = url;
        request.bearerToken = token;
        request.timeoutMs = requestTimeoutMs;
        request.deadlineMs = requestDeadlineMs;
        return send(request);
    });

    // A transport error leaves statusCode at 0.
    if (response.error.isNotEmpty())
    {
        result.error = response.error;
        return result;
    }
    result.statusCode = response.statusCode;
    if (isSuccess(response.statusCode))
    {
        const auto parsed = JsonAnswer::parse(response.body);
        if (parsed.refused)
            result.error = malformedResponse;
        else if (parsed.value.isObject())
            result.handle = parsed.value.getProperty("handle", {}).toString();
    }
    else if (response.statusCode == 401)
    {
        result.error = wordUnauthorised();
    }
    else
    {
        result.error = extractErrorText(response.body);
        if (result.error.isEmpty())
            result.error = httpStatusText(response.statusCode);
    }
    return result;
}

DeviceAuthStartResult HalvikCommunityClient::requestDeviceStart(const juce::String& clientName, const juce::String& installation)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("clientName", clientName);
    // The installation id is sent only when it is known.
    if (installation.isNotEmpty())
        object->setProperty("installationId", installation);

    HttpRequest request;
    request.url = baseUrl + "/api/auth/device";
    request.method = HttpRequest::Method::Post;
    request.body = juce::JSON::toString(juce::var(object));
    request.timeoutMs = requestTimeoutMs;
    request.deadlineMs = requestDeadlineMs;
    const auto response = send(request);

    DeviceAuthStartResult result;
    if (response.error.isNotEmpty())
    {
        result.error = response.error;
        return result;
    }
    result.statusCode = response.statusCode;
    if (! isSuccess(response.statusCode))
    {
        result.error = errorField(response.body);
        if (result.error.isEmpty())
            result.error = httpStatusText(response.statusCode);
        return result;
    }

    const auto answer = JsonAnswer::parse(response.body);
    // The error is set without returning, so the fields are still read whenever the parsed value
    // is an object.
    if (answer.refused)
        result.error = malformedResponse;
    const auto& parsed = answer.value;
    if (parsed.isObject())
    {
        result.deviceCode = parsed.getProperty("deviceCode", {}).toString();
        result.userCode = parsed.getProperty("userCode", {}).toString();
        result.verificationUrl = parsed.getProperty("verificationUrl", {}).toString();
        result.expiresIn = (int) parsed.getProperty("expiresIn", 0);
        // For example, a missing or 1-second interval becomes 2 while 5 stays 5; without an
        // object, the default 5 remains.
        result.intervalSeconds = juce::jmax(2, (int) parsed.getProperty("intervalSeconds", 0));
    }
    return result;
}

DeviceAuthPollResult HalvikCommunityClient::requestDevicePoll(const juce::String& deviceCode)
{
    HttpRequest request;
    request.url = baseUrl + "/api/auth/device/poll";
    request.method = HttpRequest::Method::Post;
    request.body = jsonBody({ { "deviceCode", deviceCode } });
    request.timeoutMs = requestTimeoutMs;
    request.deadlineMs = requestDeadlineMs;
    const auto response = send(request);

    using Status = DeviceAuthPollResult::Status;
    DeviceAuthPollResult result;
    if (response.error.isNotEmpty())
    {
        result.error = response.error;
        return result;
    }
    result.statusCode = response.statusCode;
    if (! isSuccess(response.statusCode))
    {
        // Unlike the start call, a failed poll reports only "HTTP n", not the body's error text.
        result.error = httpStatusText(response.statusCode);
        return result;
    }

    const auto answer = JsonAnswer::parse(response.body);
    if (answer.refused)
        result.error = malformedResponse;
    const auto& parsed = answer.value;
    // An unknown or missing status leaves Error, with no error text unless the body was refused.
    const auto status = parsed.isObject() ? parsed.getProperty("status", {}).toString() : juce::String();
    if (status == "pending")
        result.status = Status::Pending;
    else if (status == "expired")
        result.status = Status::Expired;
    else if (status == "denied")
        result.status = Status::Denied;
    else if (status == "approved")
    {
        result.accessToken = parsed.getProperty("accessToken", {}).toString();
        result.refreshToken = parsed.getProperty("refreshToken", {}).toString();
        result.accessExpiresIn = (int) parsed.getProperty("accessExpiresIn", 0);
        // An approval without both tokens cannot sign anybody in.
        if (result.accessToken.isEmpty() || result.refreshToken.isEmpty())
        {
            result.accessToken.clear();
            result.refreshToken.clear();
            result.accessExpiresIn = 0;
            result.error = malformedResponse;
        }
        else
        {
            result.status = Status::Approved;
        }
    }
    return result;
}

//==============================================================================
juce::String HalvikCommunityClient::buildTagsJson(const juce::String& tags)
{
    // Splits the comma-separated text into a compact JSON array, ignoring commas inside double
    // quotes. Pieces are trimmed, empty ones dropped, and the quotes stay in the text. For
    // example, bass, "pad, warm" ,, lead gives three tags: bass, "pad, warm" and lead.
    juce::Array<juce::var> pieces;
    auto add = [&pieces](const juce::String& piece) {
        if (const auto trimmed = piece.trim(); trimmed.isNotEmpty())
            pieces.add(trimmed);
    };

    juce::String current;
    bool quoted = false;
    for (const auto c : tags)
    {
        if (c == '"')
            quoted = ! quoted;
        if (c == ',' && ! quoted)
        {
            add(current);
            current.clear();
            continue;
        }
        current += juce::String::charToString(c);
    }
    add(current);
    return juce::JSON::toString(juce::var(pieces), true);
}

HalvikCommunityClient::UploadForm HalvikCommunityClient::buildUploadForm(const juce::MemoryBlock& payload,
                                                                      const juce::String& fileName,
                                                                      const juce::StringPairArray& fields)
{
    // A quote or a line break would end the part's header early.
    auto headerSafe = [](const juce::String& text) {
        // For example, a"b.preset becomes a%22b.preset.
        return text.replace("\"", "%22").replace("\r", "%0D").replace("\n", "%0A");
    };

    UploadForm form;
    // A random 64-bit value in hex serves as the boundary, new for each form.
    const auto boundary = juce::String::toHexString(juce::Random::getSystemRandom().nextInt64());
    form.contentType = "multipart/form-data; boundary=" + boundary;

    juce::MemoryOutputStream data(form.body, false);
    data << "--" << boundary;
    // Each field part is written as "--boundary", a Content-Disposition header, a blank line and
    // the value. The file part comes last, and "--boundary--" closes the body.
    for (int i = 0; i < fields.size(); ++i)
        data << "\r\nContent-Disposition: form-data; name=\"" << fields.getAllKeys()[i] << "\"\r\n\r\n"
             << fields.getAllValues()[i] << "\r\n--" << boundary;
    data << "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" << headerSafe(fileName) << "\"\r\n"
         << "Content-Type: application/octet-stream\r\n"
         << "Content-Transfer-Encoding: binary\r\n\r\n";
    // The payload goes in as raw bytes, matching the binary transfer encoding declared above.
    data.write(payload.getData(), payload.getSize());
    data << "\r\n--" << boundary << "--\r\n";
    return form;
}

HttpResponse HalvikCommunityClient::performPresetUpload(const juce::MemoryBlock& payload, const juce::String& fileName,
                                                        const juce::String& title, const juce::String& description,
                                                        const juce::String& tags, const juce::String& type,
                                                        const juce::String& token)
{
    juce::StringPairArray fields;
    fields.set("title", title);
    fields.set("description", description);
    // tags travel as the JSON array text that buildTagsJson makes.
    fields.set("tags", buildTagsJson(tags));
    fields.set("type", type);
    auto form = buildUploadForm(payload, fileName, fields);

    WebRequest request;
    request.url = baseUrl + "/api/upload";
    request.post = true;
    request.headers.add("Content-Type: " + form.contentType);
    request.headers.add("Authorization: Bearer " + token);
    request.body = std::move(form.body);
    request.connectTimeoutMs = uploadTimeoutMs;
    request.deadlineMs = transferDeadlineMs;
    // The upload streams through runWebStream, not transport, so it has no rate-limit retry and
    // the destructor cuts it short through streamGate. The answer body is read up to
    // HttpResponse::maxBodyBytes.
    const auto answer = runWebStream(*streamGate, request, HttpResponse::maxBodyBytes);
    if (! answer.connected)
        return { 0, {}, answer.failure() };

    HttpResponse response;
    response.statusCode = answer.statusCode;
    response.body = juce::String::fromUTF8(static_cast<const char*>(answer.body.getData()), (int) answer.body.getSize());
    return response;
}

CommunityUploadResult HalvikCommunityClient::parseUploadResponse(const HttpResponse& response) const
{
    CommunityUploadResult result;
    if (response.error.isNotEmpty())
    {
        result.error = response.error;
        result.errorKind = CommunityErrorKind::Network;
        return result;
    }
    result.statusCode = response.statusCode;
    // A success can carry an empty slug when the body is an object without one.
    if (isSuccess(response.statusCode))
    {
        const auto parsed = JsonAnswer::parse(response.body);
        if (parsed.refused)
        {
            result.error = malformedResponse;
            result.errorKind = CommunityErrorKind::Other;
        }
        else if (parsed.value.isObject())
            result.slug = parsed.value.getProperty("slug", {}).toString();
        return result;
    }
    if (response.statusCode == 401)
        result.error = wordUnauthorised();
    else
    {
        result.error = errorField(response.body);
        if (result.error.isEmpty())
            result.error = httpStatusText(response.statusCode);
    }
    // Status 401 gives ClientError, like every other 4xx.
    result.errorKind = errorKindForStatus(response.statusCode);
    return result;
}

CommunityUploadResult HalvikCommunityClient::requestUpload(const juce::MemoryBlock& payload, const juce::String& fileName,
                                                           const juce::String& title, const juce::String& description,
                                                           const juce::String& tags, const juce::String& type)
{
    CommunityUploadResult result;
    // Both checks come before any request, so an upload refused here sends nothing over the
    // network.
    if (accessToken.isEmpty() && refreshToken.isEmpty())
    {
        result.error = "Not signed in";
        result.errorKind = CommunityErrorKind::Other;
        return result;
    }
    if (payload.isEmpty())
    {
        result.error = "Empty payload";
        result.errorKind = CommunityErrorKind::Other;
        return result;
    }

    // The form is built again for each attempt, so the retry after a 401 sends the same payload
    // with the renewed token.
    const auto response = performAuthedWithRetry([&](const juce::String& token) {
        if (workerMustStop())
            return HttpResponse::networkError();
        return performPresetUpload(payload, fileName, title, description, tags, type, token);
    });
    return parseUploadResponse(response);
}

namespace
{
// The name of an extended "filename*=UTF-8''..." parameter (RFC 6266 and
// 5987), percent escapes undone; empty when there is none or it is not UTF-8.
juce::String extendedFileName(const juce::String& value)
{
    // For example, filename*=UTF-8''na%C3%AFve.preset decodes to naïve.preset. The 10 skipped is
    // the length of "filename*=".
    const int at = value.indexOfIgnoreCase("filename*=");
    if (at < 0)
        return {};
    const auto encoded = value.substring(at + 10).upToFirstOccurrenceOf(";", false, false).trim();
    const auto charset = encoded.upToFirstOccurrenceOf("'", false, false);
    // The charset is compared ignoring case, and the language tag between the quotes is skipped by
    // taking what follows the last quote.
    if (! charset.equalsIgnoreCase("UTF-8") || ! encoded.containsChar('\''))
        return {};
    const auto escaped = encoded.fromLastOccurrenceOf("'", false, false);

    juce::MemoryOutputStream bytes;
    for (int i = 0; i < escaped.length(); ++i)
    {
        const auto c = escaped[i];
        // A '%' without two hex digits after it stays a literal '%'; any raw character above 0x7F
        // rejects the whole name.
        if (c == '%' && i + 2 < escaped.length() && juce::CharacterFunctions::getHexDigitValue(escaped[i + 1]) >= 0
            && juce::CharacterFunctions::getHexDigitValue(escaped[i + 2]) >= 0)
        {
            bytes.writeByte((char) (juce::CharacterFunctions::getHexDigitValue(escaped[i + 1]) * 16
                                    + juce::CharacterFunctions::getHexDigitValue(escaped[i + 2])));
            i += 2;
        }
        else if (c < 0x80)
            bytes.writeByte((char) c);
        else
            return {};
    }
    const auto& block = bytes.getMemoryBlock();
    // Decoded bytes that are not valid UTF-8 give empty text, so the plain filename is used
    // instead.
    if (! juce::CharPointer_UTF8::isValidString(static_cast<const char*>(block.getData()), (int) block.getSize()))
        return {};
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()), (int) block.getSize());
}
} // namespace

juce::String HalvikCommunityClient::fileNameFromContentDisposition(const juce::String& value)
{
    // The exact name when the service gives one, else its plain fallback.
    if (const auto exact = extendedFileName(value); exact.isNotEmpty())
        return exact;

    // The 9 skipped is the length of "filename="; this search is case-sensitive and cannot match
    // "filename*=". For example, filename="My Patch.preset"; size=3 gives My Patch.preset.
    const int at = value.indexOf("filename=");
    if (at < 0)
        return {};
    auto name = value.substring(at + 9);
    if (name.startsWithChar('"'))
        name = name.substring(1);
    return name.upToFirstOccurrenceOf("\"", false, false).upToFirstOccurrenceOf(";", false, false).trim();
}

namespace
{
// Control characters (C0, DEL, C1) and the marks that reorder text on
// screen: a name holding them can pass for another one in a file list.
bool isHiddenOrReordering(juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f
           || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// The last path element without control or reordering characters; empty
// when that is hidden or made of dots only.
juce::String plainFileName(const juce::String& text)
{
    juce::String name;
    // Only the text after the last '/' or '\' counts. For example, ../../x.preset gives x.preset,
    // while .. or .hidden give empty text.
    for (const auto c : text.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false))
        if (! isHiddenOrReordering(c))
            name += juce::String::charToString(c);
    name = name.trim();
    if (name.isEmpty() || name.startsWithChar('.'))
        return {};
    return name;
}
} // namespace

juce::String HalvikCommunityClient::safeDownloadName(const juce::String& suggested, const juce::String& slug,
                                                     const juce::String& extension)
{
    // The service names the file, not where it goes.
    auto name = plainFileName(suggested);
    if (name.isEmpty())
        name = plainFileName(slug);
    if (name.isEmpty())
        name = "download";

    const auto suffix = extension.isEmpty() ? juce::String() : "." + extension;
    // The extension is cut off and added back, so it appears once and in the given case:
    // Bass.PRESET with extension preset gives Bass.preset.
    if (suffix.isNotEmpty() && name.endsWithIgnoreCase(suffix))
        name = name.dropLastCharacters(suffix.length());
    // The name is cut first by characters, then by bytes. Both limits leave room for the suffix.
    name = name.substring(0, maxDownloadNameLength - suffix.length()).trimEnd();
    // Whole characters only, so a name in any script stays valid UTF-8.
    const auto roomForName = maxDownloadNameBytes - int(suffix.getNumBytesAsUTF8());
    while (int(name.getNumBytesAsUTF8()) > roomForName)
        name = name.dropLastCharacters(1).trimEnd();
    // Trimming can leave nothing, hence the second fallback.
    if (name.isEmpty())
        name = "download";
    return name + suffix;
}

HalvikCommunityClient::Download HalvikCommunityClient::performDownload(const juce::String& slug, const juce::String& extension)
{
    Download download;
    WebRequest request;
    // The slug is escaped so it stays one path element; no token is sent with a download.
    request.url = baseUrl + "/api/download/" + escapeParameter(slug);
    request.connectTimeoutMs = downloadTimeoutMs;
    request.deadlineMs = transferDeadlineMs;

    // Read one byte past the limit to tell a full answer from a cut one.
    auto answer = runWebStream(*streamGate, request, maxDownloadBytes + 1, false);
    if (! answer.connected)
    {
        download.error = answer.failure();
        download.errorKind = CommunityErrorKind::Network;
        return download;
    }
    download.statusCode = answer.statusCode;
    if (! isSuccess(answer.statusCode))
    {
        download.error = httpStatusText(answer.statusCode);
        download.errorKind = errorKindForStatus(answer.statusCode);
        return download;
    }
    // Reading maxDownloadBytes + 1 bytes means the answer was longer than allowed.
    if ((juce::int64) answer.body.getSize() > maxDownloadBytes)
    {
        download.error = "Download too large";
        download.errorKind = CommunityErrorKind::Other;
        return download;
    }

    // Both spellings of the header key are tried.
    auto disposition = answer.headers["Content-Disposition"];
    if (disposition.isEmpty())
        disposition = answer.headers["content-disposition"];
    download.fileName = safeDownloadName(fileNameFromContentDisposition(disposition), slug, extension);
    download.data = std::move(answer.body);
    return download;
}

CommunityDownloadResult HalvikCommunityClient::requestDownloadToFolder(const juce::String& slug, const juce::File& folder,
                                                                       const juce::String& extension)
{
    CommunityDownloadResult result;
    if (! folder.isDirectory())
    {
        // The folder is made before the download, so it exists even if the download then fails.
        if (const auto made = folder.createDirectory(); made.failed())
        {
            result.error = "Could not create target directory: " + made.getErrorMessage();
            result.errorKind = CommunityErrorKind::Other;
            return result;
        }
    }

    auto download = performDownload(slug, extension);
    result.statusCode = download.statusCode;
    if (download.error.isNotEmpty())
    {
        result.error = download.error;
        result.errorKind = download.errorKind;
        return result;
    }

    // An empty answer is no preset: nothing is written and nothing reported as saved.
    if (download.data.isEmpty())
    {
        result.error = "Empty download";
        result.errorKind = CommunityErrorKind::Other;
        return result;
    }

    auto target = folder.getChildFile(download.fileName);
    // An existing file is kept, and a numbered sibling takes the new data instead.
    if (target.exists())
        target = target.getNonexistentSibling(true);
    // This confirms the name resolved directly inside folder and nowhere else.
    if (target.getParentDirectory() != folder)
    {
        result.error = "Could not write file to disk";
        result.errorKind = CommunityErrorKind::Other;
        return result;
    }

    if (PresetFileIO::replaceFile(target, download.data.getData(), download.data.getSize()))
        result.file = target;
    else
    {
        result.error = "Could not write file to disk";
        result.errorKind = CommunityErrorKind::Other;
    }
    return result;
}

//==============================================================================
void HalvikCommunityClient::uploadPreset(juce::MemoryBlock payload, juce::String fileName, juce::String title,
                                         juce::String description, juce::String tags, juce::String type,
                                         std::function<void(CommunityUploadResult)> callback)
{
    // Every async method has this shape: the arguments move into a job, the blocking request runs
    // on the worker, and post delivers the result on the message thread.
    enqueue([this, payload = std::move(payload), fileName = std::move(fileName), title = std::move(title),
             description = std::move(description), tags = std::move(tags), type = std::move(type),
             callback = std::move(callback)]() mutable {
        post(std::move(callback), requestUpload(payload, fileName, title, description, tags, type));
    });
}

void HalvikCommunityClient::downloadPreset(juce::String slug, juce::File targetFolder, juce::String extension,
                                           std::function<void(CommunityDownloadResult)> callback)
{
    enqueue([this, slug = std::move(slug), targetFolder = std::move(targetFolder), extension = std::move(extension),
             callback = std::move(callback)]() mutable {
        post(std::move(callback), requestDownloadToFolder(slug, targetFolder, extension));
    });
}

void HalvikCommunityClient::fetchPresetBytes(juce::String slug, std::function<void(CommunityFetchResult)> callback)
{
    enqueue([this, slug = std::move(slug), callback = std::move(callback)]() mutable {
        // No extension is passed, and the file name performDownload works out goes unused here.
        auto download = performDownload(slug, {});
        CommunityFetchResult result;
        result.data = std::move(download.data);
        result.statusCode = download.statusCode;
        result.error = download.error;
        result.errorKind = download.errorKind;
        post(std::move(callback), std::move(result));
    });
}

void HalvikCommunityClient::fetchProfile(std::function<void(ProfileResult)> callback)
{
    enqueue([this, callback = std::move(callback)]() mutable { post(std::move(callback), requestProfile()); });
}

void HalvikCommunityClient::listPresets(ListQuery query, std::function<void(CommunityListResult)> callback)
{
    enqueue([this, query = std::move(query), callback = std::move(callback)]() mutable {
        post(std::move(callback), requestPresetList(query));
    });
}

void HalvikCommunityClient::paginatedListPresets(ListQuery query, std::function<void(CommunityListResult)> callback)
{
    enqueue([this, query = std::move(query), callback = std::move(callback)]() mutable {
        post(std::move(callback), requestAllPages(std::move(query)));
    });
}

void HalvikCommunityClient::startDeviceAuth(juce::String clientName, std::function<void(DeviceAuthStartResult)> callback)
{
    // installationId is read when the call is made, not when the job runs.
    enqueue([this, clientName = std::move(clientName), installation = installationId, callback = std::move(callback)]() mutable {
        post(std::move(callback), requestDeviceStart(clientName, installation));
    });
}

void HalvikCommunityClient::pollDeviceAuth(juce::String deviceCode, std::function<void(DeviceAuthPollResult)> callback)
{
    enqueue([this, deviceCode = std::move(deviceCode), callback = std::move(callback)]() mutable {
        post(std::move(callback), requestDevicePoll(deviceCode));
    });
}
} // namespace Service
