/*
 * Builds and lays out the update check dialog. The owner sets the title and message through
 * setters, or writes changes and downloadUrl directly and then calls updateLayout. updateLayout
 * measures every text block at layoutWidth and resizes the dialog to their sum plus chromeHeight,
 * and paint then draws the same blocks top-down with the same gaps, so they fill that height.
 * resized only places the button row, and picks its layout by whether Download is visible. The
 * overlay hosts one dialog, centres it at its current size and routes outside clicks to onClose.
 */
#include "community/dialogs/UpdateCheckDialog.h"

#include "widgets/DesignTokens.h"
#include "community/dialogs/DialogStyles.h"
#include "widgets/DialogCard.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include <cmath>

namespace
{
using dialog_layout::ceilInt;
using dialog_layout::contentInset;
using dialog_layout::buttonHeight;
constexpr int lineGap = 2;
// Prefix of each change line: a bullet character and a space.
const juce::String bullet = juce::String::charToString(0x2022) + " ";
} // namespace

UpdateCheckDialog::UpdateCheckDialog()
{
    auto makeButton = [&](const char* text, const char* componentName, std::function<void()> click) {
        auto button = std::make_unique<ui_core::TextButton>(componentName);
        button->setText(text);
        button->setTooltip(text);
        button->onClick = std::move(click);
        // Buttons are added hidden; Close is shown at once, while Download stays hidden until the
        // owner shows it.
        addChildComponent(*button);
        return button;
    };
    closeButton = makeButton("Close", "closeBtn", [this] {
        if (onClose)
            onClose();
    });
    closeButton->setVisible(true);
    downloadButton = makeButton("Download", "downloadBtn", [this] {
        if (onDownload)
            onDownload(downloadUrl);
    });
    applyDialogStyles(*this);
    setSize(fixedWidth, initialHeight);
}

UpdateCheckDialog::~UpdateCheckDialog() = default;

void UpdateCheckDialog::setTitle(const juce::String& newTitle)
{
    title = newTitle;
    updateLayout();
    repaint();
}

void UpdateCheckDialog::setMessage(const juce::String& newMessage)
{
    message = newMessage;
    updateLayout();
    repaint();
}

juce::Font UpdateCheckDialog::titleFont()
{
    return ui_core::dialogTitleFont();
}

juce::Font UpdateCheckDialog::messageFont()
{
    return ui_core::dialogMessageFont();
}

juce::TextLayout UpdateCheckDialog::layoutMessage(float width, juce::Colour colour) const
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::topLeft);
    text.setWordWrap(juce::AttributedString::byWord);
    // Only the message gets 1.2 line spacing; change lines keep the default, so each kind is
    // measured with its own layout.
    text.setLineSpacing(1.2f);
    text.append(message, messageFont(), colour);
    juce::TextLayout layout;
    layout.createLayout(text, width);
    return layout;
}

juce::TextLayout UpdateCheckDialog::layoutChange(const juce::String& line, float width, juce::Colour colour)
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::topLeft);
    text.setWordWrap(juce::AttributedString::byWord);
    text.append(bullet + line, messageFont(), colour);
    juce::TextLayout layout;
    layout.createLayout(text, width);
    return layout;
}

int UpdateCheckDialog::titleHeight() const
{
    return ceilInt(titleFont().getHeight());
}

int UpdateCheckDialog::messageHeight(float width) const
{
    // An empty message adds no height, as paint skips that block; the colour is left default
    // because only the height is used.
    return message.isEmpty() ? 0 : ceilInt(layoutMessage(width, {}).getHeight());
}

int UpdateCheckDialog::changeLineHeight(const juce::String& line, float width)
{
    return ceilInt(layoutChange(line, width, {}).getHeight());
}

void UpdateCheckDialog::updateLayout()
{
    // Measured at layoutWidth, not the current width: the fixed width of 380 less two insets of 24
    // leaves 332, the width paint wraps at.
    const auto width = static_cast<float>(layoutWidth);
    int changesHeight = 0;
    if (! changes.isEmpty())
    {
        // The list starts with one spacing gap, then each line adds its wrapped height plus
        // lineGap, the same steps paint takes.
        changesHeight = ui_core::getSpacingTokens()[6];
        for (const auto& line : changes)
            changesHeight += changeLineHeight(line, width) + lineGap;
    }
    // setSize keeps the position; when the size changes, resized runs and moves the button row to
    // the new bottom.
    setSize(fixedWidth, titleHeight() + messageHeight(width) + changesHeight + chromeHeight);
}

void UpdateCheckDialog::paint(juce::Graphics& g)
{
    const auto& palette = ui_core::getThemePalette();
    const auto& spacing = ui_core::getSpacingTokens();
    const auto bounds = getLocalBounds().toFloat();

    ui_core::paintDialogCard(g, bounds);

    auto content = getLocalBounds().reduced(contentInset);
    if (content.isEmpty())
        return;
    // Heights are clamped to what is left, so text that does not fit is cut off at the bottom of
    // the content.
    auto take = [&content](int height) { return content.removeFromTop(juce::jlimit(0, content.getHeight(), height)); };
    const auto width = static_cast<float>(content.getWidth());

    g.setColour(palette[8]);
    g.setFont(titleFont());
    g.drawText(title, take(titleHeight()), juce::Justification::centredLeft, true);
    take(spacing[7]);

    if (message.isNotEmpty())
    {
        const auto layout = layoutMessage(width, palette[11]);
        layout.draw(g, take(ceilInt(layout.getHeight())).toFloat());
    }

    if (changes.isEmpty())
        return;
    take(spacing[6]);
    for (const auto& line : changes)
    {
        const auto layout = layoutChange(line, width, palette[11]);
        layout.draw(g, take(ceilInt(layout.getHeight())).toFloat());
        take(lineGap);
    }
}

void UpdateCheckDialog::resized()
{
    const auto content = getLocalBounds().reduced(contentInset);
    const int W = juce::jmax(0, content.getWidth());
    const int height = juce::jmin(buttonHeight, juce::jmax(0, content.getHeight()));
    const int y = content.getBottom() - height;
    const int right = content.getX() + W;
    // The layout is picked whenever resized runs, so showing Download takes effect once the dialog
    // is laid out again.
    if (downloadButton->isVisible())
    {
        // Download is right-aligned and Close ends one gap to its left; with W at 332 Download
        // spans x 246 to 356.
        const int downloadW = juce::jmin(110, W);
        downloadButton->setBounds(right - downloadW, y, downloadW, height);
        const int left = juce::jmax(0, W - downloadW - ui_core::getSpacingTokens()[6]);
        const int closeW = juce::jmin(70, left);
        closeButton->setBounds(content.getX() + left - closeW, y, closeW, height);
    }
    else
    {
        // On its own, Close takes the right edge.
        const int closeW = juce::jmin(70, W);
        closeButton->setBounds(right - closeW, y, closeW, height);
    }
}

UpdateCheckOverlay::UpdateCheckOverlay()
{
    addAndMakeVisible(dialog);
}

UpdateCheckOverlay::~UpdateCheckOverlay() = default;

void UpdateCheckOverlay::resized()
{
    int w = dialog.getWidth(), h = dialog.getHeight();
    if (w <= 0 || h <= 0)
        w = UpdateCheckDialog::fixedWidth, h = UpdateCheckDialog::initialHeight;
    dialog.setBounds(getLocalBounds().withSizeKeepingCentre(w, h));
}

void UpdateCheckOverlay::mouseDown(const juce::MouseEvent& event)
{
    // Only clicks on the overlay itself, outside the dialog, close it.
    if (event.eventComponent == this && dialog.onClose)
        dialog.onClose();
}
