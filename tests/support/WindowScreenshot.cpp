/*
 * Puts the content in a temporary document window, pumps the message loop, snapshots the whole
 * window at scale 1 and writes it as a PNG into the screenshot folder.
 */
#include "support/WindowScreenshot.h"
#include "support/TestPaths.h"

namespace test_support
{
juce::File saveWindowScreenshot(juce::Component& content, const juce::String& title, const juce::String& fileName,
                                const std::function<bool()>& ready)
{
    juce::DocumentWindow window(title, juce::Colour(0xff202020), juce::DocumentWindow::closeButton, true);
    // The framework-drawn title bar appears in the component snapshot; a native one would not.
    window.setUsingNativeTitleBar(false);
    window.setContentNonOwned(&content, true);
    window.setTopLeftPosition(40, 40);
    window.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    // On a loaded machine the loop may not get through what was posted in that time.
    for (int waited = 0; ready && !ready() && waited < 10000; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    content.repaint();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

    const auto image = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    const auto folder = test_support::screenshotDir();
    folder.createDirectory();
    auto file = folder.getChildFile(fileName);
    // Deleted first, because FileOutputStream writes at the end of an existing file.
    file.deleteFile();
    {
        juce::FileOutputStream out(file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream(image, out);
    }
    // Takes the caller's component out of the window before the window goes away at the end of
    // this scope.
    window.clearContentComponent();
    return file;
}
} // namespace test_support
