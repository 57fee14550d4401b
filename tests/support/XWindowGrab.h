#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Reads windows back from the X server itself (Xvfb in CI), as a screenshot tool would,
// so what is checked is what the server shows, not what a component would paint.
namespace test_support
{
// The first viewable top-level window whose name contains the text; 0 when none.
unsigned long findXWindow(const juce::String& nameContains);
// Errors of requests on windows that went away are ignored from now on (a hosted plug-in
// may restore the default handler, which ends the process on the first such error).
void ignoreXErrors();
// The largest viewable top-level window the process owns (inside its frame when a
// window manager runs); 0 when none.
unsigned long findXWindowOfProcess(int pid);
// The viewable top-level windows the process owns: its main window, menus, dialogs.
int countXWindowsOfProcess(int pid);
// Asks the window to close, as its close button or a window manager does
// (WM_DELETE_WINDOW). False without a display.
bool closeXWindow(unsigned long window);
// The window's current size in pixels; empty when it cannot be read.
juce::Rectangle<int> getXWindowSize(unsigned long window);
// The window's pixels (opaque RGB); an invalid image when it cannot be read.
juce::Image grabXWindow(unsigned long window);
// Clicks the left button at a point of the deepest window at or below this one that
// has the given size (a plug-in's own window inside its host's), through the XTest
// extension, after raising the top-level window. False (nothing pressed) when no
// such window is found or another window lies over the point, so a caller retries.
bool clickXWindow(unsigned long window, juce::Point<int> size, juce::Point<int> at, const std::function<void()>& whilePressed = {});
// Whether the X server's keyboard focus is on the window or on a window inside it.
bool xWindowHasInputFocus(unsigned long window);
// Hands the keyboard focus to the window as a window manager does when it has mapped
// a window: the focus goes away from it and then comes to it. False without a display.
bool handXFocusTo(unsigned long window);
// Presses and releases the key of the character through the XTest extension: it goes
// to the window that has the server's focus, as a key a user types. False when the
// extension or the key is missing.
bool typeXKey(juce::juce_wchar character);
// The same for a key given by its X key symbol (0xff1b Escape, 0xff52 Up, 0xff0d Return).
inline bool typeXKeySym(unsigned long keySym) { return typeXKey((juce::juce_wchar) keySym); }
// Moves the server's pointer to a point of the window, and presses or releases a
// mouse button (1 left, 3 right) there through the XTest extension. False when it
// cannot.
bool moveXPointer(unsigned long window, juce::Point<int> at);
bool pressXButton(int button, bool down);
// Waits until the server has delivered the buttons pressed and released so far to
// the window beneath. A window manager that grabs a button to focus or raise a window
// holds the press until it hands it on, while keys typed meanwhile go straight to the
// focused window and overtake the click. False when the pointer stays held.
bool waitUntilXButtonsDelivered(int maxMs = 20000);
// Writes a PNG into the screenshot folder and returns the file.
juce::File saveScreenshotImage(const juce::Image& image, const juce::String& fileName);
} // namespace test_support
