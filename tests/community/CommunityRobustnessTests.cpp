/*
 * Runs the client against servers that answer badly on purpose: deep JSON nesting hidden behind
 * quotes or escapes, bodies cut short, too many or too long header lines, a trickling answer and a
 * listener that never accepts. Each case must end in a clear error, never a crash or a hang. The
 * JsonAnswer tests compare its reader with juce::JSON::parse through a printout that shows the
 * type of every part, and check that nesting past maxAnswerNesting is refused. Fixture clients
 * hold only an access token with an hour left, so no refresh comes first, and await pumps the
 * message loop until a call's callback runs.
 */
#include "community/HalvikCommunityClient.h"
#include "community/JsonAnswer.h"
#include "community/WebStreamGate.h"
#include "community/StandInServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using community_test::pumpUntil;
using Service::CommunityErrorKind;
using Service::HalvikCommunityClient;

namespace
{
// Threaded: the client's worker against small servers that answer badly on purpose.
class CommunityThreadedRobustness : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }
    // The download tests write into this folder, so it is removed after each test.
    void TearDown() override { folder.deleteRecursively(); }

    static std::unique_ptr<HalvikCommunityClient> clientFor(const juce::String& baseUrl)
    {
        auto client = std::make_unique<HalvikCommunityClient>(std::make_unique<Service::JuceHttpTransport>(), baseUrl);
        // 3600 s is far past the refresh margin and there is no refresh token, so every call goes
        // straight out.
        client->setSession("access", {}, 3600);
        return client;
    }

    // Passes call a callback that stores the result, pumps up to 30 s for it, and returns a
    // default-built Result after a failed expectation if nothing arrived.
    template <typename Result, typename Call>
    static Result await(Call call)
    {
        std::optional<Result> result;
        call([&](Result r) { result = std::move(r); });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, 30000));
        return result.value_or(Result {});
    }

    static Service::CommunityListResult list(HalvikCommunityClient& client, const juce::String& q = {})
    {
        HalvikCommunityClient::ListQuery query;
        query.q = q;
        return await<Service::CommunityListResult>([&](auto cb) { client.listPresets(query, cb); });
    }

    community_test::MisbehavingServer server;
    // A fresh, uniquely named temporary folder for each test.
    juce::File folder = test_support::createUniqueTempFolder("qvx-robust");
};
} // namespace

namespace
{
// A value written out with the type of every part, so that an int, a
// 64-bit int and a double of the same number differ.
juce::String describe(const juce::var& v)
{
    // The checks run in order: void, bool, int, int64, double, string, array, then object, and
    // anything else prints as 'other'.
    if (v.isVoid())
        return "void";
    if (v.isBool())
        return (bool) v ? "true" : "false";
    if (v.isInt())
        return "int:" + v.toString();
    if (v.isInt64())
        return "int64:" + v.toString();
    // 17 significant digits, so doubles that differ only in their last bits still print
    // differently.
    if (v.isDouble())
        return "double:" + juce::String((double) v, 17);
    // Strings go through JSON::toString, so quotes and escapes show in the printout.
    if (v.isString())
        return "string:" + juce::JSON::toString(v);
    if (const auto* elements = v.getArray())
    {
        juce::StringArray parts;
        for (const auto& e : *elements)
            parts.add(describe(e));
        return "[" + parts.joinIntoString(",") + "]";
    }
    if (auto* object = v.getDynamicObject())
    {
        juce::StringArray parts;
        // Properties print in their stored order, so readers that differ in key order or in how
        // they keep a duplicate key print differently.
        for (const auto& p : object->getProperties())
            parts.add(p.name.toString() + "=" + describe(p.value));
        return "{" + parts.joinIntoString(",") + "}";
    }
    return "other";
}

// A body nested `levels` arrays deep, the nesting hidden from a reader that
// misreads a quote kind or an escape (the same bodies as the misbehaving server's).
juce::String hiddenNesting(const juce::String& hiding, int levels)
{
    // With 3 levels, 'none' gives "[[[]]]". The other forms put a string holding a lone quote of
    // the other kind, or an escaped quote and a bracket, ahead of the open brackets and never
    // close them.
    const auto opened = juce::String::repeatedString("[", levels);
    if (hiding == "single")
        return R"({"presets":['"',)" + opened;
    if (hiding == "double")
        return R"({"presets":["'",)" + opened;
    if (hiding == "escaped")
        return R"({"presets":["\"[",)" + opened;
    return opened + juce::String::repeatedString("]", levels);
}
} // namespace

TEST(CommunityJsonAnswer, ReadsWhatJuceReadsWithinTheBound)
{
    const char* const bodies[] = {
        "",
        "   ",
        "42",
        "\"text\"",
        "null",
        R"({})",
        R"([])",
        R"({"presets":[{"slug":"a","tags":["x","y"],"fileSize":2048,"downloadCount":3}],"next":"c"})",
        R"({"a":1,"b":-7,"c":2147483647,"d":2147483648,"e":-2147483648,"f":9007199254740993,"g":1.5,"h":-2.5e3,"i":1E2})",
        R"({"t":true,"f":false,"n":null,"z":0,"lead":007})",
        R"({"s":'single "quoted" text','e':1})",
        R"(['it\'s',"say \"hi\"",'a\\b',"\/\a\b\f\n\r\t\q"])",
        R"(["\u00e9\u4e2d\u0041","caf\u00E9"])",
        "[\"na\xc3\xafve \xe2\x9c\x93\", '\xe6\x97\xa5\xe6\x9c\xac']",
        R"({"a":1,"a":2,"b":3})",
        R"([1,2,],{"a":1,})",
        R"({"a":[1 , 2 ] , "b" : { "c" : "d" } }  trailing words)",
        "[\n\t1,\r\n2 ]",
        R"([- 5, -0.25])",
        // Malformed in both readers:
        R"({"a":1)",
        R"([1 2])",
        R"({'a':1})",
        R"({"":1})",
        R"({"a" 1})",
        R"(["open)",
        R"(['open\')",
        R"(["\u12"])",
        R"(["\u0000"])",
        R"([tru])",
        R"([nul, 1])",
        R"([1x])",
        R"([1.5.5])",
        "text",
        R"(["a"\)",
    };
    for (const auto* body : bodies)
    {
        // fromUTF8 decodes the raw UTF-8 bytes in the multibyte bodies.
        const auto text = juce::String::fromUTF8(body);
        const auto answer = Service::JsonAnswer::parse(text);
        // No body within the bound may be refused, and each must read exactly as JSON::parse reads
        // it, type for type.
        EXPECT_FALSE(answer.refused) << body;
        EXPECT_EQ(describe(answer.value), describe(juce::JSON::parse(text))) << body;
    }
}

TEST(CommunityJsonAnswer, NestingPastTheBoundIsRefusedHoweverItIsHidden)
{
    // Exactly maxAnswerNesting levels is still accepted and reads as JUCE reads it.
    const auto limit = Service::JsonAnswer::maxAnswerNesting;
    const auto atLimit = Service::JsonAnswer::parse(hiddenNesting("none", limit));
    EXPECT_FALSE(atLimit.refused);
    EXPECT_EQ(describe(atLimit.value), describe(juce::JSON::parse(hiddenNesting("none", limit))));

    // Objects count toward the bound as arrays do: limit levels of {"a": around 1 still parse to
    // an object.
    const auto objects = juce::String::repeatedString(R"({"a":)", limit) + "1" + juce::String::repeatedString("}", limit);
    EXPECT_FALSE(Service::JsonAnswer::parse(objects).refused);
    EXPECT_TRUE(Service::JsonAnswer::parse(objects).value.isObject());

    // One level past the bound, and a hundred thousand levels, are both refused with a void value,
    // whether the nesting is plain or comes after a string that a reader could mistake.
    for (const auto* hiding : { "none", "single", "double", "escaped" })
        for (const int levels : { limit + 1, 100000 })
        {
            const auto answer = Service::JsonAnswer::parse(hiddenNesting(hiding, levels));
            EXPECT_TRUE(answer.refused) << hiding << " " << levels;
            EXPECT_TRUE(answer.value.isVoid()) << hiding << " " << levels;
        }
    // 50000 unclosed pairs of an object and an array give 100000 levels, and they are refused too.
    const auto deepObjects = juce::String::repeatedString(R"({"a":[)", 50000);
    EXPECT_TRUE(Service::JsonAnswer::parse(deepObjects).refused);
}

// Every call that reads a JSON answer, against bodies nested far past the
// bound (plainly, or hidden behind a quote kind or an escape), with a success
// status and with an error status: a clear error, never a crash.
TEST_F(CommunityThreadedRobustness, DeeplyNestedAnswersAreMalformedNotACrash)
{
    // Every call that reads a JSON answer is tried with each hiding form at each of the four
    // depths.
    for (const juce::String hiding : { "none", "single", "double", "escaped" })
        for (const int levels : { 1000, 30000, 100000, 1000000 })
        {
            SCOPED_TRACE((hiding + " " + juce::String(levels)).toStdString());
            // The server chooses its answer from the path, in the form nested/<levels>/<hiding>.
            const auto behaviour = "nested/" + juce::String(levels) + "/" + hiding;
            auto client = clientFor(server.baseUrl(behaviour));

            const auto listed = list(*client);
            // A refused body shows as 'Malformed response' with kind Other and no items.
            EXPECT_EQ(listed.error, "Malformed response");
            EXPECT_EQ(listed.errorKind, CommunityErrorKind::Other);
            EXPECT_TRUE(listed.items.empty());

            const auto profile = await<Service::ProfileResult>([&](auto cb) { client->fetchProfile(cb); });
            EXPECT_EQ(profile.error, "Malformed response");

            const auto started = await<Service::DeviceAuthStartResult>([&](auto cb) { client->startDeviceAuth("x", cb); });
            EXPECT_EQ(started.error, "Malformed response");

            const auto polled = await<Service::DeviceAuthPollResult>([&](auto cb) { client->pollDeviceAuth("d", cb); });
            EXPECT_EQ(polled.status, Service::DeviceAuthPollResult::Status::Error);
            EXPECT_EQ(polled.error, "Malformed response");

            const auto uploaded = await<Service::CommunityUploadResult>([&](auto cb) {
                client->uploadPreset(juce::MemoryBlock("x", 1), "a.tfunc", "a", "", "", "curve", cb);
            });
            EXPECT_EQ(uploaded.error, "Malformed response");
            EXPECT_TRUE(uploaded.slug.isEmpty());

            // A refresh answered this way is a refused refresh.
            auto restored = std::make_unique<HalvikCommunityClient>(std::make_unique<Service::JuceHttpTransport>(),
                                                                    server.baseUrl(behaviour));
            // A refresh token alone, so the fetch must refresh first; the nested answer to that
            // refresh ends the session.
            restored->setSession({}, "refresh", 0);
            const auto refreshed = await<Service::ProfileResult>([&](auto cb) { restored->fetchProfile(cb); });
            EXPECT_EQ(refreshed.error, "session_expired");
            EXPECT_FALSE(restored->hasSession());

            // Error bodies are read too.
            auto refusing = clientFor(server.baseUrl(behaviour + "/400"));
            const auto refused = list(*refusing);
            EXPECT_EQ(refused.error, "HTTP 400");
            EXPECT_EQ(refused.errorKind, CommunityErrorKind::ClientError);
            const auto refusedProfile = await<Service::ProfileResult>([&](auto cb) { refusing->fetchProfile(cb); });
            EXPECT_EQ(refusedProfile.error, "HTTP 400");
        }
}

TEST_F(CommunityThreadedRobustness, DestructionEndsAConnectionAttemptAtOnce)
{
    // Connections to this listener are never accepted, so each call stays inside its connection
    // attempt.
    community_test::NeverAcceptingListener listener;
    const juce::String calls[] = { "upload", "download", "list" };
    for (const auto& call : calls)
    {
        SCOPED_TRACE(call);
        auto client = clientFor(listener.baseUrl());
        bool answered = false;
        if (call == "upload")
            client->uploadPreset(juce::MemoryBlock("x", 1), "a.tfunc", "a", "", "", "curve",
                                 [&](Service::CommunityUploadResult) { answered = true; });
        else if (call == "download")
            client->downloadPreset("a", folder, "tfunc", [&](Service::CommunityDownloadResult) { answered = true; });
        else
            client->listPresets({}, [&](Service::CommunityListResult) { answered = true; });

        // Let the worker get into its connection attempt (a shorter wait only makes the test easier).
        juce::Thread::sleep(300);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Destruction must return within 2.5 s for each kind of call, so the attempt is abandoned,
        // not waited out.
        client.reset();
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 2500.0);
        community_test::pumpFor(50);
        // Even after pumping, the destroyed client delivers no result.
        EXPECT_FALSE(answered);
    }
}

TEST_F(CommunityThreadedRobustness, BodiesCutShortAreNetworkErrorsAndLeaveNoFile)
{
    // Both behaviours end the body before it is complete.
    for (const auto* behaviour : { "cut-length", "cut-chunked" })
    {
        SCOPED_TRACE(behaviour);
        auto client = clientFor(server.baseUrl(behaviour));

        const auto downloaded = await<Service::CommunityDownloadResult>(
            [&](auto cb) { client->downloadPreset("cut", folder, "tfunc", cb); });
        EXPECT_EQ(downloaded.error, "Network error");
        EXPECT_EQ(downloaded.errorKind, CommunityErrorKind::Network);
        EXPECT_EQ(downloaded.file, juce::File());
        // No entry that is not hidden, and no file of any kind, is left in the folder, so the
        // partial download is not kept.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*"), 0);

        const auto fetched = await<Service::CommunityFetchResult>([&](auto cb) { client->fetchPresetBytes("cut", cb); });
        EXPECT_EQ(fetched.error, "Network error");
        EXPECT_EQ(fetched.errorKind, CommunityErrorKind::Network);
        EXPECT_TRUE(fetched.data.isEmpty());

        // The list reads the same cut body and reports 'Network error' with status 0, not a
        // malformed answer.
        const auto listed = list(*client);
        EXPECT_EQ(listed.error, "Network error");
        EXPECT_EQ(listed.statusCode, 0);
    }
}

TEST_F(CommunityThreadedRobustness, AnswersWithTooManyOrTooLargeHeadersAreRefusedWithAClearError)
{
    using Service::WebTransfer;
    // The extra lines come beside the status line, three headers of the
    // answer's own and the empty line that ends them. An interim answer or a
    // redirect followed brings as many again before the answer: each answer
    // has the bound of its own, while lines that merely look like a status
    // line count toward it.
    const auto fitting = juce::String(WebTransfer::maxHeaderLines - 5);
    // If maxHeaderLines were 100, fitting would be 95 extra lines, and with the status line, three
    // headers and the empty line the answer has exactly 100 lines; the bound rows send 100 extra
    // lines and go past it.
    const auto bound = juce::String(WebTransfer::maxHeaderLines);
    // The continue and redirect/3 rows pass with a fitting count, so each answer is bounded on its
    // own. status-like, same and long change what the extra lines look like, and a single overlong
    // header line is refused too.
    const struct
    {
        juce::String behaviour;
        bool refused;
    } cases[] = {
        { "headers/" + fitting, false },
        { "continue/" + fitting, false },
        { "redirect/3/" + fitting, false },
        { "headers/" + bound, true },
        { "headers/" + bound + "/status-like", true },
        { "continue/" + bound, true },
        { "headers/25000", true },
        { "headers/25000/same", true },
        { "headers/25000/status-like", true },
        { "headers/1/long", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        auto client = clientFor(server.baseUrl(c.behaviour));
        const auto listed = list(*client);
        // The JSON list and the raw byte fetch must both apply the same bound.
        const auto fetched = await<Service::CommunityFetchResult>([&](auto cb) { client->fetchPresetBytes("h", cb); });
        if (c.refused)
        {
            // A refused answer reports headersTooLarge with status 0, taking no status from the
            // refused answer.
            EXPECT_EQ(listed.error, WebTransfer::headersTooLarge);
            EXPECT_EQ(listed.statusCode, 0);
            EXPECT_EQ(fetched.error, WebTransfer::headersTooLarge);
            EXPECT_TRUE(fetched.data.isEmpty());
        }
        else
        {
            EXPECT_TRUE(listed.error.isEmpty()) << listed.error;
            EXPECT_EQ(listed.statusCode, 200);
            EXPECT_TRUE(fetched.error.isEmpty()) << fetched.error;
            EXPECT_EQ(fetched.data.toString(), R"({"presets": []})");
        }
    }
}

TEST_F(CommunityThreadedRobustness, ATricklingAnswerEndsAtTheDeadlineAndTheNextJobRuns)
{
    auto client = clientFor(server.baseUrl("trickle"));
    // Both deadlines are 500 ms, so whichever one applies to a list or to a byte fetch cuts the
    // trickle short quickly.
    client->requestDeadlineMs = 500;
    client->transferDeadlineMs = 500;

    std::optional<Service::CommunityListResult> slow, fast;
    std::optional<Service::CommunityFetchResult> preview;
    HalvikCommunityClient::ListQuery slowQuery, fastQuery;
    slowQuery.q = "slow";
    fastQuery.q = "fast";
    // Three jobs in order: the slow list and the slow fetch must each hit the deadline before the
    // fast list can run.
    client->listPresets(slowQuery, [&](auto r) { slow = std::move(r); });
    client->fetchPresetBytes("slow", [&](auto r) { preview = std::move(r); });
    client->listPresets(fastQuery, [&](auto r) { fast = std::move(r); });
    ASSERT_TRUE(pumpUntil([&] { return fast.has_value(); }, 30000));

    // Jobs run in order, so both earlier results are already in by the time the fast one arrives.
    ASSERT_TRUE(slow.has_value());
    EXPECT_EQ(slow->error, "Network error");
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->error, "Network error");
    EXPECT_TRUE(preview->data.isEmpty());
    EXPECT_TRUE(fast->error.isEmpty()) << fast->error;
    EXPECT_EQ(fast->statusCode, 200);
}
