/*
 * Tests for the card that edits one lane's base and depth values. CardRig puts the card in a plain
 * parent component and keeps, in order, every base and depth commit the card reports through its
 * callbacks. Most tests open the card for lane 3 with showForLane, edit its two text fields, then
 * commit by commitFields, Return or a click, or close it by Escape or dismiss. They then check
 * what was reported and what the fields show. Parsing and formatting, placement against the window
 * edges and the look of a disabled depth field are checked on their own.
 */
#include "support/DisplayKeyboard.h"
#include "curve_editor/LaneValueEditCard.h"
#include "tests/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using transfer_function_editor::LaneValueEditCard;

namespace
{
// Holds the parent component and the card, and logs commits as (lane, value) pairs so tests can
// count and compare them.
struct CardRig
{
    explicit CardRig(int width = 800, int height = 600)
    {
        window.setBounds(0, 0, width, height);
        // Added hidden; showForLane is what makes the card visible, as the first test checks.
        window.addChildComponent(card);
        card.onBaseCommitted = [this](int lane, double v) { bases.push_back({ lane, v }); };
        card.onDepthCommitted = [this](int lane, double v) { depths.push_back({ lane, v }); };
    }

    void open(bool focusDepth = false, bool depthEnabled = true, juce::Rectangle<int> anchor = { 300, 300, 20, 80 })
    {
        // Opens for lane 3 with label "3", base 0.5 and depth -0.25, which the fields show as
        // "0.500" and "-0.250".
        card.showForLane(3, focusDepth, anchor, "3", 0.5, -0.25, depthEnabled);
    }

    juce::Component window;
    LaneValueEditCard card;
    std::vector<std::pair<int, double>> bases, depths;
};
} // namespace

// Plain decimals with surrounding spaces, a sign or a leading point are read. Exponent forms, a
// lone e, and empty or blank text are refused.
TEST(LaneValueCard, ParsingTable)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // Read as the boxes read a plain number: text after the number that is no unit is refused.
    const Case cases[] = { { "0.75", true, 0.75 }, { " 2 ", true, 2.0 }, { "-3", true, -3.0 }, { "-0", true, 0.0 },
                           { ".0", true, 0.0 },    { "0", true, 0.0 },   { "5e", false, 0 },   { "1e-1", false, 0 },
                           { "e", false, 0 },      { "e5", false, 0 },   { "", false, 0 },     { "   ", false, 0 },
                           { "E", false, 0 } };
    for (const auto& c : cases)
    {
        const auto parsed = LaneValueEditCard::parseValue(c.text);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
        // The value is compared only for accepted texts, so refused cases carry 0 just to fill the
        // struct.
        if (c.ok && parsed)
            EXPECT_DOUBLE_EQ(*parsed, c.value) << c.text;
    }
    // Output has three decimals and keeps the sign.
    EXPECT_EQ(LaneValueEditCard::formatValue(0.5), "0.500");
    EXPECT_EQ(LaneValueEditCard::formatValue(-0.25), "-0.250");
}

TEST(LaneValueCard, CommitsClampReportAndRevert)
{
    widget_test::DefaultThemeGuard theme;
    CardRig r;
    r.open();
    EXPECT_TRUE(r.card.isVisible());
    EXPECT_EQ(r.card.getBounds(), r.window.getLocalBounds());
    EXPECT_EQ(r.card.getBaseField().getText(), "0.500");
    EXPECT_EQ(r.card.getDepthField().getText(), "-0.250");

    r.card.getBaseField().setText("2");
    r.card.getDepthField().setText("-3");
    // Both fields commit together. The typed 2 and -3 come back clamped to 1 and -1, are reported
    // for lane 3 and are written back into the fields.
    r.card.commitFields(true, true);
    ASSERT_EQ(r.bases.size(), 1u);
    EXPECT_EQ(r.bases[0], std::make_pair(3, 1.0));
    ASSERT_EQ(r.depths.size(), 1u);
    EXPECT_EQ(r.depths[0], std::make_pair(3, -1.0));
    EXPECT_EQ(r.card.getBaseField().getText(), "1.000");
    EXPECT_EQ(r.card.getDepthField().getText(), "-1.000");

    // The same value again reports nothing; a text that does not parse reverts.
    r.card.getBaseField().setText("1");
    r.card.getDepthField().setText("e");
    // Base 1 equals the value now held, so no base report. "e" is refused, so the depth field
    // reverts to -1.000 and nothing is reported.
    r.card.commitFields(true, true);
    EXPECT_EQ(r.bases.size(), 1u);
    EXPECT_EQ(r.depths.size(), 1u);
    EXPECT_EQ(r.card.getDepthField().getText(), "-1.000");

    // Nothing typed is dropped on the way in: the reader decides.
    r.card.getBaseField().setText("");
    // The comma is kept as typed. The Return below commits it as 0.75, so the reader takes a comma
    // as the decimal point.
    r.card.getBaseField().insertTextAtCaret("0,75");
    EXPECT_EQ(r.card.getBaseField().getText(), "0,75");

    // Return commits the field and closes the card.
    r.card.getBaseField().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(r.bases.back(), std::make_pair(3, 0.75));
    EXPECT_FALSE(r.card.isVisible());
    // Lane -1 marks a closed card that is bound to no lane.
    EXPECT_EQ(r.card.getLane(), -1);
}

TEST(LaneValueCard, ATypedValueIsComparedWithWhatTheLaneHoldsNow)
{
    widget_test::DefaultThemeGuard theme;
    CardRig r;
    double liveBase = 0.5, liveDepth = -0.25;
    // These readers give the lane's current values, and commits compare the typed text with them
    // rather than with the values the card opened with.
    r.card.readBase = [&](int lane) { EXPECT_EQ(lane, 3); return liveBase; };
    r.card.readDepth = [&](int lane) { EXPECT_EQ(lane, 3); return liveDepth; };
    r.open();

    // Automation moves both values while the card is open; the opening values typed
    // back are committed.
    liveBase = 0.8;
    liveDepth = 0.1;
    r.card.getBaseField().setText("0.5");
    r.card.getDepthField().setText("-0.25");
    // 0.5 differs from the live 0.8 and -0.25 from the live 0.1, so both are reported, although
    // they match what the card showed when it opened.
    r.card.commitFields(true, true);
    ASSERT_EQ(r.bases.size(), 1u);
    EXPECT_EQ(r.bases[0], std::make_pair(3, 0.5));
    ASSERT_EQ(r.depths.size(), 1u);
    EXPECT_EQ(r.depths[0], std::make_pair(3, -0.25));

    // A value the lane already holds changes nothing, whatever the card showed.
    r.card.getBaseField().setText("0.8");
    r.card.getDepthField().setText("0.1");
    // Both equal liveBase and liveDepth, so neither is reported.
    r.card.commitFields(true, true);
    EXPECT_EQ(r.bases.size(), 1u);
    EXPECT_EQ(r.depths.size(), 1u);
}

TEST(LaneValueCard, DismissNeverCommits)
{
    widget_test::DefaultThemeGuard theme;
    CardRig r;
    struct Case
    {
        const char* how;
    };
    // The rig is reused and bases and depths are never cleared, so a commit in any case would fail
    // that case and every later one.
    for (const char* how : { "escape key", "escape in field", "dismiss" })
    {
        r.open();
        r.card.getBaseField().setText("0.9");
        r.card.getDepthField().setText("0.4");
        const juce::String h(how);
        if (h == "escape key")
            EXPECT_TRUE(r.card.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
        else if (h == "escape in field")
            r.card.getBaseField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        else
            r.card.dismiss();
        // The hidden field then loses its focus: that must not commit either.
        r.card.getBaseField().focusLost(juce::Component::focusChangedDirectly);
        r.card.getDepthField().focusLost(juce::Component::focusChangedDirectly);
        EXPECT_FALSE(r.card.isVisible()) << how;
        EXPECT_TRUE(r.bases.empty()) << how;
        EXPECT_TRUE(r.depths.empty()) << how;
    }
    // A key other than Escape is not consumed by the card.
    EXPECT_FALSE(r.card.keyPressed(juce::KeyPress('a')));

    // The same with real keyboard focus in a window: typing reaches the focused field
    // through the window, and hiding the focused field must not commit it.
    r.window.setBounds(80, 80, 800, 600);
    // From here the window is a real desktop window, so key presses go through its peer to
    // whichever field holds the focus.
    r.window.addToDesktop(0);
    r.window.setVisible(true);
    widget_test::pumpMessages(50);
    auto* peer = r.window.getPeer();
    ASSERT_NE(peer, nullptr);
    for (const char* how : { "escape typed", "dismissed while focused" })
    {
        r.open();
        auto& field = r.card.getBaseField();
        test_support::takeDisplayKeyboard();
        // Focus from the X server may come late or not at all. This makes up to 40 tries, each
        // raising the window, taking peer and field focus and pumping for 50 ms.
        for (int attempt = 0; attempt < 40 && !field.hasKeyboardFocus(false); ++attempt)
        {
            r.window.toFront(true);
            peer->grabFocus();
            field.grabKeyboardFocus();
            widget_test::pumpMessages(50);
        }
        if (!field.hasKeyboardFocus(false))
        {
            // When CI is set, missing focus fails the test; elsewhere the test is skipped.
            if (std::getenv("CI") != nullptr)
                FAIL() << "the window got no keyboard focus from the X server";
            GTEST_SKIP() << "the window got no keyboard focus";
        }
        field.selectAll();
        // The selection makes the typed 9 replace the text, which shows that keys reach the field.
        peer->handleKeyPress(juce::KeyPress('9', {}, '9'));
        EXPECT_EQ(field.getText(), "9") << how;
        if (juce::String(how) == "escape typed")
            peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
        else
            r.card.dismiss();
        // Pumping delivers the focus change caused by hiding the field before the checks run.
        widget_test::pumpMessages(20);
        EXPECT_FALSE(r.card.isVisible()) << how;
        EXPECT_TRUE(r.bases.empty()) << how;
        EXPECT_TRUE(r.depths.empty()) << how;
    }
    r.window.removeFromDesktop();
}

TEST(LaneValueCard, ClicksOnTheCloseGlyphAndBesideCommit)
{
    widget_test::DefaultThemeGuard theme;
    CardRig r;
    r.open();
    r.card.getBaseField().setText("0.1");
    // A press at the centre of the close glyph commits the typed base 0.1 and closes the card.
    const auto close = r.card.getCloseArea().getCentre().toFloat();
    r.card.mouseDown(widget_test::mouseAt(r.card, close.x, close.y, widget_test::leftButton));
    EXPECT_FALSE(r.card.isVisible());
    ASSERT_EQ(r.bases.size(), 1u);
    EXPECT_DOUBLE_EQ(r.bases[0].second, 0.1);

    r.open();
    r.card.getDepthField().setText("0.3");
    const auto inside = r.card.getCardArea().getCentre().toFloat();
    // 40 pixels below the card's centre, still inside the card.
    r.card.mouseDown(widget_test::mouseAt(r.card, inside.x, inside.y + 40.0f, widget_test::leftButton));
    EXPECT_TRUE(r.card.isVisible()) << "a click on the card keeps it open";
    // (5, 5) lies outside the card, which opens near the anchor at (300, 300). Such a click
    // commits the depth and closes the card.
    r.card.mouseDown(widget_test::mouseAt(r.card, 5.0f, 5.0f, widget_test::leftButton));
    EXPECT_FALSE(r.card.isVisible());
    ASSERT_EQ(r.depths.size(), 1u);
    EXPECT_DOUBLE_EQ(r.depths[0].second, 0.3);

    // A click that refuses a field keeps the card open, the field saying why and then
    // showing the value; the next click closes it, committing nothing.
    r.open();
    r.card.getBaseField().setText("abc");
    // "abc" does not parse, so this outside click shows the base field's refusal note and restores
    // 0.500 instead of closing.
    r.card.mouseDown(widget_test::mouseAt(r.card, 5.0f, 5.0f, widget_test::leftButton));
    EXPECT_TRUE(r.card.isVisible());
    EXPECT_TRUE(r.card.getRefusalNote(true).isShown());
    EXPECT_EQ(r.card.getRefusalNote(true).getMessage(), "Not a number");
    EXPECT_EQ(r.card.getBaseField().getText(), "0.500");
    // The second click closes the card. The base count stays at the one commit from the close
    // glyph.
    r.card.mouseDown(widget_test::mouseAt(r.card, 5.0f, 5.0f, widget_test::leftButton));
    EXPECT_FALSE(r.card.isVisible());
    EXPECT_EQ(r.bases.size(), 1u);
}

TEST(LaneValueCard, DepthDisabledInScanMode)
{
    widget_test::DefaultThemeGuard theme;
    CardRig r;
    // Depth field focused, depth disabled.
    r.open(true, false);
    EXPECT_NEAR(r.card.getDepthField().getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE(r.card.getDepthField().isReadOnly());
    r.card.getDepthField().setText("0.7");
    // The read-only depth is not committed even though its text was changed.
    r.card.commitFields(true, true);
    EXPECT_TRUE(r.depths.empty());

    // The caption of a disabled depth is drawn in entry 12.
    const auto image = widget_test::paintToImage(r.card);
    // Compared with the exact ARGB expected outside the card.
    EXPECT_EQ(image.getPixelAt(5, 5).getARGB(), 0x59000000u) << "dimmed surround";
    EXPECT_EQ(image.getPixelAt(r.card.getCardArea().getX() + 6, r.card.getCardArea().getY() + 40).getARGB(),
              ui_core::getThemePalette()[6].getARGB());
}

// The card is 188 wide and, when there is room, centred on the anchor. An anchor at x 300 and
// width 20 has centre 310, so the left edge is 310 - 94 = 216.
TEST(LaneValueCard, PlacementTable)
{
    struct Case
    {
        int windowWidth;
        juce::Rectangle<int> anchor;
        juce::Point<int> cardTopLeft;
    };
    // Horizontal clamping keeps 2 pixels from each edge. At the right, 800 - 188 - 2 = 610; at the
    // left, 10 + 10 - 94 = -74 becomes 2. In a 150-wide window the left margin wins. The card sits
    // above an anchor at y 300 with its top at 190. For an anchor at y 100 the card would start at
    // -10, so it goes below instead, at 100 + 80 + 6 = 186.
    const Case cases[] = {
        { 800, { 300, 300, 20, 80 }, { 300 + 10 - 94, 190 } },  // above the anchor
        { 800, { 300, 100, 20, 80 }, { 216, 186 } },             // near the top: below
        { 800, { 790, 300, 20, 80 }, { 610, 190 } },             // pushed in from the right edge
        { 800, { 10, 300, 20, 80 }, { 2, 190 } },                // held off the left edge
        { 150, { 60, 300, 20, 80 }, { 2, 190 } },                // narrower than a card
        { 800, { 300, 560, 20, 80 }, { 216, 450 } },             // low anchor stays within the window
    };
    for (const auto& c : cases)
    {
        CardRig r(c.windowWidth, 600);
        r.card.showForLane(0, false, c.anchor, {}, 0.0, 0.0, true);
        EXPECT_EQ(r.card.getCardArea().getPosition(), c.cardTopLeft) << c.anchor.toString();
        EXPECT_EQ(r.card.getCardArea().getWidth(), 188);
        // The base field sits 12 right and 48 down from the card's corner and is 78 by 28,
        // wherever the card lands.
        EXPECT_EQ(r.card.getBaseField().getBounds(),
                  juce::Rectangle<int>(c.cardTopLeft.x + 12, c.cardTopLeft.y + 48, 78, 28));
    }
}
