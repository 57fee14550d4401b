#pragma once

#include "EditorTestSupport.h"

namespace editor_test
{
// Puts the window on the desktop as a real X window of the given size and waits (capped)
// until it shows.
inline bool showOnDesktop(PluginProcessorEditor& editor, int width = 700, int height = 600)
{
    editor.setSize(width, height);
    editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible(true);
    return pumpUntil([&] { return editor.isShowing(); });
}
} // namespace editor_test
