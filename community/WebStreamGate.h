#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace Service
{
// Lets another thread cancel the web stream a worker is using. The worker
// brackets each stream with begin() and end(); close() cancels the stream in
// flight (a curl transfer then ends within one poll of its socket) and refuses
// every later one.
class WebStreamGate
{
public:
    // False when the gate is closed: do not connect.
    bool begin(juce::WebInputStream& stream);
    void end();

    void close();
    bool isClosed() const;

private:
    mutable std::mutex lock;
    juce::WebInputStream* current = nullptr;
    bool closed = false;
};

// A connected stream's answer: status (0 when no connection was made) and at
// most maxBytes of its body. The stream must be begun on the gate.
struct WebStreamAnswer
{
    int statusCode = 0;
    juce::StringPairArray headers;
    juce::MemoryBlock body;
    bool connected = false;
};

// Connects, takes the status and headers, and reads at most maxBytes
// (negative: no limit) of the body; with readErrorBodies false, the body of
// an answer outside 200 to 299 is left unread. Any cancellation through the gate reads as no connection.
WebStreamAnswer runWebStream(WebStreamGate& gate, juce::WebInputStream& stream, juce::int64 maxBytes, bool readErrorBodies = true);
} // namespace Service
