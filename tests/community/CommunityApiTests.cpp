#include "community/HalvikCommunityClient.h"
#include "community/StandInServer.h"

#include <gtest/gtest.h>

#include <set>

using community_test::pumpUntil;
using Service::CommunityErrorKind;
using Service::HalvikCommunityClient;

namespace
{
// Threaded: catalogue and device answers through a real client, shaped by
// faults queued on the child service.
class CommunityThreadedApi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        client = std::make_unique<HalvikCommunityClient>(std::make_unique<Service::JuceHttpTransport>(), server.baseUrl());
    }

    // allPages switches to the paginated call; on timeout the failure is already recorded and a
    // default result is returned.
    Service::CommunityListResult list(const HalvikCommunityClient::ListQuery& query, bool allPages = false)
    {
        std::optional<Service::CommunityListResult> result;
        auto done = [&](Service::CommunityListResult r) { result = std::move(r); };
        if (allPages)
            client->paginatedListPresets(query, done);
        else
            client->listPresets(query, done);
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, 30000));
        return result.value_or(Service::CommunityListResult {});
    }

    // Works for any default-constructible result: call is handed the callback, and pumpUntil uses
    // its default timeout.
    template <typename Result, typename Call>
    Result await(Call call)
    {
        std::optional<Result> result;
        call([&](Result r) { result = std::move(r); });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
        return result.value_or(Result {});
    }

    community_test::StandInServer server;
    std::unique_ptr<HalvikCommunityClient> client;
};
} // namespace

TEST_F(CommunityThreadedApi, QueryValuesAreEscapedOnTheWire)
{
    HalvikCommunityClient::ListQuery query;
    query.sort = "";
    query.q = "a b&c";
    query.tags = { "x(1)", "", "dark" };
    query.type = "curve";
    query.since = "2024-05-01 10:00:00";
    const auto result = list(query);
    EXPECT_TRUE(result.error.isEmpty()) << result.error;
    // The empty sort becomes a bare "sort" key and the empty tag a bare "tag". Space turns into
    // %20, & into %26 and colon into %3A, while parentheses pass as they are. limit 50 and offset
    // 0 are the defaults, and the keys keep this order.
    EXPECT_EQ(server.requests().getLast().query,
              "sort&limit=50&offset=0&type=curve&q=a%20b%26c&tag=x(1)&tag&tag=dark&since=2024-05-01%2010%3A00%3A00");
}

TEST_F(CommunityThreadedApi, CatalogueAnswersBecomeRecordsOrErrors)
{
    struct Case
    {
        const char* fault;
        int items;
        const char* error;
        CommunityErrorKind kind;
        int status;
    };
    // Each fault is parsed and aimed at the catalogue path before use, so the cases give only
    // status, body or size.
    const Case cases[] = {
        { R"({"status":200,"body":"{\"presets\":[]}"})", 0, "", CommunityErrorKind::None, 200 },
        { R"({"status":200,"body":"{\"presets\":{}}"})", 0, "Malformed response", CommunityErrorKind::Other, 200 },
        { R"({"status":200,"body":"<html>busy</html>"})", 0, "Malformed response", CommunityErrorKind::Other, 200 },
        { R"({"status":200,"body":"[1,2]"})", 0, "Malformed response", CommunityErrorKind::Other, 200 },
        { R"({"status":200,"size":3145728})", 0, "Malformed response", CommunityErrorKind::Other, 200 },
        { R"({"status":404,"body":"{\"error\":\"Not found\"}"})", 0, "Not found", CommunityErrorKind::ClientError, 404 },
        { R"({"status":404,"body":""})", 0, "HTTP 404", CommunityErrorKind::ClientError, 404 },
        { R"({"status":304,"body":""})", 0, "HTTP 304", CommunityErrorKind::Other, 304 },
        { R"({"status":503,"body":"down"})", 0, "HTTP 503", CommunityErrorKind::ServerError, 503 },
        { R"({"status":429,"body":""})", 0, "HTTP 429", CommunityErrorKind::ClientError, 429 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fault);
        auto fault = juce::JSON::parse(c.fault);
        fault.getDynamicObject()->setProperty("path", "/api/community/presets");
        server.fault(juce::JSON::toString(fault, true));
        const auto result = list({});
        EXPECT_EQ((int) result.items.size(), c.items);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.errorKind, c.kind);
        EXPECT_EQ(result.statusCode, c.status);
    }
}

TEST_F(CommunityThreadedApi, RecordsKeepTheirDefaultsAndReadSizesInSixtyFourBits)
{
    auto* fault = new juce::DynamicObject();
    fault->setProperty("path", "/api/community/presets");
    fault->setProperty("status", 200);
    // The first entry is not an object, the second gives its size as text, and the third has a
    // size beyond 32 bits.
    fault->setProperty("body", R"({"presets":[5,
        {"slug":"a","status":"","fileSize":"2048","tags":["x",3]},
        {"slug":"big","fileSize":5000000000,"downloadCount":7,"status":"removed","title":12}]})");
    server.fault(juce::JSON::toString(juce::var(fault), true));
    const auto result = list({});
    ASSERT_EQ(result.items.size(), 3u);
    // A non-object entry still yields a record, with an empty slug and the default status.
    EXPECT_TRUE(result.items[0].slug.isEmpty());
    // An empty status becomes "active".
    EXPECT_EQ(result.items[0].status, "active");
    EXPECT_EQ(result.items[1].status, "active");
    EXPECT_EQ(result.items[1].fileSize, 2048);
    // A numeric tag is kept as text.
    EXPECT_EQ(result.items[1].tags, juce::StringArray({ "x", "3" }));
    // 5000000000 is above 2147483647, so a 32-bit read could not hold it.
    EXPECT_EQ(result.items[2].fileSize, 5000000000LL);
    EXPECT_EQ(result.items[2].downloadCount, 7);
    EXPECT_EQ(result.items[2].status, "removed");
    // A numeric title is kept as text.
    EXPECT_EQ(result.items[2].title, "12");
}

TEST_F(CommunityThreadedApi, PagingGathersEveryPageOrNone)
{
    server.seedNumberedPresets(2010);
    HalvikCommunityClient::ListQuery query;
    query.limit = 1000;
    query.offset = 70; // ignored: paging starts at 0
    auto all = list(query, true);
    EXPECT_TRUE(all.error.isEmpty()) << all.error;
    // 2010 records at 1000 a page take three requests: 1000, 1000 and 10.
    EXPECT_EQ(all.items.size(), 2010u);
    EXPECT_EQ(all.statusCode, 200);
    juce::StringArray queries;
    for (const auto& r : server.requests())
        if (r.path == "/api/community/presets")
            queries.add(r.query);
    // Later pages continue after the last record seen (the service's cursor).
    ASSERT_EQ(queries.size(), 3);
    EXPECT_EQ(queries[0], "sort=newest&limit=1000&offset=0");
    EXPECT_TRUE(queries[1].startsWith("sort=newest&limit=1000&offset=1000&after=")) << queries[1];
    EXPECT_TRUE(queries[2].startsWith("sort=newest&limit=1000&offset=2000&after=")) << queries[2];
    // The third page continues after p1999, the last record of the second page.
    EXPECT_TRUE(queries[2].endsWith("p1999")) << queries[2];

    // after 2 passes two pages and fails the third; the 2000 records already gathered are dropped,
    // so it is all or nothing.
    server.fault(R"({"path":"/api/community/presets","after":2,"status":502,"body":""})");
    const auto failed = list(query, true);
    EXPECT_TRUE(failed.items.empty());
    EXPECT_EQ(failed.error, "HTTP 502");
    EXPECT_EQ(failed.errorKind, CommunityErrorKind::ServerError);
    EXPECT_EQ(failed.statusCode, 502);
}

TEST_F(CommunityThreadedApi, PagingGivesUpAfterAHundredPages)
{
    // 150 records at one a page would need 150 requests; the client stops at maxPages requests and
    // returns no records.
    server.seedNumberedPresets(150);
    HalvikCommunityClient::ListQuery query;
    query.limit = 1;
    const auto result = list(query, true);
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(result.error, "Catalogue too large");
    EXPECT_EQ(result.errorKind, CommunityErrorKind::Other);
    EXPECT_EQ(server.countRequests("/api/community/presets"), HalvikCommunityClient::maxPages);

    // A page size of zero is refused with its own message.
    query.limit = 0;
    EXPECT_EQ(list(query, true).error, "Invalid page size");
}

TEST_F(CommunityThreadedApi, DeviceStartAnswers)
{
    struct Case
    {
        const char* body;
        int interval;
        const char* deviceCode;
    };
    // An interval of 1 is raised to 2, a missing one becomes 2 and 7 is kept; a non-object body
    // gives interval 5 and an empty device code, still with no error text.
    const Case cases[] = {
        { R"({"deviceCode":"d1","userCode":"ABCDEFGH","intervalSeconds":1,"expiresIn":600})", 2, "d1" },
        { R"({"deviceCode":"d2","intervalSeconds":7})", 7, "d2" },
        { R"({"deviceCode":"d3"})", 2, "d3" },
        { R"("not an object")", 5, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        auto* fault = new juce::DynamicObject();
        fault->setProperty("path", "/api/auth/device");
        fault->setProperty("status", 200);
        fault->setProperty("body", c.body);
        server.fault(juce::JSON::toString(juce::var(fault), true));
        const auto r = await<Service::DeviceAuthStartResult>([&](auto cb) { client->startDeviceAuth("PC", cb); });
        EXPECT_EQ(r.intervalSeconds, c.interval);
        EXPECT_EQ(r.deviceCode, c.deviceCode);
        EXPECT_TRUE(r.error.isEmpty());
    }

    // On a refused start the body's error field becomes the message and the status is kept.
    server.fault(R"({"path":"/api/auth/device","status":400,"body":"{\"error\":\"clientName is required\"}"})");
    const auto refused = await<Service::DeviceAuthStartResult>([&](auto cb) { client->startDeviceAuth("", cb); });
    EXPECT_EQ(refused.error, "clientName is required");
    EXPECT_EQ(refused.statusCode, 400);
}

TEST_F(CommunityThreadedApi, PollAnswers)
{
    using Status = Service::DeviceAuthPollResult::Status;
    struct Case
    {
        int status;
        const char* body;
        Status expected;
        const char* error;
    };
    // Status text is matched case-sensitively, so "Approved" is an Error without a message.
    // Approval without a refresh token is Malformed, and only a complete approval is Approved. An
    // array body is an Error without a message, and a 400 gives "HTTP 400" rather than the body's
    // error text, unlike the device start.
    const Case cases[] = {
        { 200, R"({"status":"pending"})", Status::Pending, "" },
        { 200, R"({"status":"expired"})", Status::Expired, "" },
        { 200, R"({"status":"denied"})", Status::Denied, "" },
        { 200, R"({"status":"Approved","accessToken":"a","refreshToken":"r"})", Status::Error, "" },
        { 200, R"({"status":"approved","accessToken":"a"})", Status::Error, "Malformed response" },
        { 200, R"({"status":"approved","accessToken":"a","refreshToken":"r","accessExpiresIn":900})", Status::Approved, "" },
        { 200, "[]", Status::Error, "" },
        { 400, R"({"error":"Unknown device code"})", Status::Error, "HTTP 400" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        auto* fault = new juce::DynamicObject();
        fault->setProperty("path", "/api/auth/device/poll");
        fault->setProperty("status", c.status);
        fault->setProperty("body", c.body);
        server.fault(juce::JSON::toString(juce::var(fault), true));
        const auto r = await<Service::DeviceAuthPollResult>([&](auto cb) { client->pollDeviceAuth("code", cb); });
        EXPECT_EQ(r.status, c.expected);
        EXPECT_EQ(r.error, c.error);
        // The HTTP status is kept in every case.
        EXPECT_EQ(r.statusCode, c.status);
        if (c.expected == Status::Approved)
        {
            EXPECT_EQ(r.refreshToken, "r");
            EXPECT_EQ(r.accessExpiresIn, 900);
        }
    }
}

//==============================================================================
TEST(CommunityRecords, ServerTimestamps)
{
    struct Case
    {
        const char* text;
        const char* sameAs;
    };
    // A space separator and a missing zone both read as UTC, and offsets are applied: 10:00 at
    // -05:00 is 15:00Z, 10:00 at +02:00 is 08:00Z. Milliseconds are kept.
    const Case cases[] = {
        { "2024-05-01 10:00:00", "2024-05-01T10:00:00Z" },
        { "2024-05-01T10:00:00", "2024-05-01T10:00:00Z" },
        { "2024-05-01T10:00:00-05:00", "2024-05-01T15:00:00Z" },
        { "2024-05-01T10:00:00+02:00", "2024-05-01T08:00:00Z" },
        { "2024-05-01T10:00:00.250Z", "2024-05-01T10:00:00.250Z" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Service::parseServerTimestamp(c.text).toMilliseconds(), juce::Time::fromISO8601(c.sameAs).toMilliseconds()) << c.text;
    // Empty text parses to 0 ms.
    EXPECT_EQ(Service::parseServerTimestamp({}).toMilliseconds(), 0);
}

TEST(CommunityRecords, ClientNameJoinedWithAMiddleDot)
{
    const auto dot = juce::String::fromUTF8(" \xc2\xb7 ");
    // An empty second part leaves the first alone, while an empty first part still leads with the
    // separator.
    EXPECT_EQ(Service::joinWithMiddleDot("Quorvex", {}), "Quorvex");
    EXPECT_EQ(Service::joinWithMiddleDot({}, "PC"), dot + "PC");
    EXPECT_EQ(Service::joinWithMiddleDot("Quorvex", "PC"), "Quorvex" + dot + "PC");
    // 100 + 3 + 100 = 203 characters are cut to 120.
    EXPECT_EQ(Service::joinWithMiddleDot(juce::String::repeatedString("a", 100), juce::String::repeatedString("b", 100)).length(), 120);
}

TEST(CommunityRecords, ErrorKindsByStatus)
{
    // 0 means no answer (Network), 2xx None, 3xx Other, 4xx ClientError, and up to 599
    // ServerError.
    EXPECT_EQ(Service::errorKindForStatus(0), CommunityErrorKind::Network);
    EXPECT_EQ(Service::errorKindForStatus(204), CommunityErrorKind::None);
    EXPECT_EQ(Service::errorKindForStatus(304), CommunityErrorKind::Other);
    EXPECT_EQ(Service::errorKindForStatus(401), CommunityErrorKind::ClientError);
    EXPECT_EQ(Service::errorKindForStatus(599), CommunityErrorKind::ServerError);
}

TEST_F(CommunityThreadedApi, PagingMissesNoRecordWhenRecordsGoBetweenPages)
{
    // 30 records at 10 a page make three pages.
    server.seedNumberedPresets(30);
    // The second page waits, so that a record of the first page can go meanwhile.
    server.fault(R"({"path":"/api/community/presets","after":1,"delayMs":2000})");

    HalvikCommunityClient::ListQuery query;
    query.limit = 10;
    std::optional<Service::CommunityListResult> result;
    client->paginatedListPresets(query, [&](auto r) { result = std::move(r); });
    // Waits until the delayed second request has reached the service before removing records.
    ASSERT_TRUE(pumpUntil([&] { return server.countRequests("/api/community/presets") >= 2; }, 30000));
    // Both removed records were on the first page, which is already delivered.
    for (const auto* slug : { "p0000", "p0005" })
        server.admin("presets/remove", juce::String(R"({"slug":")") + slug + "\"}");

    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }, 30000));
    ASSERT_TRUE(result->error.isEmpty()) << result->error;
    std::set<juce::String> slugs;
    for (const auto& item : result->items)
        slugs.insert(item.slug);
    // With offsets alone, two removals from the first ten would move the old eleventh and twelfth
    // records into positions nine and ten, and offset 10 would skip them. The cursor continues
    // after the last slug seen, and the removed two were already collected, so all 30 arrive.
    EXPECT_EQ(slugs.size(), 30u) << "every record of the catalogue was seen once";
    EXPECT_EQ(result->items.size(), 30u);
}
