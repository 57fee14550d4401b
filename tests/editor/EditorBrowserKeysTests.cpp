// Keys pressed in the real window while a browser covers the lanes.
#include "EditorWindowSupport.h"
#include "PresetFixtures.h"
#include "browser/views/PresetBrowserPanel.h"
#include "support/SkipOrFail.h"

#include <gtest/gtest.h>

using namespace editor_test;

// Both browsers get a row clicked, and then Backspace and Delete are sent, neither of which may
// change the lane count. After the browsers close, Backspace must remove a lane, which proves the
// keys do reach the lane path.
TEST(EditorBrowserKeys, BackspaceAndDeleteNeverRemoveALaneBehindAnOpenBrowser)
{
    QVX_REQUIRE_DISPLAY();
    EditorRig rig;
    auto& curves = rig.processor->getTransferFunctionPresetManager();
    // Gives the lane browser a curve and the top-level browser a patch, so that each one has at
    // least one row to click.
    writeCurveFile(curves.userFolder.getChildFile("Ramp.tfunc"), 0.5);
    saveFullPatch(*rig.processor, "Patch");
    auto& editor = rig.open();
    ASSERT_TRUE(showOnDesktop(editor));
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    auto& controller = *rig.processor->getController();
    // Three or more lanes make sure that a removal could happen and would show as a lower count
    // than `lanes`.
    while (rig.laneCount() < 3)
        controller.addLane(-1);
    const int lanes = rig.laneCount();
    selectPresetTool(editor);

    struct Case
    {
        const char* name;
        Service::PresetBrowserController* browser;
        std::function<Gui::PresetBrowserPanel*()> panel;
    };
    const Case cases[] = {
        { "top-level", editor.getTopLevelBrowserController(), [&] { return editor.getTopLevelBrowserPanel(); } },
        { "lane", editor.getLaneBrowserController(), [&] { return editor.getLaneBrowserPanel(); } },
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.browser, nullptr) << c.name;
        c.browser->open();
        ASSERT_TRUE(pumpUntil([&] { return ! c.browser->results.empty() && c.panel() != nullptr && c.panel()->isShowing(); }))
            << c.name;
        auto& rows = c.panel()->getListView().getContent();
        ASSERT_TRUE(pumpUntil([&] { return rows.isShowing() && rows.numRows() > 0; })) << c.name;
        // Clicks the first row half a row down from its top, so a browser row rather than the lane
        // mixer got the last click before the keys are sent.
        clickThroughPeer(*peer, editor, rows, { 40, Gui::PresetBrowserListView::rowHeight / 2 });

        for (const int key : { juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
        {
            // Sent through the peer as a real keystroke would be, so the window's whole key
            // routing runs.
            peer->handleKeyPress(juce::KeyPress(key));
            pump(20);
            EXPECT_EQ(rig.laneCount(), lanes) << c.name << " key " << key;
        }
        // Closes the browser with the same two steps the other tests use: clear isOpen, then run
        // onClose.
        c.browser->isOpen = false;
        c.browser->onClose();
        pump(20);
    }

    // With the browsers closed the same key path removes a lane.
    if (! test_support::waitForKeyboardFocus(editor))
        QVX_SKIP_OR_FAIL("the window got no keyboard focus");
    // The same key through the same peer now has to remove exactly one lane. If it did not, the
    // unchanged counts above could come from a key path that does nothing.
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::backspaceKey));
    EXPECT_TRUE(pumpUntil([&] { return rig.laneCount() == lanes - 1; }));
    editor.removeFromDesktop();
}
