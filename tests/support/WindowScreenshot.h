#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace test_support
{
// Shows the component as the content of a real document window, pumps the
// message loop until it is on screen, and writes a PNG of the whole window
// (title bar included) into build/artefacts/screenshots/. Returns the file.
juce::File saveWindowScreenshot(juce::Component& content, const juce::String& title, const juce::String& fileName);
} // namespace test_support
