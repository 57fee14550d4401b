#include "editor/UpdateChecker.h"

#include "community/HalvikCommunityClient.h"

#include <juce_events/juce_events.h>

namespace update_check
{
namespace
{
juce::String& addressOverride()
{
    static juce::String address;
    return address;
}

juce::StringArray versionParts(const juce::String& version)
{
    juce::StringArray parts;
    if (version.isEmpty())
        return parts;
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

UpdateCheckThread::UpdateCheckThread(juce::URL addressToRead, std::function<void(const juce::String&)> resultHandler)
    : juce::Thread("UpdateCheck"), address(std::move(addressToRead)), onResult(std::move(resultHandler))
{
}

UpdateCheckThread::~UpdateCheckThread()
{
    cancel();
    stopThread(4000);
}

void UpdateCheckThread::cancel()
{
    signalThreadShouldExit();
    const std::lock_guard<std::mutex> lock(streamLock);
    if (openStream != nullptr)
        openStream->cancel();
}

juce::String UpdateCheckThread::fetch()
{
    const auto scheme = address.getScheme();
    if (scheme != "http" && scheme != "https")
        return {};

    juce::WebInputStream stream(address, false);
    stream.withConnectionTimeout(connectionTimeoutMs);
    {
        const std::lock_guard<std::mutex> lock(streamLock);
        if (threadShouldExit())
            return {};
        openStream = &stream;
    }
    struct Detach
    {
        UpdateCheckThread& owner;
        ~Detach()
        {
            const std::lock_guard<std::mutex> lock(owner.streamLock);
            owner.openStream = nullptr;
        }
    } detach { *this };

    if (! stream.connect(nullptr) || stream.isError())
        return {};

    juce::MemoryOutputStream body;
    char buffer[8192];
    while (! threadShouldExit() && ! stream.isExhausted())
    {
        const int read = stream.read(buffer, (int) sizeof(buffer));
        if (read < 0 || stream.isError())
            return {};
        if (read == 0)
            break;
        if (body.getDataSize() + (size_t) read > (size_t) maxAnswerBytes)
            return "{}"; // far too long for a version answer: read as one without a version
        body.write(buffer, (size_t) read);
    }
    return body.toUTF8();
}

void UpdateCheckThread::run()
{
    auto text = fetch();
    if (threadShouldExit())
        return;
    juce::MessageManager::callAsync([handler = onResult, text] {
        if (handler)
            handler(text);
    });
}
} // namespace update_check
