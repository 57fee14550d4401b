#include "community/HalvikCommunityClient.h"
#include "community/JsonAnswer.h"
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
    void TearDown() override { folder.deleteRecursively(); }

    static std::unique_ptr<HalvikCommunityClient> clientFor(const juce::String& baseUrl)
    {
        auto client = std::make_unique<HalvikCommunityClient>(std::make_unique<Service::JuceHttpTransport>(), baseUrl);
        client->setSession("access", {}, 3600);
        return client;
    }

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
    juce::File folder = test_support::createUniqueTempFolder("qvx-robust");
};
} // namespace

TEST(CommunityJsonAnswer, NestingIsCountedOutsideStringsOnly)
{
    struct Case
    {
        const char* body;
        int depth;
    };
    const Case cases[] = {
        { "", 0 },
        { "42", 0 },
        { R"({"presets":[{"tags":["a"]}]})", 4 },
        { R"({"t":"[[[[{{{{"})", 1 },
        { R"({"t":"a\"[[[["})", 1 },
        { R"([[]],[[[]]])", 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Service::JsonAnswer::nestingDepth(c.body, 100), c.depth) << c.body;

    const auto deep = juce::String::repeatedString("[", 33) + juce::String::repeatedString("]", 33);
    EXPECT_TRUE(Service::JsonAnswer::parse(deep).refused);
    const auto allowed = juce::String::repeatedString("[", 32) + juce::String::repeatedString("]", 32);
    EXPECT_FALSE(Service::JsonAnswer::parse(allowed).refused);
    EXPECT_TRUE(Service::JsonAnswer::parse(allowed).value.isArray());
}

TEST_F(CommunityThreadedRobustness, DeeplyNestedAnswersAreMalformedNotACrash)
{
    for (const int levels : { 1000, 100000, 1000000 })
    {
        SCOPED_TRACE(levels);
        auto client = clientFor(server.baseUrl("nested/" + juce::String(levels)));

        const auto listed = list(*client);
        EXPECT_EQ(listed.error, "Malformed response");
        EXPECT_EQ(listed.errorKind, CommunityErrorKind::Other);
        EXPECT_TRUE(listed.items.empty());

        const auto profile = await<Service::ProfileResult>([&](auto cb) { client->fetchProfile(cb); });
        EXPECT_EQ(profile.error, "Malformed response");

        const auto started = await<Service::DeviceAuthStartResult>([&](auto cb) { client->startDeviceAuth("x", cb); });
        EXPECT_EQ(started.error, "Malformed response");
    }
}

TEST_F(CommunityThreadedRobustness, DestructionEndsAConnectionAttemptAtOnce)
{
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
        client.reset();
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 2500.0);
        community_test::pumpFor(50);
        EXPECT_FALSE(answered);
    }
}

TEST_F(CommunityThreadedRobustness, BodiesCutShortAreNetworkErrorsAndLeaveNoFile)
{
    for (const auto* behaviour : { "cut-length", "cut-chunked" })
    {
        SCOPED_TRACE(behaviour);
        auto client = clientFor(server.baseUrl(behaviour));

        const auto downloaded = await<Service::CommunityDownloadResult>(
            [&](auto cb) { client->downloadPreset("cut", folder, "tfunc", cb); });
        EXPECT_EQ(downloaded.error, "Network error");
        EXPECT_EQ(downloaded.errorKind, CommunityErrorKind::Network);
        EXPECT_EQ(downloaded.file, juce::File());
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*"), 0);

        const auto fetched = await<Service::CommunityFetchResult>([&](auto cb) { client->fetchPresetBytes("cut", cb); });
        EXPECT_EQ(fetched.error, "Network error");
        EXPECT_EQ(fetched.errorKind, CommunityErrorKind::Network);
        EXPECT_TRUE(fetched.data.isEmpty());

        const auto listed = list(*client);
        EXPECT_EQ(listed.error, "Network error");
        EXPECT_EQ(listed.statusCode, 0);
    }
}

TEST_F(CommunityThreadedRobustness, ATricklingAnswerEndsAtTheDeadlineAndTheNextJobRuns)
{
    auto client = clientFor(server.baseUrl("trickle"));
    client->requestDeadlineMs = 500;
    client->transferDeadlineMs = 500;

    std::optional<Service::CommunityListResult> slow, fast;
    std::optional<Service::CommunityFetchResult> preview;
    HalvikCommunityClient::ListQuery slowQuery, fastQuery;
    slowQuery.q = "slow";
    fastQuery.q = "fast";
    client->listPresets(slowQuery, [&](auto r) { slow = std::move(r); });
    client->fetchPresetBytes("slow", [&](auto r) { preview = std::move(r); });
    client->listPresets(fastQuery, [&](auto r) { fast = std::move(r); });
    ASSERT_TRUE(pumpUntil([&] { return fast.has_value(); }, 30000));

    ASSERT_TRUE(slow.has_value());
    EXPECT_EQ(slow->error, "Network error");
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->error, "Network error");
    EXPECT_TRUE(preview->data.isEmpty());
    EXPECT_TRUE(fast->error.isEmpty()) << fast->error;
    EXPECT_EQ(fast->statusCode, 200);
}
