/*
 * Tests DeleteConfirmDialogOverlay and its DeleteConfirmDialog card. The overlay covers its area
 * and cancels on clicks around the card. The card stays 340 by 130 and centred, its two
 * bottom-right buttons give up Cancel's width before Delete's, and a long message wraps at spaces
 * and makes the card taller. Outcomes counts onConfirm and onCancel calls, so each step can check
 * exactly how many fired.
 */
#include "browser/views/DeleteConfirmDialog.h"

#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The callbacks capture this, so an Outcomes must outlive the card it is wired to.
struct Outcomes
{
    int confirms = 0, cancels = 0;
    void wire(DeleteConfirmDialog& d)
    {
        d.onConfirm = [this] { ++confirms; };
        d.onCancel = [this] { ++cancels; };
    }
};
} // namespace

TEST(DeleteConfirmDialog, ClicksAroundTheCardCancelAndOnTheCardDoNothing)
{
    widget_test::DefaultThemeGuard theme;
    DeleteConfirmDialogOverlay overlay;
    auto& card = overlay.getDialog();
    Outcomes outcomes;
    outcomes.wire(card);
    overlay.setSize(800, 600);
    overlay.setVisible(true);
    bool self = false, children = false;
    // Both flags are true: the overlay takes clicks itself and still passes them on to its
    // children, so the card gets its own clicks.
    overlay.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self && children);
    EXPECT_EQ(card.getTitle(), "Delete Preset");
    EXPECT_EQ(card.getDeleteButton().getName(), "deleteBtn");
    EXPECT_EQ(card.getDeleteButton().getTooltip(), "Delete");
    EXPECT_EQ(card.getCancelButton().getText(), "Cancel");

    // Around the card: the overlay takes the click and cancels.
    EXPECT_EQ(overlay.getComponentAt(10, 10), &overlay);
    // (10, 10) is far from the centred 340×130 card in an 800×600 overlay.
    overlay.mouseDown(widget_test::mouseAt(overlay, 10.0f, 10.0f));
    EXPECT_EQ(outcomes.cancels, 1);

    // On the card's background the card takes it, and nothing happens.
    const auto onCard = card.getBounds().getCentre().translated(0, -30);
    EXPECT_EQ(overlay.getComponentAt(onCard), &card);
    // (170, 35) in card coordinates is above the buttons, whose top is at 130 − 24 − 28 = 78.
    card.mouseDown(widget_test::mouseAt(card, 170.0f, 35.0f));
    EXPECT_EQ(outcomes.cancels, 1);
    EXPECT_EQ(outcomes.confirms, 0);

    // The buttons fire their callbacks once each.
    card.getCancelButton().triggerClick();
    card.getDeleteButton().triggerClick();
    // triggerClick posts its click, so the callbacks run only when messages are pumped.
    widget_test::pumpMessages(50);
    EXPECT_EQ(outcomes.cancels, 2);
    EXPECT_EQ(outcomes.confirms, 1);

    // Unset callbacks make both do nothing.
    card.onCancel = nullptr;
    // Both Delete clicks are delivered at the next pump, after onConfirm is cleared, so neither of
    // them calls it.
    overlay.mouseDown(widget_test::mouseAt(overlay, 10.0f, 10.0f));
    card.getDeleteButton().triggerClick();
    card.onConfirm = nullptr;
    card.getDeleteButton().triggerClick();
    widget_test::pumpMessages(50);
    EXPECT_EQ(outcomes.cancels, 2);
}

TEST(DeleteConfirmDialog, CardStaysCentredAtItsSizeWhenTheOverlayResizes)
{
    DeleteConfirmDialogOverlay overlay;
    for (auto size : { juce::Point<int>(800, 600), juce::Point<int>(501, 377), juce::Point<int>(1600, 2000) })
    {
        overlay.setSize(size.x, size.y);
        const auto bounds = overlay.getDialog().getBounds();
        // The size stays fixed whatever the overlay's size; even at the odd 501×377 the centres
        // must match exactly.
        EXPECT_EQ(bounds.getWidth(), 340);
        EXPECT_EQ(bounds.getHeight(), 130);
        EXPECT_EQ(bounds.getCentre(), overlay.getLocalBounds().getCentre()) << size.toString();
    }
}

TEST(DeleteConfirmDialog, CancelShrinksFirstWhenTheCardIsNarrow)
{
    struct Case
    {
        int cardWidth, deleteWidth, cancelWidth;
    };
    DeleteConfirmDialog card;
    // 70 unless "Delete" needs more in the button font; never shortened.
    const int dw = card.deleteButtonWidth();
    EXPECT_GE(dw, 70);
    EXPECT_LE(dw, 90);
    // Content is the card less 48; Delete, 4 and 80 fit both whole.
    const Case cases[] = {
        { 340, dw, 80 },          { dw + 84 + 48, dw, 80 }, { dw + 32 + 48, dw, 28 }, { dw + 4 + 48, dw, 0 },
        { dw + 2 + 48, dw, 0 },   { 52 + 48, 52, 0 },       { 40, 0, 0 },
    };
    // For example, a card of dw + 32 + 48 leaves dw + 32 of content: Delete takes dw, the gap
    // takes 4 and Cancel gets 28. At dw + 2 + 48 the gap no longer fits, so Cancel gets 0; at 52 +
    // 48 Delete itself shrinks to 52; at 40 the content is negative and both are 0.
    for (const auto& c : cases)
    {
        card.setSize(c.cardWidth, 130);
        const auto d = card.getDeleteButton().getBounds();
        const auto k = card.getCancelButton().getBounds();
        EXPECT_EQ(d.getWidth(), c.deleteWidth) << c.cardWidth;
        EXPECT_EQ(k.getWidth(), c.cancelWidth) << c.cardWidth;
        // Delete is right-aligned at the card width less 24, but never left of 24; at width 40
        // this gives jmax(24, 16) = 24.
        EXPECT_EQ(d.getRight(), juce::jmax(24, c.cardWidth - 24)) << c.cardWidth;
        EXPECT_EQ(d.getBottom(), 130 - 24);
        EXPECT_EQ(d.getHeight(), 28);
        if (c.cancelWidth > 0)
            EXPECT_EQ(k.getRight(), d.getX() - 4) << c.cardWidth;
    }
}

TEST(DeleteConfirmDialog, LongNameWrapsAtWordBoundariesAndKeepsClearOfTheButtons)
{
    widget_test::DefaultThemeGuard theme;
    DeleteConfirmDialogOverlay overlay;
    overlay.setSize(800, 600);
    auto& card = overlay.getDialog();
    card.setMessage("Are you sure you want to delete \"Dust\"?");
    EXPECT_EQ(card.getHeight(), 130) << "one line fits the card as it is";

    const juce::String message = "Are you sure you want to delete \"A Very Long Preset Name With Many Words In It\"?";
    card.setMessage(message);
    // 292 = 340 − 48, the card's content width.
    const auto layout = card.layoutMessage(292.0f);
    ASSERT_GE(layout.getNumLines(), 2);
    for (int i = 0; i < layout.getNumLines() - 1; ++i)
    {
        const int end = layout.getLine(i).stringRange.getEnd();
        // A break is at a word boundary when the character just before or just after the line's
        // end index is a space.
        EXPECT_TRUE(message[end - 1] == ' ' || message[end] == ' ') << "line " << i << " ends inside a word";
    }

    // The card grows to hold every line above the buttons and stays centred.
    EXPECT_GT(card.getHeight(), 130);
    EXPECT_EQ(card.getWidth(), 340);
    EXPECT_NEAR(card.getBounds().getCentreY(), 300, 1);
    const int buttonsTop = card.getDeleteButton().getY();
    EXPECT_EQ(card.getCancelButton().getY(), buttonsTop);

    const auto image = widget_test::paintToImage(card);
    // (30, 49) samples the background inside the padding, just above the first scanned row.
    const auto background = image.getPixelAt(30, 49);
    int first = -1, last = -1;
    for (int y = 50; y < buttonsTop + 28; ++y)
        for (int x = 24; x < card.getWidth() - 24; ++x)
        {
            // In the button band, the scan stops at Cancel's left edge so that button ink is not
            // taken for message text.
            if (y >= buttonsTop && x >= card.getCancelButton().getX())
                break;
            if (image.getPixelAt(x, y) != background)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    // Only the first non-background pixel of each row is looked for; first and last record the top
    // and bottom rows with text.
    EXPECT_GT(first, 50);
    EXPECT_GT(last - first, 20) << "more than one line of text";
    EXPECT_LT(last, buttonsTop) << "no text runs under the buttons";
}
