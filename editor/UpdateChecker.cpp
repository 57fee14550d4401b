/*
 * Builds the update service address, compares dotted version strings and fetches the answer on a
 * background thread. ScopedUpdateAddress sets a process-wide override of the address for its
 * lifetime and restores the previous one when destroyed. UpdateCheckThread fetches the body with a
 * size cap and deadline, then posts the text to the message thread; cancel closes the gate so an
 * exchange in progress ends, and the destructor waits for the thread.
 */
#include "editor/UpdateChecker.h"

#include "community/HalvikCommunityClient.h"

#include <juce_events/juce_events.h>

namespace update_check
{
namespace
{
juce::String& addressOverride()
{
    // Empty means no override, so updateAddress uses the built-in address.
    static juce::String address;
    return address;
}

juce::StringArray versionParts(const juce::String& version)
{
    juce::StringArray parts;
    if (version.isEmpty())
        return parts;
    // "1.10.2" splits into "1", "10" and "2".
    parts.addTokens(version, ".", {});
    return parts;
}
} // namespace

juce::String updateAddress()
{
    if (addressOverride().isNotEmpty())
        return addressOverride();
    return juce::String(Service::HalvikCommunityClient::builtInBaseUrl) + "/api/plugins/quorvex/version";
}

ScopedUpdateAddress::ScopedUpdateAddress(const juce::String& address) : previous(addressOverride())
{
    addressOverride() = address;
}

ScopedUpdateAddress::~ScopedUpdateAddress() { addressOverride() = previous; }

// Parts compare as integers and missing parts count as 0: "1.10" is newer than "1.9", and "1.2"
// equals "1.2.0", so equal versions give false.
bool isNewerVersion(const juce::String& latest, const juce::String& current)
{
    const auto a = versionParts(latest);
    const auto b = versionParts(current);
    for (int i = 0; i < juce::jmax(a.size(), b.size()); ++i)
    {
        const int latestPart = i < a.size() ? a[i].getIntValue() : 0;
        const int currentPart = i < b.size() ? b[i].getIntValue() : 0;
        if (currentPart < latestPart)
            return true;
        if (latestPart < currentPart)
            return false;
    }
    return false;
}

UpdateCheckThread::UpdateCheckThread(juce::URL addressToRead, std::function<void(const juce::String&)> resultHandler,
                                     int deadline)
    : juce::Thread("UpdateCheck"), address(std::move(addressToRead)), onResult(std::move(resultHandler)),
      deadlineMs(deadline)
{
}

UpdateCheckThread::~UpdateCheckThread()
{
    // Never killed: the exchange ends within one poll of its socket once cancelled.
    cancel();
    waitForThreadToExit(-1);
}

void UpdateCheckThread::cancel()
{
    signalThreadShouldExit();
    gate.close();
}

juce::String UpdateCheckThread::fetch()
{
    const auto scheme = address.getScheme();
    // Any other scheme gives empty text, which the editor shows as a failed check.
    if (scheme != "http" && scheme != "https")
        return {};

    Service::WebRequest request;
    request.url = address.toString(true);
    request.connectTimeoutMs = connectionTimeoutMs;
    request.deadlineMs = deadlineMs;
    // One byte over the cap tells a far too long answer from one that just fits.
    const auto answer = Service::runWebStream(gate, request, maxAnswerBytes + 1);
    if (! answer.connected)
        return {};
    // An oversized body is signalled by text that parses but holds no version.
    if (answer.body.getSize() > (size_t) maxAnswerBytes)
        return "{}"; // far too long for a version answer: read as one without a version
    return juce::String::fromUTF8(static_cast<const char*>(answer.body.getData()), (int) answer.body.getSize());
}

void UpdateCheckThread::run()
{
    auto text = fetch();
    // A cancelled thread posts nothing.
    if (threadShouldExit())
        return;
    // The handler is copied into the lambda, so it outlives the thread object.
    juce::MessageManager::callAsync([handler = onResult, text] {
        if (handler)
            handler(text);
    });
}
} // namespace update_check
