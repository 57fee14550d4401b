#include "community/StandInServer.h"
#include "editor/EditorTestSupport.h"
#include "platform/Browser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

using editor_test::EditorRig;
using editor_test::pumpUntil;

namespace
{
const juce::String versionPath = "/api/plugins/quorvex/version";

// A window whose update check asks the stand-in service.
struct UpdateRig
{
    community_test::StandInServer server;
    EditorRig rig;
    update_check::ScopedUpdateAddress address { server.baseUrl() + versionPath };
    PluginProcessorEditor& editor = rig.open();

    void answer(const juce::String& json) { server.admin("version", json); }

    UpdateCheckDialog& check()
    {
        editor.checkForUpdates();
        EXPECT_NE(editor.getUpdateOverlay(), nullptr);
        EXPECT_TRUE(pumpUntil([this] { return ! editor.isUpdateCheckRunning(); }, 20000));
        EXPECT_TRUE(pumpUntil([this] { return dialog().getMessage() != "Checking for updates..."; }, 20000));
        return dialog();
    }
    UpdateCheckDialog& dialog() { return editor.getUpdateOverlay()->getDialog(); }
};
} // namespace

TEST(UpdateCheck, VersionComparison)
{
    struct Case
    {
        const char* latest;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        { "1.2", "1.1.23", true },     { "1.1.23.0", "1.1.23", false }, { "1.1.3", "1.1.23", false },
        { "1.1.24", "1.1.23", true },  { "2", "1.9.9", true },          { "1.1.23", "1.1.23", false },
        { "1.1.23.1", "1.1.23", true }, { "", "1.1.23", false },         { "1..5", "1.0.4", true },
        { "1.1.23b", "1.1.23", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(update_check::isNewerVersion(c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
}

TEST(UpdateCheck, OutcomesFromTheService)
{
    UpdateRig r;
    ASSERT_TRUE(r.server.isRunning());
    std::vector<juce::URL> opened;
    platform::ScopedBrowserOverride browser([&](const juce::URL& url) { opened.push_back(url); return true; });

    // A newer release with a download page and change lines.
    r.answer(R"({"version":"1.2","downloadWindows":"https://example.invalid/get","changes":["Faster","Fixes"]})");
    auto& newer = r.check();
    EXPECT_EQ(newer.getTitle(), "Update Available");
    EXPECT_EQ(newer.getMessage(), "A new version is available: v1.2\nYou have: v1.1.23");
    EXPECT_EQ(newer.changes, juce::StringArray({ "Faster", "Fixes" }));
    EXPECT_TRUE(newer.getDownloadButton().isVisible());
    ASSERT_TRUE(newer.onDownload != nullptr);
    newer.onDownload(newer.downloadUrl);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(false), "https://example.invalid/get");
    // Only web pages are opened.
    newer.onDownload("file:///etc/passwd");
    newer.onDownload("javascript:alert(1)");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(r.server.countRequests(versionPath), 1);

    // Up to date: no change lines shown, and no download page hides Download.
    for (const auto* latest : { "1.1.23.0", "1.1.3" })
    {
        SCOPED_TRACE(latest);
        r.answer(juce::String(R"({"version":")") + latest + R"(","changes":["Old line"]})");
        auto& same = r.check();
        EXPECT_EQ(same.getTitle(), "You're Up to Date");
        EXPECT_EQ(same.getMessage(), "You are running the latest version. (v1.1.23)");
        EXPECT_TRUE(same.changes.isEmpty());
        EXPECT_FALSE(same.getDownloadButton().isVisible());
    }
}

TEST(UpdateCheck, DevelopmentBuildAndBadAnswers)
{
    UpdateRig r;
    r.editor.checkForUpdates();
    ASSERT_TRUE(pumpUntil([&] { return ! r.editor.isUpdateCheckRunning(); }, 20000));
    editor_test::pump(30);

    r.editor.handleUpdateCheckResult(R"({"version":"1.2","changes":["One"]})", "dev-abc");
    EXPECT_EQ(r.dialog().getTitle(), "Development Build");
    EXPECT_EQ(r.dialog().getMessage(), "You are running a development build.\n\nLatest release: v1.2");
    EXPECT_EQ(r.dialog().changes, juce::StringArray({ "One" }));

    struct Case
    {
        const char* body;
        const char* message;
    };
    const juce::String unreachable = "Unable to check for updates.\nPlease check your internet connection.";
    const juce::String unparsable = "Unable to parse update information from server.";
    const Case cases[] = { { "", unreachable.toRawUTF8() },
                           { "hello", unparsable.toRawUTF8() },
                           { "[1,2]", unparsable.toRawUTF8() },
                           { R"({"changes":["x"]})", unparsable.toRawUTF8() } };
    for (const auto& c : cases)
    {
        r.editor.handleUpdateCheckResult(c.body, update_check::currentVersion);
        EXPECT_EQ(r.dialog().getTitle(), "Update Check") << c.body;
        EXPECT_EQ(r.dialog().getMessage(), juce::String(c.message)) << c.body;
    }

    // An answer nested far deeper than any version answer is refused, not parsed
    // (the parser recurses once per level and would overflow the stack).
    const auto deep = juce::String::repeatedString("[", 100000) + juce::String::repeatedString("]", 100000);
    r.editor.handleUpdateCheckResult(deep, update_check::currentVersion);
    EXPECT_EQ(r.dialog().getMessage(), unparsable);

    // The same through the service: a text answer and one far beyond any version answer.
    r.server.fault(R"({"path":")" + versionPath + R"(","status":200,"body":"not json","contentType":"text/plain"})");
    EXPECT_EQ(r.check().getMessage(), unparsable);
    r.server.fault(R"({"path":")" + versionPath + R"(","status":200,"size":200000})");
    EXPECT_EQ(r.check().getMessage(), unparsable);
}

TEST(UpdateCheck, NoServiceGivesTheConnectionMessage)
{
    EditorRig rig;
    auto& editor = rig.open();
    int freePort = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE(probe.createListener(0, "127.0.0.1"));
        freePort = probe.getBoundPort();
    }
    for (const auto& address : { "http://127.0.0.1:" + juce::String(freePort) + versionPath, juce::String("ftp://127.0.0.1/x") })
    {
        update_check::ScopedUpdateAddress seam(address);
        editor.checkForUpdates();
        ASSERT_TRUE(pumpUntil([&] { return ! editor.isUpdateCheckRunning(); }, 20000));
        auto& dialog = editor.getUpdateOverlay()->getDialog();
        ASSERT_TRUE(pumpUntil([&] { return dialog.getMessage() != "Checking for updates..."; }));
        EXPECT_EQ(dialog.getMessage(), "Unable to check for updates.\nPlease check your internet connection.") << address;
    }
}

TEST(UpdateCheck, SecondCheckWhileRunningAndClosingFirst)
{
    UpdateRig r;
    r.answer(R"({"version":"1.2"})");
    r.server.fault(R"({"path":")" + versionPath + R"(","delayMs":1500})");

    r.editor.checkForUpdates();
    auto* first = r.editor.getUpdateOverlay();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(r.editor.isUpdateCheckRunning());
    // A second check while the first runs does nothing.
    r.editor.checkForUpdates();
    EXPECT_EQ(r.editor.getUpdateOverlay(), first);

    // Closing the dialog from its own button removes it; the late answer is dropped.
    juce::Component::SafePointer<juce::Component> safe(first);
    first->getDialog().getCloseButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return r.editor.getUpdateOverlay() == nullptr; }));
    EXPECT_EQ(r.editor.getIndexOfChildComponent(safe.getComponent()), -1);
    ASSERT_TRUE(pumpUntil([&] { return safe == nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return ! r.editor.isUpdateCheckRunning(); }, 20000));
    editor_test::pump(100);
    EXPECT_EQ(r.editor.getUpdateOverlay(), nullptr);
    EXPECT_EQ(r.server.countRequests(versionPath), 1);
}

TEST(UpdateCheck, CancelBreaksAStalledAnswerWithoutReporting)
{
    community_test::StandInServer server;
    server.fault(R"({"path":")" + versionPath + R"(","delayMs":60000})");
    std::atomic<int> results { 0 };
    update_check::UpdateCheckThread thread(juce::URL(server.baseUrl() + versionPath),
                                           [&](const juce::String&) { ++results; });
    thread.startThread();
    ASSERT_TRUE(pumpUntil([&] { return server.countRequests(versionPath) == 1; }));
    thread.cancel();
    EXPECT_TRUE(thread.waitForThreadToExit(30000));
    editor_test::pump(50);
    EXPECT_EQ(results.load(), 0);
}

TEST(UpdateCheck, ClosingTheWindowWhileTheServiceStalls)
{
    UpdateRig r;
    r.server.fault(R"({"path":")" + versionPath + R"(","delayMs":60000})");
    r.editor.checkForUpdates();
    ASSERT_TRUE(pumpUntil([&] { return r.server.countRequests(versionPath) == 1; }));
    r.rig.editor.reset();
    editor_test::pump(50);
    SUCCEED();
}

namespace
{
// Runs one update check against `address` and waits for what it hands over
// (nothing when it never reports).
std::optional<juce::String> fetchOnce(const juce::String& address, int deadlineMs = update_check::answerDeadlineMs)
{
    // Shared: a result posted just as the wait gives up must not write into a dead frame.
    auto result = std::make_shared<std::optional<juce::String>>();
    update_check::UpdateCheckThread thread(juce::URL(address), [result](const juce::String& body) { *result = body; },
                                           deadlineMs);
    thread.startThread();
    EXPECT_TRUE(pumpUntil([&] { return result->has_value(); }, 30000)) << address;
    return *result;
}
} // namespace

// Against small servers that answer badly on purpose: what comes back is the
// whole answer or nothing at all.
TEST(UpdateCheckTransfer, AWholeAnswerOrNothing)
{
    community_test::MisbehavingServer server;
    ASSERT_TRUE(server.isRunning());

    EXPECT_EQ(fetchOnce(server.baseUrl("ok") + versionPath), juce::String(R"({"presets": []})"));

    // 1000 bytes promised, 500 sent: by length and as a chunk.
    for (const auto* behaviour : { "cut-length", "cut-chunked" })
        EXPECT_EQ(fetchOnce(server.baseUrl(behaviour) + versionPath), juce::String()) << behaviour;

    // An answer trickling in ends at the deadline.
    EXPECT_EQ(fetchOnce(server.baseUrl("trickle") + versionPath, 500), juce::String());
}

TEST(UpdateCheckTransfer, DestructionEndsAConnectionAttemptAtOnce)
{
    community_test::NeverAcceptingListener listener;
    std::atomic<int> results { 0 };
    auto thread = std::make_unique<update_check::UpdateCheckThread>(juce::URL(listener.baseUrl() + versionPath),
                                                                    [&](const juce::String&) { ++results; });
    thread->startThread();
    // Let the thread get into its connection attempt (a shorter wait only makes the test easier).
    juce::Thread::sleep(300);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    thread.reset();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 2500.0);
    editor_test::pump(50);
    EXPECT_EQ(results.load(), 0);
}
