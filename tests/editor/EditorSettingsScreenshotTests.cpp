// Screenshots of the 550 by 550 window on the X display: each options page and each
// pop-up of the settings panel, for a person to look at.
#include "EditorTestSupport.h"
#include "support/XWindowGrab.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
struct ShownWindow : EditorRig
{
    PluginProcessorEditor& editor = open();
    PluginProcessorEditor::PointerState pointer;

    ShownWindow()
    {
        editor.setSize(550, 550);
        editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor.setVisible(true);
        editor.pointerSource = [this] { return pointer; };
        pointAt(*editor.getCurveArea()->getCurveView());
    }
    ~ShownWindow() { editor.removeFromDesktop(); }
    void pointAt(juce::Component& c) { pointer.screenPosition = c.getScreenBounds().getCentre().toFloat(); }
    void settle()
    {
        editor.timerCallback();
        pumpUntil([&] { return ! editor.getOptionsRow()->isAnimating(); });
        editor.timerCallback();
    }
    void shoot(const juce::String& name)
    {
        settle();
        const auto image = paintEditor(editor);
        test_support::saveScreenshotImage(image, name);
        // The bottom block is drawn: chips and text, not a flat fill.
        EXPECT_GT(colourCount(image, editor.getSettingsStrip()->getBounds(), 2), 6) << name;
    }
};
} // namespace

TEST(EditorSettingsScreenshots, EachPageAndPopUp)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display; run the suite under xvfb-run";
    ShownWindow w;
    auto& e = w.editor;
    auto set = [&](const char* id, float plain)
    {
        auto* p = w.tree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    };
    set("slot1_env_input", 1.0f);
    set("slot2_lfo_shape", 1.0f);
    set("tonePreType", 2.0f);
    set("tonePostType", 6.0f);
    set("hysteresisEnabled", 1.0f);
    w.shoot("settings-closed.png");

    const char* pages[] = { "settings-page-slot1.png", "settings-page-slot2.png", "settings-page-tone.png",
                            "settings-page-character.png" };
    for (int page = 0; page < 4; ++page)
    {
        e.setOpenOptionsPage(page);
        w.shoot(pages[page]);
    }
    e.setOpenOptionsPage(PluginProcessorEditor::noOptionsPage);

    w.pointAt(*e.getToneChip(PluginProcessorEditor::pre));
    w.shoot("settings-popup-tone-pre.png");
    EXPECT_TRUE(e.getToneControlsPanel()->isVisible());
    w.pointAt(*e.getToneChip(PluginProcessorEditor::post));
    w.shoot("settings-popup-tone-post.png");
    w.pointAt(*e.getSlotChip(0));
    w.shoot("settings-popup-slot1.png");
    EXPECT_TRUE(e.getSlotAmountPanel(0)->isVisible());
    w.pointAt(*e.getCharacterChip());
    w.shoot("settings-popup-character.png");
    EXPECT_TRUE(e.getCharacterControlsPanel()->isVisible());
    w.pointAt(*e.getMixerIndicator());
    e.showMixerControls();
    w.shoot("settings-popup-mixer.png");
    EXPECT_TRUE(e.getMixerControlsPanel()->isVisible());

    e.getMixerControlsPanel()->inKnob.onDoubleClick();
    w.shoot("settings-value-card.png");
    EXPECT_TRUE(e.getDialEditCard()->isCardOpen());
}
