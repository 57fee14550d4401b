// Knob geometry and image cache, the depth ring, and typed value entry.
#include "WidgetTestSupport.h"

#include "widgets/Rotary3DKnob.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ui_core;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// A point on the ring at an angle clockwise from 12 o'clock.
juce::Point<float> ringPoint(const ModDepthRing& ring, float degrees)
{
    // Radius 30 around the ring's centre, with sin for x and minus cos for y, so 0 degrees lands
    // straight above the centre and 90 degrees to its right; on a 100 by 100 ring, 0 degrees gives
    // (50, 20).
    const auto c = ring.getLocalBounds().toFloat().getCentre();
    const float a = degrees * pi / 180.0f;
    return { c.x + 30.0f * std::sin(a), c.y - 30.0f * std::cos(a) };
}
} // namespace

// Without a ring the geometry takes the whole 60 by 80 bounds and a body radius of 0.36 of the
// width, 21.6; with a ring the area shrinks to a 46 px square inset by 7, the arc sits 1.5 px
// inside its 23 px half-width, and the ring covers the top 60 px square and starts hidden.
TEST(Rotary3DKnob, GeometryWithAndWithoutARing)
{
    Rotary3DKnob knob;
    knob.setRange(0.0, 1.0);
    knob.setBounds(0, 0, 60, 80);
    auto geo = knob.computeGeometry();
    EXPECT_EQ(geo.area, juce::Rectangle<float>(0, 0, 60, 80));
    EXPECT_FLOAT_EQ(geo.bodyRadius, 0.36f * 60.0f);
    EXPECT_TRUE(geo.small);

    knob.ensureDepthRing();
    geo = knob.computeGeometry();
    EXPECT_EQ(geo.area, juce::Rectangle<float>(7, 7, 46, 46));
    EXPECT_FLOAT_EQ(geo.arcRadius, 23.0f - 1.5f);
    ASSERT_NE(knob.getDepthRing(), nullptr);
    EXPECT_FLOAT_EQ(knob.getDepthRing()->getRingRadius(), 23.0f + knob.getDepthRing()->style.trackWidth / 2.0f);
    EXPECT_EQ(knob.getDepthRing()->getBounds(), juce::Rectangle<int>(0, 0, 60, 60));
    EXPECT_FALSE(knob.getDepthRing()->isVisible());
    knob.setDepthRingVisible(true);
    EXPECT_TRUE(knob.getDepthRing()->isVisible());
}

// Half the range points straight up at 1.5 pi and the full range at 2.25 pi; a range of zero
// length gives position 0 and the style's start angle, and must still paint.
TEST(Rotary3DKnob, ValueAngleFollowsThePosition)
{
    Rotary3DKnob knob;
    knob.setBounds(0, 0, 60, 60);
    knob.setRange(0.0, 1.0);
    knob.setValue(0.5);
    EXPECT_FLOAT_EQ(knob.computeGeometry().valueAngle, 1.5f * pi) << "straight up";
    knob.setValue(1.0);
    EXPECT_FLOAT_EQ(knob.computeGeometry().valueAngle, 2.25f * pi);

    Rotary3DKnob empty;
    empty.setBounds(0, 0, 60, 60);
    empty.setRange(juce::Range<double>(2.0, 2.0), 0.0);
    EXPECT_FLOAT_EQ(empty.computeGeometry().position, 0.0f);
    EXPECT_FLOAT_EQ(empty.computeGeometry().valueAngle, empty.getStyle().startAngle);
    widget_test::paintToImage(empty);
}

TEST(Rotary3DKnob, ImageCacheIsRebuiltForAnotherScaleOnly)
{
    Rotary3DKnob knob;
    Rotary3DKnob::Style s;
    s.bodyColour = juce::Colours::darkgrey;
    s.accentColour = juce::Colours::orange;
    knob.setStyle(s);
    knob.setBounds(0, 0, 60, 60);

    struct Step
    {
        float scale;
        int builds;
    };
    // Each step paints at a scale and gives the build count expected after it: 1.005 reuses the
    // 1.0 image, 2.0 builds a second, and returning to 1.0 builds a third, so an earlier scale's
    // image is not kept.
    const Step steps[] = { { 1.0f, 1 }, { 1.0f, 1 }, { 1.005f, 1 }, { 2.0f, 2 }, { 2.0f, 2 }, { 1.0f, 3 } };
    for (const auto& step : steps)
    {
        widget_test::paintToImage(knob, step.scale);
        EXPECT_EQ(knob.getImageBuildCount(), step.builds) << step.scale;
    }

    // An equal style keeps the image; a changed body colour and a new size each cost one more
    // build.
    knob.setStyle(s); // unchanged
    widget_test::paintToImage(knob);
    EXPECT_EQ(knob.getImageBuildCount(), 3);
    s.bodyColour = juce::Colours::grey;
    knob.setStyle(s);
    widget_test::paintToImage(knob);
    EXPECT_EQ(knob.getImageBuildCount(), 4);
    knob.setSize(70, 70);
    widget_test::paintToImage(knob);
    EXPECT_EQ(knob.getImageBuildCount(), 5);
}

// At scale 2 the 60 px knob fills a 120 px image, and pixel (60, 75), a little below its middle,
// must keep the body colour's red and blue within 12 despite shading.
TEST(Rotary3DKnob, PaintsBodyAtTwiceTheScale)
{
    Rotary3DKnob knob;
    Rotary3DKnob::Style s;
    s.bodyColour = juce::Colour(0xff3060a0);
    knob.setStyle(s);
    knob.setBounds(0, 0, 60, 60);
    knob.setEnabled(false); // no pointer
    const auto image = widget_test::paintToImage(knob, 2.0f);
    ASSERT_EQ(image.getWidth(), 120);
    const auto centre = image.getPixelAt(60, 75);
    EXPECT_NEAR(centre.getBlue(), 0xa0, 12);
    EXPECT_NEAR(centre.getRed(), 0x30, 12);
}

TEST(ModDepthRing, PointerAnglesMapToDepths)
{
    ModDepthRing ring;
    ring.setBounds(0, 0, 100, 100);
    struct Case
    {
        float degrees;
        float base;
        double depth;
    };
    // The sweep runs from -135 to 135 degrees over positions 0 to 1, and the depth is the pointed
    // position minus the base: 67.5 degrees with base 0 gives (67.5 + 135) / 270 = 0.75, and with
    // base 0.8 the ends give 0.2 and -0.8. In the gap below the sweep, 150 and -150 snap to the
    // nearer end, 165 and -165 to the far one.
    const Case cases[] = {
        { 0.0f, 0.5f, 0.0 },     { 135.0f, 0.5f, 0.5 },  { -135.0f, 0.5f, -0.5 }, { 150.0f, 0.5f, 0.5 },
        { 165.0f, 0.5f, -0.5 },  { -150.0f, 0.5f, -0.5 }, { -165.0f, 0.5f, 0.5 }, { 135.0f, 0.8f, 0.2 },
        { -135.0f, 0.8f, -0.8 }, { 67.5f, 0.0f, 0.75 },
    };
    for (const auto& c : cases)
    {
        ring.basePosition = c.base;
        EXPECT_NEAR(ring.angleToDepth(ringPoint(ring, c.degrees)), c.depth, 1e-5) << c.degrees << " base " << c.base;
    }
    // The exact centre has no angle, so the ring's current value comes back.
    ring.setValue(0.3, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ(ring.angleToDepth({ 50.0f, 50.0f }), 0.3) << "the centre keeps the value";
}

// With radius 40 the hit band reaches at least 7 px outside the ring, leaves out the centre, and
// leaves out the bottom of the circle because it lies outside the sweep.
TEST(ModDepthRing, HitTestIsABandAroundTheSweep)
{
    ModDepthRing ring;
    ring.setBounds(0, 0, 100, 100);
    ring.radius = 40.0f;
    EXPECT_TRUE(ring.hitTest(50, 10));   // on the ring at 12 o'clock
    EXPECT_TRUE(ring.hitTest(50, 3));    // 7 px outside
    EXPECT_FALSE(ring.hitTest(50, 50));  // centre
    EXPECT_FALSE(ring.hitTest(50, 90));  // 6 o'clock lies outside the sweep
}

// The tooltip shows the depth as a signed percent, a double-click returns it to 0, and setting the
// knob's value moves the ring's base position to the same 0.8.
TEST(ModDepthRing, TooltipFollowsTheDepthAndDoubleClickResets)
{
    Rotary3DKnob knob;
    knob.setBounds(0, 0, 60, 60);
    knob.ensureDepthRing();
    auto* ring = knob.getDepthRing();
    ring->setValue(0.25, juce::sendNotificationSync);
    EXPECT_EQ(ring->getTooltip(), "Modulation Depth: 25%");
    ring->setValue(-0.5, juce::sendNotificationSync);
    EXPECT_EQ(ring->getTooltip(), "Modulation Depth: -50%");
    EXPECT_TRUE(ring->isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ(ring->getDoubleClickReturnValue(), 0.0);

    knob.setRange(0.0, 1.0);
    knob.setValue(0.8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(ring->basePosition, 0.8f);
}

TEST(SliderTextEntry, InitialTextLengthAndCommitRules)
{
    struct Case
    {
        double start, end, step, value;
        const char* initial;
        int maxLength;
        const char* typed;
        double committed;
    };
    const Case cases[] = {
        // Without a value format the entry shows the plain number; room for a unit.
        { 0.0, 100.0, 1.0, 42.4, "42", 24, "57", 57.0 },
        { 0.0, 1.0, 0.01, 0.5, "0.50", 24, "0.257", 0.26 },
        { 0.0, 3.0, 0.5, 1.0, "1.00", 24, "3.7", 3.0 },
        { -10.0, 10.0, 0.0, 1.0, "1.00", 24, "-20", -10.0 },
        // Text with no number changes nothing.
        { 0.0, 10.0, 1.0, 5.0, "5", 24, "abc", 5.0 },
        { 0.0, 10.0, 1.0, 5.0, "5", 24, "", 5.0 },
    };
    for (const auto& c : cases)
    {
        Rotary3DKnob knob;
        knob.setBounds(0, 0, 60, 60);
        knob.setRange(c.start, c.end, c.step);
        knob.setValue(c.value, juce::dontSendNotification);
        // A second start is refused while the first editor exists.
        ASSERT_TRUE(knob.textEntry.tryStart());
        EXPECT_FALSE(knob.textEntry.tryStart()) << "one editor at a time";
        auto* editor = knob.textEntry.getEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getText(), juce::String(c.initial));
        EXPECT_EQ(editor->getParentComponent(), &knob);

        editor->setText(juce::String::repeatedString("9", 20), false);
        EXPECT_LE(editor->getText().length(), 24);
        editor->selectAll();
        editor->insertTextAtCaret(juce::String::repeatedString("1", 30));
        EXPECT_EQ(editor->getText().length(), c.maxLength);

        editor->setText(c.typed, false);
        // Return commits the typed text; the result is checked only after pending messages have
        // run.
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        widget_test::pumpMessages();
        EXPECT_FALSE(knob.textEntry.isActive());
        EXPECT_NEAR(knob.getValue(), c.committed, 1e-9) << c.typed;
    }
}

// Escape keeps the value at 4, while losing focus commits the typed 7; both close the editor.
TEST(SliderTextEntry, EscapeCancelsAndFocusLossCommits)
{
    Rotary3DKnob knob;
    knob.setBounds(0, 0, 60, 60);
    knob.setRange(0.0, 10.0, 1.0);
    knob.setValue(4.0);

    knob.textEntry.tryStart();
    knob.textEntry.getEditor()->setText("7", false);
    knob.textEntry.getEditor()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    widget_test::pumpMessages();
    EXPECT_FALSE(knob.textEntry.isActive());
    EXPECT_EQ(knob.getValue(), 4.0);

    knob.textEntry.tryStart();
    knob.textEntry.getEditor()->setText("7", false);
    knob.textEntry.getEditor()->focusLost(juce::Component::focusChangedDirectly);
    widget_test::pumpMessages();
    EXPECT_FALSE(knob.textEntry.isActive());
    EXPECT_EQ(knob.getValue(), 7.0);
}

TEST(SliderTextEntry, DoubleClickOpensTheEntryUnlessTheOwnerTakesIt)
{
    Rotary3DKnob knob;
    knob.setBounds(0, 0, 30, 20);
    knob.setRange(0.0, 1.0, 0.01);
    // A 30 by 20 knob centred at (15, 10) gets a 50 by 24 editor at (15 - 25, 10 - 12) = (-10,
    // -2), reaching past the knob's own bounds.
    knob.mouseDoubleClick(widget_test::mouseAt(knob, 10, 10));
    ASSERT_TRUE(knob.textEntry.isActive());
    // At least 50 by 24, centred on the knob.
    EXPECT_EQ(knob.textEntry.getEditor()->getBounds(), juce::Rectangle<int>(-10, -2, 50, 24));
    const double before = knob.getValue();
    knob.mouseDown(widget_test::mouseAt(knob, 10, 10, widget_test::leftButton));
    EXPECT_EQ(knob.getValue(), before) << "presses are ignored while typing";
    knob.textEntry.finish(false);

    int custom = 0;
    // With an owner handler set, the double-click goes to it and no editor opens.
    knob.onDoubleClick = [&] { ++custom; };
    knob.mouseDoubleClick(widget_test::mouseAt(knob, 10, 10));
    EXPECT_EQ(custom, 1);
    EXPECT_FALSE(knob.textEntry.isActive());
}

TEST(SliderTextEntry, AHostGetsTheEditorAndABackdrop)
{
    juce::Component host;
    host.setBounds(0, 0, 300, 300);
    Rotary3DKnob knob;
    host.addAndMakeVisible(knob);
    knob.setBounds(100, 100, 60, 60);
    // With a host the editor sits in the host over the knob's 60 by 60 bounds, already above the
    // 50 by 24 minimum, and the host goes from one child to three, knob, editor and backdrop, then
    // back to one on finish.
    knob.textEntry.host = &host;
    knob.textEntry.tryStart();
    auto* editor = knob.textEntry.getEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getParentComponent(), &host);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(100, 100, 60, 60));
    EXPECT_EQ(host.getNumChildComponents(), 3);
    knob.textEntry.finish(true);
    EXPECT_EQ(host.getNumChildComponents(), 1);
}
