#pragma once

#include "community/WebStreamGate.h"
#include "editor/ProductVersion.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace update_check
{
// This build's version, compared with the service's latest release.
inline const char* const currentVersion = productVersion();
// The longest answer read from the service; anything longer is not a version answer.
inline constexpr int maxAnswerBytes = 64 * 1024;
inline constexpr int connectionTimeoutMs = 10000;
// The whole exchange, connection included: an answer trickling in slower ends here.
inline constexpr int answerDeadlineMs = 20000;

// The service's version address: the built-in service address and the version path.
juce::String updateAddress();

// Points updateAddress at another service while it lives (tests). Message thread only.
class ScopedUpdateAddress
{
public:
    explicit ScopedUpdateAddress(const juce::String& address);
    ~ScopedUpdateAddress();

private:
    juce::String previous;
    JUCE_DECLARE_NON_COPYABLE(ScopedUpdateAddress)
};

// Whether `latest` is a later version than `current`: dot-separated parts compared as
// numbers from the left, a missing part counting as 0.
bool isNewerVersion(const juce::String& latest, const juce::String& current);

// Fetches the version answer on a thread of its own ("UpdateCheck") and hands the body
// (empty on any failure) to `onResult` on the message thread, unless the check was
// cancelled first. `onResult` must check for itself that its receiver still exists.
// The body is read with a connection time-out, a deadline on the whole exchange and a
// size cap; a body cut short (fewer bytes than announced, a broken chunked body) is a
// failure. cancel() ends the exchange at once, a connection attempt included, so
// stopping the thread never has to kill it.
class UpdateCheckThread : public juce::Thread
{
public:
    UpdateCheckThread(juce::URL address, std::function<void(const juce::String& body)> onResult,
                      int deadlineMs = answerDeadlineMs);
    ~UpdateCheckThread() override;

    // Asks the thread to finish and aborts the open connection. Any thread.
    void cancel();
    void run() override;

private:
    juce::String fetch();

    juce::URL address;
    std::function<void(const juce::String&)> onResult;
    int deadlineMs;
    Service::WebStreamGate gate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateCheckThread)
};
} // namespace update_check
