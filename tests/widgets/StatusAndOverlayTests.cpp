// The status line and its marquee, the error overlay card, and the scroll-bar look.
#include "WidgetTestSupport.h"

#include "widgets/CustomScrollBarLookAndFeel.h"
#include "widgets/ErrorOverlayPanel.h"
#include "widgets/TooltipDisplayPanel.h"
#include "widgets/Typography.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ui_core;

namespace
{
// A component with a settable tooltip, which is what the status panel looks for under the pointer.
struct TipButton : juce::Component, juce::SettableTooltipClient
{
};

// The 400x100 root is split into a left and a right control, each with its own tooltip. The panel
// searches that root at whatever point the position source returns, so a test moves the pointer
// simply by assigning to pointer.
struct StatusLineTest : ::testing::Test
{
    StatusLineTest()
    {
        root.setBounds(0, 0, 400, 100);
        root.setVisible(true);
        left.setBounds(0, 0, 200, 100);
        right.setBounds(200, 0, 200, 100);
        left.setTooltip("Left control");
        right.setTooltip("Right control");
        root.addAndMakeVisible(left);
        root.addAndMakeVisible(right);
        panel.setSearchRoot(&root);
        panel.setPositionSource([this] { return pointer; });
        panel.setBounds(0, 0, 300, 20);
    }

    juce::Component root;
    TipButton left, right;
    TooltipDisplayPanel panel;
    juce::Point<float> pointer { 50.0f, 50.0f };
};
} // namespace

TEST_F(StatusLineTest, ShowsTheTooltipUnderThePointerUnlessTheProviderSpeaks)
{
    panel.tick();
    EXPECT_EQ(panel.getCurrentText(), "Left control");
    pointer = { 250.0f, 50.0f };
    panel.tick();
    EXPECT_EQ(panel.getCurrentText(), "Right control");
    pointer = { 1000.0f, 1000.0f };
    panel.tick();
    // A point outside every control gives empty text.
    EXPECT_EQ(panel.getCurrentText(), "");

    juce::String provided = "From the panel";
    // A non-empty text from the provider wins over the tooltip. An empty one falls back to the
    // tooltip under the pointer.
    panel.textProvider = [&] { return provided; };
    pointer = { 50.0f, 50.0f };
    panel.tick();
    EXPECT_EQ(panel.getCurrentText(), "From the panel");
    provided = {};
    panel.tick();
    EXPECT_EQ(panel.getCurrentText(), "Left control");
}

TEST_F(StatusLineTest, MarqueeStartsOnlyWhenTheTextOverflows)
{
    TooltipDisplayPanel::Style s;
    s.font = makeUiFont(FontWeight::Regular, 12.0f);
    s.padding = 16;
    panel.setStyle(s);
    const float width = s.font.getStringWidthFloat("Left control");
    // The width is the text plus 16 px of padding on each side, exactly enough to fit. One pixel
    // less makes the text overflow.
    panel.setSize(static_cast<int>(std::ceil(width)) + 32, 20);
    panel.tick();
    // The panel is ticked twice so that the text is first taken and then measured.
    panel.tick();
    EXPECT_FALSE(panel.isScrolling()) << "a text that fits does not scroll";
    EXPECT_EQ(panel.getTimerPeriod(), 100);

    panel.setSize(static_cast<int>(std::ceil(width)) + 32 - 1, 20);
    panel.tick();
    EXPECT_TRUE(panel.isScrolling());
    // Scrolling starts with a pause of 60 ticks, and the tick that starts it already uses one.
    EXPECT_EQ(panel.getPauseCounter(), 59) << "60, then the first tick of the pause";
    EXPECT_EQ(panel.getTimerPeriod(), 33);
    EXPECT_EQ(panel.getScrollOffset(), 0.0f);
    // Narrowing the panel by another 10 px gives the text room to travel, since it overflowed by
    // only 1 px before.
    panel.setSize(panel.getWidth() - 10, 20); // room for a few pixels of travel
    for (int i = 0; i < 59; ++i)
        panel.tick();
    // The remaining 59 ticks of the pause leave the offset at 0. The next tick moves the text 1
    // px.
    EXPECT_EQ(panel.getScrollOffset(), 0.0f);
    panel.tick();
    EXPECT_EQ(panel.getScrollOffset(), 1.0f);

    // Another control resets the marquee at once.
    pointer = { 250.0f, 50.0f };
    panel.tick();
    EXPECT_FALSE(panel.isScrolling());
    EXPECT_EQ(panel.getScrollOffset(), 0.0f);
    EXPECT_EQ(panel.getTimerPeriod(), 100);
}

TEST_F(StatusLineTest, StopsLookingWhileThePointerIsAwayAndStartsAgainWhenItIsBack)
{
    std::optional<juce::Point<float>> where = juce::Point<float>(50.0f, 50.0f);
    panel.setPositionSource([&] { return where; });
    panel.tick();
    ASSERT_EQ(panel.getCurrentText(), "Left control");
    EXPECT_GT(panel.getTimerPeriod(), 0);

    // Away: one last look drops the text that belonged to the pointer, then the timer stops.
    where.reset();
    // Going away makes one last look at once, without waiting for a tick. That clears the text and
    // stops the timer, shown as a period of 0.
    panel.setPointerAway(true);
    EXPECT_EQ(panel.getCurrentText(), "");
    EXPECT_EQ(panel.getTimerPeriod(), 0);
    panel.tick();
    EXPECT_EQ(panel.getTimerPeriod(), 0) << "a tick while away leaves it stopped";

    // Back over a control: the text comes at once and the timer runs again.
    where = juce::Point<float>(250.0f, 50.0f);
    // Coming back looks at once as well, so the text is there before any tick.
    panel.setPointerAway(false);
    EXPECT_EQ(panel.getCurrentText(), "Right control");
    EXPECT_EQ(panel.getTimerPeriod(), 100);

    // A text too long for the panel keeps scrolling while the pointer is away.
    panel.textProvider = [] { return juce::String("A status text far too long to fit into the panel at this width"); };
    panel.setSize(60, 20);
    panel.tick(); // the new text
    panel.tick(); // which overflows
    ASSERT_TRUE(panel.isScrolling());
    panel.setPointerAway(true);
    EXPECT_TRUE(panel.isScrolling());
    EXPECT_EQ(panel.getTimerPeriod(), 33);
}

// This panel has neither a search root nor a position source, so a tick finds no text. Pixels
// sampled every 7 px along the middle row must all show only the background colour.
TEST_F(StatusLineTest, PaintsOnlyItsBackgroundWithoutText)
{
    TooltipDisplayPanel bare;
    TooltipDisplayPanel::Style s;
    s.backgroundColour = juce::Colours::navy;
    bare.setStyle(s);
    bare.setBounds(0, 0, 100, 20);
    bare.tick();
    const auto image = widget_test::paintToImage(bare);
    for (int x = 0; x < 100; x += 7)
        EXPECT_EQ(image.getPixelAt(x, 10), juce::Colours::navy);
}

TEST(ErrorOverlay, CardIsBetweenTwoHundredAndMaxWidthWide)
{
    ErrorOverlayPanel overlay;
    auto style = overlay.getStyle();
    style.titleFont = makeUiFont(FontWeight::SemiBold, 16.0f);
    style.messageFont = makeUiFont(FontWeight::Regular, 12.0f);
    overlay.setStyle(style);
    overlay.setTitle("Invalid Expression");
    overlay.setMessage("Unexpected token at position 4 of the expression you typed into the equation field");
    struct Case
    {
        int windowWidth;
        int cardWidth;
    };
    // The card is 32 px narrower than the window, as 300 gives 268. It is never narrower than 200,
    // even in a 100 px window where it overhangs both sides, and never wider than 420. It is
    // centred in either case, so the x of the 100 px case is -50.
    const Case cases[] = { { 200, 200 }, { 100, 200 }, { 1000, 420 }, { 300, 268 } };
    for (const auto& c : cases)
    {
        overlay.setSize(c.windowWidth, 400);
        const auto card = overlay.computeCardBounds();
        EXPECT_EQ(card.getWidth(), c.cardWidth) << c.windowWidth;
        EXPECT_EQ(card.getX(), c.windowWidth / 2 - c.cardWidth / 2);
        EXPECT_GT(card.getHeight(), 48);
    }
}

TEST(ErrorOverlay, AnyPressDismissesAndAnEmptyTitleTakesNoSpace)
{
    ErrorOverlayPanel overlay;
    overlay.setSize(600, 400);
    overlay.setMessage("Short");
    const int withoutTitle = overlay.computeCardBounds().getHeight();
    overlay.setTitle("Title");
    // A title adds more height than the gap alone, while the message-only card reserves no room
    // for an empty title.
    EXPECT_GT(overlay.computeCardBounds().getHeight(), withoutTitle + overlay.getStyle().gap);

    int dismissed = 0;
    overlay.onDismiss = [&] { ++dismissed; };
    // Any left press on the overlay dismisses it. The press here is near the corner, likely
    // outside the card.
    overlay.mouseDown(widget_test::mouseAt(overlay, 5, 5, widget_test::leftButton));
    EXPECT_EQ(dismissed, 1);
    bool self = false, children = true;
    overlay.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_FALSE(children);
    EXPECT_TRUE(overlay.isAlwaysOnTop());
    // Painting is run only to show that it completes. Nothing in the image is checked.
    widget_test::paintToImage(overlay);
}

TEST(ScrollBarLook, DrawsTrackOnlyWhenVisibleAndTheThumbByState)
{
    CustomScrollBarLookAndFeel::Style s;
    s.thumbColour = juce::Colours::red;
    s.thumbOverColour = juce::Colours::green;
    s.thumbDownColour = juce::Colours::blue;
    s.trackColour = juce::Colours::transparentBlack;
    s.trackOverColour = juce::Colours::yellow;
    s.cornerRadius = 0.0f;
    s.width = 8.9f;
    CustomScrollBarLookAndFeel look(s);
    // A width of 8.9 is truncated to 8, not rounded.
    EXPECT_EQ(look.getDefaultScrollbarWidth(), 8);

    juce::ScrollBar bar(false);
    struct Case
    {
        bool over, down;
        juce::Colour track, thumb;
    };
    const Case cases[] = { { false, false, juce::Colours::transparentBlack, juce::Colours::red },
                           { true, false, juce::Colours::yellow, juce::Colours::green },
                           { true, true, juce::Colours::yellow, juce::Colours::blue } };
    for (const auto& c : cases)
    {
        juce::Image image(juce::Image::ARGB, 100, 8, true);
        juce::Graphics g(image);
        // A horizontal bar 100 px long, with the thumb starting at 20 and 30 px long. Pixel 5 lies
        // on the bare track and pixel 35 inside the thumb.
        look.drawScrollbar(g, bar, 0, 0, 100, 8, false, 20, 30, c.over, c.down);
        EXPECT_EQ(image.getPixelAt(5, 4), c.track);
        EXPECT_EQ(image.getPixelAt(35, 4), c.thumb);
    }
}
