#pragma once

#include "community/JuceHttpTransport.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace community_test
{
// The stand-in web service, started as a child process with a fresh database
// on a free port of 127.0.0.1, with its admin endpoints, and ended when this
// object goes.
class StandInServer
{
public:
    StandInServer();
    ~StandInServer();

    bool isRunning() const { return port > 0; }
    int getPort() const { return port; }
    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String(port); }

    // POST of a JSON object to /admin/<action>; the parsed answer.
    juce::var admin(const juce::String& action, const juce::String& jsonBody);
    // Queues a fault, a JSON object with "path" and the fault's keys.
    void fault(const juce::String& jsonFault) { admin("faults", jsonFault); }
    void approve(const juce::String& userCode, const juce::String& handle);
    // Seeds `count` presets named p0000, p0001, ...
    void seedNumberedPresets(int count);

    // The log keeps a fingerprint of a bearer token, never the token: compare with loggedBearer().
    struct LoggedRequest
    {
        juce::String method, path, query, authorization, contentType;
    };
    juce::Array<LoggedRequest> requests();
    juce::StringArray requestedPaths();
    int countRequests(const juce::String& path);

    // A real sign-in of `handle`, made directly over HTTP.
    struct Tokens
    {
        juce::String access, refresh;
    };
    Tokens issueTokens(const juce::String& handle = "moss");

private:
    Service::HttpResponse send(const juce::String& path, const juce::String& jsonBody, bool post);

    juce::File folder;
    juce::ChildProcess process;
    int port = 0;
    Service::JuceHttpTransport transport;
};

// Starts a server script and waits for the port it writes to portFile; 0 when none came.
int startPythonServer(juce::ChildProcess& process, const juce::StringArray& command, const juce::File& portFile);
void endServerProcess(juce::ChildProcess& process);

// A small web server that answers badly on purpose (tests/community/misbehaving_server.py):
// the behaviour is the first path segment, so a client whose base address is
// baseUrl("trickle") meets it on every request.
class MisbehavingServer
{
public:
    MisbehavingServer();
    ~MisbehavingServer();

    bool isRunning() const { return port > 0; }
    juce::String baseUrl(const juce::String& behaviour) const
    {
        return "http://127.0.0.1:" + juce::String(port) + "/" + behaviour;
    }

private:
    juce::File folder;
    juce::ChildProcess process;
    int port = 0;
};

// A listener on 127.0.0.1 whose accept queue is full: a connection attempt
// is neither accepted nor refused and waits for its time-out.
class NeverAcceptingListener
{
public:
    NeverAcceptingListener();
    ~NeverAcceptingListener();

    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String(port); }

private:
    int listener = -1;
    std::vector<int> fillers;
    int port = 0;
};

// The Authorization value the service's request log shows for a bearer token; empty for none.
juce::String loggedBearer(const juce::String& token);

// Runs the message loop until the predicate holds or the time runs out.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
void pumpFor(int milliseconds);
} // namespace community_test
