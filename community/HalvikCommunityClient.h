#pragma once

#include "community/CommunityRecords.h"
#include "community/HttpTransport.h"
#include "community/WebStreamGate.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Service
{
// The client of the community web service. Every call returns at once: its
// work runs as a job on the client's own worker thread, one job at a time in
// the order of the calls, and its result comes back to the callback on the
// message thread. Destroying the client cancels the request in flight and
// drops the queued jobs; their callbacks never run.
class HalvikCommunityClient
{
public:
    // The catalogue query.
    struct ListQuery
    {
        juce::String q;
        juce::StringArray tags;
        juce::String sort = "newest";
        juce::String type;
        int limit = 50;
        int offset = 0;
        juce::String since;
        // Continues after the last record of the previous page (the service's
        // "next" cursor), so that records removed meanwhile cannot shift a
        // page past one not yet seen. Sent as "after" when not empty.
        juce::String after;
    };

    static constexpr const char* builtInBaseUrl = "http://127.0.0.1:8765";
    static constexpr const char* baseUrlVariable = "HALVIK_BASE_URL";
    static constexpr int requestTimeoutMs = 10000;
    static constexpr std::uint32_t refreshMarginMs = 60000;
    static constexpr int maxTotalRateLimitWaitMs = 60000;
    // The whole-catalogue listing gives up beyond these.
    static constexpr int maxPages = 100;
    static constexpr int maxRecords = 100000;
    static constexpr int uploadTimeoutMs = 30000;
    static constexpr int downloadTimeoutMs = 20000;
    // Presets are small; a larger download is refused rather than held in memory.
    static constexpr juce::int64 maxDownloadBytes = 8 * 1024 * 1024;
    static constexpr int maxDownloadNameLength = 120;
    // File systems limit names in bytes (255); this leaves room for a " (2)".
    static constexpr int maxDownloadNameBytes = 200;

    // The built-in address, or the value of HALVIK_BASE_URL when it is set and not empty.
    explicit HalvikCommunityClient(std::unique_ptr<HttpTransport> transport);
    // A fixed address (the variable is not read) and, when given, the wait used
    // between retries after a 429 answer.
    HalvikCommunityClient(std::unique_ptr<HttpTransport> transport, juce::String baseUrl,
                          std::function<bool(int)> sleepFn = {});
    ~HalvikCommunityClient();

    // Set these right after construction, before the first call.
    // Called on the worker thread after a token refresh with the new refresh
    // token and the one it replaces; the owner stores the new one only while
    // the replaced one is still stored (HalvikAuthStore::replaceRefreshToken).
    std::function<void(const juce::String& newToken, const juce::String& replacedToken)> onRefreshTokenChanged;
    // Posted to the message thread when the service refuses the held tokens.
    std::function<void()> onSessionExpired;
    // Sent when a device sign-in starts.
    juce::String installationId;
    // Deadlines on a whole exchange, connection included: a service that
    // trickles its answer must not hold up the jobs queued behind it.
    int requestDeadlineMs = 30000;
    int transferDeadlineMs = 120000; // uploads and downloads

    // Take effect for every call made after them; a refresh still running for
    // an earlier session keeps and reports nothing.
    void setSession(const juce::String& accessToken, const juce::String& refreshToken, int accessExpiresInSeconds);
    void clearSession();
    bool hasSession() const { return sessionFlag.load(); }

    void fetchProfile(std::function<void(ProfileResult)> callback);
    void listPresets(ListQuery query, std::function<void(CommunityListResult)> callback);
    // Every page of the query, appended; the query's limit is the page size.
    void paginatedListPresets(ListQuery query, std::function<void(CommunityListResult)> callback);
    void startDeviceAuth(juce::String clientName, std::function<void(DeviceAuthStartResult)> callback);
    void pollDeviceAuth(juce::String deviceCode, std::function<void(DeviceAuthPollResult)> callback);

    // Publishes a preset; tags are one text, separated by ",".
    void uploadPreset(juce::MemoryBlock payload, juce::String fileName, juce::String title, juce::String description,
                      juce::String tags, juce::String type, std::function<void(CommunityUploadResult)> callback);
    // Saves a catalogue preset into the folder (made when missing) under the
    // name the service gives, or slug.extension; an existing file is never overwritten.
    void downloadPreset(juce::String slug, juce::File targetFolder, juce::String extension,
                        std::function<void(CommunityDownloadResult)> callback);
    // A catalogue preset's bytes, for a preview.
    void fetchPresetBytes(juce::String slug, std::function<void(CommunityFetchResult)> callback);

    const juce::String& getBaseUrl() const { return baseUrl; }

    // The catalogue address of a query.
    static juce::String buildPresetListUrl(const juce::String& baseUrl, const ListQuery& query);
    // One record from a JSON element; a non-object gives every default.
    static CommunityPreset parseCommunityPreset(const juce::var& element);
    // "errorCode", else "error", of a JSON object body.
    static juce::String extractErrorText(const juce::String& body);
    // The tags text as a one-line JSON array: split at "," outside double
    // quotes, trimmed, empty pieces dropped.
    static juce::String buildTagsJson(const juce::String& tags);
    // The upload form as one multipart/form-data body; the boundary goes into the content type.
    struct UploadForm
    {
        juce::String contentType;
        juce::MemoryBlock body;
    };
    static UploadForm buildUploadForm(const juce::MemoryBlock& payload, const juce::String& fileName,
                                      const juce::StringPairArray& fields);
    // The file name of a Content-Disposition value: the UTF-8 "filename*=" when
    // there is one, else "filename=" as sent; empty when there is none.
    static juce::String fileNameFromContentDisposition(const juce::String& value);
    // A name that stays inside the download folder: the last path element,
    // without control or bidirectional characters, not hidden and not made of dots; else the
    // slug made safe the same way, else "download". Ends in the extension
    // (when one is given) and has at most 120 characters.
    static juce::String safeDownloadName(const juce::String& suggested, const juce::String& slug,
                                         const juce::String& extension);

private:
    class Worker;
    using Job = std::function<void()>;

    static juce::String chooseBaseUrl();
    void enqueue(Job job);
    HttpResponse send(const HttpRequest& request);
    template <typename Result>
    void post(std::function<void(Result)> callback, Result result);
    bool workerMustStop() const;
    std::uint32_t nowMs() const;

    // Token rules, worker thread only.
    HttpResponse performAuthedWithRetry(const std::function<HttpResponse(const juce::String&)>& request);
    bool refreshAccessTokenSync(std::optional<HttpResponse>* unavailable);
    std::optional<HttpResponse> performWithRateLimitRetry(const HttpRequest& request);
    void dropSession();
    bool sessionIsCurrent() const;

    CommunityListResult requestPresetList(const ListQuery& query);
    CommunityListResult requestAllPages(ListQuery query);
    ProfileResult requestProfile();
    DeviceAuthStartResult requestDeviceStart(const juce::String& clientName, const juce::String& installation);
    DeviceAuthPollResult requestDevicePoll(const juce::String& deviceCode);
    juce::String wordUnauthorised() const;

    struct Download
    {
        juce::MemoryBlock data;
        juce::String fileName;
        int statusCode = 0;
        juce::String error;
        CommunityErrorKind errorKind = CommunityErrorKind::None;
    };
    HttpResponse performPresetUpload(const juce::MemoryBlock& payload, const juce::String& fileName,
                                     const juce::String& title, const juce::String& description,
                                     const juce::String& tags, const juce::String& type, const juce::String& token);
    CommunityUploadResult requestUpload(const juce::MemoryBlock& payload, const juce::String& fileName,
                                        const juce::String& title, const juce::String& description,
                                        const juce::String& tags, const juce::String& type);
    CommunityUploadResult parseUploadResponse(const HttpResponse& response) const;
    Download performDownload(const juce::String& slug, const juce::String& extension);
    CommunityDownloadResult requestDownloadToFolder(const juce::String& slug, const juce::File& folder,
                                                    const juce::String& extension);

    std::unique_ptr<HttpTransport> transport;
    // The upload and download streams, which the shut-down cancels.
    std::unique_ptr<WebStreamGate> streamGate = std::make_unique<WebStreamGate>();
    juce::String baseUrl;
    std::vector<int> rateLimitBackoffMs { 1000, 2000, 4000, 8000, 16000, 30000 };
    std::function<bool(int)> sleepFn;

    // The worker's copy of the session.
    juce::String accessToken;
    juce::String refreshToken;
    std::uint32_t accessExpiryMs = 0;
    std::uint64_t appliedGeneration = 0;

    // Shared with the caller's thread. Each setSession and clearSession call
    // takes a new generation; the worker changes the flag only while the
    // session it holds is still the latest one.
    std::atomic<bool> sessionFlag { false };
    std::atomic<std::uint64_t> sessionGeneration { 0 };
    mutable std::mutex sessionLock;

    // Made last, ended first: nothing above goes while a job can run.
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE(HalvikCommunityClient)
};
} // namespace Service
