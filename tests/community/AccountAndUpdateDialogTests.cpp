/*
 * Tests the account dialog and the update-check dialog: key handling in the account name field,
 * how sign-in state sets the account line and auth button, and button layout inside each overlay.
 * It also covers how the update dialog's height grows with its message and change list.
 * AccountCalls wires every account callback to a counter or list, so each test can see which
 * action a key, button or click set off. Each overlay centres its dialog and closes it on a click
 * outside the dialog.
 */
#include "community/dialogs/ManageAccountDialog.h"
#include "community/dialogs/UpdateCheckDialog.h"

#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Records every callback: sign-in, sign-out and close are counted, and each save keeps the name it
// was given, so repeated saves can be told apart.
struct AccountCalls
{
    int signIns = 0, signOuts = 0, closes = 0;
    juce::StringArray saves;
    void wire(ManageAccountDialog& d)
    {
        d.onSignIn = [this] { ++signIns; };
        d.onSignOut = [this] { ++signOuts; };
        d.onClose = [this] { ++closes; };
        d.onSave = [this](const juce::String& name) { saves.add(name); };
    }
};
} // namespace

TEST(ManageAccountDialog, ReturnSavesAndEscapeClosesOnlyWithoutModifiers)
{
    widget_test::DefaultThemeGuard theme;
    ManageAccountDialog dialog;
    AccountCalls calls;
    calls.wire(dialog);
    auto& field = dialog.getNameEditor();
    EXPECT_EQ(field.getName(), "manageAcctNameEditor");
    field.setText("DJ Moss", juce::dontSendNotification);

    // Return with no modifiers saves the current text and reports the key as handled. The Save
    // button goes through the same save, giving a second entry.
    EXPECT_TRUE(field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(calls.saves, juce::StringArray("DJ Moss"));
    dialog.getSaveButton().onClick();
    EXPECT_EQ(calls.saves.size(), 2) << "Save does the same";

    field.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(calls.closes, 1);

    // With shift, ctrl or alt held, neither Return nor Escape acts, so the counts stay at 2 saves
    // and 1 close.
    for (auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey, mods, 0));
        field.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, mods, 0));
    }
    EXPECT_EQ(calls.saves.size(), 2);
    EXPECT_EQ(calls.closes, 1);

    // Without callbacks the keys and buttons do nothing.
    ManageAccountDialog bare;
    bare.getNameEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    bare.getNameEditor().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    bare.getSaveButton().onClick();
    bare.getCloseButton().onClick();
    bare.getAuthButton().onClick();
}

TEST(ManageAccountDialog, SignInStateDrivesTheAccountLineAndTheButton)
{
    widget_test::DefaultThemeGuard theme;
    ManageAccountDialog dialog;
    AccountCalls calls;
    calls.wire(dialog);
    EXPECT_EQ(dialog.getAccountLine(), "Halvik Account: Not signed in");
    EXPECT_EQ(dialog.getAuthButton().getText(), "Sign In");
    dialog.getAuthButton().onClick();
    EXPECT_EQ(calls.signIns, 1);

    // Signed in with an empty name, the line ends in a bare "@". A name given with
    // setSignedIn(false, ...) is ignored and the line reads as signed out.
    dialog.setSignedIn(true, {});
    EXPECT_EQ(dialog.getAccountLine(), "Halvik Account: @");
    dialog.setSignedIn(true, "moss");
    EXPECT_EQ(dialog.getAccountLine(), "Halvik Account: @moss");
    EXPECT_EQ(dialog.getAuthButton().getText(), "Sign Out");
    EXPECT_EQ(dialog.getAuthButton().getTooltip(), "Sign In") << "the tooltip keeps its first text";
    // While signed in, the same button calls onSignOut, and signIns stays at 1.
    dialog.getAuthButton().onClick();
    EXPECT_EQ(calls.signOuts, 1);
    EXPECT_EQ(calls.signIns, 1);

    dialog.setSignedIn(false, "moss");
    EXPECT_EQ(dialog.getAuthButton().getText(), "Sign In");
    EXPECT_EQ(dialog.getAccountLine(), "Halvik Account: Not signed in");
}

TEST(ManageAccountDialog, LayoutAndOverlay)
{
    widget_test::DefaultThemeGuard theme;
    ManageAccountOverlay overlay;
    AccountCalls calls;
    calls.wire(overlay.getDialog());
    overlay.setSize(800, 600);
    overlay.setVisible(true);
    auto& d = overlay.getDialog();
    // An 800 by 600 overlay centres the 400 by 200 dialog at (200, 200).
    EXPECT_EQ(d.getBounds(), juce::Rectangle<int>(200, 200, 400, 200));

    // Buttons at the bottom: Sign In left, Close and Save right.
    EXPECT_EQ(d.getSaveButton().getBounds(), juce::Rectangle<int>(306, 148, 70, 28));
    EXPECT_EQ(d.getCloseButton().getBounds(), juce::Rectangle<int>(232, 148, 70, 28));
    EXPECT_EQ(d.getAuthButton().getBounds(), juce::Rectangle<int>(24, 148, 90, 28));
    const auto field = d.getNameEditor().getBounds();
    EXPECT_EQ(field.getX(), 24);
    EXPECT_EQ(field.getWidth(), 352);
    EXPECT_EQ(field.getHeight(), 28);
    EXPECT_GT(field.getY(), 60);
    EXPECT_LE(field.getBottom() + 8, 148) << "the field leaves the gap above the buttons";

    EXPECT_EQ(overlay.getComponentAt(d.getBounds().getCentre()), &d);
    // A click inside the dialog must not close it; only a click on the overlay around it calls
    // onClose.
    d.mouseDown(widget_test::mouseAt(d, 200.0f, 20.0f));
    EXPECT_EQ(calls.closes, 0);
    overlay.mouseDown(widget_test::mouseAt(overlay, 20.0f, 20.0f));
    EXPECT_EQ(calls.closes, 1);
}

TEST(UpdateCheckDialog, HeightFollowsTheContent)
{
    widget_test::DefaultThemeGuard theme;
    UpdateCheckDialog dialog;
    EXPECT_EQ(dialog.getTitle(), "Update Check");
    dialog.updateLayout();
    // T is the title font's height rounded up. An empty dialog is T + 92 high and always 380 wide,
    // and 332 is 380 less two 24 pixel margins.
    const int T = static_cast<int>(std::ceil(UpdateCheckDialog::titleFont().getHeight()));
    EXPECT_EQ(dialog.getHeight(), T + 92);
    EXPECT_EQ(dialog.getWidth(), 380);

    const int line = UpdateCheckDialog::changeLineHeight("Faster start", 332.0f);
    EXPECT_NEAR(line, std::ceil(UpdateCheckDialog::messageFont().getHeight()), 1.0);
    dialog.changes = { "Faster start", "New curve presets", "Fixed a crash" };
    dialog.updateLayout();
    // A change list adds 4 once plus each line's height and 2: three lines add 4 + 3 × (line + 2).
    EXPECT_EQ(dialog.getHeight(), T + 92 + 4 + 3 * (line + 2));

    // A line break in the message is kept: two lines are taller than one.
    dialog.changes.clear();
    // setMessage lays the dialog out itself, since the height is read straight after it with no
    // updateLayout call.
    dialog.setMessage("Version 1.2.0 is available.");
    const int oneLine = dialog.getHeight();
    EXPECT_GT(oneLine, T + 92);
    dialog.setMessage("Version 1.2.0 is available.\nYou have 1.1.0.");
    EXPECT_GE(dialog.getHeight() - oneLine, line) << "the break starts a second line";

    // No upper limit.
    juce::String lots;
    // 150 lines push the height past 2000 pixels, so the height is never clamped to any screen or
    // overlay size.
    for (int i = 0; i < 150; ++i)
        lots << "Line " << i << "\n";
    dialog.setMessage(lots);
    EXPECT_GT(dialog.getHeight(), 2000);
}

TEST(UpdateCheckDialog, DownloadMovesCloseToItsLeft)
{
    widget_test::DefaultThemeGuard theme;
    UpdateCheckOverlay overlay;
    auto& d = overlay.getDialog();
    juce::StringArray downloads;
    int closes = 0;
    d.onClose = [&] { ++closes; };
    d.onDownload = [&](const juce::String& url) { downloads.add(url); };
    d.setMessage("Checking for updates...");
    overlay.setSize(900, 700);
    // A 900 by 700 overlay centres the 380 wide dialog at x 260 and vertically around y 350.
    EXPECT_EQ(d.getX(), (900 - 380) / 2);
    EXPECT_NEAR(d.getBounds().getCentreY(), 350, 1);

    EXPECT_TRUE(d.getCloseButton().isVisible());
    EXPECT_FALSE(d.getDownloadButton().isVisible()) << "only Close while the check runs";
    EXPECT_EQ(d.getDownloadButton().getName(), "downloadBtn");
    // The button row sits 24 above the bottom and is 28 high. Close alone ends at 356, the right
    // margin of the 380 wide dialog.
    const int rowY = d.getHeight() - 24 - 28;
    EXPECT_EQ(d.getCloseButton().getBounds(), juce::Rectangle<int>(286, rowY, 70, 28));

    d.downloadUrl = "https://halvik.test/get";
    d.getDownloadButton().setVisible(true);
    d.resized();
    // With Download shown, it takes the right slot (246 + 110 = 356), and Close moves 4 pixels to
    // its left, to 172.
    EXPECT_EQ(d.getDownloadButton().getBounds(), juce::Rectangle<int>(246, rowY, 110, 28));
    EXPECT_EQ(d.getCloseButton().getBounds(), juce::Rectangle<int>(172, rowY, 70, 28));

    // Download passes downloadUrl to onDownload. The outside click at (3, 3) and the Close button
    // each close once, giving 2.
    d.getDownloadButton().onClick();
    EXPECT_EQ(downloads, juce::StringArray("https://halvik.test/get"));
    overlay.mouseDown(widget_test::mouseAt(overlay, 3.0f, 3.0f));
    d.getCloseButton().onClick();
    EXPECT_EQ(closes, 2);
}
