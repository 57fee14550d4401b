/*
 * Sends openInBrowser through a process-wide replaceable handler. ScopedBrowserOverride swaps its
 * handler in and restores the previous one on destruction, so overrides nest.
 */
#include "platform/Browser.h"

#include <utility>

namespace platform
{
namespace
{
std::function<bool(const juce::URL&)>& browserOverride()
{
    static std::function<bool(const juce::URL&)> handler;
    return handler;
}
} // namespace

bool openInBrowser(const juce::URL& url)
{
    // An empty function tests false, so without an override the default browser is used.
    if (auto& handler = browserOverride())
        return handler(url);
    return url.launchInDefaultBrowser();
}

ScopedBrowserOverride::ScopedBrowserOverride(std::function<bool(const juce::URL&)> handler)
    : previous(std::exchange(browserOverride(), std::move(handler)))
{
}

ScopedBrowserOverride::~ScopedBrowserOverride()
{
    browserOverride() = std::move(previous);
}
} // namespace platform
