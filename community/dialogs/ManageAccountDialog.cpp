/*
 * Lays out and paints the account dialog: an artist name field, a line showing the sign-in state,
 * and a bottom row of Sign In or Sign Out, Close and Save buttons. The buttons and the field's
 * Return and Escape keys only call the owner's callbacks, and the owner reports the sign-in state
 * back through setSignedIn, which relabels the auth button. paint draws the fixed text in the same
 * top-down order and gaps that resized uses to place the field, so the label sits just above the
 * editor. The overlay hosts one dialog, centres it and turns outside clicks into onClose.
 */
#include "community/dialogs/ManageAccountDialog.h"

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
using dialog_layout::fieldHeight;

juce::Font titleFont()
{
    return ui_core::dialogTitleFont();
}

juce::Font labelFont()
{
    return ui_core::dialogMessageFont();
}
} // namespace

ManageAccountDialog::ManageAccountDialog()
{
    // Return saves just as the Save button does, so both paths reach onSave with the editor's
    // current text.
    nameEditor.onReturnPressed = [this] { save(); };
    nameEditor.onEscapePressed = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible(nameEditor);

    auto makeButton = [&](const char* text, const char* componentName, std::function<void()> click) {
        auto button = std::make_unique<ui_core::TextButton>(componentName);
        button->setText(text);
        button->setTooltip(text);
        button->onClick = std::move(click);
        addAndMakeVisible(*button);
        return button;
    };
    saveButton = makeButton("Save", "manageAcctSave", [this] { save(); });
    closeButton = makeButton("Close", "manageAcctClose", [this] {
        if (onClose)
            onClose();
    });
    // Which callback runs is decided at click time from signedIn, so the button only starts
    // signing out after the owner has called setSignedIn with true.
    authButton = makeButton("Sign In", "manageAcctAuth", [this] {
        if (signedIn)
        {
            if (onSignOut)
                onSignOut();
        }
        else if (onSignIn)
        {
            onSignIn();
        }
    });

    applyDialogStyles(*this);
    setWantsKeyboardFocus(true);
    // setSize runs resized, which gives the field and buttons their first bounds.
    setSize(defaultWidth, defaultHeight);
}

ManageAccountDialog::~ManageAccountDialog() = default;

void ManageAccountDialog::save()
{
    if (onSave)
        onSave(nameEditor.getText());
}

void ManageAccountDialog::setSignedIn(bool isSignedInNow, const juce::String& userHandle)
{
    signedIn = isSignedInNow;
    handle = userHandle;
    authButton->setText(signedIn ? "Sign Out" : "Sign In");
    repaint();
}

juce::String ManageAccountDialog::getAccountLine() const
{
    // When signed in, the handle follows an @; otherwise a fixed not-signed-in line is shown.
    return signedIn ? "Halvik Account: @" + handle : juce::String("Halvik Account: Not signed in");
}

void ManageAccountDialog::focusGained(FocusChangeType)
{
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
}

void ManageAccountDialog::paint(juce::Graphics& g)
{
    const auto& palette = ui_core::getThemePalette();
    const auto& spacing = ui_core::getSpacingTokens();
    const auto bounds = getLocalBounds().toFloat();

    ui_core::paintDialogCard(g, bounds);

    auto content = getLocalBounds().reduced(contentInset);
    if (content.isEmpty())
        return;
    // Each block takes at most what is left of the content, so on a short dialog later blocks
    // shrink to zero height instead of being drawn below the card.
    auto take = [&content](int height) { return content.removeFromTop(juce::jlimit(0, content.getHeight(), height)); };

    g.setColour(palette[8]);
    g.setFont(titleFont());
    g.drawText("Artist Settings", take(ceilInt(titleFont().getHeight())), juce::Justification::centredLeft, true);
    take(spacing[7]);

    const auto label = labelFont();
    g.setColour(palette[11]);
    g.setFont(label);
    g.drawText("Artist Name", take(ceilInt(label.getHeight())), juce::Justification::centredLeft, false);
    take(spacing[6]);
    // Skips the name field's row and the gap under it; the editor is a child component and draws
    // itself.
    take(fieldHeight + spacing[8]);

    g.setColour(signedIn ? palette[8] : palette[11]);
    g.drawText(getAccountLine(), take(ceilInt(label.getHeight())), juce::Justification::centredLeft, true);
}

void ManageAccountDialog::resized()
{
    const auto content = getLocalBounds().reduced(contentInset);
    const int W = juce::jmax(0, content.getWidth());
    const int H = juce::jmax(0, content.getHeight());
    const auto& spacing = ui_core::getSpacingTokens();

    const int rowHeight = juce::jmin(buttonHeight, H);
    const int rowY = content.getY() + H - rowHeight;
    // Room above the row, less the gap kept free over it.
    const int freeBottom = juce::jmax(content.getY(), rowY - spacing[7]);

    int y = content.getY();
    // advance never moves y past freeBottom, so on a short dialog the field collapses rather than
    // running into the gap above the button row.
    auto advance = [&](int height) { y += juce::jmax(0, juce::jmin(height, freeBottom - y)); };
    advance(ceilInt(titleFont().getHeight()));
    advance(spacing[7]);
    advance(ceilInt(labelFont().getHeight()));
    advance(spacing[6]);
    nameEditor.setBounds(contentInset, y, W, juce::jmax(0, juce::jmin(fieldHeight, freeBottom - y)));

    const int gap = spacing[6];
    // Buttons go right to left: Save at the right edge, Close one gap before it, and the auth
    // button at the left edge with at most 90 pixels of what remains; each width shrinks to what
    // is left, down to zero. At 400 wide the content is 352, so Save spans x 306 to 376.
    const int saveW = juce::jmin(70, W);
    const int right = content.getX() + W;
    saveButton->setBounds(right - saveW, rowY, saveW, rowHeight);
    const int beforeSave = juce::jmax(0, W - saveW - gap);
    const int closeW = juce::jmin(70, beforeSave);
    const int closeX = content.getX() + beforeSave - closeW;
    closeButton->setBounds(closeX, rowY, closeW, rowHeight);
    const int authW = juce::jmin(90, juce::jmax(0, closeX - gap - content.getX()));
    authButton->setBounds(content.getX(), rowY, authW, rowHeight);
}

ManageAccountOverlay::ManageAccountOverlay()
{
    addAndMakeVisible(dialog);
}

ManageAccountOverlay::~ManageAccountOverlay() = default;

void ManageAccountOverlay::resized()
{
    // The dialog's own size is kept; the defaults only cover a dialog that has not been sized yet.
    int w = dialog.getWidth(), h = dialog.getHeight();
    if (w <= 0 || h <= 0)
        w = ManageAccountDialog::defaultWidth, h = ManageAccountDialog::defaultHeight;
    dialog.setBounds(getLocalBounds().withSizeKeepingCentre(w, h));
}

void ManageAccountOverlay::mouseDown(const juce::MouseEvent& event)
{
    // Only clicks reported for the overlay itself close the dialog, so clicks inside the dialog
    // card do nothing here.
    if (event.eventComponent == this && dialog.onClose)
        dialog.onClose();
}
