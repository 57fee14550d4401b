/*
 * Drives a real client and its worker thread against a local test service, checking job order,
 * session use, shut-down, how the base address is taken, token refresh and retry rules, long token
 * lifetimes, sign-out during a refresh and device-code sign-in. Callbacks only run while a test
 * pumps the message loop with pumpUntil or pumpFor, so each test queues calls, pumps until they
 * have fired, then compares results with the service's request log. The token tests put in a clock
 * they move by hand and a wait function that records each delay and returns at once.
 */
#include "community/FileSecretStore.h"
#include "community/HalvikAuthStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/StandInServer.h"
#include "platform/System.h"
#include "processor/ProcessorTestSupport.h"
#include "support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>

using community_test::pumpFor;
using community_test::pumpUntil;
using Service::HalvikCommunityClient;

namespace
{
// The sleep function is passed on as given; the token bench passes one that records every
// requested delay.
std::unique_ptr<HalvikCommunityClient> makeClient(const juce::String& baseUrl, std::function<bool(int)> sleep = {})
{
    return std::make_unique<HalvikCommunityClient>(std::make_unique<Service::JuceHttpTransport>(), baseUrl, std::move(sleep));
}

// Threaded: a real client with its worker against the child service.
class CommunityThreadedClient : public ::testing::Test
{
protected:
    // Every test here needs the service process, so a dead service stops the test before any call
    // is queued.
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }

    community_test::StandInServer server;
};

using test_support::ScopedEnvironmentVariable;
} // namespace

// All four calls go to one worker, so their callbacks must arrive in call order, even when one job
// needs no request.
TEST_F(CommunityThreadedClient, RunsJobsInTheOrderOfTheCalls)
{
    auto client = makeClient(server.baseUrl());
    juce::StringArray order;
    HalvikCommunityClient::ListQuery first, second;
    first.q = "first";
    second.q = "second";
    // Each callback records its job name with the status code, or with the error text for the
    // profile fetch.
    client->listPresets(first, [&](Service::CommunityListResult r) { order.add("list1 " + juce::String(r.statusCode)); });
    client->startDeviceAuth("PC", [&](Service::DeviceAuthStartResult r) { order.add("device " + juce::String(r.statusCode)); });
    client->fetchProfile([&](Service::ProfileResult r) { order.add("profile " + r.error); });
    client->listPresets(second, [&](Service::CommunityListResult r) { order.add("list2 " + juce::String(r.statusCode)); });

    // The results are posted back, and pumping the message loop is what runs the callbacks.
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 4; }));
    // The profile fetch without a session is answered without a request, yet its result still
    // comes third, after the device start and before the second list.
    EXPECT_EQ(order.joinIntoString("|"), "list1 200|device 200|profile Not signed in|list2 200");
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 3) << "the profile call without a session sends nothing";
    // The default query puts sort, limit and offset before q, with newest, 50 and 0.
    EXPECT_EQ(log[0].query, "sort=newest&limit=50&offset=0&q=first");
    EXPECT_EQ(log[1].path, "/api/auth/device");
    EXPECT_EQ(log[2].query, "sort=newest&limit=50&offset=0&q=second");
}

// A session set on the calling thread just before a call must already be seen by that call's job
// on the worker.
TEST_F(CommunityThreadedClient, ASessionSetJustBeforeACallIsUsedByIt)
{
    const auto tokens = server.issueTokens("moss");
    auto client = makeClient(server.baseUrl());
    std::optional<Service::ProfileResult> profile;
    // 900 s is far past the 60 s refresh margin, so /api/me goes out with no refresh first.
    client->setSession(tokens.access, tokens.refresh, 900);
    EXPECT_TRUE(client->hasSession());
    client->fetchProfile([&](Service::ProfileResult r) { profile = r; });
    ASSERT_TRUE(pumpUntil([&] { return profile.has_value(); }));
    EXPECT_EQ(profile->handle, "moss");
    EXPECT_EQ(profile->statusCode, 200);
    // The service logs the authorization header in the form loggedBearer gives, so this checks
    // that exactly the access token set above was sent.
    EXPECT_EQ(server.requests().getLast().authorization, community_test::loggedBearer(tokens.access));

    profile.reset();
    // With no tokens left, the next fetch answers 'Not signed in' with status 0 and sends nothing.
    client->clearSession();
    EXPECT_FALSE(client->hasSession());
    client->fetchProfile([&](Service::ProfileResult r) { profile = r; });
    ASSERT_TRUE(pumpUntil([&] { return profile.has_value(); }));
    EXPECT_EQ(profile->error, "Not signed in");
    EXPECT_EQ(profile->statusCode, 0);
}

TEST_F(CommunityThreadedClient, ShutDownCancelsASlowAnswerDropsQueuedJobsAndKeepsPostedResults)
{
    // The device start is answered only after 30 s; the client goes meanwhile.
    server.fault(R"({"path":"/api/auth/device","delayMs":30000})");
    // The three jobs run in turn: the first list completes, the device start hangs for 30 s, and
    // the last list waits behind it.
    auto client = makeClient(server.baseUrl());
    int posted = 0, slow = 0, queued = 0;
    client->listPresets({}, [&](Service::CommunityListResult) { ++posted; });
    client->startDeviceAuth("PC", [&](Service::DeviceAuthStartResult) { ++slow; });
    client->listPresets({}, [&](Service::CommunityListResult) { ++queued; });

    // Once the service has seen the device request, the first list has already completed and the
    // worker is inside the slow request.
    ASSERT_TRUE(pumpUntil([&] { return server.countRequests("/api/auth/device") == 1; }, 5000));
    const auto start = juce::Time::getMillisecondCounter();
    // Destroying the client must cut the 30 s answer short; the 2 s bound shows the pending
    // request is abandoned, not waited out.
    client.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 2000u);

    // Pumping runs only what was posted before the shut-down, which is the first list's result.
    pumpFor(300);
    EXPECT_EQ(posted, 1) << "a result posted before the shut-down is still delivered";
    EXPECT_EQ(slow, 0);
    EXPECT_EQ(queued, 0);
    // One list request in all: the queued third job was dropped without being sent.
    EXPECT_EQ(server.countRequests("/api/community/presets"), 1);
}

TEST_F(CommunityThreadedClient, BaseAddressComesFromTheEnvironmentAsGiven)
{
    {
        // The default local address is used when the variable is unset, and again when it is set
        // but empty.
        ScopedEnvironmentVariable unset(HalvikCommunityClient::baseUrlVariable, nullptr);
        EXPECT_EQ(HalvikCommunityClient(std::make_unique<Service::JuceHttpTransport>()).getBaseUrl(), "http://127.0.0.1:8765");
    }
    {
        ScopedEnvironmentVariable empty(HalvikCommunityClient::baseUrlVariable, "");
        EXPECT_EQ(HalvikCommunityClient(std::make_unique<Service::JuceHttpTransport>()).getBaseUrl(), "http://127.0.0.1:8765");
    }

    // The address is taken as given, so the trailing slash is kept and the path is joined after
    // it, which gives the double slash checked below.
    const auto withSlash = server.baseUrl() + "/";
    ScopedEnvironmentVariable set(HalvikCommunityClient::baseUrlVariable, withSlash.toRawUTF8());
    HalvikCommunityClient client(std::make_unique<Service::JuceHttpTransport>());
    EXPECT_EQ(client.getBaseUrl(), withSlash);
    std::optional<Service::CommunityListResult> result;
    client.listPresets({}, [&](Service::CommunityListResult r) { result = r; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(server.requests().getLast().path, "//api/community/presets");
}

//==============================================================================
namespace
{
// Real tokens of the child service, and a client with a recording wait.
struct TokenBench
{
    // Issues fresh tokens and notes the log length, so requestedPaths reports only the requests
    // this bench's client made.
    explicit TokenBench(community_test::StandInServer& s) : server(s)
    {
        EXPECT_TRUE(server.isRunning());
        tokens = server.issueTokens("moss");
        logStart = server.requests().size();
        // Runs on the worker thread, so it records under the lock; it returns false at once, so no
        // real time passes.
        client = makeClient(server.baseUrl(), [this](int ms) {
            const std::lock_guard<std::mutex> guard(lock);
            waits.push_back(ms);
            return false;
        });
        // Records the previous token, '>' and the first three characters of the new one, which the
        // rule table compares with the 'rt_' prefix.
        client->onRefreshTokenChanged = [this](const juce::String& next, const juce::String& previous) {
            const std::lock_guard<std::mutex> guard(lock);
            refreshed.add(previous + ">" + next.substring(0, 3));
        };
        client->onSessionExpired = [this] { ++expired; };
    }

    // After the result arrives it pumps 50 ms more, so a session-expired notice posted after the
    // result is also counted. A missing result fails the expectation and yields a default-built
    // one.
    Service::ProfileResult fetchProfile()
    {
        std::optional<Service::ProfileResult> result;
        client->fetchProfile([&](Service::ProfileResult r) { result = r; });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
        pumpFor(50); // a session-expired message posted after the result
        return result.value_or(Service::ProfileResult {});
    }

    // A copy is taken under the lock because the worker may still append to it.
    std::vector<int> recordedWaits()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return waits;
    }

    juce::StringArray refreshes()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return refreshed;
    }

    // The requests since the tokens were issued.
    juce::StringArray requestedPaths()
    {
        // removeRange drops every request logged before the bench was built, including the token
        // issue.
        auto paths = server.requestedPaths();
        paths.removeRange(0, logStart);
        return paths;
    }

    community_test::StandInServer& server;
    community_test::StandInServer::Tokens tokens;
    int logStart = 0;
    std::mutex lock;
    std::vector<int> waits;
    juce::StringArray refreshed;
    int expired = 0;
    std::unique_ptr<HalvikCommunityClient> client; // ended first
};

// Threaded: the token rules against the child service, with faults queued on
// its refresh and profile paths and a clock that moves only when told.
class CommunityThreadedTokens : public ::testing::Test
{
protected:
    // Each test starts with a fresh bench, and the rule tests also build a new one for every case.
    void SetUp() override { bench = std::make_unique<TokenBench>(server); }

    // The fixed clock start; tests move clockMs forward from here to age tokens.
    static constexpr double startMs = 5.0e6;
    // Atomic because the clock lambda can be read on the worker while the test thread sets it.
    std::atomic<double> clockMs { startMs };
    // Declared before server and bench, so it is destroyed after both and the client never reads a
    // clock that is gone.
    platform::ScopedClock clock { [this] { return clockMs.load(); } };
    community_test::StandInServer server;
    std::unique_ptr<TokenBench> bench;
};
} // namespace

TEST_F(CommunityThreadedTokens, RefreshAndRetryRules)
{
    // One row per rule: the session given, the faults queued, and what the fetch must leave
    // behind.
    struct Case
    {
        const char* name;
        bool withAccess, withRefresh;
        int expiresIn;
        std::vector<const char*> faults;
        const char* paths;      // requests the service saw, in order
        const char* handle;     // profile handle, or the error text
        int refreshes, sessionExpiredPosts;
        std::vector<int> waits;
        bool hasSessionAfter;
    };
    // 61 s left is used as is while 60 s refreshes first, so the margin includes 60 s. Expiry 0
    // with a refresh token also refreshes first, but -5 without one sends the access token
    // unchanged. In the 429 rows the waits double from 1000 ms: two refusals record 1000 and 2000,
    // and six record five waits ending at 16000 before 'rate_limited'. A refresh answered 503
    // reports 'HTTP 503' and keeps the session.
    const Case cases[] = {
        { "61 s left: used as is", true, true, 61, {}, "/api/me", "moss", 0, 0, {}, true },
        { "60 s left: refreshed first", true, true, 60, {}, "/api/auth/refresh /api/me", "moss", 1, 0, {}, true },
        { "no expiry and a refresh token: refreshed first", true, true, 0, {}, "/api/auth/refresh /api/me", "moss", 1, 0, {}, true },
        { "no expiry, no refresh token: sent as is", true, false, -5, {}, "/api/me", "moss", 0, 0, {}, true },
        { "401, refresh, 200", true, true, 900, { R"({"path":"/api/me","status":401})" },
          "/api/me /api/auth/refresh /api/me", "moss", 1, 0, {}, true },
        { "401 twice", true, true, 900, { R"({"path":"/api/me","status":401,"count":2})" },
          "/api/me /api/auth/refresh /api/me", "session_expired", 1, 1, {}, false },
        { "401 without a refresh token ends the session", true, false, 900, { R"({"path":"/api/me","status":401})" },
          "/api/me", "session_expired", 0, 1, {}, false },
        { "refresh 429, 429, 200", false, true, 0, { R"({"path":"/api/auth/refresh","status":429,"count":2,"retryAfter":1})" },
          "/api/auth/refresh /api/auth/refresh /api/auth/refresh /api/me", "moss", 1, 0, { 1000, 2000 }, true },
        { "refresh 429 until the waits run out", false, true, 0, { R"({"path":"/api/auth/refresh","status":429,"count":6})" },
          "/api/auth/refresh /api/auth/refresh /api/auth/refresh /api/auth/refresh /api/auth/refresh /api/auth/refresh",
          "rate_limited", 0, 0, { 1000, 2000, 4000, 8000, 16000 }, true },
        { "refresh without both tokens", false, true, 0,
          { R"({"path":"/api/auth/refresh","status":200,"body":{"accessToken":"only"}})" },
          "/api/auth/refresh", "session_expired", 0, 1, {}, false },
        { "refresh refused", false, true, 0, { R"({"path":"/api/auth/refresh","status":401})" },
          "/api/auth/refresh", "session_expired", 0, 1, {}, false },
        { "refresh answered 503 keeps the session", false, true, 0,
          { R"({"path":"/api/auth/refresh","status":503,"body":""})" }, "/api/auth/refresh", "HTTP 503", 0, 0, {}, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new bench per case gives fresh tokens, an empty wait record and a log start past the
        // earlier cases' requests.
        bench = std::make_unique<TokenBench>(server);
        auto& b = *bench;
        for (const auto* f : c.faults)
            b.server.fault(f);
        // An empty string stands for a missing token.
        b.client->setSession(c.withAccess ? b.tokens.access : juce::String(),
                             c.withRefresh ? b.tokens.refresh : juce::String(), c.expiresIn);

        const auto result = b.fetchProfile();
        EXPECT_EQ(b.requestedPaths().joinIntoString(" "), c.paths);
        // A result holds either a handle or an error, so one column of the table covers both.
        EXPECT_EQ(result.handle.isNotEmpty() ? result.handle : result.error, c.handle);
        EXPECT_EQ(b.refreshes().size(), c.refreshes);
        // Only the first change is checked: the replaced refresh token and the 'rt_' prefix of the
        // new one.
        if (c.refreshes > 0)
            EXPECT_EQ(b.refreshes()[0], b.tokens.refresh + ">rt_") << "the replaced token is passed along";
        EXPECT_EQ(b.expired, c.sessionExpiredPosts);
        EXPECT_EQ(b.recordedWaits(), c.waits);
        EXPECT_EQ(b.client->hasSession(), c.hasSessionAfter);
    }
}

// A lifetime is held to twenty days, so the token must be refreshed near the end of the twentieth
// day even when it was issued for longer.
TEST_F(CommunityThreadedTokens, AnAccessTokenLifetimeIsHeldToTwentyDays)
{
    // Lifetimes longer than the 32-bit millisecond counter can compare.
    constexpr int day = 24 * 3600;
    // Twenty days is 1,728,000 s. At 20 days minus 61 s there are 61 s left, so no refresh; at
    // minus 59 s the token is inside the 60 s margin and is refreshed. A lifetime of INT_MAX s,
    // checked one second later, is still used as is.
    const struct
    {
        const char* name;
        int expiresIn;
        double laterSeconds;   // when the second profile is fetched
        const char* paths;
    } cases[] = {
        { "the longest lifetime sent", std::numeric_limits<int>::max(), 1.0, "/api/me /api/me" },
        { "30 days, 61 s before the 20th day ends", 30 * day, 20.0 * day - 61, "/api/me /api/me" },
        { "30 days, 59 s before the 20th day ends", 30 * day, 20.0 * day - 59, "/api/me /api/auth/refresh /api/me" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The clock is reset before the bench is built, so every case measures expiry from
        // startMs.
        clockMs = startMs;
        bench = std::make_unique<TokenBench>(server);
        auto& b = *bench;
        b.client->setSession(b.tokens.access, b.tokens.refresh, c.expiresIn);
        EXPECT_EQ(b.fetchProfile().handle, "moss");
        // Moving the clock is all that ages the token; no real time passes.
        clockMs = startMs + c.laterSeconds * 1000.0;
        EXPECT_EQ(b.fetchProfile().handle, "moss");
        EXPECT_EQ(b.requestedPaths().joinIntoString(" "), c.paths);
    }
}

TEST_F(CommunityThreadedTokens, NoConnectionDuringARefreshKeepsTheSession)
{
    [[maybe_unused]] auto& server = bench->server;
    [[maybe_unused]] auto& tokens = bench->tokens;
    [[maybe_unused]] auto& client = bench->client;
    [[maybe_unused]] auto& expired = bench->expired;
    // A listener on port 0 gets a free port, and closing it leaves an address where connecting
    // fails.
    juce::StreamingSocket probe;
    ASSERT_TRUE(probe.createListener(0, "127.0.0.1"));
    const auto closed = "http://127.0.0.1:" + juce::String(probe.getBoundPort());
    probe.close();

    auto offline = makeClient(closed, [](int) { return false; });
    int offlineExpired = 0;
    offline->onSessionExpired = [&] { ++offlineExpired; };
    // A refresh token alone with no expiry, so the fetch must refresh first, and that refresh
    // meets the closed port.
    offline->setSession({}, tokens.refresh, 0);
    std::optional<Service::ProfileResult> result;
    offline->fetchProfile([&](Service::ProfileResult r) { result = r; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    pumpFor(50);
    EXPECT_EQ(result->error, "Network error");
    EXPECT_EQ(result->statusCode, 0);
    // A failed connection reports 'Network error' with status 0, and the refresh token is kept.
    EXPECT_EQ(offlineExpired, 0) << "being offline does not sign the user out";
    EXPECT_TRUE(offline->hasSession());
}

TEST_F(CommunityThreadedTokens, StoppingDuringARateLimitWaitEndsAtOnceAndReportsNothing)
{
    [[maybe_unused]] auto& server = bench->server;
    [[maybe_unused]] auto& tokens = bench->tokens;
    [[maybe_unused]] auto& client = bench->client;
    [[maybe_unused]] auto& expired = bench->expired;
    // Six 429 answers keep the refresh refused, so the client is inside a rate-limit wait when it
    // is destroyed.
    server.fault(R"({"path":"/api/auth/refresh","status":429,"count":6})");
    // No sleep function is given here, so the shut-down must break into the client's own wait.
    auto realWaits = std::make_unique<HalvikCommunityClient>(std::make_unique<Service::JuceHttpTransport>(), server.baseUrl());
    int calls = 0, expiredPosts = 0, tokenChanges = 0;
    realWaits->onSessionExpired = [&] { ++expiredPosts; };
    realWaits->onRefreshTokenChanged = [&](const juce::String&, const juce::String&) { ++tokenChanges; };
    realWaits->setSession({}, tokens.refresh, 0);
    realWaits->fetchProfile([&](Service::ProfileResult) { ++calls; });
    // The first refresh request has been answered 429, and the worker now waits before its retry.
    ASSERT_TRUE(pumpUntil([&] { return server.countRequests("/api/auth/refresh") == 1; }, 5000));

    const auto start = juce::Time::getMillisecondCounter();
    // Destruction must return within 1 s. One refresh request in all shows that no retry was sent,
    // and no callback or notice is delivered afterwards.
    realWaits.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 1000u);
    pumpFor(200);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(expiredPosts, 0);
    EXPECT_EQ(tokenChanges, 0);
    EXPECT_EQ(server.countRequests("/api/auth/refresh"), 1);
}

TEST_F(CommunityThreadedTokens, ARefreshStillRunningAtSignOutStoresNothing)
{
    [[maybe_unused]] auto& server = bench->server;
    [[maybe_unused]] auto& tokens = bench->tokens;
    [[maybe_unused]] auto& client = bench->client;
    [[maybe_unused]] auto& expired = bench->expired;
    processor_test::TempRoots roots;
    Service::HalvikAuthStore store(std::make_unique<Service::FileSecretStore>());
    store.setRefreshToken(tokens.refresh);
    // The previous token is passed along, so replaceRefreshToken can refuse to store when the
    // store no longer holds it.
    client->onRefreshTokenChanged = [&store](const juce::String& next, const juce::String& previous) {
        store.replaceRefreshToken(previous, next);
    };

    // The refresh is answered (and the token rotated) only after the sign-out.
    server.fault(R"({"path":"/api/auth/refresh","delayMs":800})");
    client->setSession({}, tokens.refresh, 0);
    std::optional<Service::ProfileResult> result;
    client->fetchProfile([&](Service::ProfileResult r) { result = r; });
    // Sign-out must happen while the delayed refresh is still unanswered.
    ASSERT_TRUE(pumpUntil([&] { return server.countRequests("/api/auth/refresh") == 1; }, 5000));

    // The store is cleared first, then the client, both before the rotated token arrives.
    store.clearSession();
    client->clearSession();
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    pumpFor(100);

    // The late refresh answer is dropped: the fetch ends with session_expired, no /api/me is sent,
    // and no session-expired notice is posted. A new FileSecretStore finds no refresh token, so
    // nothing reached storage either.
    EXPECT_EQ(result->error, "session_expired");
    EXPECT_EQ(server.countRequests("/api/me"), 0) << "the refreshed token is not used";
    EXPECT_FALSE(client->hasSession());
    EXPECT_EQ(expired, 0) << "a sign-out is no expired session";
    EXPECT_FALSE(store.hasRefreshToken());
    EXPECT_FALSE(Service::FileSecretStore().get("refresh_token").has_value());

    // A later fetch finds no session, so the rotated token was not kept in the client.
    std::optional<Service::ProfileResult> after;
    client->fetchProfile([&](Service::ProfileResult r) { after = r; });
    ASSERT_TRUE(pumpUntil([&] { return after.has_value(); }));
    EXPECT_EQ(after->error, "Not signed in");
}

// replaceRefreshToken stores the new token only when the previous token it is given matches the
// one currently stored.
TEST(HalvikAuthStoreReplace, StoresOnlyOverTheTokenItReplaces)
{
    processor_test::TempRoots roots;
    Service::HalvikAuthStore store(std::make_unique<Service::FileSecretStore>());
    EXPECT_FALSE(store.replaceRefreshToken({}, "a")) << "nothing stored: a sign-out happened";
    store.setRefreshToken("a");
    // A previous token that does not match leaves 'a' in place.
    EXPECT_FALSE(store.replaceRefreshToken("old", "b"));
    EXPECT_EQ(store.getRefreshToken(), "a");
    EXPECT_TRUE(store.replaceRefreshToken("a", "b"));
    EXPECT_EQ(store.getRefreshToken(), "b");
    // A new FileSecretStore reads 'b', so the replacement reached the secret store.
    EXPECT_EQ(Service::FileSecretStore().get("refresh_token"), std::optional<std::string>("b"));

    // With no secret store at all, a replace is refused even from an empty previous token.
    Service::HalvikAuthStore noSecrets(nullptr);
    EXPECT_FALSE(noSecrets.replaceRefreshToken("", "x"));
}

//==============================================================================
TEST(CommunityThreadedSignIn, DeviceCodeApprovedThenProfile)
{
    // Walks the device-code sign-in: start, a pending poll, approval on the service, an approved
    // poll, then a profile fetch with the approved tokens.
    community_test::StandInServer server;
    ASSERT_TRUE(server.isRunning());
    auto client = makeClient(server.baseUrl());
    client->installationId = "0b5e7d8c-1111-4222-8333-444455556666";

    std::optional<Service::DeviceAuthStartResult> started;
    client->startDeviceAuth(Service::joinWithMiddleDot("Quorvex", "studio-pc"), [&](auto r) { started = r; });
    ASSERT_TRUE(pumpUntil([&] { return started.has_value(); }));
    EXPECT_EQ(started->statusCode, 200);
    // The user code is 8 characters long, and the verification address is the service's /device
    // page.
    EXPECT_EQ(started->userCode.length(), 8);
    EXPECT_EQ(started->verificationUrl, server.baseUrl() + "/device");
    EXPECT_GE(started->intervalSeconds, 2);

    auto poll = [&] {
        std::optional<Service::DeviceAuthPollResult> polled;
        client->pollDeviceAuth(started->deviceCode, [&](auto r) { polled = r; });
        EXPECT_TRUE(pumpUntil([&] { return polled.has_value(); }));
        return polled.value_or(Service::DeviceAuthPollResult {});
    };
    // A poll before approval reports Pending.
    EXPECT_EQ(poll().status, Service::DeviceAuthPollResult::Status::Pending);

    // Grants the user code to the handle on the service, so the next poll is approved.
    server.approve(started->userCode, "moss");
    const auto approved = poll();
    ASSERT_EQ(approved.status, Service::DeviceAuthPollResult::Status::Approved);
    EXPECT_GT(approved.accessExpiresIn, 60);
    EXPECT_FALSE(client->hasSession()) << "the client does not keep a poll's tokens itself";

    // The caller must hand the polled tokens to setSession; only then does fetchProfile send them.
    client->setSession(approved.accessToken, approved.refreshToken, approved.accessExpiresIn);
    std::optional<Service::ProfileResult> profile;
    client->fetchProfile([&](Service::ProfileResult r) { profile = r; });
    ASSERT_TRUE(pumpUntil([&] { return profile.has_value(); }));
    EXPECT_EQ(profile->handle, "moss");
    EXPECT_TRUE(profile->error.isEmpty());
}
