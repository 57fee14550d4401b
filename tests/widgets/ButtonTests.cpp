// Icon buttons, the logo button, toggles and chips.
#include "WidgetTestSupport.h"
#include "support/SkipOrFail.h"
#include "support/XRequestCounter.h"

#include "widgets/Chips.h"
#include "widgets/IconButton.h"
#include "widgets/InlineToggleButton.h"
#include "widgets/LevelBar.h"
#include "widgets/MultiLayerLogoButton.h"
#include "support/PeerMouse.h"

#include <gtest/gtest.h>

using namespace ui_core;

namespace
{
// One icon is a filled square and the other a stroke with no fill, so tinting is checked on both
// fills and strokes.
const char* squareSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect x="0" y="0" width="10" height="10" fill="#000000"/></svg>)";
const char* strokeSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><path d="M1 5 L9 5" stroke="#000000" stroke-width="2" fill="none"/></svg>)";

// Every state gets a distinct opaque colour, so a painted pixel tells which state's tint was used.
// With no padding and size 10, the icon fills a 10-pixel square.
IconButton::Style iconStyle()
{
    IconButton::Style s;
    s.iconColour = juce::Colour(0xff102030);
    s.iconHoverColour = juce::Colour(0xff203040);
    s.iconDownColour = juce::Colour(0xff304050);
    s.iconDisabledColour = juce::Colour(0xff405060);
    s.iconOnColour = juce::Colour(0xff506070);
    s.backgroundHoverColour = juce::Colour(0xffff0000);
    s.hoverAlpha = 1.0f;
    s.onOutlineColour = juce::Colour(0xff00ff00);
    s.cornerRadius = 0.0f;
    s.iconPadding = 0;
    s.iconSize = 10;
    return s;
}

// The colour a tinted copy fills with, found by painting it.
juce::Colour paintedColour(const juce::Drawable& d)
{
    // The image starts fully transparent. The first pixel with alpha 255 is taken, so anti-aliased
    // edges are skipped. If nothing opaque is painted, the default colour is returned, and the
    // comparison with the expected colour fails.
    juce::Image image(juce::Image::ARGB, 40, 40, true);
    juce::Graphics g(image);
    d.draw(g, 1.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (image.getPixelAt(x, y).getAlpha() == 255)
                return image.getPixelAt(x, y);
    return {};
}
} // namespace

TEST(IconButton, TintedCopiesCarryEachStateColourInFillsAndStrokes)
{
    for (const char* svg : { squareSvg, strokeSvg })
    {
        IconButton button("i");
        button.setStyle(iconStyle());
        button.setIcon(svg);
        button.setBounds(0, 0, 20, 20);
        ASSERT_TRUE(button.hasIcon());
        const auto s = iconStyle();
        const std::pair<IconButton::TintState, juce::Colour> expected[] = {
            { IconButton::normalTint, s.iconColour }, { IconButton::hoverTint, s.iconHoverColour },
            { IconButton::downTint, s.iconDownColour }, { IconButton::disabledTint, s.iconDisabledColour },
            { IconButton::onTint, s.iconOnColour },
        };
        for (const auto& [state, colour] : expected)
        {
            ASSERT_NE(button.getTintedCopy(state), nullptr);
            // `state` is printed in the failure message, so a wrong tint names its state.
            EXPECT_EQ(paintedColour(*button.getTintedCopy(state)), colour) << state;
        }
    }
}

TEST(IconButton, EqualStyleRebuildsNothingAndBadSvgLeavesNoIcon)
{
    IconButton button("i");
    button.setIcon(squareSvg);
    // The count is read after setIcon. A style different from the default rebuilds the tints once,
    // and setting an equal style again rebuilds nothing.
    const int afterIcon = button.getTintRebuildCount();
    button.setStyle(iconStyle());
    EXPECT_EQ(button.getTintRebuildCount(), afterIcon + 1);
    button.setStyle(iconStyle());
    EXPECT_EQ(button.getTintRebuildCount(), afterIcon + 1);

    // Malformed markup clears the icon, so no tinted copy remains for any state.
    button.setIcon("<svg this is not xml");
    EXPECT_FALSE(button.hasIcon());
    EXPECT_EQ(button.getTintedCopy(IconButton::normalTint), nullptr);
    button.setBounds(0, 0, 20, 20);
    // Painting is exercised with no icon. The test only requires that it returns.
    widget_test::paintToImage(button);
}

TEST(IconButton, PaintShowsStateBackgroundIconAndOnOutline)
{
    juce::Component parent;
    IconButton button("i");
    parent.addAndMakeVisible(button);
    auto s = iconStyle();
    s.iconOnColour = juce::Colour(0x00000000); // an on icon that shows nothing
    button.setStyle(s);
    button.setIcon(squareSvg);
    button.setBounds(0, 0, 20, 20); // icon square (5, 5, 10, 10)

    button.setToggleState(true, juce::dontSendNotification);
    auto image = widget_test::paintToImage(button);
    EXPECT_EQ(image.getPixelAt(10, 10).getAlpha(), 0) << "no icon while on";
    // Pixel (10, 0) lies on the top edge, outside the icon square, where only the on outline
    // draws.
    EXPECT_EQ(image.getPixelAt(10, 0), juce::Colour(0xff00ff00)) << "on outline";

    button.setToggleState(false, juce::dontSendNotification);
    // setState forces the hover look without a mouse.
    button.setState(juce::Button::buttonOver);
    image = widget_test::paintToImage(button);
    // Pixel (1, 1) lies outside the icon square, so it shows the hover background alone.
    EXPECT_EQ(image.getPixelAt(1, 1), juce::Colour(0xffff0000)) << "hover background";
    EXPECT_EQ(image.getPixelAt(10, 10), s.iconHoverColour);

    // Disabling the parent disables the child button too, so its disabled tint and empty
    // background are painted.
    parent.setEnabled(false);
    image = widget_test::paintToImage(button);
    EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0) << "no background while disabled";
    EXPECT_EQ(image.getPixelAt(10, 10), s.iconDisabledColour);
}

TEST(MultiLayerLogoButton, LayersAreScaledIntoTheLogoSquare)
{
    MultiLayerLogoButton logo("logo");
    logo.setBounds(0, 0, 40, 40);
    MultiLayerLogoButton::Style s;
    s.layerColours[0] = juce::Colours::red;
    s.hoverLayerColours[0] = juce::Colours::blue;
    logo.setStyle(s);
    const auto t = logo.getLayerTransform();
    // The expected transform puts a 30-pixel square at offset 5 in the 40-pixel bounds. The
    // layer's 6.35-unit view box is scaled to span it.
    EXPECT_FLOAT_EQ(t.mat00, 30.0f / 6.35f);
    EXPECT_FLOAT_EQ(t.mat11, 30.0f / 6.35f);
    EXPECT_FLOAT_EQ(t.mat02, 5.0f);
    EXPECT_FLOAT_EQ(t.mat12, 5.0f);

    logo.layers[0] = parseSvg(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6.35 6.35"><rect width="6.35" height="6.35" fill="#000"/></svg>)");
    // Tinted layers are rebuilt after the layer is replaced by hand, before painting.
    logo.rebuildTintedLayers();
    auto image = widget_test::paintToImage(logo);
    EXPECT_EQ(image.getPixelAt(20, 20), juce::Colours::red);
    // Pixel (3, 3) lies in the 5-pixel margin outside the logo square, so nothing is drawn there.
    EXPECT_EQ(image.getPixelAt(3, 3).getAlpha(), 0);
    logo.setState(juce::Button::buttonOver);
    image = widget_test::paintToImage(logo);
    EXPECT_EQ(image.getPixelAt(20, 20), juce::Colours::blue);
}

TEST(InlineToggleButton, RowsFollowThePaddingsAndGap)
{
    // The numbers trace as follows. The width is 100 minus 6 on each side, giving 88. The height
    // is 33 minus 4 on each side minus a gap of 2, leaving 23, split into 11 and 12. The second
    // row starts at 4 + 11 + 2 = 17.
    const auto rows = layoutTwoRows(100, 33, 6, 4, 2);
    EXPECT_EQ(rows.caption, juce::Rectangle<float>(6, 4, 88, 11));
    EXPECT_EQ(rows.second, juce::Rectangle<float>(6, 17, 88, 12));
}

TEST(InlineToggleButton, DotShowsTheStateAndClickingToggles)
{
    InlineToggleButton toggle("norm");
    InlineToggleButton::Style s;
    s.indicatorOnColour = juce::Colours::lime;
    s.indicatorOffColour = juce::Colours::red;
    s.indicatorSize = 10.0f;
    toggle.setStyle(s);
    toggle.setBounds(0, 0, 100, 33);
    // The dot is centred in the second row (y 17..29).
    auto image = widget_test::paintToImage(toggle);
    // Row 17 + 12/2 = 23 and column 50 are the centre of the second row.
    EXPECT_EQ(image.getPixelAt(50, 23), juce::Colours::red);
    toggle.triggerClick();
    // triggerClick posts the click as a message, so the toggle changes only after messages are
    // pumped.
    widget_test::pumpMessages();
    EXPECT_TRUE(toggle.getToggleState());
    image = widget_test::paintToImage(toggle);
    EXPECT_EQ(image.getPixelAt(50, 23), juce::Colours::lime);
}

TEST(Chips, RightClickCallsBackAndNeverClicks)
{
    QVX_REQUIRE_DISPLAY();
    // Both chips in a real window, pressed through its peer with the display's pointer
    // resting on the chip, as for a user: the framework button under a chip asks the
    // display server where the pointer is, and only a pointer over it makes a press held
    // while moving count as held down on the button. Each gesture is sent whole, without
    // running the message loop in between; one during which another test on the shared
    // display moved the pointer away is sent again.
    juce::Component window;
    ToneChip tone("Pre");
    ModSourceChip source("Mod 1");
    window.setSize(200, 60);
    tone.setBounds(0, 0, 80, 40);
    source.setBounds(100, 0, 80, 40);
    window.addAndMakeVisible(tone);
    window.addAndMakeVisible(source);
    window.addToDesktop(0);
    window.setVisible(true);
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    // Messages are pumped so the window is on screen before any event is sent.
    widget_test::pumpMessages(200);

    for (juce::Button* chip : { static_cast<juce::Button*>(&tone), static_cast<juce::Button*>(&source) })
    {
        int clicks = 0, rightClicks = 0;
        chip->onClick = [&] { ++clicks; };
        if (chip == &tone)
            tone.onRightClick = [&](const juce::MouseEvent&) { ++rightClicks; };
        // The time is static, so it keeps rising across both chips. Each event is stamped 30 ms
        // after the last, which keeps the events in order.
        static juce::int64 time = 1000;
        const auto send = [&](juce::Point<int> local, juce::ModifierKeys mods) {
            test_support::sendMouseEvent(*peer, window.getLocalPoint(chip, local).toFloat(), mods, time += 30);
        };
        const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier), none;
        // The display pointer is warped to (12, 11) on the chip. The gesture is sent at (10, 10)
        // and (14, 12), both near that point.
        const auto pointer = chip->localPointToGlobal(juce::Point<int>(12, 11));
        const auto pointerOnChip = [&] { return juce::Desktop::getMousePosition() == pointer; };
        bool undisturbed = false;
        // Up to 200 attempts are made. An attempt is skipped when the warp does not land, and is
        // repeated when the pointer leaves the chip before the gesture ends.
        for (int attempt = 0; attempt < 200 && ! undisturbed; ++attempt)
        {
            ASSERT_TRUE(test_support::warpXPointer(pointer));
            if (! pointerOnChip())
            {
                widget_test::pumpMessages(5);
                continue;
            }
            // Counts are reset each attempt, so only the last, undisturbed gesture is judged.
            clicks = rightClicks = 0;
            // A press and its release; then a press, a movement while held, and the release.
            send({ 10, 10 }, none);
            send({ 10, 10 }, right);
            send({ 10, 10 }, none);
            send({ 10, 10 }, right);
            send({ 14, 12 }, right);
            send({ 14, 12 }, none);
            undisturbed = pointerOnChip();
        }
        ASSERT_TRUE(undisturbed) << "the shared display's pointer never stayed on the chip";
        widget_test::pumpMessages();
        EXPECT_EQ(clicks, 0) << chip->getName();
        // Two right presses are sent, so only the tone chip, which has a right-click callback,
        // counts 2.
        EXPECT_EQ(rightClicks, chip == &tone ? 2 : 0);
        EXPECT_FALSE(chip->getToggleState());
        // A left click still clicks.
        send({ 10, 10 }, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        send({ 10, 10 }, none);
        widget_test::pumpMessages();
        EXPECT_EQ(clicks, 1) << chip->getName();
        // Both callbacks capture locals by reference, so they are cleared before those locals go
        // out of scope.
        chip->onClick = nullptr;
    }
    tone.onRightClick = nullptr;
}

TEST(Chips, SettersStoreOnlyChangesAndLevelIsClamped)
{
    ModSourceChip chip("Mod 1");
    EXPECT_EQ(chip.getButtonText(), "Mod 1");
    chip.setLevel(1.5);
    EXPECT_EQ(chip.getLevel(), 1.0f);
    chip.setLevel(0.5);
    // 0.50005 differs from 0.5 by 0.00005, below the 0.0001 step, so the stored level stays 0.5.
    chip.setLevel(0.50005);
    EXPECT_EQ(chip.getLevel(), 0.5f) << "moves below 0.0001 are not stored";
    chip.setLevel(-3.0);
    EXPECT_EQ(chip.getLevel(), 0.0f);
    // The level is already 0 after the -3 clamp. This check shows only that NaN leaves it at 0.
    chip.setLevel(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(chip.getLevel(), 0.0f);

    ToneChip tone("Post");
    // The name is "Tone" whatever text is passed, and the value reads "Off" until set.
    EXPECT_EQ(tone.getName(), "Tone");
    EXPECT_EQ(tone.getValueText(), "Off");
    ToneChip::Style highlight;
    highlight.backgroundColour = juce::Colours::red;
    tone.setHighlightStyle(highlight);
    tone.setBounds(0, 0, 80, 40);
    auto image = widget_test::paintToImage(tone);
    EXPECT_EQ(image.getPixelAt(40, 2).getAlpha(), 0) << "highlight style only while highlighted";
    tone.selected = true;
    image = widget_test::paintToImage(tone);
    // Once selected, the highlight's red background shows at the chip's centre.
    EXPECT_EQ(image.getPixelAt(40, 20).getRed(), 255);
}

TEST(Chips, SourceChipDrawsItsLevelBarInTheOffColours)
{
    ModSourceChip chip("Mod 1");
    ModSourceChip::Style s;
    s.showBar = true;
    s.barColour = juce::Colours::yellow;
    s.barOnColour = juce::Colours::magenta;
    // With no outline, inset or corner radius, the bar's fill reaches exactly to its edges, so
    // single pixels can be tested.
    s.barOutlineWidth = 0.0f;
    s.barInset = 0.0f;
    s.barCornerRadius = 0.0f;
    chip.setStyle(s);
    chip.setBounds(0, 0, 100, 40);
    chip.setLevel(0.5);
    const auto image = widget_test::paintToImage(chip);
    const auto rows = layoutTwoRows(100, 40, s.paddingX, s.paddingY, s.rowGap);
    const int y = juce::roundToInt(rows.second.getCentreY());
    // At level 0.5 the bar fills the left half. x = 10 is inside the filled half and shows the off
    // bar colour rather than the on colour. x = 90 is past the filled half and stays transparent.
    EXPECT_EQ(image.getPixelAt(10, y), juce::Colours::yellow);
    EXPECT_EQ(image.getPixelAt(90, y).getAlpha(), 0);
}
