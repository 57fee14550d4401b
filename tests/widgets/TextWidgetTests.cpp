// Text labels, text buttons and text editors.
#include "WidgetTestSupport.h"

#include "widgets/TextButton.h"
#include "widgets/TextEditor.h"
#include "widgets/TextLabel.h"
#include "widgets/Typography.h"

#include <gtest/gtest.h>

using namespace ui_core;

namespace
{
// Gives every colour field a different value and every alpha a different fraction, so a wrong
// choice inside coloursFor shows up as a wrong value.
TextButton::Style distinctButtonStyle()
{
    TextButton::Style s;
    s.textColour = juce::Colour(0xff000001);
    s.textHoverColour = juce::Colour(0xff000002);
    s.textDownColour = juce::Colour(0xff000003);
    s.textDisabledColour = juce::Colour(0xff000004);
    s.textOnColour = juce::Colour(0x00000005); // transparent: falls back to textColour
    s.backgroundColour = juce::Colour(0xff000010);
    s.backgroundHoverColour = juce::Colour(0xff000011);
    s.backgroundDownColour = juce::Colour(0xff000012);
    s.backgroundOnColour = juce::Colour(0xff000013);
    s.borderColour = juce::Colour(0xff000020);
    s.borderHoverColour = juce::Colour(0xff000021);
    s.borderDownColour = juce::Colour(0xff000022);
    s.borderOnColour = juce::Colour(0xff000023);
    s.backgroundAlpha = 0.1f;
    s.backgroundHoverAlpha = 0.2f;
    s.backgroundDownAlpha = 0.3f;
    s.backgroundOnAlpha = 0.4f;
    s.backgroundOnHoverAlpha = 0.5f;
    s.backgroundOnDownAlpha = 0.6f;
    return s;
}
} // namespace

// coloursFor(highlighted, down) picks background, text and border from the toggle state, the
// enabled state and the two flags. The rows below pin each combination tested.
TEST(TextButton, StateColoursFollowTheStyle)
{
    TextButton button("b");
    button.setStyle(distinctButtonStyle());
    const auto s = distinctButtonStyle();
    struct Case
    {
        bool on, enabled, highlighted, down;
        juce::Colour background, text, border;
    };
    // When the button is on, the background uses backgroundOnColour with the on-alpha for the
    // state, and the text stays textColour unless down. When disabled, the background falls back
    // to backgroundColour at backgroundAlpha and the text to textDisabledColour, while the border
    // still follows on and down.
    const Case cases[] = {
        { false, true, false, false, withAlpha(s.backgroundColour, 0.1f), s.textColour, s.borderColour },
        { false, true, true, false, withAlpha(s.backgroundHoverColour, 0.2f), s.textHoverColour, s.borderHoverColour },
        { false, true, true, true, withAlpha(s.backgroundDownColour, 0.3f), s.textDownColour, s.borderDownColour },
        { true, true, false, false, withAlpha(s.backgroundOnColour, 0.4f), s.textColour, s.borderOnColour },
        { true, true, true, false, withAlpha(s.backgroundOnColour, 0.5f), s.textColour, s.borderOnColour },
        { true, true, true, true, withAlpha(s.backgroundOnColour, 0.6f), s.textDownColour, s.borderDownColour },
        { false, false, false, false, withAlpha(s.backgroundColour, 0.1f), s.textDisabledColour, s.borderColour },
        { false, false, true, true, withAlpha(s.backgroundColour, 0.1f), s.textDisabledColour, s.borderDownColour },
        { true, false, true, false, withAlpha(s.backgroundColour, 0.1f), s.textDisabledColour, s.borderOnColour },
    };
    for (const auto& c : cases)
    {
        // dontSendNotification changes the toggle between rows without running click or change
        // callbacks.
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setEnabled(c.enabled);
        const auto got = button.coloursFor(c.highlighted, c.down);
        const auto where = ::testing::Message() << "on " << c.on << " enabled " << c.enabled << " hl " << c.highlighted << " down " << c.down;
        EXPECT_EQ(got.background, c.background) << where;
        EXPECT_EQ(got.text, c.text) << where;
        EXPECT_EQ(got.border, c.border) << where;
    }

    // With an opaque textOnColour, the on and highlighted state uses it instead of falling back to
    // textColour.
    auto visibleOn = s;
    visibleOn.textOnColour = juce::Colour(0xff000005);
    button.setStyle(visibleOn);
    button.setEnabled(true);
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(button.coloursFor(true, false).text, visibleOn.textOnColour);
}

// A corner radius of 0 makes the corner pixel (3, 15) plain background. Any bright, low-saturation
// pixel in x 30..49 on the middle row counts as the white text.
TEST(TextButton, PaintsItsBackgroundAndText)
{
    TextButton button("b");
    auto s = distinctButtonStyle();
    s.backgroundColour = juce::Colours::red;
    s.backgroundAlpha = 1.0f;
    s.textColour = juce::Colours::white;
    s.cornerRadius = 0.0f;
    button.setStyle(s);
    button.setText("OK");
    button.setBounds(0, 0, 80, 30);
    const auto image = widget_test::paintToImage(button);
    EXPECT_EQ(image.getPixelAt(3, 15), juce::Colours::red);
    bool sawText = false;
    for (int x = 30; x < 50; ++x)
        sawText |= image.getPixelAt(x, 15).getBrightness() > 0.9f && image.getPixelAt(x, 15).getSaturation() < 0.3f;
    EXPECT_TRUE(sawText);
}

TEST(TextLabel, PreferredSizeAndTextArea)
{
    TextLabel label("Gain");
    TextLabel::Style s;
    s.font = makeUiFont(FontWeight::Medium, 14.0f);
    s.paddingY = 4;
    s.minimumHeight = 14;
    label.setStyle(s);
    // 22 equals the 14 font height plus paddingY 4 above and below. minimumHeight wins only when
    // it is larger, as 30 does next.
    EXPECT_EQ(label.getPreferredHeight(), 22);
    s.minimumHeight = 30;
    label.setStyle(s);
    EXPECT_EQ(label.getPreferredHeight(), 30);

    const int plainWidth = label.getPreferredWidth();
    s.uppercase = true;
    label.setStyle(s);
    // With uppercase set, the width is measured on the upper-cased text and rounded up to a whole
    // pixel, and the default style adds no padding to it.
    EXPECT_EQ(label.getPreferredWidth(), static_cast<int>(std::ceil(s.font.getStringWidthFloat("GAIN"))));
    EXPECT_GT(label.getPreferredWidth(), plainWidth);

    s.paddingX = 60;
    label.setStyle(s);
    label.setBounds(0, 0, 100, 20);
    // Padding of 60 on each side of a 100-wide bounds would leave -20, and the text area is
    // clamped to zero width instead.
    EXPECT_EQ(label.getTextArea().getWidth(), 0.0f);
    widget_test::paintToImage(label); // draws into a zero-width area without trouble
    bool self = true, children = true;
    // The label lets clicks pass through itself and its children, and takes no keyboard focus.
    label.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    EXPECT_FALSE(label.getWantsKeyboardFocus());
}

// keyPressed returns true and runs the callback only for an unmodified Return, Escape or Up key
// that has a callback set.
TEST(TextEditor, KeyCallbacksConsumeOnlyPlainKeysThatHaveOne)
{
    TextEditor editor("e");
    int returns = 0, escapes = 0, ups = 0;
    editor.onReturnPressed = [&] { ++returns; };
    editor.onEscapePressed = [&] { ++escapes; };
    editor.onUpPressed = [&] { ++ups; };

    EXPECT_TRUE(editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(editor.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(editor.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(ups, 1);

    // Shift+Return goes to the framework editor; the callback is not called.
    editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ(returns, 1);
    // No Down callback: the framework handles the key (moves the caret).
    editor.setText("abc");
    editor.setCaretPosition(0);
    editor.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(editor.getCaretPosition(), 3);
}

TEST(TextEditor, FocusLossCallsTheCallbackAfterTheFrameworkHandling)
{
    TextEditor editor("e");
    int lost = 0;
    editor.onFocusOut = [&] { ++lost; };
    // focusLost is called directly, and the callback must run exactly once.
    editor.focusLost(juce::Component::focusChangedDirectly);
    EXPECT_EQ(lost, 1);
}

TEST(TextEditor, StyleBecomesTheFrameworkColoursAndIndents)
{
    TextEditor editor("e");
    auto s = TextEditor::Style {};
    s.backgroundColour = juce::Colours::blue;
    s.backgroundAlpha = 0.5f;
    s.outlineColour = juce::Colours::green;
    s.outlineAlpha = 0.25f;
    s.leftIndent = 12;
    editor.setStyle(s);
    // Alpha fractions become rounded bytes: 0.5 × 255 = 127.5 gives 128 and 0.25 × 255 = 63.75
    // gives 64.
    EXPECT_EQ(editor.findColour(juce::TextEditor::backgroundColourId), juce::Colours::blue.withAlpha(static_cast<juce::uint8>(128)));
    EXPECT_EQ(editor.findColour(juce::TextEditor::outlineColourId), juce::Colours::green.withAlpha(static_cast<juce::uint8>(64)));
    EXPECT_EQ(editor.getLeftIndent(), 12);
    // The top indent of 4 comes from the default Style, since only leftIndent was set.
    EXPECT_EQ(editor.getTopIndent(), 4);

    // A second setStyle call applies multiLine and readOnly to the existing editor.
    s.multiLine = true;
    s.readOnly = true;
    editor.setStyle(s);
    EXPECT_TRUE(editor.isMultiLine());
    EXPECT_TRUE(editor.isReadOnly());
}
