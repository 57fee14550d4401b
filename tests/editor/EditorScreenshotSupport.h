#pragma once

#include "EditorTestSupport.h"
#include "support/XWindowGrab.h"

namespace editor_test
{
// What the X server has of the window once it is painted. A window the server has mapped but
// the editor has not drawn yet reads back as a flat fill, so this waits (capped) until the given
// area, or the whole window, shows more than a couple of colours: a loaded machine can take a
// while between mapping and painting. Falls back to a snapshot when there is no X window.
inline juce::Image grabPaintedEditorWindow(PluginProcessorEditor& editor, juce::Rectangle<int> drawnArea = {})
{
    editor.repaint();
    pump(100);
    juce::Image image;
    pumpUntil(
        [&]
        {
            image = test_support::grabXWindow((unsigned long) (juce::pointer_sized_int) editor.getWindowHandle());
            if (! image.isValid())
                return false;
            return drawnArea.isEmpty() ? colourCount(image, image.getBounds(), 4) > 8 : colourCount(image, drawnArea, 1) > 2;
        });
    if (! image.isValid())
        image = editor.createComponentSnapshot(editor.getLocalBounds());
    return image;
}

// The same, saved under the screenshots folder.
inline juce::Image grabEditorWindow(PluginProcessorEditor& editor, const juce::String& fileName,
                                    juce::Rectangle<int> drawnArea = {})
{
    auto image = grabPaintedEditorWindow(editor, drawnArea);
    test_support::saveScreenshotImage(image, fileName);
    return image;
}
} // namespace editor_test
