/*
 * Tests the mixer display and its pills against a real parameter state built from the project's
 * layout on a stub processor, with values written in raw units. The display is checked for its
 * number formats, its readout and column layout, hover handling that polls a supplied pointer and
 * panel flag from hand-driven timer callbacks, and updates from another thread that wait for the
 * message loop. The pill tests check that clicks only ask the owner for a change, that drags are
 * ignored, and how the halves paint.
 */
#include "widgets/MixerDisplay.h"
#include "widgets/MixerIndicatorPillbox.h"
#include "widgets/TogglePillbox.h"

#include "processor/ParameterLayout.h"
#include "support/StubProcessor.h"
#include "CurveViewTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using curve_view_tests::mouseAt;
using ui_core::MixerDisplay;

namespace
{
struct Parameters
{
    test_support::StubProcessor processor;
    juce::AudioProcessorValueTreeState state { processor, nullptr, "PARAMETERS", ParameterLayout::create() };

    // Converts the raw value to the parameter's 0 to 1 range before setting it, so tests can write
    // -6 or 40 directly.
    void set(const char* id, float raw)
    {
        auto* p = state.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(raw));
    }
};

struct HoverRig
{
    HoverRig()
    {
        // Hover logic reads this pointer and panel flag instead of the real mouse, so a test moves
        // the pointer by assignment and then calls the timer callback itself.
        display.setPositionSource([this] { return pointer; });
        display.onHoverStart = [this] { ++starts; };
        display.onHoverEnd = [this] { ++ends; };
        display.isPanelHovered = [this] { return panelHovered; };
    }
    Parameters parameters;
    MixerDisplay display { parameters.state };
    juce::Point<float> pointer { 10.0f, 10.0f };
    bool panelHovered = false;
    int starts = 0, ends = 0;
};
} // namespace

TEST(MixerDisplay, ValueTexts)
{
    struct Case { float value; bool gain; const char* text; };
    // Gains show one decimal, with -0.04 as 0.0 rather than -0.0 and -3.25 as -3.3; mix shows
    // whole numbers, with 98.5 going to 98 but 99.5 to 100.
    for (const auto c : { Case { -0.04f, true, "0.0" }, Case { -3.25f, true, "-3.3" }, Case { 0.05f, true, "0.1" },
                          Case { 36.0f, true, "36.0" }, Case { 99.6f, false, "100" }, Case { 98.5f, false, "98" },
                          Case { 99.5f, false, "100" }, Case { 0.2f, false, "0" } })
        EXPECT_EQ(c.gain ? MixerDisplay::formatGain(c.value) : MixerDisplay::formatMix(c.value), c.text) << c.value;
}

TEST(MixerDisplay, ReadsTheParametersAndLaysOutItsColumns)
{
    Parameters parameters;
    parameters.set("inputGain", -6.0f);
    parameters.set("dry_wet_mix", 40.0f);
    MixerDisplay display(parameters.state);
    EXPECT_EQ(display.getBounds(), juce::Rectangle<int>(0, 0, 152, 40));
    EXPECT_NEAR(display.getInputGain(), -6.0f, 1e-3);
    EXPECT_NEAR(display.getOutputGain(), 0.0f, 1e-6);
    EXPECT_NEAR(display.getMix(), 40.0f, 1e-3);

    // Label cells start at x 5, 53 and 101 with 4 px between columns, over a 15 px label row at y
    // 5 and a 13 px value row at y 22.
    const auto cells = display.getCells();
    EXPECT_EQ(cells.labels[0], juce::Rectangle<int>(5, 5, 44, 15));
    EXPECT_EQ(cells.labels[1].getX(), 53);
    EXPECT_EQ(cells.labels[2], juce::Rectangle<int>(101, 5, 46, 15));
    EXPECT_EQ(cells.values[0], juce::Rectangle<int>(5, 22, 44, 13));

    parameters.set("outputGain", 12.5f);
    EXPECT_NEAR(display.getOutputGain(), 12.5f, 1e-3);
    parameters.set("morph", 0.5f); // another parameter changes nothing
    EXPECT_NEAR(display.getOutputGain(), 12.5f, 1e-3);
}

TEST(MixerDisplay, HoverIsKeptFromDisplayToPanelAndEndsOnceAfterLeaving)
{
    HoverRig rig;
    rig.display.mouseEnter(mouseAt(rig.display, rig.pointer));
    EXPECT_TRUE(rig.display.isHovered());
    EXPECT_EQ(rig.starts, 1);

    // Onto the panel: the display is left, the panel holds the hover.
    rig.pointer = { 60.0f, -30.0f };
    rig.panelHovered = true;
    rig.display.mouseExit(mouseAt(rig.display, rig.pointer));
    // Two ticks with the panel hovered keep the hover and report no end.
    rig.display.timerCallback();
    rig.display.timerCallback();
    EXPECT_EQ(rig.starts, 1);
    EXPECT_EQ(rig.ends, 0);

    // Once the panel is left too, one tick clears the hover, and a further tick still leaves
    // exactly one end.
    rig.panelHovered = false;
    rig.display.timerCallback();
    EXPECT_FALSE(rig.display.isHovered());
    rig.display.timerCallback();
    EXPECT_EQ(rig.ends, 1);
    EXPECT_EQ(rig.starts, 1);
}

TEST(MixerDisplay, ForcedHoverCallsNoCallbacks)
{
    HoverRig rig;
    rig.pointer = { -50.0f, -50.0f };
    rig.panelHovered = true;
    rig.display.setHovered(true);
    EXPECT_TRUE(rig.display.isHovered());
    rig.display.setHovered(false);
    EXPECT_FALSE(rig.display.isHovered());
    EXPECT_EQ(rig.starts + rig.ends, 0);
}

TEST(MixerDisplay, ParameterSetOnAnotherThreadShowsAfterTheMessageLoopRuns)
{
    Parameters parameters;
    MixerDisplay display(parameters.state);
    // The thread sets 101 values ending at -12; the getter shows the last one at once, but the
    // refresh stays pending until the message loop runs, here for up to 200 rounds of one refresh
    // period.
    std::thread automation([&] {
        for (int i = 0; i <= 100; ++i)
            parameters.set("inputGain", -12.0f * static_cast<float>(i) / 100.0f);
    });
    automation.join();
    EXPECT_NEAR(display.getInputGain(), -12.0f, 1e-3);
    EXPECT_TRUE(display.isRefreshPending());
    for (int i = 0; i < 200 && display.isRefreshPending(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(MixerDisplay::refreshTimerMs);
    EXPECT_FALSE(display.isRefreshPending());
}

TEST(MixerPills, IndicatorHalvesAskTheOwnerAndDragsDoNothing)
{
    ui_core::MixerIndicatorPillbox pill;
    pill.setSize(40, 14);
    std::vector<std::pair<char, bool>> requests;
    pill.onNToggled = [&](bool on) { requests.push_back({ 'N', on }); };
    pill.onLToggled = [&](bool on) { requests.push_back({ 'L', on }); };

    // On the 40 px pill x 10 asks for N on and x 20 falls in the L half, asking for L off since L
    // is on; the state changes only through the setters, and a release after a drag asks nothing.
    pill.mouseUp(mouseAt(pill, { 10, 7 }));
    EXPECT_FALSE(pill.isNOn()); // the owner writes the state
    pill.setLOn(true);
    pill.mouseUp(mouseAt(pill, { 20, 7 }));
    pill.mouseUp(mouseAt(pill, { 30, 7 }, true)); // after a drag
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], std::make_pair('N', true));
    EXPECT_EQ(requests[1], std::make_pair('L', false));

    ui_core::TogglePillbox dc("DC");
    dc.setSize(30, 14);
    std::vector<bool> toggles;
    dc.onToggle = [&](bool on) { toggles.push_back(on); };
    // The DC pill likewise ignores the release after a drag and only reports the toggle to true
    // without switching itself.
    dc.mouseUp(mouseAt(dc, { 5, 5 }, true));
    dc.mouseUp(mouseAt(dc, { 5, 5 }));
    EXPECT_EQ(toggles, std::vector<bool>({ true }));
    EXPECT_FALSE(dc.isOn());
    EXPECT_GT(dc.getPreferredWidth(), 2 * dc.getStyle().paddingX + 6);
}

TEST(MixerPills, BothHalvesOnFillTheWholePillWithoutTheDivider)
{
    ui_core::MixerIndicatorPillbox pill;
    auto style = pill.getStyle();
    style.fillOnColour = juce::Colours::red;
    style.dividerColour = juce::Colours::lime;
    style.textColour = style.textOnColour = juce::Colours::transparentBlack;
    pill.setStyle(style);
    pill.setSize(40, 14);
    const auto paint = [&] {
        juce::Image image(juce::Image::ARGB, 40, 14, true);
        juce::Graphics g(image);
        pill.paint(g);
        return image;
    };
    auto image = paint();
    // With both halves off the lime divider shows at the middle and the halves stay clear; one
    // half on fills only its side.
    EXPECT_GT(image.getPixelAt(20, 7).getGreen(), 100); // divider while off
    EXPECT_EQ(image.getPixelAt(10, 7).getAlpha(), 0);

    pill.setNOn(true);
    image = paint();
    EXPECT_EQ(image.getPixelAt(10, 7), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(30, 7).getAlpha(), 0);

    pill.setLOn(true);
    image = paint();
    EXPECT_EQ(image.getPixelAt(30, 7), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(20, 7), juce::Colours::red);
    EXPECT_EQ(image.getPixelAt(19, 7), juce::Colours::red);

    // No seam between the halves at any width, odd ones (the window's 35 px) included.
    for (int width : { 35, 36, 37, 41 })
    {
        pill.setSize(width, 14);
        juce::Image wide(juce::Image::ARGB, width, 14, true);
        juce::Graphics g(wide);
        pill.paint(g);
        // For each width the three columns around width / 2 must be red, so splitting an odd width
        // leaves no gap between the halves.
        for (int x = width / 2 - 1; x <= width / 2 + 1; ++x)
            EXPECT_EQ(wide.getPixelAt(x, 7), juce::Colours::red) << "width " << width << ", x " << x;
    }
}
