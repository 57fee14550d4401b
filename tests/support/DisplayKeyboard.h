#pragma once

// The keyboard focus of the X display the test processes share is one thing for all of
// them: a window that asks for it takes it from every other. An entry that loses it
// commits and closes, and keys sent meanwhile reach no field, so two tests typing at
// once on one display fail each other at random.
//
// A test that asks for the keyboard focus takes the display's keyboard, a lock every
// test process on the display shares, and keeps it until the test ends (the runner
// gives it back then, whichever way the test ended; a process that dies gives it back
// with its file). Tests that do not type run beside it as before.
//
// Every request for the display's focus a test process makes passes one door, the
// framework's call into Xlib: while another process holds the keyboard, it is not
// sent. A window of a test that does not type (its editor taking the focus back, a
// window brought to the front) would otherwise take the focus from the one typing.
#include <string>

namespace test_support
{
// Waits until no other test process on this display holds the keyboard, then holds it
// until the running test ends. Nothing without a display; once is enough per test.
void takeDisplayKeyboard();
// Called by the runner when a test ends.
void giveBackDisplayKeyboard();
// Called by the runner once the framework is up: focus requests of this process go
// to the display only while no other process holds its keyboard. False when the
// framework's call could not be reached (no display), so nothing changed.
bool keepDisplayFocusWithTheKeyboardHolder();
// The lock file of this display's keyboard (empty without a display).
std::string displayKeyboardLockPath();
} // namespace test_support
