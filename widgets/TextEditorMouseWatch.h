#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{
// The framework's text editor registers itself with the desktop as a global mouse
// listener, only to learn whether the last click landed in it, which matters only where
// an outside click dismisses an on-screen keyboard (never here). While any global
// listener is registered the desktop asks the display server for the pointer ten times a
// second, even with the pointer far from every window. This takes the editor's listener
// off the desktop again; its own destructor's removal then finds nothing to remove.
void stopDesktopMouseWatch(juce::TextEditor& editor);
} // namespace ui_core
