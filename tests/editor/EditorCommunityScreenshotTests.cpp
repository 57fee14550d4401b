// The two browsers, the sign-in overlay and the account dialog in a real window, read back from the X server.
#include "EditorCommunitySupport.h"
#include "EditorScreenshotSupport.h"
#include "../widgets/WidgetTestSupport.h"
#include "browser/views/PresetBrowserPanel.h"

#include <gtest/gtest.h>
#include "support/SkipOrFail.h"

using namespace editor_test;

// Each view is opened in a real window and captured with grabEditorWindow. The test then checks
// that the captured region holds more than four colours, which tells a drawn view from an empty
// one.
TEST(EditorCommunityScreens, BrowsersSignInAndAccount)
{
    QVX_REQUIRE_DISPLAY();
    widget_test::DefaultThemeGuard theme;
    CommunityRig r;
    // Every step with the service below needs the local server, so a server that is not running
    // stops the test here.
    ASSERT_TRUE(r.server.isRunning());
    // Six patches and four curves give the browsers the rows that the waits below count on: six or
    // more top-level results and four or more lane results.
    for (const auto* name : { "Warm Tape", "Glass Fold", "Bitter Edge", "Soft Knee", "Tube Drive", "Fuzz Wall" })
        saveFullPatch(*r.rig.processor, name);
    for (const auto* name : { "S-Curve", "Half Wave", "Stair Step", "Gentle Fold" })
        r.saveLocalCurve(name);

    auto& editor = r.rig.open();
    editor.setSize(900, 700);
    editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return editor.isShowing(); }));
    auto* curve = editor.getCurveArea();

    // The top-level browser over the curve editor.
    auto& top = *editor.getTopLevelBrowserController();
    top.open();
    // Waits for both the scan and the layout animation, so the capture shows the browser in its
    // final place.
    ASSERT_TRUE(pumpUntil([&] { return top.results.size() >= 6 && ! curve->isLayoutAnimating(); }));
    auto topShot = grabEditorWindow(editor, "editor-top-level-browser.png");
    EXPECT_GT(colourCount(topShot, editor.getTopLevelBrowserPanel()->getBounds(), 2), 4);
    top.isOpen = false;
    top.onClose();
    ASSERT_TRUE(pumpUntil([&] { return ! curve->isLayoutAnimating(); }));

    // The lane browser in the curve preset tool's area.
    selectPresetTool(editor);
    auto& lane = *editor.getLaneBrowserController();
    lane.open();
    ASSERT_TRUE(pumpUntil([&] { return lane.results.size() >= 4 && ! curve->isLayoutAnimating(); }));
    auto laneShot = grabEditorWindow(editor, "editor-lane-browser.png");
    auto* lanePanel = editor.getLaneBrowserPanel();
    EXPECT_TRUE(lanePanel->isShowing());
    // The lane panel sits deeper in the tree, so its bounds are converted into the editor's
    // coordinates before counting colours.
    EXPECT_GT(colourCount(laneShot, editor.getLocalArea(lanePanel, lanePanel->getLocalBounds()), 2), 4);
    lane.isOpen = false;
    lane.onClose();
    ASSERT_TRUE(pumpUntil([&] { return ! curve->isLayoutAnimating(); }));

    // The sign-in overlay with a code from the service.
    editor.launchDeviceAuthThen({});
    ASSERT_TRUE(pumpUntil([&] { return editor.getDeviceAuthOverlay() != nullptr
                                       && editor.getDeviceAuthOverlay()->getDialog().getUserCode().isNotEmpty(); },
                          serviceWaitMs));
    auto signInShot = grabEditorWindow(editor, "editor-sign-in.png");
    auto& signIn = editor.getDeviceAuthOverlay()->getDialog();
    EXPECT_GT(colourCount(signInShot, editor.getLocalArea(&signIn, signIn.getLocalBounds()), 1), 4);

    // Approved: the account dialog shows the signed-in handle.
    r.server.approve(signIn.getUserCode(), "moss");
    ASSERT_TRUE(pumpUntil([&] { return editor.getDeviceAuthOverlay() == nullptr; }, serviceWaitMs));
    ASSERT_TRUE(pumpUntil([&] { return r.storedHandle() == "moss"; }, serviceWaitMs));
    ASSERT_NO_FATAL_FAILURE(chooseLogoMenuItem(editor, "logoMenuAccount"));
    ASSERT_NE(editor.getManageAccountOverlay(), nullptr);
    auto& account = editor.getManageAccountOverlay()->getDialog();
    // The account dialog's line ends with the approved handle, which shows the stored sign-in
    // reached the dialog.
    EXPECT_EQ(account.getAccountLine(), "Halvik Account: @moss");
    auto accountShot = grabEditorWindow(editor, "editor-account-signed-in.png");
    EXPECT_GT(colourCount(accountShot, editor.getLocalArea(&account, account.getLocalBounds()), 1), 4);

    // Takes the window off the desktop before the rig and the server are destroyed.
    editor.removeFromDesktop();
}
