/*
 * Draws a confirmation card with a title, a word-wrapped question, and Delete and Cancel buttons
 * at the bottom right. It also provides an overlay that centres the card over the area it covers.
 * The card's height follows the message: setMessage measures the laid-out text, resizes the card
 * and asks its overlay parent to re-centre it. paint and resized share one inset content area, so
 * the text stops above the row the buttons are placed in. Button presses and a press on the
 * overlay outside the card only call the caller's onConfirm or onCancel.
 */
#include "browser/views/DeleteConfirmDialog.h"

#include "widgets/DialogCard.h"

#include "widgets/DesignTokens.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include <cmath>

namespace
{
constexpr int contentInset = 24;
constexpr int buttonGapAbove = 8;
}

DeleteConfirmDialog::DeleteConfirmDialog()
{
    const auto style = ui_core::makeTextButtonStyle();

    deleteBtn = std::make_unique<ui_core::TextButton>("deleteBtn");
    deleteBtn->setStyle(style);
    deleteBtn->setText("Delete");
    deleteBtn->setTooltip("Delete");
    deleteBtn->onClick = [this] {
        if (onConfirm)
            onConfirm();
    };
    addAndMakeVisible(*deleteBtn);

    cancelBtn = std::make_unique<ui_core::TextButton>("cancelBtn");
    cancelBtn->setStyle(style);
    cancelBtn->setText("Cancel");
    cancelBtn->setTooltip("Cancel");
    cancelBtn->onClick = [this] {
        if (onCancel)
            onCancel();
    };
    addAndMakeVisible(*cancelBtn);

    setSize(defaultWidth, defaultHeight);
}

DeleteConfirmDialog::~DeleteConfirmDialog() = default;

void DeleteConfirmDialog::setMessage(const juce::String& newMessage)
{
    message = newMessage;
    // A long question makes the card taller instead of running under the buttons.
    const int height = preferredHeight();
    if (height != getHeight())
    {
        // A card that has no width yet takes the default width, the same width its height was just
        // measured at.
        setSize(getWidth() > 0 ? getWidth() : defaultWidth, height);
        // The overlay positions the card only in its resized, so it is called here to keep the new
        // height centred.
        if (auto* overlay = dynamic_cast<DeleteConfirmDialogOverlay*>(getParentComponent()))
            overlay->resized();
    }
    repaint();
}

int DeleteConfirmDialog::titleHeight() const
{
    return static_cast<int>(std::ceil(titleFont().getHeight()));
}

int DeleteConfirmDialog::deleteButtonWidth() const
{
    const auto& style = deleteBtn->getStyle();
    const auto textWidth = style.font.getStringWidthFloat(deleteBtn->getText());
    // The label's width rounded up, plus the style's padding on both sides and 2 more pixels. With
    // a 30.2-pixel label and padding 12 that gives 57, so the 70 minimum wins.
    return juce::jmax(deleteWidth, static_cast<int>(std::ceil(textWidth)) + 2 * style.paddingX + 2);
}

int DeleteConfirmDialog::preferredHeight() const
{
    // Measures at the same inset width that paint lays the text out in.
    const int width = (getWidth() > 0 ? getWidth() : defaultWidth) - 2 * contentInset;
    if (message.isEmpty() || width <= 0)
        return defaultHeight;
    const int messageHeight = static_cast<int>(std::ceil(layoutMessage(static_cast<float>(width)).getHeight()));
    // The default 130 leaves 130 - 48 - 8 - 28 = 46 pixels for the title, the gap under it and the
    // message; the card grows only when these need more.
    const int needed = 2 * contentInset + titleHeight() + ui_core::getSpacingTokens()[7] + messageHeight
                       + buttonGapAbove + buttonHeight;
    return juce::jmax(defaultHeight, needed);
}

juce::Font DeleteConfirmDialog::titleFont()
{
    return ui_core::dialogTitleFont();
}

juce::Font DeleteConfirmDialog::messageFont()
{
    return ui_core::dialogMessageFont();
}

juce::Colour DeleteConfirmDialog::messageColour()
{
    // Saturation scales with the theme setting and is clamped to 0..1; brightness is fixed.
    const float saturation = juce::jlimit(0.0f, 1.0f, themeSettings.primarySaturationScale * 0.041f);
    return juce::Colour::fromHSV(themeSettings.primaryHue, saturation, 0.64f, 1.0f);
}

juce::Rectangle<int> DeleteConfirmDialog::contentArea() const
{
    return { contentInset, contentInset, juce::jmax(0, getWidth() - 2 * contentInset),
             juce::jmax(0, getHeight() - 2 * contentInset) };
}

juce::TextLayout DeleteConfirmDialog::layoutMessage(float width) const
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::topLeft);
    text.setWordWrap(juce::AttributedString::byWord);
    text.setLineSpacing(1.2f);
    text.append(message, messageFont(), messageColour());
    juce::TextLayout layout;
    layout.createLayout(text, width);
    return layout;
}

void DeleteConfirmDialog::paint(juce::Graphics& g)
{
    const auto& palette = ui_core::getThemePalette();
    const auto bounds = getLocalBounds().toFloat();

    ui_core::paintDialogCard(g, bounds, 0);

    auto content = contentArea();
    const auto tFont = titleFont();
    g.setColour(palette[8]);
    g.setFont(tFont);
    // Each removal is limited to the height left, so in a card too small for its parts the areas
    // shrink to zero rather than going negative.
    g.drawText(title, content.removeFromTop(juce::jmin(content.getHeight(), titleHeight())),
               juce::Justification::centredLeft, true);

    content.removeFromTop(juce::jmin(content.getHeight(), ui_core::getSpacingTokens()[7]));
    // The message keeps clear of the button row.
    content.removeFromBottom(juce::jmin(content.getHeight(), buttonHeight + buttonGapAbove));

    if (message.isEmpty() || content.getWidth() <= 0)
        return;
    const auto layout = layoutMessage(static_cast<float>(content.getWidth()));
    // The message is cut to the room left above the buttons.
    const int messageHeight = juce::jmin(content.getHeight(), static_cast<int>(std::ceil(layout.getHeight())));
    layout.draw(g, content.removeFromTop(messageHeight).toFloat());
}

void DeleteConfirmDialog::resized()
{
    const auto content = contentArea();
    const int height = juce::jmin(content.getHeight(), buttonHeight);
    const int deleteW = juce::jmin(content.getWidth(), deleteButtonWidth());
    deleteBtn->setBounds(content.getRight() - deleteW, content.getBottom() - height, deleteW, height);

    // Cancel ends one spacing step to the left of Delete. In the 292-wide content of a default
    // card, with a 70-wide Delete and a step of 8, leftWidth is 214 and Cancel spans x 158 to 238.
    int leftWidth = content.getWidth() - deleteW;
    leftWidth -= juce::jmin(leftWidth, ui_core::getSpacingTokens()[6]);
    const int cancelW = juce::jmin(leftWidth, cancelWidth);
    cancelBtn->setBounds(content.getX() + leftWidth - cancelW, content.getBottom() - height, cancelW, height);
}

DeleteConfirmDialogOverlay::DeleteConfirmDialogOverlay()
{
    setInterceptsMouseClicks(true, true);
    addAndMakeVisible(dialog);
}

DeleteConfirmDialogOverlay::~DeleteConfirmDialogOverlay() = default;

void DeleteConfirmDialogOverlay::resized()
{
    int w = dialog.getWidth(), h = dialog.getHeight();
    // A card not sized yet is centred at the default size.
    if (w <= 0 || h <= 0)
        w = DeleteConfirmDialog::defaultWidth, h = DeleteConfirmDialog::defaultHeight;
    dialog.setBounds(getLocalBounds().withSizeKeepingCentre(w, h));
}

void DeleteConfirmDialogOverlay::mouseDown(const juce::MouseEvent& event)
{
    // Only a press whose event component is the cover itself cancels.
    if (event.eventComponent != this)
        return;
    if (dialog.onCancel)
        dialog.onCancel();
}
