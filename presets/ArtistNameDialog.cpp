/*
 * A fixed-size card asks for a name through a text field and four buttons. Their clicks, plus
 * Return and Escape in the field, are routed to the owner's onSave, onSkip and onDontAskAgain
 * callbacks, and each callback is called only when it is set. resized() fills an inset content
 * area from the bottom (button row, gap, field), and paint() draws the title and the wrapped
 * message from the top of the same area. The overlay fills its parent, centres the dialog at the
 * dialog's own size and treats a press on itself outside the dialog as Skip.
 */
#include "presets/ArtistNameDialog.h"

#include "widgets/DesignTokens.h"
#include "widgets/DialogCard.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include <cmath>

namespace
{
// Margin on every side, shared by paint() and resized() through contentArea(), so the text and the
// controls line up.
constexpr int contentInset = 24;
constexpr int buttonRowHeight = 28;
constexpr int fieldHeight = 28;

// Takes a piece of at most `amount` from the top (or bottom) of an area.
juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int amount)
{
    // Clamped to what remains: with 20 px left and 28 asked for, the whole 20 is taken and the
    // area is left empty.
    return area.removeFromTop(juce::jmin(amount, area.getHeight()));
}

juce::Rectangle<int> takeBottom(juce::Rectangle<int>& area, int amount)
{
    return area.removeFromBottom(juce::jmin(amount, area.getHeight()));
}

juce::Rectangle<int> takeRight(juce::Rectangle<int>& area, int amount)
{
    return area.removeFromRight(juce::jmin(amount, area.getWidth()));
}
} // namespace

ArtistNameDialog::ArtistNameDialog()
{
    nameField.setStyle(ui_core::makeTextEditorStyle());
    nameField.onReturnPressed = [this] { submit(); };
    // Escape does the same as the Cancel and Skip buttons.
    nameField.onEscapePressed = [this]
    {
        if (onSkip)
            onSkip();
    };
    addAndMakeVisible(nameField);

    saveButton = makeButton("saveBtn", "Save");
    cancelButton = makeButton("cancelBtn", "Cancel");
    dontAskAgainButton = makeButton("dnaBtn", "Don't Ask Again");
    skipButton = makeButton("skipBtn", "Skip");

    saveButton->onClick = [this] { submit(); };
    cancelButton->onClick = [this]
    {
        if (onSkip)
            onSkip();
    };
    skipButton->onClick = [this]
    {
        if (onSkip)
            onSkip();
    };
    dontAskAgainButton->onClick = [this]
    {
        if (onDontAskAgain)
            onDontAskAgain();
    };

    setWantsKeyboardFocus(true);
    // This size is what the overlay centres; it only falls back to its own default when a
    // dimension is zero.
    setSize(380, 175);
}

ArtistNameDialog::~ArtistNameDialog() = default;

std::unique_ptr<ui_core::TextButton> ArtistNameDialog::makeButton(const juce::String& name, const juce::String& text)
{
    auto button = std::make_unique<ui_core::TextButton>(name);
    button->setStyle(ui_core::makeTextButtonStyle());
    button->setText(text);
    button->setTooltip(text);
    addAndMakeVisible(*button);
    return button;
}

void ArtistNameDialog::submit()
{
    if (onSave)
        onSave(nameField.getText());
}

juce::Rectangle<int> ArtistNameDialog::contentArea() const
{
    auto bounds = getLocalBounds();
    // The bounds are shrunk by the inset on each side and clamped at zero; 380x175 gives (24, 24,
    // 332, 127).
    return { bounds.getX() + contentInset,
             bounds.getY() + contentInset,
             juce::jmax(0, bounds.getWidth() - 2 * contentInset),
             juce::jmax(0, bounds.getHeight() - 2 * contentInset) };
}

void ArtistNameDialog::resized()
{
    const auto& spacing = ui_core::getSpacingTokens();
    auto area = contentArea();
    // From the bottom: a 28 px button row, a spacing[7] gap, then the 28 px field; the rest above
    // holds the painted title and message.
    auto row = takeBottom(area, buttonRowHeight);
    takeBottom(area, spacing[7]);
    nameField.setBounds(takeBottom(area, fieldHeight));

    const int gap = spacing[6];
    // Buttons are placed from right to left, so Save is always at the far right, followed by a
    // gap.
    saveButton->setBounds(takeRight(row, 70));
    takeRight(row, gap);
    // The visibility of Don't Ask Again picks the row: Skip plus Don't Ask Again, or Cancel alone.
    // The buttons of the other branch get no new bounds here.
    if (dontAskAgainButton->isVisible())
    {
        skipButton->setBounds(takeRight(row, 70));
        takeRight(row, gap);
        dontAskAgainButton->setBounds(takeRight(row, 140));
    }
    else
    {
        cancelButton->setBounds(takeRight(row, 80));
    }
}

void ArtistNameDialog::paint(juce::Graphics& g)
{
    const auto& palette = ui_core::getThemePalette();
    ui_core::paintDialogCard(g, getLocalBounds().toFloat());

    auto area = contentArea();
    const auto tFont = ui_core::dialogTitleFont();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(tFont, title, 0.0f, 0.0f);
    // The title height is the font's glyph bounding box rounded up, capped at the area height so
    // takeTop cannot overrun.
    const int titleHeight = juce::jmin(area.getHeight(), (int) std::ceil(glyphs.getBoundingBox(0, -1, true).getHeight()));
    g.setColour(palette[8]);
    g.setFont(tFont);
    g.drawText(title, takeTop(area, titleHeight), juce::Justification::centredLeft, true);

    // The same spacing token as the gap above the button row separates the title from the message.
    takeTop(area, ui_core::getSpacingTokens()[7]);

    juce::AttributedString text;
    text.setText(message);
    text.setFont(ui_core::dialogMessageFont());
    text.setColour(palette[11]);
    text.setWordWrap(juce::AttributedString::byWord);
    text.setJustification(juce::Justification::topLeft);
    text.setLineSpacing(1.2f);
    juce::TextLayout layout;
    layout.createLayout(text, (float) area.getWidth());
    // The message wraps to the area width; its height is capped at what remains above the field.
    const int messageHeight = juce::jmin(area.getHeight(), (int) std::ceil(layout.getHeight()));
    layout.draw(g, takeTop(area, messageHeight).toFloat());
}

void ArtistNameDialog::focusGained(FocusChangeType)
{
    // Forwards focus so that typing goes straight into the name field.
    nameField.grabKeyboardFocus();
}

ArtistNameDialogOverlay::ArtistNameDialogOverlay()
{
    // The overlay intercepts clicks on itself and its children, so nothing beneath it receives
    // them while it is shown.
    setInterceptsMouseClicks(true, true);
    addAndMakeVisible(dialog);
}

ArtistNameDialogOverlay::~ArtistNameDialogOverlay() = default;

void ArtistNameDialogOverlay::resized()
{
    // Uses the dialog's current size when both of its dimensions are positive, otherwise 340x200.
    const int w = dialog.getWidth() > 0 && dialog.getHeight() > 0 ? dialog.getWidth() : 340;
    const int h = dialog.getWidth() > 0 && dialog.getHeight() > 0 ? dialog.getHeight() : 200;
    dialog.setBounds(getLocalBounds().withSizeKeepingCentre(w, h));
}

void ArtistNameDialogOverlay::mouseDown(const juce::MouseEvent& e)
{
    // Only a press on the overlay's own area, beside the dialog, counts as Skip.
    if (e.eventComponent == this && dialog.onSkip)
        dialog.onSkip();
}
