#pragma once

#include "EditorTestSupport.h"
#include "support/SkipOrFail.h"
#include "support/XWindowGrab.h"

#include <iostream>

namespace editor_test
{
// The share of sampled pixels (every step-th each way) whose colour channels differ by at
// most `tolerance` between two pictures; 0 when their sizes differ. Alpha is left out: the
// server's picture is opaque.
inline double pictureAgreement(const juce::Image& a, const juce::Image& b, int tolerance = 24, int step = 4)
{
    if (! a.isValid() || a.getBounds() != b.getBounds())
        return 0.0;
    int close = 0, sampled = 0;
    for (int y = 0; y < a.getHeight(); y += step)
        for (int x = 0; x < a.getWidth(); x += step)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            ++sampled;
            close += std::abs(p.getRed() - q.getRed()) <= tolerance && std::abs(p.getGreen() - q.getGreen()) <= tolerance
                             && std::abs(p.getBlue() - q.getBlue()) <= tolerance
                         ? 1
                         : 0;
        }
    return sampled > 0 ? (double) close / sampled : 0.0;
}

// What the X server shows of the window once it is painted, checked against the window's own
// painting. A window the server has mapped but the editor has not drawn yet reads back as a
// flat fill, and on the display the tests share another test's window may lie over this one
// and would be read back instead; so this waits (capped), raising the window, until the given
// area (or the whole window) shows more than a couple of colours and the picture agrees with
// what the editor paints. When it never does, or there is no X window, the picture is the
// editor's own painting, and the reason is printed: the screenshot shows this window either way.
// Under CI (CI=true) that fallback is a test failure: there the server's picture is what is checked.
// `read` stands for the server (tests of this check give their own), `maxMs` caps the wait.
using WindowReader = std::function<juce::Image(unsigned long)>;
inline juce::Image grabPaintedEditorWindow(PluginProcessorEditor& editor, juce::Rectangle<int> drawnArea = {},
                                           const WindowReader& read = test_support::grabXWindow, int maxMs = 6000)
{
    constexpr double agreementNeeded = 0.97;
    editor.repaint();
    pump(100);
    juce::Image image;
    juce::String reason;
    const bool agreed = pumpUntil(
        [&]
        {
            image = read((unsigned long) (juce::pointer_sized_int) editor.getWindowHandle());
            if (! image.isValid())
                return reason = "the X server gave no picture of the window", false;
            const bool painted = drawnArea.isEmpty() ? colourCount(image, image.getBounds(), 4) > 8
                                                     : colourCount(image, drawnArea, 1) > 2;
            if (! painted)
                return reason = "the window was not painted yet", false;
            const auto own = editor.createComponentSnapshot(editor.getLocalBounds());
            const double share = pictureAgreement(image, own);
            if (share >= agreementNeeded)
                return true;
            reason = "the server's picture agrees with the window's own painting in only "
                     + juce::String(juce::roundToInt(share * 100.0)) + " % (another window over it?)";
            editor.toFront(false);
            return false;
        },
        maxMs);
    if (agreed)
        return image;
    if (test_support::runningUnderCi())
        ADD_FAILURE() << "window picture taken from the editor's own painting: " << reason;
    else
        std::cout << "[ note     ] window picture taken from the editor's own painting: " << reason << std::endl;
    return editor.createComponentSnapshot(editor.getLocalBounds());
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
