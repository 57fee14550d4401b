#pragma once

#include "EditorTestSupport.h"
#include "support/XWindowGrab.h"

namespace editor_test
{
// Shows the window on the desktop, waits until it is painted and saves what the X server shows.
inline juce::Image grabEditorWindow(PluginProcessorEditor& editor, const juce::String& fileName)
{
    editor.repaint();
    pump(200);
    auto image = test_support::grabXWindow((unsigned long) (juce::pointer_sized_int) editor.getWindowHandle());
    if (! image.isValid())
        image = editor.createComponentSnapshot(editor.getLocalBounds());
    test_support::saveScreenshotImage(image, fileName);
    return image;
}
} // namespace editor_test
