#include "community/StandInServer.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "support/TestPaths.h"

namespace community_test
{
// Returns 0 and records a non-fatal failure when the process won't start, exits, or writes no
// positive port within 60 s. The port file is polled every 20 ms.
int startPythonServer(juce::ChildProcess& process, const juce::StringArray& command, const juce::File& portFile)
{
    if (! process.start(command, 0))
    {
        ADD_FAILURE() << "the server did not start: " << command.joinIntoString(" ");
        return 0;
    }

    // A loaded machine (a parallel test run, sanitizer builds) can take a while to start Python.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (juce::Time::getMillisecondCounter() < deadline && process.isRunning())
    {
        // A missing or still-empty file reads as 0, so polling continues until a positive number
        // appears.
        if (portFile.existsAsFile())
            if (const int port = portFile.loadFileAsString().trim().getIntValue(); port > 0)
                return port;
        juce::Thread::sleep(20);
    }
    ADD_FAILURE() << "the server wrote no port: " << command.joinIntoString(" ");
    return 0;
}

// After the kill, isRunning is polled up to 200 times at 10 ms, about 2 s, before giving up.
void endServerProcess(juce::ChildProcess& process)
{
    if (process.isRunning())
        process.kill();
    // Reap the child.
    for (int i = 0; i < 200 && process.isRunning(); ++i)
        juce::Thread::sleep(10);
}

StandInServer::StandInServer()
    : folder(test_support::createUniqueTempFolder("qvx-standin"))
{
    const auto portFile = folder.getChildFile("port");
    // The database sits in the fresh folder, so each server starts with no data, and "--port 0"
    // leaves the port choice to the script.
    port = startPythonServer(process,
                             { test_support::pythonInterpreter(), test_support::sourceDir().getChildFile("server/halvik_server.py").getFullPathName(),
                               "--db", folder.getChildFile("service.sqlite").getFullPathName(),
                               "--port", "0", "--port-file", portFile.getFullPathName(), "--admin" },
                             portFile);
}

StandInServer::~StandInServer()
{
    endServerProcess(process);
    folder.deleteRecursively();
}

MisbehavingServer::MisbehavingServer()
    : folder(test_support::createUniqueTempFolder("qvx-misbehaving"))
{
    const auto portFile = folder.getChildFile("port");
    port = startPythonServer(process,
                             { test_support::pythonInterpreter(), test_support::sourceDir().getChildFile("tests/community/misbehaving_server.py").getFullPathName(),
                               portFile.getFullPathName() },
                             portFile);
}

MisbehavingServer::~MisbehavingServer()
{
    endServerProcess(process);
    folder.deleteRecursively();
}

NeverAcceptingListener::NeverAcceptingListener()
{
    // Binding with sin_port 0 lets the system pick a free loopback port, which getsockname reads
    // back. A backlog of 0 keeps the accept queue as short as the system allows.
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // If any step fails, port stays 0 and fillers stays empty, while an open listener is still
    // closed by the destructor.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(listener, 0) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        ADD_FAILURE() << "no listener";
        return;
    }
    port = ntohs(address.sin_port);

    // Fill the accept queue; later connection attempts then wait unanswered.
    for (int i = 0; i < 3; ++i)
    {
        // Non-blocking sockets let connect return at once instead of waiting on the queue they
        // fill. Their results are not checked.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fillers.push_back(filler);
    }
}

NeverAcceptingListener::~NeverAcceptingListener()
{
    for (const int filler : fillers)
        ::close(filler);
    if (listener >= 0)
        ::close(listener);
}

Service::HttpResponse StandInServer::send(const juce::String& path, const juce::String& jsonBody, bool post)
{
    Service::HttpRequest request;
    request.url = baseUrl() + path;
    request.method = post ? Service::HttpRequest::Method::Post : Service::HttpRequest::Method::Get;
    request.body = jsonBody;
    return transport.perform(request);
}

// A non-200 answer is reported with its body, but it is still parsed and returned.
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
        // The number is padded to four digits, so 7 becomes p0007 and 12 becomes p0012. Every
        // preset gets the same creation time.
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
    // Without a "requests" array the result is empty, and a missing key in an entry gives an empty
    // string rather than the text of a void var.
    const auto parsed = juce::JSON::parse(send("/admin/requests", {}, false).body);
    if (const auto* list = parsed.getProperty("requests", {}).getArray())
        for (const auto& entry : *list)
        {
            auto text = [&entry](const char* key) {
                const auto value = entry.getProperty(key, {});
                return value.isVoid() ? juce::String() : value.toString();
            };
            // The field order matches LoggedRequest: method, path, query, authorization,
            // contentType.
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

// Runs the device sign-in: start it, approve its user code through the admin endpoint, then poll
// with its device code. A failed step shows up as empty tokens.
StandInServer::Tokens StandInServer::issueTokens(const juce::String& handle)
{
    const auto started = juce::JSON::parse(send("/api/auth/device", R"({"clientName":"test"})", true).body);
    approve(started.getProperty("userCode", {}).toString(), handle);
    const auto body = R"({"deviceCode":")" + started.getProperty("deviceCode", {}).toString() + "\"}";
    const auto polled = juce::JSON::parse(send("/api/auth/device/poll", body, true).body);
    return { polled.getProperty("accessToken", {}).toString(), polled.getProperty("refreshToken", {}).toString() };
}

juce::String loggedBearer(const juce::String& token)
{
    if (token.isEmpty())
        return {};
    // Builds the log's fingerprint: "Bearer sha256:" followed by the first 16 hex characters of
    // the SHA-256 of the token's UTF-8 bytes.
    return "Bearer sha256:" + juce::SHA256(token.toUTF8()).toHexString().substring(0, 16);
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // done() is checked before the deadline, so a predicate that is already true returns true
    // without running the loop. Otherwise the loop runs in 5 ms slices.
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
    // Unlike pumpUntil, this has no predicate and runs the loop for the given time.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}
} // namespace community_test
