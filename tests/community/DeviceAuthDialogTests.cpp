/*
 * Tests the device sign-in dialog over a real community client talking to a StandInServer. The
 * dialog requests a user code, polls on a timer until the outcome is approval, denial, expiry or
 * cancel, and stores tokens only on approval. Tests either let the dialog reach the server and
 * pump the message loop, or feed handleStartResult and handlePollResult directly with hand-built
 * results. Every onFinished value is recorded so each test can check the dialog finished exactly
 * once. Later tests reach the browser and clipboard through seams, and check the overlay's layout
 * and the painted code block.
 */
#include "community/FileSecretStore.h"
#include "community/HalvikAuthStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/StandInServer.h"
#include "community/dialogs/DeviceAuthDialog.h"
#include "platform/Browser.h"
#include "processor/ProcessorTestSupport.h"
#include "widgets/DesignTokens.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using community_test::pumpUntil;
using Gui::DeviceAuthDialog;
using Status = Service::DeviceAuthPollResult::Status;

namespace
{
// A sign-in dialog over a real client talking to the stand-in service, with
// the account store in private folders and the browser seam recording.
class DeviceAuthDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        client = std::make_unique<Service::HalvikCommunityClient>(std::make_unique<Service::JuceHttpTransport>(),
                                                                  server.baseUrl());
        store = std::make_unique<Service::HalvikAuthStore>(std::make_unique<Service::FileSecretStore>());
        dialog = std::make_unique<DeviceAuthDialog>(*client, *store, "Quorvex on test-pc");
        // Finishes are recorded in order, so a test can check there was exactly one and what value
        // it carried.
        dialog->onFinished = [this](bool ok) { finishes.push_back(ok); };
    }

    // An ASSERT in this helper returns only from the helper, not from the calling test.
    void startAndWaitForCode()
    {
        dialog->start();
        ASSERT_TRUE(pumpUntil([&] { return dialog->getUserCode().isNotEmpty(); }));
    }

    // One tick of the poll timer, then the answer.
    void pollOnce()
    {
        // The tick is driven by hand instead of waiting out the timer, and each tick must add
        // exactly one poll request.
        const int before = server.countRequests("/api/auth/device/poll");
        dialog->timerCallback();
        EXPECT_TRUE(pumpUntil([&] { return ! dialog->isPollInFlight(); }));
        EXPECT_EQ(server.countRequests("/api/auth/device/poll"), before + 1);
    }

    // Builds a successful start answer without the server, for feeding the dialog directly; only
    // the interval and the address vary.
    static Service::DeviceAuthStartResult goodStart(int interval, juce::String address = "https://halvik.test/device")
    {
        Service::DeviceAuthStartResult r;
        r.deviceCode = "dev-1";
        r.userCode = "WXYZ-2345";
        r.verificationUrl = std::move(address);
        r.intervalSeconds = interval;
        r.statusCode = 200;
        return r;
    }

    widget_test::DefaultThemeGuard theme;
    processor_test::TempRoots roots;
    community_test::StandInServer server;
    std::unique_ptr<Service::HalvikCommunityClient> client;
    std::unique_ptr<Service::HalvikAuthStore> store;
    // Members are destroyed in reverse order, so the dialog goes before the store and client it
    // refers to, and the server goes last.
    std::unique_ptr<DeviceAuthDialog> dialog;
    std::vector<bool> finishes;
};
} // namespace

TEST_F(DeviceAuthDialogTest, ShowsDashesThenTheCodeFromTheService)
{
    // Before start the dialog shows placeholder dashes and only Cancel is enabled.
    EXPECT_EQ(dialog->getCodeText(), "--------");
    EXPECT_EQ(dialog->getStatusText(), "Requesting code...");
    EXPECT_FALSE(dialog->getCopyButton().isEnabled());
    EXPECT_FALSE(dialog->getOpenButton().isEnabled());
    EXPECT_TRUE(dialog->getCancelButton().isEnabled());
    EXPECT_EQ(dialog->getOpenButton().getName(), "deviceAuthOpen");
    EXPECT_EQ(dialog->getCopyButton().getTooltip(), "Copy code");

    startAndWaitForCode();
    EXPECT_EQ(dialog->getCodeText(), dialog->getUserCode());
    EXPECT_EQ(dialog->getStatusText(), "Waiting for approval...");
    EXPECT_TRUE(dialog->getCopyButton().isEnabled());
    EXPECT_TRUE(dialog->getOpenButton().isEnabled());
    // The server's 5 s interval becomes the timer period in milliseconds.
    EXPECT_EQ(dialog->getPollTimerIntervalMs(), 5000) << "the service asks for 5 s";
    const auto sent = server.requests().getLast();
    EXPECT_EQ(sent.path, "/api/auth/device");
}

TEST_F(DeviceAuthDialogTest, PollIntervalFollowsTheServiceWithATwoSecondFloor)
{
    // Intervals of 2 s or less, including zero and negatives, become 2000 ms; 7 s stays 7000 ms.
    const std::pair<int, int> cases[] = { { 0, 2000 }, { 1, 2000 }, { 2, 2000 }, { 7, 7000 }, { -3, 2000 } };
    for (const auto& [interval, period] : cases)
    {
        DeviceAuthDialog d(*client, *store, "pc");
        d.handleStartResult(goodStart(interval));
        EXPECT_EQ(d.getPollTimerIntervalMs(), period) << interval;
        EXPECT_EQ(d.getPollIntervalSeconds(), period / 1000);
    }
    // An answer without an interval keeps the default of 5 s.
    DeviceAuthDialog d(*client, *store, "pc");
    d.handleStartResult(goodStart(Service::DeviceAuthStartResult {}.intervalSeconds));
    EXPECT_EQ(d.getPollTimerIntervalMs(), 5000);
}

TEST_F(DeviceAuthDialogTest, FailedCodeRequestsWaitForTheUser)
{
    // The 503 error text appears in the status, no poll timer runs and onFinished is not called,
    // so the dialog waits for the user to cancel.
    server.fault(R"({"path":"/api/auth/device","status":503,"body":"{\"error\":\"maintenance\"}"})");
    dialog->start();
    ASSERT_TRUE(pumpUntil([&] { return dialog->getStatusText() != "Requesting code..."; }));
    EXPECT_TRUE(dialog->getStatusText().startsWith("Could not request code: ")) << dialog->getStatusText();
    EXPECT_TRUE(dialog->getStatusText().contains("maintenance")) << dialog->getStatusText();
    EXPECT_FALSE(dialog->getCopyButton().isEnabled());
    EXPECT_EQ(dialog->getPollTimerIntervalMs(), 0);
    EXPECT_TRUE(finishes.empty());

    // A good status without a device code and no error text.
    DeviceAuthDialog d(*client, *store, "pc");
    auto noCode = goodStart(5);
    noCode.deviceCode.clear();
    d.handleStartResult(noCode);
    // With no error text the status is just the prefix, and polling never starts.
    EXPECT_EQ(d.getStatusText(), "Could not request code: ");
    EXPECT_EQ(d.getPollTimerIntervalMs(), 0);
}

TEST_F(DeviceAuthDialogTest, ApprovalStoresTheTokensAndFinishesOnce)
{
    startAndWaitForCode();
    pollOnce();
    EXPECT_EQ(dialog->getStatusText(), "Waiting for approval...");
    EXPECT_TRUE(finishes.empty());

    // The admin call approves the shown code for "moss". The next poll finishes with true, stops
    // the timer, stores a refresh token and gives the client a session.
    server.approve(dialog->getUserCode(), "moss");
    pollOnce();
    EXPECT_EQ(finishes, std::vector<bool>({ true }));
    EXPECT_EQ(dialog->getStatusText(), "Approved.");
    EXPECT_TRUE(dialog->isFinished());
    EXPECT_EQ(dialog->getPollTimerIntervalMs(), 0);
    EXPECT_TRUE(store->hasRefreshToken());
    EXPECT_TRUE(client->hasSession());

    // The session works: the profile names the approved user.
    std::optional<Service::ProfileResult> profile;
    client->fetchProfile([&](Service::ProfileResult r) { profile = r; });
    ASSERT_TRUE(pumpUntil([&] { return profile.has_value(); }));
    EXPECT_EQ(profile->handle, "moss");

    // A second approved answer (two polls were under way) changes nothing.
    Service::DeviceAuthPollResult again;
    again.status = Status::Approved;
    again.refreshToken = "other";
    // This answer is fed in directly, as a late answer from a second poll. Neither it nor the
    // later cancel may report another finish or replace the stored token.
    dialog->handlePollResult(again);
    dialog->cancel();
    EXPECT_EQ(finishes.size(), 1u);
    EXPECT_NE(store->getRefreshToken(), "other");
    EXPECT_EQ(dialog->getStatusText(), "Approved.");
}

TEST_F(DeviceAuthDialogTest, ExpiredDeniedAndCancelledFinishOnceWithFalse)
{
    struct Case
    {
        const char* how;
        const char* status;
    };
    // A fresh dialog per case lets each one be checked for a single false finish, its status text
    // and no stored tokens.
    const Case cases[] = { { "expired", "Code expired. Please try again." },
                           { "denied", "Authorization denied." },
                           { "cancel", "Cancelled." } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        finishes.clear();
        dialog = std::make_unique<DeviceAuthDialog>(*client, *store, "pc");
        dialog->onFinished = [this](bool ok) { finishes.push_back(ok); };
        startAndWaitForCode();
        const juce::String how(c.how);
        if (how == "expired")
            server.fault(R"({"path":"/api/auth/device/poll","status":200,"body":"{\"status\":\"expired\"}"})");
        if (how == "denied")
            server.admin("device/deny", "{\"userCode\":\"" + dialog->getUserCode() + "\"}");
        if (how == "cancel")
        {
            // Clicking Cancel and then calling cancel() again must still give only one false.
            dialog->getCancelButton().triggerClick();
            community_test::pumpFor(50);
            dialog->cancel();
        }
        else
        {
            pollOnce();
        }
        EXPECT_EQ(finishes, std::vector<bool>({ false }));
        EXPECT_EQ(dialog->getStatusText(), c.status);
        EXPECT_EQ(dialog->getPollTimerIntervalMs(), 0);
        EXPECT_FALSE(store->hasRefreshToken());
        EXPECT_FALSE(client->hasSession());
    }
}

TEST_F(DeviceAuthDialogTest, FailedPollShowsTheErrorAndKeepsPolling)
{
    startAndWaitForCode();
    server.fault(R"({"path":"/api/auth/device/poll","status":500,"body":"{\"error\":\"database busy\"}"})");
    pollOnce();
    EXPECT_TRUE(dialog->getStatusText().startsWith("Error: ")) << dialog->getStatusText();
    // "Error: " is 7 characters, so a longer text shows the client's message follows it.
    EXPECT_GT(dialog->getStatusText().length(), 7) << "the client's error text follows";
    // A failed poll leaves the 5000 ms period in place, and the next poll after approval finishes
    // normally.
    EXPECT_EQ(dialog->getPollTimerIntervalMs(), 5000);
    EXPECT_TRUE(finishes.empty());

    server.approve(dialog->getUserCode(), "moss");
    pollOnce();
    EXPECT_EQ(finishes, std::vector<bool>({ true }));
}

TEST_F(DeviceAuthDialogTest, ASlowServiceGetsOnePollAtATime)
{
    startAndWaitForCode();
    // Polls are delayed 1200 here, so three ticks during one poll in flight must send only one
    // request.
    server.fault(R"({"path":"/api/auth/device/poll","delayMs":1200})");
    dialog->timerCallback();
    dialog->timerCallback();
    dialog->timerCallback();
    EXPECT_TRUE(dialog->isPollInFlight());
    ASSERT_TRUE(pumpUntil([&] { return ! dialog->isPollInFlight(); }));
    // The extra pump lets any stray request arrive before counting. The final normal poll shows
    // polling still works.
    community_test::pumpFor(200);
    EXPECT_EQ(server.countRequests("/api/auth/device/poll"), 1);
    pollOnce();
}

TEST_F(DeviceAuthDialogTest, AnswersAfterTheDialogHasGoneAreDropped)
{
    // The code answer arrives after the dialog is destroyed. Pumping past the delay must not touch
    // it, and exactly one request was sent.
    server.fault(R"({"path":"/api/auth/device","delayMs":400})");
    dialog->start();
    dialog.reset();
    community_test::pumpFor(900);
    EXPECT_EQ(server.countRequests("/api/auth/device"), 1);

    dialog = std::make_unique<DeviceAuthDialog>(*client, *store, "pc");
    dialog->onFinished = [this](bool ok) { finishes.push_back(ok); };
    startAndWaitForCode();
    server.approve(dialog->getUserCode(), "moss");
    // The same holds for a poll whose answer would be approved: with the dialog gone, nothing
    // finishes and no token is stored.
    server.fault(R"({"path":"/api/auth/device/poll","delayMs":400})");
    dialog->timerCallback();
    dialog.reset();
    ASSERT_TRUE(pumpUntil([&] { return server.countRequests("/api/auth/device/poll") == 1; }));
    community_test::pumpFor(800);
    EXPECT_TRUE(finishes.empty());
    EXPECT_FALSE(store->hasRefreshToken()) << "nothing is stored for a dialog that has gone";
}

TEST_F(DeviceAuthDialogTest, OpenHandsTheVerificationAddressWithTheCodeToTheBrowser)
{
    std::vector<juce::URL> opened;
    // Records each address instead of opening a browser, and reports success.
    platform::ScopedBrowserOverride browser([&](const juce::URL& url) {
        opened.push_back(url);
        return true;
    });
    dialog->getOpenButton().onClick();
    EXPECT_TRUE(opened.empty()) << "nothing to open before the code";

    startAndWaitForCode();
    dialog->getOpenButton().onClick();
    ASSERT_EQ(opened.size(), 1u);
    // The server's verification address gets the user code as its code parameter.
    EXPECT_EQ(opened[0].toString(true), server.baseUrl() + "/device?code=" + dialog->getUserCode());
    EXPECT_EQ(dialog->getStatusText(), "Waiting for approval...");

    // An address with a query keeps it; the code is escaped.
    DeviceAuthDialog d(*client, *store, "pc");
    // An address with a query keeps it and gets code appended with &. The space and & in this code
    // are escaped and read back unchanged as the parameter's value.
    auto start = goodStart(5, "https://halvik.test/activate?lang=en");
    start.userCode = "AB CD&x=1";
    d.handleStartResult(start);
    d.getOpenButton().onClick();
    ASSERT_EQ(opened.size(), 2u);
    const auto text = opened[1].toString(true);
    EXPECT_TRUE(text.startsWith("https://halvik.test/activate?lang=en&code=")) << text;
    EXPECT_FALSE(text.contains("AB CD")) << text;
    EXPECT_EQ(opened[1].getParameterValues()[opened[1].getParameterNames().indexOf("code")], "AB CD&x=1");
}

TEST_F(DeviceAuthDialogTest, OnlyWebAddressesAreOpened)
{
    int opened = 0;
    platform::ScopedBrowserOverride browser([&](const juce::URL&) {
        ++opened;
        return true;
    });
    for (const char* address : { "file:///etc/passwd", "smb://server/share", "javascript:alert(1)",
                                  "/device", "myapp.desktop", "ftp://halvik.test/x", "http://" })
    {
        DeviceAuthDialog d(*client, *store, "pc");
        d.handleStartResult(goodStart(5, address));
        d.getOpenButton().onClick();
        EXPECT_EQ(d.getStatusText(), "Invalid verification address") << address;
    }
    EXPECT_EQ(opened, 0);

    DeviceAuthDialog d(*client, *store, "pc");
    d.handleStartResult(goodStart(5, "HTTPS://halvik.test/device"));
    d.getOpenButton().onClick();
    EXPECT_EQ(opened, 1);
}

TEST_F(DeviceAuthDialogTest, CopyPutsTheCodeOnTheClipboard)
{
    // The X server takes the clipboard's ownership in its own time: a loaded
    // machine needs the message loop to run before the text reads back.
    auto clipboardReads = [](const juce::String& text) {
        return pumpUntil([&] { return juce::SystemClipboard::getTextFromClipboard() == text; }, 10000);
    };
    // Seeding known text first lets an unchanged read show that Copy did nothing before a code
    // existed.
    juce::SystemClipboard::copyTextToClipboard("before");
    ASSERT_TRUE(clipboardReads("before"));
    dialog->getCopyButton().onClick();
    EXPECT_TRUE(clipboardReads("before")) << "no code yet";
    startAndWaitForCode();
    dialog->getCopyButton().onClick();
    EXPECT_TRUE(clipboardReads(dialog->getUserCode())) << juce::SystemClipboard::getTextFromClipboard();
}

TEST_F(DeviceAuthDialogTest, OverlayCentresTheDialogAndAnOutsideClickCancels)
{
    Gui::DeviceAuthOverlay overlay(*client, *store, "pc");
    std::vector<bool> results;
    overlay.getDialog().onFinished = [&](bool ok) { results.push_back(ok); };
    overlay.setSize(900, 700);
    // The 420 × 280 dialog is centred in 900 × 700: (900 − 420) / 2 = 240 and (700 − 280) / 2 =
    // 210.
    EXPECT_EQ(overlay.getDialog().getBounds(), juce::Rectangle<int>(240, 210, 420, 280));
    overlay.mouseDown(widget_test::mouseAt(overlay, 5.0f, 5.0f));
    // Two outside clicks give a single false, since the dialog finishes only once.
    overlay.mouseDown(widget_test::mouseAt(overlay, 5.0f, 5.0f));
    EXPECT_EQ(results, std::vector<bool>({ false }));
    EXPECT_EQ(overlay.getDialog().getStatusText(), "Cancelled.");

    // The button row: two equal thirds and the rest.
    auto& d = overlay.getDialog();
    // With 24 on each side the row is 372 wide, and two gaps of 4 leave 364, split 121, 121 and
    // 122. That puts x at 24, 149 and 274, and y at 280 − 24 − 28 = 228.
    EXPECT_EQ(d.getCopyButton().getBounds(), juce::Rectangle<int>(24, 228, 121, 28));
    EXPECT_EQ(d.getOpenButton().getBounds(), juce::Rectangle<int>(149, 228, 121, 28));
    EXPECT_EQ(d.getCancelButton().getBounds(), juce::Rectangle<int>(274, 228, 122, 28));
}

TEST_F(DeviceAuthDialogTest, CodeAndStatusAreStackedUnderTheExplanation)
{
    startAndWaitForCode();
    const auto& spacing = ui_core::getSpacingTokens();
    const auto code = dialog->getCodeBounds();
    ASSERT_FALSE(code.isEmpty());

    // Title, gap, explanation (wrapped at the content width), gap, then the code.
    juce::AttributedString explanation;
    explanation.setJustification(juce::Justification::topLeft);
    explanation.setWordWrap(juce::AttributedString::byWord);
    explanation.setLineSpacing(1.2f);
    explanation.append("Open the verification URL in your browser, sign in, and enter the code below.",
                       ui_core::makeTextStyle(ui_core::typeBody).font);
    juce::TextLayout layout;
    layout.createLayout(explanation, (float) (dialog->getWidth() - 48));
    // The code's top is the 24 margin, the title font's height rounded up, spacing[7], the
    // explanation's wrapped height rounded up, then spacing[8]. The explanation wraps at the
    // dialog width less 48, the two side margins.
    const int expectedTop = 24 + (int) std::ceil(ui_core::makeTextStyle(ui_core::typeTitle).font.getHeight()) + spacing[7]
                          + (int) std::ceil(layout.getHeight()) + spacing[8];
    EXPECT_EQ(code.getY(), expectedTop);
    // The block is as tall as the mono font at height 28, rounded up.
    EXPECT_EQ(code.getHeight(), (int) std::ceil(ui_core::makeTextStyle(ui_core::typeMono).font.withHeight(28.0f).getHeight()));

    // The painted code lies in its block: bright rows below the explanation
    // start inside it, and nothing bright lies between it and the buttons.
    const auto image = widget_test::paintToImage(*dialog);
    const auto bright = ui_core::getThemePalette()[8];
    // A row counts as bright when some pixel between x = 30 and width − 30 is within 0.1 of the
    // palette entry's brightness and above 0.6.
    auto rowHasBrightText = [&](int y) {
        for (int x = 30; x < image.getWidth() - 30; ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (std::abs(p.getBrightness() - bright.getBrightness()) < 0.1f && p.getBrightness() > 0.6f)
                return true;
        }
        return false;
    };
    int codeTop = -1, codeBottom = -1;
    // The scan starts spacing[8] above the block, so text drawn too high is caught, and stops at
    // the button row.
    for (int y = code.getY() - spacing[8]; y < dialog->getCopyButton().getY(); ++y)
        if (rowHasBrightText(y))
        {
            // The first bright row found becomes the top and the last one the bottom.
            codeTop = codeTop < 0 ? y : codeTop;
            codeBottom = y;
        }
    EXPECT_GE(codeTop, code.getY());
    EXPECT_LE(codeBottom, code.getBottom());
}
