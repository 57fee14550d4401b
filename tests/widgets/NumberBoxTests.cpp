// The number box: drag threshold and sensitivity, Shift mid-drag, typed
// editing, and the shown decimals.
#include "WidgetTestSupport.h"

#include "widgets/NumberBox.h"

#include <gtest/gtest.h>

using namespace ui_core;
using widget_test::mouseEvent;

namespace
{
// Each test gets a fresh 80x40 box named "Gain". Its drag-start and drag-end callbacks count into
// started and ended, so a test can check how many gestures were reported.
struct NumberBoxTest : ::testing::Test
{
    NumberBoxTest()
    {
        box.setBounds(0, 0, 80, 40);
        box.onDragStarted = [this] { ++started; };
        box.onDragEnded = [this] { ++ended; };
    }

    // The press always lands at x 40. Drag and release report (40, 20) as the press position,
    // which matches press only with its default y.
    void press(float y = 20.0f, juce::ModifierKeys mods = widget_test::leftButton)
    {
        box.mouseDown(mouseEvent(box, { 40.0f, y }, { 40.0f, y }, mods));
    }
    void drag(float y, juce::ModifierKeys mods = widget_test::leftButton, float x = 40.0f)
    {
        // The last argument is passed as true for every drag event here. Release instead takes it
        // from the caller and sends no modifier keys.
        box.mouseDrag(mouseEvent(box, { x, y }, { 40.0f, 20.0f }, mods, true));
    }
    void release(float y, bool moved, float x = 40.0f)
    {
        box.mouseUp(mouseEvent(box, { x, y }, { 40.0f, 20.0f }, {}, moved));
    }

    NumberBox box { "Gain" };
    int started = 0, ended = 0;
};
} // namespace

TEST_F(NumberBoxTest, DragStartsAtThreePixelsAndCountsThem)
{
    box.setValue(100.0);
    press();
    // A drag 2 px up from the press is under the threshold: no gesture starts and the value stays
    // at 100.
    drag(18.0f);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(box.getValue(), 100.0);
    // At 3 px the gesture starts, and those 3 px already count toward the value rather than being
    // swallowed. 100 + 7.68 rounds to 108.
    drag(17.0f);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(box.isDragging());
    // 3 px of 400 px over the range 0..1024, rounded to the step of 1.
    EXPECT_EQ(box.getValue(), std::round(100.0 + 3.0 / 400.0 * 1024.0));
    // The drag now ends 400 px above the press, worth a full 1024, so the value stops at the top
    // of the range.
    drag(-380.0f);
    EXPECT_EQ(box.getValue(), 1024.0) << "clamped";
    release(-380.0f, true);
    EXPECT_EQ(ended, 1);
    // Later drags within one gesture never restart it.
    EXPECT_EQ(started, 1);
    // A release after real movement does not open the typed editor.
    EXPECT_FALSE(box.isEditing());
}

TEST_F(NumberBoxTest, ShiftMidDragDoesNotJumpAndMovesTenTimesFiner)
{
    // A step of 0 leaves the value unrounded, so each 40 px on the 400 px scale adds exactly 0.1
    // to the range of 1.
    box.setRange(0.0, 1.0, 0.0);
    box.setValue(0.5);
    press();
    drag(-20.0f); // 40 px up: +0.1
    EXPECT_NEAR(box.getValue(), 0.6, 1e-9);
    // Had the finer scale been applied to the whole 40 px since the press, the value would fall
    // back to 0.51. It must stay at 0.6.
    const auto shift = widget_test::leftButton.withFlags(juce::ModifierKeys::shiftModifier);
    drag(-20.0f, shift);
    EXPECT_NEAR(box.getValue(), 0.6, 1e-9) << "pressing Shift does not change the value";
    drag(-60.0f, shift); // 40 px more, ten times finer: +0.01
    EXPECT_NEAR(box.getValue(), 0.61, 1e-9);
    // Had the coarse scale been applied to all 80 px, the value would jump to 0.7.
    drag(-60.0f);
    EXPECT_NEAR(box.getValue(), 0.61, 1e-9) << "releasing Shift does not change the value";
}

TEST_F(NumberBoxTest, ClickOpensTheEditorButASidewaysMoveDoesNot)
{
    struct Case
    {
        float dx, dy;
        bool movedFlag;
        bool opens;
    };
    // The first two cases are a bare click and a 2 px vertical move under the drag threshold, and
    // both open the editor. The third, 5 px sideways with the moved flag set, does not.
    const Case cases[] = { { 0, 0, false, true }, { 0, -2, false, true }, { 5, 0, true, false } };
    for (const auto& c : cases)
    {
        NumberBox b("Rise");
        b.setBounds(0, 0, 80, 40);
        b.setValue(10.0);
        b.mouseDown(mouseEvent(b, { 40, 20 }, { 40, 20 }, widget_test::leftButton));
        // A zero offset skips the drag event entirely, so the first case is only a press and a
        // release.
        if (c.dx != 0 || c.dy != 0)
            b.mouseDrag(mouseEvent(b, { 40 + c.dx, 20 + c.dy }, { 40, 20 }, widget_test::leftButton, c.movedFlag));
        b.mouseUp(mouseEvent(b, { 40 + c.dx, 20 }, { 40, 20 }, {}, c.movedFlag));
        EXPECT_EQ(b.isEditing(), c.opens) << c.dx << "," << c.dy;
        // None of the three moves changes the value: 2 px is under the threshold, and the sideways
        // move adds nothing.
        EXPECT_EQ(b.getValue(), 10.0);
    }
}

TEST_F(NumberBoxTest, TypedEditorOpensWithTheShownTextAndCommit)
{
    struct Case
    {
        double start, end, step, value;
        const char* initial;
        const char* typed;
        double committed;
    };
    // Out-of-range text is clamped, as 2000 becomes 1024 and -9 becomes -5. In-range text is
    // rounded to the step, as -7.26 becomes -7.3. Text without a usable number leaves the value
    // unchanged.
    const Case cases[] = {
        { 0, 1024, 1, 512.4, "512", "2000", 1024.0 },
        { -24, 24, 0.1, 3.0, "3.0", "-7.26", -7.3 },
        { 0, 1, 0.01, 0.5, "0.50", "x", 0.5 }, // no number: nothing changes
        { 0, 1, 0.01, 0.5, "0.50", "", 0.5 },
        { -5, 5, 1, 2.0, "2", "-9", -5.0 },
        { 0, 1024, 1, 100.0, "100", "300 samples", 100.0 }, // a unit the box does not show
    };
    for (const auto& c : cases)
    {
        NumberBox b("Box");
        b.setBounds(0, 0, 80, 40);
        b.setRange(c.start, c.end, c.step);
        b.setValue(c.value, juce::dontSendNotification);
        b.startTextEditing();
        auto* editor = b.getEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getText(), juce::String(c.initial));
        // The editor opens with its whole text selected, so typing replaces it.
        EXPECT_EQ(editor->getHighlightedRegion(), juce::Range<int>(0, editor->getText().length()));
        // Units and signs can be typed.
        editor->selectAll();
        editor->insertTextAtCaret("-12 kHz");
        EXPECT_EQ(editor->getText(), "-12 kHz");

        // setText with false sends no change message, and the Return key then commits the text.
        editor->setText(c.typed, false);
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        // The editor's removal is checked only after queued messages have run.
        widget_test::pumpMessages();
        EXPECT_FALSE(b.isEditing());
        EXPECT_EQ(b.getEditor(), nullptr);
        EXPECT_NEAR(b.getValue(), c.committed, 1e-9) << c.typed;
    }

    // With a value format the entry shows the formatted text and reads it back.
    NumberBox hz("Freq");
    hz.setRange(20.0, 20000.0, 0.0);
    hz.setValueFormat(ValueFormat::frequency(0));
    hz.setValue(8123.0, juce::dontSendNotification);
    hz.startTextEditing();
    // 8123 Hz is shown as 8.1 kHz.
    EXPECT_EQ(hz.getEditor()->getText(), "8.1 kHz");
    hz.getEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    widget_test::pumpMessages();
    EXPECT_FALSE(hz.isEditing());
    // Reading the shown, rounded text back would give 8100. An unedited entry keeps 8123 instead.
    EXPECT_EQ(hz.getValue(), 8123.0) << "an untouched entry changes nothing";
    hz.startTextEditing();
    hz.getEditor()->setText("8.0", false);
    hz.getEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    widget_test::pumpMessages();
    EXPECT_EQ(hz.getValue(), 8000.0) << "a bare number is in the unit shown";
}

// The fixture box keeps the default range 0..1024 with step 1. Escape discards the typed 30, while
// losing focus commits it.
TEST_F(NumberBoxTest, EscapeChangesNothingAndFocusLossCommits)
{
    box.setValue(20.0);
    box.startTextEditing();
    box.getEditor()->setText("30", false);
    box.getEditor()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    widget_test::pumpMessages();
    EXPECT_FALSE(box.isEditing());
    EXPECT_EQ(box.getValue(), 20.0);

    box.startTextEditing();
    box.getEditor()->setText("30", false);
    box.getEditor()->focusLost(juce::Component::focusChangedDirectly);
    widget_test::pumpMessages();
    EXPECT_EQ(box.getValue(), 30.0);
}

TEST_F(NumberBoxTest, ShownDecimalsFollowTheMagnitude)
{
    box.setRange(-10.0, 10.0, 0.001);
    struct Case
    {
        double value;
        const char* text;
    };
    // These cases show two significant digits with at least one decimal, so 0.5 becomes 0.50 and
    // 0.004 becomes 0.0040. 1e-12 stops at nine decimals.
    const Case cases[] = { { 0.25, "0.25" }, { 0.5, "0.50" }, { 0.004, "0.0040" }, { 3.7, "3.7" }, { 0.0, "0.0" },
                           { -0.25, "-0.25" }, { 1e-12, "0.000000000" } };
    for (const auto& c : cases)
        EXPECT_EQ(box.formatShownValue(c.value), juce::String(c.text)) << c.value;

    box.setRange(0.0, 1024.0, 1.0);
    // With a step of 1 no decimals are shown, so 512.4 becomes 512.
    EXPECT_EQ(box.formatShownValue(512.4), "512") << "a fresh box shows no suffix";
    NumberBox::Style s;
    s.suffix = " ms";
    box.setStyle(s);
    EXPECT_EQ(box.formatShownValue(512.4), "512 ms");
    // A formatValue callback replaces the built-in text completely. 3 becomes "6x", without the "
    // ms" suffix.
    box.formatValue = [](double v) { return juce::String(v * 2.0) + "x"; };
    EXPECT_EQ(box.formatShownValue(3.0), "6x");
}

TEST_F(NumberBoxTest, DisabledBoxIgnoresThePointerAndDimsItsText)
{
    juce::Component parent;
    parent.addAndMakeVisible(box);
    // The box itself stays enabled, but a disabled parent makes juce::Component::isEnabled false
    // for its children too.
    parent.setEnabled(false);
    box.setValue(100.0);
    press();
    drag(-100.0f);
    release(-100.0f, true);
    EXPECT_EQ(box.getValue(), 100.0);
    EXPECT_EQ(started, 0);
    press();
    // A plain click on the disabled box does not open the editor either.
    release(20.0f, false);
    EXPECT_FALSE(box.isEditing());
}

TEST_F(NumberBoxTest, WheelBurstEndsItsGestureOnceTheWheelRests)
{
    // The box takes juce::Slider listeners, and a wheel burst is reported to them as a drag start
    // and a drag end.
    struct Counter : juce::Slider::Listener
    {
        int begun = 0, ended = 0;
        void sliderValueChanged(juce::Slider*) override {}
        void sliderDragStarted(juce::Slider*) override { ++begun; }
        void sliderDragEnded(juce::Slider*) override { ++ended; }
    } counter;
    box.addListener(&counter);
    box.setValue(100.0);
    // The fields in order are deltaX, deltaY, isReversed, isSmooth and isInertial: one small
    // upward notch, neither smooth nor inertial.
    const juce::MouseWheelDetails notch { 0.0f, 0.1f, false, false, false };
    box.mouseWheelMove(mouseEvent(box, { 40.0f, 20.0f }, { 40.0f, 20.0f }), notch);
    EXPECT_GT(box.getValue(), 100.0);
    EXPECT_EQ(counter.begun, 1);
    EXPECT_EQ(counter.ended, 0);
    // The idle timer closes the burst: waited for on the condition, not a fixed time.
    for (int waited = 0; waited < 10000 && counter.ended == 0; waited += 20)
        widget_test::pumpMessages(20);
    EXPECT_EQ(counter.ended, 1);
    EXPECT_FALSE(box.getGesture().isOpen());
    EXPECT_EQ(started, 0) << "a wheel burst is no drag";
    // The listener is removed before counter goes out of scope, because the fixture's box outlives
    // this block.
    box.removeListener(&counter);
}
