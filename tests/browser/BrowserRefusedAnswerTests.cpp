// A failed call is named for what it was in every view that reports one: an
// answer refused on arrival (its headers too large) says so, exactly as the
// sign-in dialog says it, while only a call that got no answer at all reads
// as a missing connection.
#include "community/FileSecretStore.h"
#include "community/HalvikAuthStore.h"
#include "community/WebStreamGate.h"
#include "community/dialogs/DeviceAuthDialog.h"
#include "tests/browser/BrowserOnlineTestSupport.h"

using namespace browser_test;
using community_test::pumpUntil;

namespace
{
// What each view shows after one failed call of its own.
struct Shown
{
    juce::String upload, download, preview, sync, signIn;
};

Shown failedCallsAgainst(const juce::String& baseUrl)
{
    OnlinePanelRig rig(baseUrl);
    rig.client.setSession("access", {}, 3600);
    Shown shown;

    // Publishing a local preset (the editor puts the message in the status line).
    rig.top.setSelectedIndex(rig.indexOf("My Patch"));
    bool answered = false;
    EXPECT_TRUE(rig.top.uploadSelected([&](const juce::String&) { answered = true; },
                                       [&](int, const juce::String& message)
                                       {
                                           shown.upload = message;
                                           answered = true;
                                       }));
    EXPECT_TRUE(pumpUntil([&] { return answered; }, 30000));

    // The catalogue's sync on going online, before any row is there.
    rig.panel->handleTreeRowClicked(0);
    EXPECT_TRUE(pumpUntil([&] { return rig.panel->getListView().getSyncState() >= 2; }, 30000));
    shown.sync = rig.panel->getListView().getContent().getEmptyMessage();

    // An online row to preview and download.
    Service::CommunityPreset record;
    record.slug = "far-away";
    record.title = "Far Away";
    record.type = "preset";
    Service::CommunityListResult list;
    list.items = { record };
    list.statusCode = 200;
    rig.store.upsertRecords(list);
    EXPECT_TRUE(pumpUntil([&] { return rig.top.results.size() == 1; }, 30000));

    rig.clickRowText(0);
    EXPECT_TRUE(pumpUntil([&] { return rig.panel->getStatusLine().startsWith("Preview failed: "); }, 30000))
        << rig.panel->getStatusLine();
    shown.preview = rig.panel->getStatusLine().fromFirstOccurrenceOf("Preview failed: ", false, false);

    rig.clickRow(0, 20);
    EXPECT_TRUE(pumpUntil([&] { return rig.panel->getStatusLine().startsWith("Download failed: "); }, 30000))
        << rig.panel->getStatusLine();
    shown.download = rig.panel->getStatusLine().fromFirstOccurrenceOf("Download failed: ", false, false);

    // Signing in.
    Service::HalvikAuthStore accounts(std::make_unique<Service::FileSecretStore>());
    Gui::DeviceAuthDialog dialog(rig.client, accounts, "Quorvex on test-pc");
    dialog.start();
    EXPECT_TRUE(pumpUntil([&] { return dialog.getStatusText().startsWith("Could not request code: "); }, 30000))
        << dialog.getStatusText();
    shown.signIn = dialog.getStatusText().fromFirstOccurrenceOf("Could not request code: ", false, false);
    return shown;
}
} // namespace

TEST(BrowserRefusedAnswer, EachViewNamesARefusedAnswerAsTheSignInDialogDoesAndOnlyNoAnswerAsNoConnection)
{
    community_test::MisbehavingServer server;
    ASSERT_TRUE(server.isRunning());
    const juce::String refused = Service::WebTransfer::headersTooLarge;
    const struct
    {
        const char* answer;
        juce::String baseUrl;  // empty: a port nobody listens on
        juce::String named;
        juce::String sync;
    } cases[] = {
        { "one header of 70000 bytes", server.baseUrl("headers/1/long"), refused, "Could not sync: " + refused },
        { "no answer", {}, "No internet connection", "Can't connect right now" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        const auto shown = failedCallsAgainst(c.baseUrl);
        EXPECT_EQ(shown.signIn, c.named) << "sign-in dialog";
        EXPECT_EQ(shown.upload, c.named) << "upload";
        EXPECT_EQ(shown.download, c.named) << "download";
        EXPECT_EQ(shown.preview, c.named) << "preview";
        EXPECT_EQ(shown.sync, c.sync) << "catalogue sync";
    }
}
