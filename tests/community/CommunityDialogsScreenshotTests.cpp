// Real windows under Xvfb with the sign-in dialog waiting with a code from the
// stand-in service, the account dialog signed in, and the update dialog with
// its change list and Download, saved as PNGs for a look.
#include "community/FileSecretStore.h"
#include "community/HalvikAuthStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/StandInServer.h"
#include "community/dialogs/DeviceAuthDialog.h"
#include "community/dialogs/ManageAccountDialog.h"
#include "community/dialogs/UpdateCheckDialog.h"
#include "processor/ProcessorTestSupport.h"
#include "support/ScreenshotBackdrop.h"
#include "support/WindowScreenshot.h"

#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

TEST(CommunityDialogsScreenshot, SignInWaitingWithACode)
{
    widget_test::DefaultThemeGuard theme;
    processor_test::TempRoots roots;
    community_test::StandInServer server;
    ASSERT_TRUE(server.isRunning());
    Service::HalvikCommunityClient client(std::make_unique<Service::JuceHttpTransport>(), server.baseUrl());
    Service::HalvikAuthStore store(std::make_unique<Service::FileSecretStore>());

    test_support::ScreenshotBackdrop backdrop;
    backdrop.setSize(600, 440);
    Gui::DeviceAuthOverlay overlay(client, store, "Quorvex on test-pc");
    backdrop.addAndMakeVisible(overlay);
    overlay.setBounds(backdrop.getLocalBounds());
    overlay.getDialog().start();
    ASSERT_TRUE(community_test::pumpUntil([&] { return overlay.getDialog().getUserCode().isNotEmpty(); }));

    const auto file = test_support::saveWindowScreenshot(backdrop, "Quorvex", "community-sign-in.png");
    EXPECT_GT(file.getSize(), 1000);
    overlay.getDialog().cancel();
}

TEST(CommunityDialogsScreenshot, AccountSignedIn)
{
    widget_test::DefaultThemeGuard theme;
    test_support::ScreenshotBackdrop backdrop;
    backdrop.setSize(560, 360);
    ManageAccountOverlay overlay;
    overlay.getDialog().setSignedIn(true, "moss");
    overlay.getDialog().getNameEditor().setText("Moss Audio", juce::dontSendNotification);
    backdrop.addAndMakeVisible(overlay);
    overlay.setBounds(backdrop.getLocalBounds());

    const auto file = test_support::saveWindowScreenshot(backdrop, "Quorvex", "community-account.png");
    EXPECT_GT(file.getSize(), 1000);
}

TEST(CommunityDialogsScreenshot, UpdateWithChangesAndDownload)
{
    widget_test::DefaultThemeGuard theme;
    test_support::ScreenshotBackdrop backdrop;
    backdrop.setSize(560, 420);
    UpdateCheckOverlay overlay;
    auto& d = overlay.getDialog();
    d.setMessage("Quorvex 1.3.0 is available.\nYou have 1.2.4.");
    d.changes = { "Hysteresis mode reacts faster to the bias", "Twelve new factory curves",
                  "Fixed a crash when dropping a damaged preset file onto the window" };
    d.downloadUrl = "https://halvik.test/download";
    d.getDownloadButton().setVisible(true);
    d.updateLayout();
    d.resized();
    backdrop.addAndMakeVisible(overlay);
    overlay.setBounds(backdrop.getLocalBounds());

    const auto file = test_support::saveWindowScreenshot(backdrop, "Quorvex", "community-update.png");
    EXPECT_GT(file.getSize(), 1000);
}
