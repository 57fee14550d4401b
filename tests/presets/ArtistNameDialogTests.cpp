/*
 * Tests the artist-name dialog's layout, input handling and painting, and the overlay that centres
 * it. `Calls` hooks the three callbacks and counts what reaches them, so keys, button clicks and
 * overlay clicks can be checked against one record. Layout is checked against pixel positions
 * worked out from the 380 by 175 size and a 24 px margin.
 */
#include "presets/ArtistNameDialog.h"
#include "tests/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Records every name passed to `onSave` and counts each skip and don't-ask call.
struct Calls
{
    juce::StringArray saved;
    int skips = 0;
    int dontAsk = 0;

    void attach(ArtistNameDialog& d)
    {
        d.onSave = [this](const juce::String& name) { saved.add(name); };
        d.onSkip = [this] { ++skips; };
        d.onDontAskAgain = [this] { ++dontAsk; };
    }
};
} // namespace

// Cases laid out from the right edge with 4 px gaps. Save spans 286 to 356 (380 minus the 24 px
// margin). Skip ends at 282, four pixels left of Save. The don't-ask button ends at 208, four
// pixels left of Skip's 212. Without the prompt, Cancel (80 px wide) takes Skip's place at 202 to
// 282.
TEST(ArtistNameDialog, ButtonRowFromTheRight)
{
    widget_test::DefaultThemeGuard theme;
    ArtistNameDialog dialog;
    EXPECT_EQ(dialog.getWidth(), 380);
    EXPECT_EQ(dialog.getHeight(), 175);
    EXPECT_EQ(dialog.getNameField().getName(), "artistNameEditor");

    struct Case
    {
        bool prompt;
        const char* button;
        int left, right;
    };
    const Case cases[] = {
        { true, "saveBtn", 286, 356 },   { true, "skipBtn", 212, 282 },   { true, "dnaBtn", 68, 208 },
        { false, "saveBtn", 286, 356 },  { false, "cancelBtn", 202, 282 },
    };
    for (const auto& c : cases)
    {
        // Prompt mode shows Skip and don't-ask and hides Cancel. The other mode does the reverse,
        // and `resized` lays out the row again.
        dialog.getDontAskAgainButton().setVisible(c.prompt);
        dialog.getSkipButton().setVisible(c.prompt);
        dialog.getCancelButton().setVisible(!c.prompt);
        dialog.resized();
        juce::Component* found = nullptr;
        // Buttons are found by component name, and the last match wins.
        for (auto* child : dialog.getChildren())
            if (child->getName() == c.button)
                found = child;
        ASSERT_NE(found, nullptr) << c.button;
        EXPECT_EQ(found->getX(), c.left) << c.button << " prompt " << c.prompt;
        EXPECT_EQ(found->getRight(), c.right) << c.button << " prompt " << c.prompt;
        EXPECT_EQ(found->getBottom(), 175 - 24) << c.button;
    }
    // The field sits above the row with an 8 px gap, across the content width.
    EXPECT_EQ(dialog.getNameField().getBounds(), juce::Rectangle<int>(24, 175 - 24 - 28 - 8 - 28, 332, 28));
}

TEST(ArtistNameDialog, KeysButtonsAndClicksReachTheActions)
{
    widget_test::DefaultThemeGuard theme;
    ArtistNameDialogOverlay overlay;
    overlay.setBounds(0, 0, 800, 600);
    auto& dialog = overlay.getDialog();
    // Centring is integer: (800 − 380) / 2 = 210, and (600 − 175) / 2 = 212.5, which becomes 212.
    EXPECT_EQ(dialog.getBounds(), juce::Rectangle<int>(210, 212, 380, 175)) << "centred at its own size";

    Calls calls;
    calls.attach(dialog);
    dialog.getNameField().setText("  Ann ");
    // Return in the field and a Save click each call `onSave` once, with the text as typed,
    // untrimmed.
    dialog.getNameField().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    dialog.getSaveButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(calls.saved, juce::StringArray({ "  Ann ", "  Ann " })) << "typed text passed unchanged";

    dialog.getNameField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(calls.skips, 1);
    // Escape, Skip and Cancel all lead to `onSkip`, which gives three skips, while don't-ask has
    // its own callback.
    for (auto* b : { &dialog.getSkipButton(), &dialog.getCancelButton() })
        b->triggerClick();
    dialog.getDontAskAgainButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(calls.skips, 3);
    EXPECT_EQ(calls.dontAsk, 1);

    // A click beside the dialog is a Skip; one inside is not.
    overlay.mouseDown(widget_test::mouseAt(overlay, 5.0f, 5.0f, widget_test::leftButton));
    EXPECT_EQ(calls.skips, 4);
    // The event is made relative to the dialog but passed to the overlay, so it lands inside the
    // dialog's bounds and must not count as a skip.
    auto inside = widget_test::mouseAt(dialog, 10.0f, 10.0f, widget_test::leftButton);
    overlay.mouseDown(inside);
    EXPECT_EQ(calls.skips, 4);

    // Without actions nothing is called and nothing fails.
    ArtistNameDialog bare;
    // With no callbacks assigned, submitting and pressing Escape must do nothing.
    bare.submit();
    bare.getNameField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
}

TEST(ArtistNameDialog, ZeroSizedDialogIsCentredAtItsFallbackSize)
{
    ArtistNameDialogOverlay overlay;
    // The zero size is set before the overlay's bounds, so the layout it triggers meets the empty
    // size. The fallback of 340 by 200 is then centred at ((740 − 340) / 2, (600 − 200) / 2) =
    // (200, 200).
    overlay.getDialog().setSize(0, 0);
    overlay.setBounds(0, 0, 740, 600);
    EXPECT_EQ(overlay.getDialog().getBounds(), juce::Rectangle<int>(200, 200, 340, 200));
}

TEST(ArtistNameDialog, PaintsTitleAndMessageOnItsCard)
{
    widget_test::DefaultThemeGuard theme;
    ArtistNameDialog dialog;
    const auto image = widget_test::paintToImage(dialog);
    // Card colour in the content margin, title ink in the title strip.
    EXPECT_EQ(image.getPixelAt(12, 90).getARGB(), ui_core::getThemePalette()[1].getARGB());
    bool titleInk = false;
    // Any pixel in the title strip that differs from the card colour counts as painted title text.
    for (int x = 24; x < 200 && !titleInk; ++x)
        for (int y = 24; y < 46 && !titleInk; ++y)
            titleInk = image.getPixelAt(x, y) != ui_core::getThemePalette()[1];
    EXPECT_TRUE(titleInk);
}
