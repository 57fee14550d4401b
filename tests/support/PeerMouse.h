#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace test_support
{
// Sends a mouse event to a window's peer as the platform layer does: the modifiers
// the framework keeps between events learn first which buttons are held. Without
// that, a crossing event on the shared display (another test's window mapped over
// the pointer) arrives as a release in the middle of a held drag, and the next
// press counts as the second click of a double click.
inline void sendMouseEvent(juce::ComponentPeer& peer, juce::Point<float> at, juce::ModifierKeys mods, juce::int64 time,
                           float pressure = 0.0f, float orientation = 0.0f)
{
    juce::ModifierKeys::currentModifiers = mods;
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods, pressure, orientation, time);
}
} // namespace test_support
