// The window's sign-in, publishing and account dialog against the stand-in service.
#include "EditorCommunitySupport.h"
#include "../widgets/WidgetTestSupport.h"
#include "browser/views/PresetBrowserPanel.h"
#include "curve_editor/PresetTool.h"
#include "platform/System.h"
#include "presets/ArtistSettings.h"
#include "widgets/StyleMakers.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
// Reads the slug back out of the panel's status line. Only a line beginning with "Uploaded: "
// yields text; for example "Uploaded: warm-patch" gives "warm-patch". Any other line, whether an
// error, a marker or an empty line, gives an empty string, which the tests treat as no upload
// finished yet.
juce::String uploadedSlug(Gui::PresetBrowserPanel& panel)
{
    const auto text = panel.getStatusLine();
    return text.startsWith("Uploaded: ") ? text.fromFirstOccurrenceOf("Uploaded: ", false, false) : juce::String();
}

// Opens the account dialog the way a user does, through the logo menu's account item. When the
// dialog is already open, the same choice only closes the menu, as the account dialog test checks.
void chooseManageAccount(PluginProcessorEditor& editor)
{
    chooseLogoMenuItem(editor, "logoMenuAccount");
}
} // namespace

// Publishing with nobody signed in opens the device sign-in overlay first. Once the code is
// approved, the upload continues by itself for the same browser and panel, and the test sends no
// second publish request.
TEST(EditorCommunity, PublishingWhileSignedOutSignsInThenUploadsForTheSameBrowser)
{
    CommunityRig r;
    ASSERT_TRUE(r.server.isRunning());
    const auto patch = saveFullPatch(*r.rig.processor, "Warm Patch");
    auto& editor = r.rig.open();
    auto& top = *editor.getTopLevelBrowserController();
    ASSERT_NO_FATAL_FAILURE(r.selectLocal(top, patch));
    auto* panel = editor.getTopLevelBrowserPanel();
    ASSERT_NE(panel, nullptr);
    // The artist name starts empty, so the end of the test can show the sign-in filling it from
    // the handle.
    EXPECT_TRUE(Service::ArtistSettings::getArtistName().isEmpty());

    panel->onPublishRequested();
    auto* overlay = editor.getDeviceAuthOverlay();
    ASSERT_NE(overlay, nullptr);
    // The overlay covers the whole window and is the last child, so it lies above every other
    // component of the editor.
    EXPECT_EQ(overlay->getParentComponent(), &editor);
    EXPECT_EQ(overlay->getBounds(), editor.getLocalBounds());
    EXPECT_EQ(editor.getIndexOfChildComponent(overlay), editor.getNumChildComponents() - 1);

    // A second sign-in while this one runs is dropped with its continuation.
    bool secondRan = false;
    // A second request made while the first sign-in runs is dropped. Its continuation would set
    // secondRan, and the overlay pointer staying the same shows that no new overlay replaced the
    // first.
    editor.launchDeviceAuthThen([&] { secondRan = true; });
    EXPECT_EQ(editor.getDeviceAuthOverlay(), overlay);

    // Approving the code on the server lets the sign-in finish. The dialog's code text must match
    // the code the server was given.
    const auto code = r.approveShownCode(editor, "moss");
    EXPECT_EQ(overlay->getDialog().getCodeText(), code);
    ASSERT_TRUE(pumpUntil([&] { return editor.getDeviceAuthOverlay() == nullptr; }, serviceWaitMs));

    // The upload went on by itself, for the same browser and panel, and the catalogue synced.
    ASSERT_TRUE(pumpUntil([&] { return uploadedSlug(*panel).isNotEmpty(); }, serviceWaitMs));
    // The slug is read once and then looked for in the catalogue. The server's count of upload
    // requests shows that the continuation ran exactly once.
    const auto slug = uploadedSlug(*panel);
    EXPECT_TRUE(pumpUntil([&] { return r.catalogueHas(editor, slug); }, serviceWaitMs));
    EXPECT_EQ(r.server.countRequests("/api/upload"), 1);
    EXPECT_FALSE(secondRan);

    // Signed in: the token and the handle are kept, and the empty artist name took the handle.
    EXPECT_TRUE(editor.getCommunityClient()->hasSession());
    EXPECT_TRUE(r.store().hasRefreshToken());
    // The handle arrives asynchronously after the sign-in, so it is polled for rather than checked
    // at once. An empty artist name is then filled from it.
    EXPECT_TRUE(pumpUntil([&] { return r.storedHandle() == "moss"; }, serviceWaitMs));
    EXPECT_EQ(Service::ArtistSettings::getArtistName(), "moss");
}

// With a stored sign-in, publishing uploads without any overlay. Each refusal from the service
// then becomes one exact status line, and two local checks refuse before anything is sent.
TEST(EditorCommunity, SignedInPublishingUploadsAtOnceAndNamesTheServicesRefusals)
{
    CommunityRig r;
    ASSERT_TRUE(r.server.isRunning());
    // A refresh token in the store makes the window open with a session, so publishing needs no
    // sign-in.
    r.storeSignIn("moss");
    auto& editor = r.rig.open();
    selectPresetTool(editor);
    const auto curve = r.saveLocalCurve("Bent");
    auto& lane = *editor.getLaneBrowserController();
    ASSERT_NO_FATAL_FAILURE(r.selectLocal(lane, curve));
    auto* panel = editor.getLaneBrowserPanel();
    ASSERT_NE(panel, nullptr);

    panel->onPublishRequested();
    EXPECT_EQ(editor.getDeviceAuthOverlay(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return uploadedSlug(*panel).isNotEmpty(); }, serviceWaitMs));
    EXPECT_TRUE(pumpUntil([&] { return r.catalogueHas(editor, uploadedSlug(*panel)); }, serviceWaitMs));

    // Each case queues at most one fault on the server's upload path and names the exact status
    // text the panel must show.
    struct Case
    {
        const char* fault;  // queued on the upload path; empty: the same file again
        juce::String text;
    };
    // With an empty fault, the file that was just shared is sent again and refused. A 409 gives
    // the already-shared text whatever its error body says, and 413 gives the size text. A 400
    // whose error is rate_limited gives the try-again text. Any other error shows "Upload failed:
    // " followed by the body's error.
    const Case cases[] = {
        { "", "Already shared on Halvik Community" },
        { R"({"path":"/api/upload","status":409,"body":{"error":"something else"}})", "Already shared on Halvik Community" },
        { R"({"path":"/api/upload","status":413})",
          "This preset's impulse response is too large to share to the cloud (limit ~1 MB). It still saves and loads locally." },
        { R"({"path":"/api/upload","status":400,"body":{"error":"rate_limited"}})",
          juce::String::fromUTF8("Couldn't reach Halvik right now \xe2\x80\x94 please try again in a moment") },
        { R"({"path":"/api/upload","status":500,"body":{"error":"Database busy"}})", "Upload failed: Database busy" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.toStdString());
        // A fault is queued only for a non-empty entry. The first case relies on the earlier
        // upload of the same file.
        if (juce::String(c.fault).isNotEmpty())
            r.server.fault(c.fault);
        // A marker text is set first, so the wait below can tell when this round's answer has
        // replaced it, even when two rounds end with the same text.
        panel->setStatusText("waiting");
        panel->onPublishRequested();
        ASSERT_TRUE(pumpUntil([&] { return panel->getStatusLine() != "waiting"; }, serviceWaitMs));
        EXPECT_EQ(panel->getStatusLine(), c.text);
    }
    // None of these refusals made the window ask for a new sign-in.
    EXPECT_EQ(editor.getDeviceAuthOverlay(), nullptr);

    // Refusals before anything is sent: nothing suitable selected, or a file that cannot be read.
    lane.setSelectedIndex(-1);
    // With no selection, the panel refuses synchronously, so the status line is checked without
    // pumping.
    panel->onPublishRequested();
    EXPECT_EQ(panel->getStatusLine(), "Upload failed: no valid local preset selected");
    const auto unreadable = r.saveLocalCurve("Locked");
    ASSERT_NO_FATAL_FAILURE(r.selectLocal(lane, unreadable));
    // The file stays selected in the browser but is emptied on disk. Reading it for upload fails,
    // and the panel reports this at once.
    ASSERT_TRUE(unreadable.replaceWithText(""));
    panel->onPublishRequested();
    EXPECT_EQ(panel->getStatusLine(), "Upload failed: Could not read preset file for upload");
}

// A stored refresh token without a stored handle. The server's request log must show the refresh
// before the profile call, and the handle from the profile answer is written back.
TEST(EditorCommunity, StoredSignInIsRefreshedBeforeTheFirstProfileCall)
{
    CommunityRig r;
    ASSERT_TRUE(r.server.isRunning());
    r.storeSignIn("moss");
    // Removing the handle makes its return the sign that the profile answer was handled.
    r.store().getProperties().removeValue("user_handle");
    // A non-empty artist name set beforehand must survive, unlike the empty one that the sign-in
    // test filled from the handle.
    Service::ArtistSettings::setArtistName("Set Artist");
    auto& editor = r.rig.open();
    EXPECT_TRUE(editor.getCommunityClient()->hasSession());

    editor.fetchProfileAndUpdateUI();
    ASSERT_TRUE(pumpUntil([&] { return r.storedHandle() == "moss"; }, serviceWaitMs));
    const auto paths = r.server.requestedPaths();
    // indexOf gives -1 for a path never requested. The refresh must be present, and the profile
    // call must come later in the log.
    const int refresh = paths.indexOf("/api/auth/refresh"), profile = paths.indexOf("/api/me");
    ASSERT_GE(refresh, 0);
    EXPECT_GT(profile, refresh);
    // The rotated refresh token replaced the stored one; a set artist name stays.
    EXPECT_TRUE(r.store().hasRefreshToken());
    EXPECT_EQ(Service::ArtistSettings::getArtistName(), "Set Artist");

    // A profile answer with an error or without a handle changes nothing.
    editor.handleProfileResult({ "", 200, {} });
    editor.handleProfileResult({ "other", 500, "HTTP 500" });
    // After two answers, one with status 200 but an empty handle and one with a 500 and an error
    // text, the handle is still the one from the refreshed session.
    EXPECT_EQ(r.storedHandle(), "moss");
}

// When the service refuses the refresh with 401, the window signs out and opens a new sign-in
// overlay. It writes nothing to the status line.
TEST(EditorCommunity, ExpiredSessionSignsOutAndAsksForANewSignInWithoutAStatusText)
{
    CommunityRig r;
    ASSERT_TRUE(r.server.isRunning());
    r.storeSignIn("moss");
    const auto patch = saveFullPatch(*r.rig.processor, "Expiring");
    auto& editor = r.rig.open();
    auto& top = *editor.getTopLevelBrowserController();
    ASSERT_NO_FATAL_FAILURE(r.selectLocal(top, patch));
    auto* panel = editor.getTopLevelBrowserPanel();
    // The account dialog is opened while still signed in, so it can be seen switching to the
    // signed-out state.
    ASSERT_NO_FATAL_FAILURE(chooseManageAccount(editor));
    auto* account = editor.getManageAccountOverlay();
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(account->getDialog().isSignedIn());

    // The service no longer takes the stored tokens: the refresh is refused with 401.
    r.server.admin("tokens/expire", R"({"kind":"all"})");
    // The marker shows that the expiry path sets no status text of its own.
    panel->setStatusText("before");
    panel->onPublishRequested();
    // The refused refresh brings up a new sign-in overlay instead of an error line.
    ASSERT_TRUE(pumpUntil([&] { return editor.getDeviceAuthOverlay() != nullptr; }, serviceWaitMs));
    EXPECT_EQ(panel->getStatusLine(), "before");
    // The token is cleared asynchronously. The handle, the client session and the open dialog must
    // follow.
    EXPECT_TRUE(pumpUntil([&] { return ! r.store().hasRefreshToken(); }, serviceWaitMs));
    EXPECT_TRUE(r.storedHandle().isEmpty());
    EXPECT_FALSE(editor.getCommunityClient()->hasSession());
    EXPECT_FALSE(account->getDialog().isSignedIn());
    EXPECT_EQ(account->getDialog().getAccountLine(), "Halvik Account: Not signed in");

    // Cancelling the sign-in drops the upload and leaves the status line alone.
    const int uploads = r.server.countRequests("/api/upload");
    // Cancelling drops the upload that was waiting for the sign-in. The count taken just before
    // must not grow.
    editor.getDeviceAuthOverlay()->getDialog().getCancelButton().onClick();
    ASSERT_TRUE(pumpUntil([&] { return editor.getDeviceAuthOverlay() == nullptr; }));
    // An extra pump gives any late continuation time to run before the checks.
    pump(100);
    EXPECT_EQ(panel->getStatusLine(), "before");
    EXPECT_EQ(r.server.countRequests("/api/upload"), uploads);
}

TEST(EditorCommunity, AccountDialogShowsTheHandleSavesTheNameAndSignsOut)
{
    CommunityRig r;
    ASSERT_TRUE(r.server.isRunning());
    r.storeSignIn("moss");
    Service::ArtistSettings::setArtistName("Old Name");
    auto& editor = r.rig.open();

    ASSERT_NO_FATAL_FAILURE(chooseManageAccount(editor));
    auto* overlay = editor.getManageAccountOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getBounds(), editor.getLocalBounds());
    auto& dialog = overlay->getDialog();
    EXPECT_TRUE(dialog.isSignedIn());
    // While signed in, the account line shows the handle prefixed with @, and the button offers
    // sign-out.
    EXPECT_EQ(dialog.getAccountLine(), "Halvik Account: @moss");
    EXPECT_EQ(dialog.getAuthButton().getText(), "Sign Out");
    EXPECT_EQ(dialog.getNameEditor().getText(), "Old Name");

    // The menu item with the dialog open only closes the menu.
    ASSERT_NO_FATAL_FAILURE(chooseManageAccount(editor));
    // The same overlay pointer shows that no second dialog was created.
    EXPECT_EQ(editor.getManageAccountOverlay(), overlay);

    // Editing the name and saving keeps the artist name.
    dialog.getNameEditor().setText("New Name", juce::sendNotificationSync);
    // Saving writes the artist name synchronously.
    dialog.getSaveButton().onClick();
    EXPECT_EQ(Service::ArtistSettings::getArtistName(), "New Name");

    // A profile answer refreshes the open dialog from the store.
    editor.handleProfileResult({ "moss2", 200, {} });
    // The handle from the profile answer replaces the stored one, and the open dialog reads it
    // again. The saved artist name is not empty, so it stays.
    EXPECT_EQ(dialog.getAccountLine(), "Halvik Account: @moss2");
    EXPECT_EQ(Service::ArtistSettings::getArtistName(), "New Name");

    // Signing out empties the store and the client at once.
    dialog.getAuthButton().onClick();
    // Signing out clears the store and the client synchronously, with no pump needed.
    EXPECT_FALSE(r.store().hasRefreshToken());
    EXPECT_TRUE(r.store().getRefreshToken().isEmpty());
    EXPECT_TRUE(r.storedHandle().isEmpty());
    EXPECT_FALSE(editor.getCommunityClient()->hasSession());
    EXPECT_FALSE(dialog.isSignedIn());
    EXPECT_EQ(dialog.getAuthButton().getText(), "Sign In");
    // A window opened later finds nobody signed in.
    r.rig.editor.reset();
    // A new editor reads the store afresh, so the sign-out must already be in the store.
    auto& reopened = r.rig.open();
    EXPECT_FALSE(reopened.getCommunityClient()->hasSession());

    // Signed out, the button starts a sign-in over the dialog; cancelling it changes nothing.
    ASSERT_NO_FATAL_FAILURE(chooseManageAccount(reopened));
    auto& again = reopened.getManageAccountOverlay()->getDialog();
    EXPECT_FALSE(again.isSignedIn());
    again.getAuthButton().onClick();
    ASSERT_NE(reopened.getDeviceAuthOverlay(), nullptr);
    // The sign-in overlay is added after the account overlay, so its higher child index puts it on
    // top.
    EXPECT_GT(reopened.getIndexOfChildComponent(reopened.getDeviceAuthOverlay()),
              reopened.getIndexOfChildComponent(reopened.getManageAccountOverlay()));
    reopened.getDeviceAuthOverlay()->getDialog().cancel();
    ASSERT_TRUE(pumpUntil([&] { return reopened.getDeviceAuthOverlay() == nullptr; }));
    EXPECT_FALSE(again.isSignedIn());
}

// Each way of closing takes the overlay off the window inside the handler, but the overlay is only
// deleted once that handler has returned.
TEST(EditorCommunity, AccountDialogClosesAfterItsOwnHandlerInEveryWay)
{
    CommunityRig r;
    auto& editor = r.rig.open();
    // A window of known size leaves room around the dialog, so the point (5, 5) on the overlay
    // falls outside it.
    editor.setSize(700, 600);
    const std::pair<const char*, std::function<void(ManageAccountOverlay&)>> ways[] = {
        { "Close button", [](ManageAccountOverlay& o) { o.getDialog().getCloseButton().onClick(); } },
        { "Escape in the name field",
          [](ManageAccountOverlay& o) { o.getDialog().getNameEditor().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); } },
        { "click outside",
          [](ManageAccountOverlay& o) { o.mouseDown(widget_test::mouseAt(o, 5.0f, 5.0f, widget_test::leftButton)); } },
    };
    for (const auto& [name, close] : ways)
    {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(chooseManageAccount(editor));
        // A SafePointer turns null when its component is deleted, which shows when the deletion
        // happens.
        juce::Component::SafePointer<juce::Component> overlay(editor.getManageAccountOverlay());
        ASSERT_NE(overlay, nullptr);
        close(*editor.getManageAccountOverlay());
        // Off the window at once, deleted once the handler that closed it is over.
        EXPECT_EQ(editor.getManageAccountOverlay(), nullptr);
        // Right after the handler, the overlay still exists but is no longer a child of the
        // editor.
        EXPECT_NE(overlay, nullptr);
        EXPECT_EQ(editor.getIndexOfChildComponent(overlay.getComponent()), -1);
        ASSERT_TRUE(pumpUntil([&] { return overlay == nullptr; }));
    }
}

TEST(EditorCommunity, SignInNamesThisComputer)
{
    CommunityRig r;
    ASSERT_TRUE(r.server.isRunning());
    auto& editor = r.rig.open();
    // The separator that joins the product name and the computer name.
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    // A named computer gives the product name, the separator and that name. An empty name gives
    // the product name alone. A name of 200 characters is cut so that the whole client name is at
    // most 120 characters.
    const std::pair<juce::String, juce::String> cases[] = {
        { "studio-pc", "Quorvex" + dot + "studio-pc" },
        { "", "Quorvex" },
        { juce::String::repeatedString("h", 200), ("Quorvex" + dot + juce::String::repeatedString("h", 200)).substring(0, 120) },
    };
    for (const auto& [computer, expected] : cases)
    {
        SCOPED_TRACE(computer.toStdString());
        // The scoped name replaces the computer name only for this iteration.
        platform::ScopedComputerName name(computer);
        // The continuation is empty because the overlay is opened only to read its client name. It
        // is then cancelled, so the next case can open a fresh one.
        editor.launchDeviceAuthThen({});
        ASSERT_NE(editor.getDeviceAuthOverlay(), nullptr);
        EXPECT_EQ(editor.getDeviceAuthOverlay()->getDialog().getClientName(), expected);
        EXPECT_LE(editor.getDeviceAuthOverlay()->getDialog().getClientName().length(), 120);
        editor.getDeviceAuthOverlay()->getDialog().cancel();
        ASSERT_TRUE(pumpUntil([&] { return editor.getDeviceAuthOverlay() == nullptr; }));
    }
}

TEST(EditorCommunity, ClosingTheWindowWithAnswersQueuedRunsNoneOfThem)
{
    CommunityRig r;
    ASSERT_TRUE(r.server.isRunning());
    // The window is signed in but has no handle, so a handled profile answer would write one, and
    // an empty artist name would take it.
    r.storeSignIn("moss");
    r.store().getProperties().removeValue("user_handle");
    const auto curve = r.saveLocalCurve("Queued");
    auto& editor = r.rig.open();
    selectPresetTool(editor);
    auto& lane = *editor.getLaneBrowserController();
    ASSERT_NO_FATAL_FAILURE(r.selectLocal(lane, curve));

    // Work whose answers arrive through the message queue, left unpumped:
    editor.fetchProfileAndUpdateUI();                                     // a profile answer
    editor.getLaneBrowserPanel()->onPublishRequested();                   // an upload answer
    juce::MessageManager::callAsync(editor.getCommunityClient()->onSessionExpired);  // a session-expired notice
    // The continuation fails the test if it ever runs.
    editor.launchDeviceAuthThen([] { ADD_FAILURE() << "continuation ran"; });
    editor.getDeviceAuthOverlay()->getDialog().cancel();                  // a sign-in completion
    editor.getCurveArea()->getToolCoordinator().getPresetTool()->getSearchField().onEscapePressed();  // a lane close

    // Give the worker time to post its answers without running the message loop.
    for (int i = 0; i < 500 && (r.server.countRequests("/api/me") == 0 || r.server.countRequests("/api/upload") == 0); ++i)
        juce::Thread::sleep(10);
    // The loop above gives up after about 5 seconds (500 times 10 ms). The extra sleep lets the
    // worker post its answers after both requests have been seen.
    juce::Thread::sleep(100);
    // The editor is destroyed before any pump, so every queued answer finds its window gone.
    r.rig.editor.reset();
    // Pumping now delivers the queued messages.
    pump(300);

    // A session-expired notice would have cleared the token, and a profile answer would have set
    // the handle and the artist name. All three are unchanged.
    EXPECT_TRUE(r.store().hasRefreshToken());
    EXPECT_TRUE(r.storedHandle().isEmpty());
    EXPECT_TRUE(Service::ArtistSettings::getArtistName().isEmpty());
}

TEST(EditorCommunity, BothBrowserPanelsFollowAThemeChange)
{
    // The guard restores the default theme when the test ends.
    widget_test::DefaultThemeGuard guard;
    EditorRig rig;
    auto& editor = rig.open();
    selectPresetTool(editor);
    editor.getLaneBrowserController()->open();
    editor.getTopLevelBrowserController()->open();
    const std::array<Gui::PresetBrowserPanel*, 2> panels { editor.getTopLevelBrowserPanel(), editor.getLaneBrowserPanel() };
    ASSERT_NE(panels[0], nullptr);
    ASSERT_NE(panels[1], nullptr);

    // Changes the shared theme settings without telling the window.
    setThemeSettings(themeSettings, 0.62f, 0.3f, 1.8f, 0.6f, false, 0.2f);
    // The panels keep the old look until the window restyles.
    EXPECT_FALSE(sameStyle(panels[0]->getSearchField().getStyle(), ui_core::makeTextEditorStyle()));
    editor.applyThemeToEditor();
    // The palette entry that each panel's scroll bar thumb must take after the restyle.
    const auto thumb = ui_core::getThemePalette()[18];
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "top level" : "lane");
        auto& panel = *panels[i];
        EXPECT_TRUE(sameStyle(panel.getSearchField().getStyle(), ui_core::makeTextEditorStyle()));
        EXPECT_EQ(panel.getListView().getViewport().getVerticalScrollBar().findColour(juce::ScrollBar::thumbColourId), thumb);
    }
}
