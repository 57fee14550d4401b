#include "community/WebStreamGate.h"

namespace Service
{
bool WebStreamGate::begin(juce::WebInputStream& stream)
{
    const std::lock_guard<std::mutex> guard(lock);
    if (closed)
        return false;
    current = &stream;
    return true;
}

void WebStreamGate::end()
{
    const std::lock_guard<std::mutex> guard(lock);
    current = nullptr;
}

void WebStreamGate::close()
{
    const std::lock_guard<std::mutex> guard(lock);
    closed = true;
    if (current != nullptr)
        current->cancel();
}

bool WebStreamGate::isClosed() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return closed;
}

WebStreamAnswer runWebStream(WebStreamGate& gate, juce::WebInputStream& stream, juce::int64 maxBytes, bool readErrorBodies)
{
    WebStreamAnswer answer;
    if (! gate.begin(stream))
        return answer;

    // JUCE's curl stream reports a refused or timed-out connection as a
    // finished transfer with status 0, so the status decides.
    const bool connected = stream.connect(nullptr);
    const int status = connected ? stream.getStatusCode() : 0;
    if (connected && status > 0)
    {
        answer.statusCode = status;
        answer.headers = stream.getResponseHeaders();
        answer.connected = true;
        if (readErrorBodies || (status >= 200 && status <= 299))
        {
            juce::HeapBlock<char> buffer(65536);
            while (maxBytes < 0 || (juce::int64) answer.body.getSize() < maxBytes)
            {
                auto wanted = (juce::int64) 65536;
                if (maxBytes >= 0)
                    wanted = juce::jmin(wanted, maxBytes - (juce::int64) answer.body.getSize());
                const int got = stream.read(buffer.get(), (int) wanted);
                if (got <= 0)
                    break;
                answer.body.append(buffer.get(), (size_t) got);
            }
        }
    }
    gate.end();

    // A stream cancelled half-way is no answer at all.
    if (gate.isClosed())
        return {};
    return answer;
}
} // namespace Service
