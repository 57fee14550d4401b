#include "community/StandInServer.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace community_test
{
StandInServer::StandInServer()
    : folder(test_support::createUniqueTempFolder("qvx-standin"))
{
    const auto portFile = folder.getChildFile("port");
    const juce::StringArray command { "python3",
                                      juce::String(QVX_SOURCE_DIR) + "/server/halvik_server.py",
                                      "--db", folder.getChildFile("service.sqlite").getFullPathName(),
                                      "--port", "0",
                                      "--port-file", portFile.getFullPathName(),
                                      "--admin" };
    if (! process.start(command, 0))
    {
        ADD_FAILURE() << "the stand-in service did not start";
        return;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + 15000;
    while (juce::Time::getMillisecondCounter() < deadline && process.isRunning())
    {
        if (portFile.existsAsFile())
        {
            port = portFile.loadFileAsString().trim().getIntValue();
            if (port > 0)
                return;
        }
        juce::Thread::sleep(20);
    }
    ADD_FAILURE() << "the stand-in service wrote no port";
}

StandInServer::~StandInServer()
{
    if (process.isRunning())
        process.kill();
    // Reap the child.
    for (int i = 0; i < 200 && process.isRunning(); ++i)
        juce::Thread::sleep(10);
    folder.deleteRecursively();
}

Service::HttpResponse StandInServer::send(const juce::String& path, const juce::String& jsonBody, bool post)
{
    Service::HttpRequest request;
    request.url = baseUrl() + path;
    request.method = post ? Service::HttpRequest::Method::Post : Service::HttpRequest::Method::Get;
    request.body = jsonBody;
    return transport.perform(request);
}

juce::var StandInServer::admin(const juce::String& action, const juce::String& jsonBody)
{
    const auto response = send("/admin/" + action, jsonBody, true);
    EXPECT_EQ(response.statusCode, 200) << action << ": " << response.body;
    return juce::JSON::parse(response.body);
}

void StandInServer::approve(const juce::String& userCode, const juce::String& handle)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("userCode", userCode);
    object->setProperty("handle", handle);
    admin("device/approve", juce::JSON::toString(juce::var(object)));
}

void StandInServer::seedNumberedPresets(int count)
{
    juce::Array<juce::var> presets;
    for (int i = 0; i < count; ++i)
    {
        auto* object = new juce::DynamicObject();
        const auto slug = "p" + juce::String(i).paddedLeft('0', 4);
        object->setProperty("slug", slug);
        object->setProperty("title", "Preset " + slug);
        object->setProperty("createdAt", juce::Time(2024, 0, 1, 0, 0).toISO8601(true));
        presets.add(juce::var(object));
    }
    auto* body = new juce::DynamicObject();
    body->setProperty("presets", presets);
    admin("presets", juce::JSON::toString(juce::var(body), true));
}

juce::Array<StandInServer::LoggedRequest> StandInServer::requests()
{
    juce::Array<LoggedRequest> result;
    const auto parsed = juce::JSON::parse(send("/admin/requests", {}, false).body);
    if (const auto* list = parsed.getProperty("requests", {}).getArray())
        for (const auto& entry : *list)
        {
            auto text = [&entry](const char* key) {
                const auto value = entry.getProperty(key, {});
                return value.isVoid() ? juce::String() : value.toString();
            };
            result.add({ text("method"), text("path"), text("query"), text("authorization"), text("contentType") });
        }
    return result;
}

juce::StringArray StandInServer::requestedPaths()
{
    juce::StringArray paths;
    for (const auto& r : requests())
        paths.add(r.path);
    return paths;
}

int StandInServer::countRequests(const juce::String& path)
{
    int n = 0;
    for (const auto& r : requests())
        n += r.path == path ? 1 : 0;
    return n;
}

StandInServer::Tokens StandInServer::issueTokens(const juce::String& handle)
{
    const auto started = juce::JSON::parse(send("/api/auth/device", R"({"clientName":"test"})", true).body);
    approve(started.getProperty("userCode", {}).toString(), handle);
    const auto body = R"({"deviceCode":")" + started.getProperty("deviceCode", {}).toString() + "\"}";
    const auto polled = juce::JSON::parse(send("/api/auth/device/poll", body, true).body);
    return { polled.getProperty("accessToken", {}).toString(), polled.getProperty("refreshToken", {}).toString() };
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

void pumpFor(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
} // namespace community_test
