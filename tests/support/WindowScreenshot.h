#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace test_support
{
// Shows the component as the content of a real document window, pumps the
// message loop until it is on screen, and writes a PNG of the whole window
// (title bar included) into build/artefacts/screenshots/. Returns the file.
// With `ready`, the loop is also pumped until it answers true (for at most ten
// seconds), for content that something posted is still to change.
juce::File saveWindowScreenshot(juce::Component& content, const juce::String& title, const juce::String& fileName,
                                const std::function<bool()>& ready = {});
} // namespace test_support
