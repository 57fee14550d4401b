#include "community/JuceHttpTransport.h"
#include "community/StandInServer.h"

#include <gtest/gtest.h>

#include <thread>

using Service::HttpRequest;

namespace
{
// Threaded: every request runs JUCE's curl stream against the child service.
class CommunityThreadedTransport : public ::testing::Test
{
protected:
    // ASSERT in SetUp stops the test body when the child service gave no port, so requests don't
    // all fail as network errors.
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }

    Service::HttpResponse send(const juce::String& path, HttpRequest::Method method, const juce::String& token,
                               const juce::String& body = {})
    {
        HttpRequest request;
        request.url = server.baseUrl() + path;
        request.method = method;
        request.bearerToken = token;
        request.body = body;
        return transport.perform(request);
    }

    community_test::StandInServer server;
    Service::JuceHttpTransport transport;
};
} // namespace

TEST_F(CommunityThreadedTransport, SendsOnlyTheHeadersOfItsKind)
{
    struct Case
    {
        HttpRequest::Method method;
        const char* token; // "" for none
        const char* contentType;
    };
    const Case cases[] = {
        { HttpRequest::Method::Get, "", "" },
        { HttpRequest::Method::Get, "tok1", "" },
        { HttpRequest::Method::Post, "", "application/json" },
        { HttpRequest::Method::Post, "tok2", "application/json" },
    };
    for (const auto& c : cases)
    {
        // Every case sends a body, so the Content-Type checks below show that a GET still carries
        // none. A non-zero status only proves the service answered.
        const auto response = send("/api/auth/device", c.method, c.token, R"({"clientName":"x"})");
        EXPECT_NE(response.statusCode, 0);
    }

    const auto log = server.requests();
    // The log must hold one entry per case in sending order, so entry i pairs with cases[i].
    ASSERT_EQ(log.size(), (int) std::size(cases));
    for (int i = 0; i < log.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].method, cases[i].method == HttpRequest::Method::Post ? "POST" : "GET");
        // An empty token must show no Authorization header at all.
        EXPECT_EQ(log[i].authorization, community_test::loggedBearer(cases[i].token));
        EXPECT_EQ(log[i].contentType, cases[i].contentType);
    }
    // Content-Type comes before Authorization, and the two are joined by CRLF with none at the
    // end.
    EXPECT_EQ(Service::JuceHttpTransport::buildHeaders({ "u", HttpRequest::Method::Post, "t", "{}", 1 }),
              "Content-Type: application/json\r\nAuthorization: Bearer t");
}

TEST_F(CommunityThreadedTransport, AClosedPortIsANetworkError)
{
    // Binding port 0 lets the system pick a free port, and closing the listener leaves a port
    // where connecting is refused.
    juce::StreamingSocket probe;
    ASSERT_TRUE(probe.createListener(0, "127.0.0.1"));
    const int closedPort = probe.getBoundPort();
    probe.close();

    HttpRequest request;
    request.url = "http://127.0.0.1:" + juce::String(closedPort) + "/api/me";
    const auto response = transport.perform(request);
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_EQ(response.error, "Network error");
    EXPECT_TRUE(response.body.isEmpty());
}

TEST_F(CommunityThreadedTransport, ErrorStatusesComeBackWithTheirBody)
{
    server.fault(R"({"path":"/api/me","status":500,"body":"{\"error\":\"b\u00f6om\"}"})");
    const auto response = send("/api/me", HttpRequest::Method::Get, {});
    EXPECT_EQ(response.statusCode, 500);
    // The escaped character in the fault's JSON must come back as UTF-8 bytes, and error stays
    // empty because a status arrived.
    EXPECT_EQ(response.body, juce::String::fromUTF8("{\"error\":\"b\xc3\xb6om\"}"));
    EXPECT_TRUE(response.error.isEmpty());
}

TEST_F(CommunityThreadedTransport, ALongAnswerIsCutAtTwoMebibytes)
{
    server.fault(R"({"path":"/api/me","status":200,"size":3145728})");
    const auto response = send("/api/me", HttpRequest::Method::Get, {});
    EXPECT_EQ(response.statusCode, 200);
    // The service sends 3 × 1048576 bytes, and the body must stop at exactly maxBodyBytes instead
    // of failing.
    EXPECT_EQ(response.body.getNumBytesAsUTF8(), (size_t) Service::HttpResponse::maxBodyBytes);
}

TEST_F(CommunityThreadedTransport, CancelEndsTheRequestInFlightAndRefusesLaterOnes)
{
    server.fault(R"({"path":"/api/me","delayMs":30000})");
    std::thread canceller([this] {
        juce::Thread::sleep(300);
        transport.cancelAll();
    });
    const auto start = juce::Time::getMillisecondCounter();
    const auto response = send("/api/me", HttpRequest::Method::Get, {});
    // Joining first makes sure cancelAll has run before the second send, which must fail without
    // reaching the service.
    canceller.join();
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 2500u);
    EXPECT_EQ(response.error, "Network error");
    EXPECT_EQ(send("/api/auth/device", HttpRequest::Method::Post, {}, "{}").error, "Network error");
    EXPECT_EQ(server.countRequests("/api/auth/device"), 0);
}
