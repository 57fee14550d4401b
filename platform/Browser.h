#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace platform
{
// Opens the address in the user's default web browser. Returns whether the
// browser could be started. Tests replace it with ScopedBrowserOverride.
bool openInBrowser(const juce::URL& url);

// While it lives, openInBrowser hands every address to the given function
// instead of starting a browser. Message thread only.
class ScopedBrowserOverride
{
public:
    explicit ScopedBrowserOverride(std::function<bool(const juce::URL&)> handler);
    ~ScopedBrowserOverride();

private:
    std::function<bool(const juce::URL&)> previous;

    JUCE_DECLARE_NON_COPYABLE(ScopedBrowserOverride)
};
} // namespace platform
