#pragma once

#include "EditorTestSupport.h"
#include "support/PeerMouse.h"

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

// Presses and releases the left button over a point of a component, through the window's peer.
inline void clickThroughPeer(juce::ComponentPeer& peer, juce::Component& window, juce::Component& target,
                             juce::Point<int> local)
{
    static juce::int64 time = 1000;
    const auto at = window.getLocalPoint(&target, local).toFloat();
    test_support::sendMouseEvent(peer, at, {}, time += 20);
    test_support::sendMouseEvent(peer, at, juce::ModifierKeys::leftButtonModifier, time += 20);
    test_support::sendMouseEvent(peer, at, {}, time += 20);
    pump(20);
}
} // namespace editor_test
