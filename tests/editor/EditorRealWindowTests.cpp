// The window in real X windows: the Standalone app and the built VST3 bundle's editor,
// read back from the X server.
#include "EditorTestSupport.h"
#include "support/BareXServer.h"
#include "support/PrivateXServer.h"
#include "support/SkipOrFail.h"
#include "support/StandaloneApp.h"
#include "support/XWindowGrab.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include "support/TestPaths.h"

using namespace editor_test;

namespace
{
// The middle of the curve area shows a drawn curve over a grid, not a flat fill.
void expectDrawnCurveArea(const juce::Image& image, juce::Rectangle<int> curveArea)
{
    ASSERT_TRUE(image.isValid());
    EXPECT_GT(colourCount(image, curveArea.reduced(curveArea.getWidth() / 6, curveArea.getHeight() / 6), 2), 12);
}
} // namespace

namespace
{
// Waits (capped) until the app's window is up at its full size and has drawn its
// curve; the window, 0 when none came, and its picture.
unsigned long waitForDrawnWindow(const test_support::StandaloneApp& app, juce::Image& image)
{
    unsigned long window = 0;
    for (int i = 0; i < 600; ++i)
    {
        window = app.fullSizeWindow();
        if (window != 0)
        {
            image = test_support::grabXWindow(window);
            if (image.isValid() && colourCount(image, image.getBounds().withSizeKeepingCentre(300, 200), 2) > 12)
                break;
        }
        juce::Thread::sleep(50);
    }
    return window;
}

} // namespace

TEST(EditorRealWindow, StandaloneWindowShowsTheEditorAndAKeyBeforeAnyClickReachesIt)
{
    QVX_REQUIRE_DISPLAY();
    ASSERT_TRUE(test_support::standaloneBinary().existsAsFile());
    // The app gets an X server of its own: on the display the suite shares,
    // another test's window may take the keyboard focus this test checks.
    test_support::PrivateXServer server;
    ASSERT_TRUE(server.isRunning()) << server.getError();
    prepareBareXServerOfApp();
    test_support::StandaloneApp app;
    ASSERT_GT(app.pid, 0);

    juce::Image image;
    const auto window = waitForDrawnWindow(app, image);
    ASSERT_NE(window, 0u) << "no window of the app appeared";
    test_support::saveScreenshotImage(image, "editor-standalone.png");
    EXPECT_GE(image.getWidth(), 550);
    EXPECT_GE(image.getHeight(), 550);
    expectDrawnCurveArea(image, image.getBounds().withSizeKeepingCentre(400, 300));
    // The window takes the keyboard focus by itself, so the shortcuts work before any click.
    bool focused = false;
    for (int i = 0; i < 400 && ! focused; ++i)
    {
        focused = test_support::xWindowHasInputFocus(window);
        if (! focused)
            juce::Thread::sleep(50);
    }
    EXPECT_TRUE(focused) << "the app's window never had the keyboard focus";

    // The server's focus on the window is not enough: inside it, the window's frame
    // takes the focus from the editor when the server hands it over, and a key then
    // goes to the frame. As a window manager does once the window is mapped (and
    // after a switch to another window and back): the focus away, then to the window.
    juce::Thread::sleep(500);
    ASSERT_TRUE(test_support::handXFocusTo(window));
    juce::Thread::sleep(500);
    ASSERT_TRUE(test_support::xWindowHasInputFocus(window));

    // "=" adds a lane: read from the state the app saves when its window is closed.
    ASSERT_TRUE(app.waitUntilIdle());
    ASSERT_TRUE(test_support::typeXKey('='));
    ASSERT_TRUE(app.waitUntilIdle());
    test_support::saveScreenshotImage(test_support::grabXWindow(window), "editor-standalone-after-key.png");
    ASSERT_TRUE(app.closeAndWait(window)) << "the app did not quit when its window was closed";
    const auto saved = app.savedPluginState();
    ASSERT_FALSE(saved.isEmpty()) << "the app saved no state";
    processor_test::TempRoots roots;
    PluginAudioProcessor fresh, restored;
    restored.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_EQ(restored.getEngine().getMixer().getNumLanes(), fresh.getEngine().getMixer().getNumLanes() + 1)
        << "the key before any click added no lane";
}

TEST(EditorRealWindow, HostedVst3EditorOpensAt550)
{
    QVX_REQUIRE_DISPLAY();
    prepareBareXServer();
    processor_test::TempRoots roots;
    static juce::TemporaryFile home;
    setenv("XDG_CONFIG_HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, test_support::vst3Bundle().getFullPathName());
    ASSERT_FALSE(types.isEmpty());
    juce::String error;
    auto plugin = format.createInstanceFromDescription(*types[0], 48000.0, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->prepareToPlay(48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    test_support::ignoreXErrors();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 550);
    EXPECT_EQ(editor->getHeight(), 550);
    EXPECT_EQ(dynamic_cast<juce::GenericAudioProcessorEditor*>(editor.get()), nullptr);

    editor->setName("Quorvex VST3 editor");
    editor->setTopLeftPosition(1300, 480);
    editor->addToDesktop(0);
    editor->setVisible(true);
    const auto window = (unsigned long) (juce::pointer_sized_uint) editor->getWindowHandle();
    ASSERT_NE(window, 0u);

    juce::Image image;
    ASSERT_TRUE(pumpUntil([&]
    {
        image = test_support::grabXWindow(window);
        return image.isValid() && colourCount(image, image.getBounds().withSizeKeepingCentre(300, 200), 2) > 12;
    }, 20000));
    test_support::saveScreenshotImage(image, "editor-vst3-hosted.png");
    EXPECT_EQ(image.getWidth(), 550);
    EXPECT_EQ(image.getHeight(), 550);
    expectDrawnCurveArea(image, { 0, 32, 550, 550 - 32 - 58 });

    editor->removeFromDesktop();
    plugin->editorBeingDeleted(editor.get());
    editor.reset();
    plugin->releaseResources();
    test_support::ignoreXErrors();
}
