// The value card: placement next to the anchor, value and depth parsing,
// Return, Escape, the close mark, veil and card clicks, and that closing
// without typing commits nothing.
#include "PanelTestSupport.h"

#include "panels/DialValueEditCard.h"

#include <gtest/gtest.h>
#include "support/SkipOrFail.h"

using ui_components::DialValueEditCard;

namespace
{
struct CardFixture : ::testing::Test
{
    CardFixture()
    {
        window.setSize(600, 500);
        window.addChildComponent(card);
        card.onValueCommit = [this](double v) { values.push_back(v); };
        card.onModDepthCommit = [this](int slot, double d) { depths.emplace_back(slot, d); };
        card.onDismiss = [this] { ++dismissals; };
    }

    DialValueEditCard::ValueBinding binding(double value, bool withParser = true)
    {
        DialValueEditCard::ValueBinding b;
        b.value = value;
        b.toText = [](double v) { return juce::String(v, 2) + " dB"; };
        if (withParser)
            b.fromText = [](const juce::String& t) -> std::optional<double> {
                if (!t.trim().containsAnyOf("0123456789"))
                    return std::nullopt;
                return t.getDoubleValue();
            };
        return b;
    }

    void openAt(juce::Rectangle<int> anchor, double value = 1.0, bool slot1 = true, bool slot2 = false, bool parser = true)
    {
        card.open(anchor, "Input Gain", binding(value, parser), { slot1, 0.2718 }, { slot2, -0.5 });
    }

    void type(int field, const juce::String& text) { card.getField(field).setText(text, false); }
    void press(int field, int key) { card.getField(field).keyPressed(juce::KeyPress(key)); }
    void click(int x, int y)
    {
        card.mouseDown(widget_test::mouseAt(card, static_cast<float>(x), static_cast<float>(y), widget_test::leftButton));
    }

    juce::Component window;
    DialValueEditCard card;
    std::vector<double> values;
    std::vector<std::pair<int, double>> depths;
    int dismissals = 0;
};
} // namespace

TEST_F(CardFixture, PlacementAboveBelowAndClampedToTheWindow)
{
    const struct
    {
        juce::Rectangle<int> anchor;
        juce::Point<int> expected;
    } cases[] = {
        { { 100, 100, 40, 40 }, { 10, 146 } },        // below: y + height + 6
        { { 100, 300, 40, 40 }, { 10, 126 } },        // above: bottom 6 px over the anchor
        { { 590, 300, 40, 40 }, { 600 - 222, 126 } }, // right edge clamped
        { { -50, 10, 20, 20 }, { 2, 36 } },           // left edge clamped
        { { 100, 480, 40, 40 }, { 10, 306 } },
    };
    for (const auto& c : cases)
    {
        openAt(c.anchor);
        EXPECT_EQ(card.getBounds(), window.getLocalBounds());
        EXPECT_EQ(card.getCardBounds().getPosition(), c.expected) << c.anchor.toString();
        EXPECT_EQ(card.getCardBounds().getBottom() + 6 == c.anchor.getY(), c.anchor.getY() >= 176 && c.expected.y == c.anchor.getY() - 174);
        EXPECT_EQ(card.getCloseBounds(), juce::Rectangle<int>(c.expected.x + 194, c.expected.y + 12, 14, 14));
        EXPECT_EQ(card.getField(0).getBounds(), juce::Rectangle<int>(c.expected.x + 12, c.expected.y + 48, 196, 28));
        card.dismiss();
    }
}

TEST_F(CardFixture, OpenShowsTextsAndEnablesOnlyUsableSlots)
{
    openAt({ 100, 100, 40, 40 });
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(card.isCardOpen());
    EXPECT_EQ(card.getField(0).getText(), "1.00 dB");
    EXPECT_EQ(card.getField(1).getText(), "0.272");
    EXPECT_EQ(card.getField(2).getText(), "-0.500");
    EXPECT_TRUE(card.getField(1).isEnabled());
    EXPECT_FALSE(card.getField(2).isEnabled());
    EXPECT_TRUE(card.getField(2).isReadOnly());
    EXPECT_NEAR(card.getField(2).getAlpha(), 0.5f, 0.01f);

    // Opening and closing without typing commits nothing, by any way out.
    press(0, juce::KeyPress::returnKey);
    EXPECT_FALSE(card.isVisible());
    openAt({ 100, 100, 40, 40 });
    click(card.getCloseBounds().getCentreX(), card.getCloseBounds().getCentreY());
    openAt({ 100, 100, 40, 40 });
    click(5, 5); // the veil
    openAt({ 100, 100, 40, 40 });
    press(1, juce::KeyPress::escapeKey);
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(depths.empty());
    EXPECT_EQ(dismissals, 4);
    EXPECT_DOUBLE_EQ(card.getDepth(0), 0.2718);
}

TEST_F(CardFixture, ModFieldAcceptanceTable)
{
    const struct
    {
        const char* typed;
        bool commits;
        double depth;
        const char* shown;
    } cases[] = {
        { "2", true, 1.0, "1.000" },      { "abc", false, 0.0, "0.272" }, { "0", true, 0.0, "0.000" },
        { "   ", false, 0.0, "0.272" },   { "-0.25", true, -0.25, "-0.250" }, { "+", false, 0.0, "0.272" },
        { ".5", true, 0.5, "0.500" },     { "-3e", false, 0.0, "0.272" }, { "kHz", false, 0.0, "0.272" },
        { "50 %", true, 0.5, "0.500" },   { "-3 dB", false, 0.0, "0.272" }, { "\xe2\x88\x92" "0,25", true, -0.25, "-0.250" },
    };
    for (const auto& c : cases)
    {
        depths.clear();
        openAt({ 100, 100, 40, 40 });
        type(1, juce::String::fromUTF8(c.typed));
        press(1, juce::KeyPress::returnKey);
        // Refused text keeps the card open, the field saying why; an emptied field is left.
        const bool refused = !c.commits && juce::String(c.typed).trim().isNotEmpty();
        EXPECT_EQ(card.isVisible(), refused) << c.typed;
        EXPECT_EQ(card.getRefusalNote(1).isShown(), refused) << c.typed;
        if (c.commits)
        {
            ASSERT_EQ(depths.size(), 1u) << c.typed;
            EXPECT_EQ(depths[0].first, 0);
            EXPECT_DOUBLE_EQ(depths[0].second, c.depth) << c.typed;
        }
        else
        {
            EXPECT_TRUE(depths.empty()) << c.typed;
        }
        EXPECT_EQ(card.getField(1).getText(), c.shown) << c.typed;
    }
}

TEST_F(CardFixture, ValueFieldCommitsParsedChangesAndRestoresOtherwise)
{
    openAt({ 100, 100, 40, 40 });
    type(0, "3.5");
    press(0, juce::KeyPress::returnKey);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_DOUBLE_EQ(values[0], 3.5);
    EXPECT_EQ(card.getField(0).getText(), "3.50 dB");

    openAt({ 100, 100, 40, 40 }, 3.5);
    type(0, "dB");
    press(0, juce::KeyPress::returnKey);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(card.getField(0).getText(), "3.50 dB");
    EXPECT_TRUE(card.isVisible()) << "a refused text keeps the card open";
    EXPECT_EQ(card.getRefusalNote(0).getMessage(), "Not a number");

    // The click that would close the card keeps it open when it refused a field, so
    // that the note is seen; the next click closes it, committing nothing more.
    openAt({ 100, 100, 40, 40 }, 3.5);
    type(0, "abc");
    click(590, 490);
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(card.getRefusalNote(0).isShown());
    click(590, 490);
    EXPECT_FALSE(card.isVisible());
    EXPECT_FALSE(card.getRefusalNote(0).isShown());
    EXPECT_EQ(values.size(), 1u);

    // Without a parser Return only closes; the same for a disabled slot.
    openAt({ 100, 100, 40, 40 }, 1.0, true, false, false);
    type(0, "7");
    press(0, juce::KeyPress::returnKey);
    openAt({ 100, 100, 40, 40 });
    type(2, "0.9");
    press(2, juce::KeyPress::returnKey);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_TRUE(depths.empty());
    EXPECT_FALSE(card.isVisible());

    // The veil click commits every edited field, in order, then closes.
    openAt({ 100, 100, 40, 40 });
    type(0, "2");
    type(1, "-0.1");
    click(590, 490);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_DOUBLE_EQ(values[1], 2.0);
    ASSERT_EQ(depths.size(), 1u);
    EXPECT_DOUBLE_EQ(depths[0].second, -0.1);
    EXPECT_FALSE(card.isVisible());
}

TEST_F(CardFixture, EscapeClosesAndFocusLossCommitsAnEditedField)
{
    openAt({ 100, 100, 40, 40 });
    type(0, "4");
    // What the focus change does when the hidden card takes focus from the field.
    card.getField(0).focusLost(juce::Component::focusChangedDirectly);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_DOUBLE_EQ(values[0], 4.0);
    press(0, juce::KeyPress::escapeKey);
    EXPECT_FALSE(card.isVisible());
    EXPECT_FALSE(card.isCardOpen());

    // Escape on the card itself closes it too, and focus loss after closing
    // commits nothing.
    openAt({ 100, 100, 40, 40 }, 4.0);
    EXPECT_TRUE(card.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(card.keyPressed(juce::KeyPress('a')));
    type(0, "9");
    card.getField(0).focusLost(juce::Component::focusChangedDirectly);
    EXPECT_EQ(values.size(), 1u);

    // A click inside the card but off the close mark leaves it open.
    openAt({ 100, 100, 40, 40 }, 4.0);
    click(card.getCardBounds().getX() + 20, card.getCardBounds().getY() + 150);
    EXPECT_TRUE(card.isVisible());
}

TEST(DialValueEditCardWindow, RealFocusChangesCommitOnlyEditedFields)
{
    juce::Component window;
    window.setSize(500, 400);
    DialValueEditCard card;
    window.addChildComponent(card);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    widget_test::pumpMessages(50);

    std::vector<double> values;
    card.onValueCommit = [&](double v) { values.push_back(v); };
    DialValueEditCard::ValueBinding binding;
    binding.value = 0.2718;
    binding.fromText = [](const juce::String& t) -> std::optional<double> { return t.getDoubleValue(); };
    card.open({ 50, 50, 40, 40 }, {}, binding, { true, 0.0 }, { true, 0.0 });
    widget_test::pumpMessages(50);
    if (!test_support::waitForKeyboardFocus(card.getField(0)))
        QVX_SKIP_OR_FAIL("no keyboard focus in this display");

    // Open then close without typing: the value shown as 0.272 is not written back.
    card.dismiss();
    EXPECT_TRUE(values.empty());

    card.open({ 50, 50, 40, 40 }, {}, binding, { true, 0.0 }, { true, 0.0 });
    widget_test::pumpMessages(50);
    // Other tests' windows on a shared display can take the focus between the two opens.
    if (!test_support::waitForKeyboardFocus(card.getField(0)))
        QVX_SKIP_OR_FAIL("the keyboard focus went to another window");
    card.getField(0).setText("0.5", false);
    // Escape after an edit cancels it: the focus lost while hiding commits nothing.
    card.getField(0).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(values.empty());
    EXPECT_FALSE(card.isCardOpen());
    window.removeFromDesktop();
}
