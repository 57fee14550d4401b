/*
 * Tests the file-backed secret store and the account store, which keeps its refresh token in a
 * secret store and its other values in a properties file. Each test makes TempRoots, so the
 * secrets folder and account file live under roots.user and start out empty. Account tests write
 * legacy state in an inner scope, so it is saved before a new HalvikAuthStore reads it at
 * construction. The last test swaps in a probe store that counts calls running at the same time,
 * to show that HalvikAuthStore keeps its own token changes apart.
 */
#include "community/FileSecretStore.h"
#include "community/HalvikAuthStore.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace
{
// Returns only the permission bits, for example 0755 for a loose folder, or -1 when stat fails.
int modeOf(const juce::File& f)
{
    struct stat st {};
    if (::stat(f.getFullPathName().toRawUTF8(), &st) != 0)
        return -1;
    return (int) (st.st_mode & 0777);
}

juce::File secretsFolder(const processor_test::TempRoots& roots)
{
    return roots.user.getChildFile("Halvik").getChildFile("secrets");
}

// A secret store that notices calls running at the same time: each change
// waits a moment for another one to come in, so that two threads that are
// not kept apart meet inside it.
class OverlapProbeSecretStore : public Service::SecretStore
{
public:
    bool put(const std::string& key, const std::string& value) override
    {
        std::unique_lock<std::mutex> guard(lock);
        enter(guard);
        values[key] = value;
        leave();
        return true;
    }

    std::optional<std::string> get(const std::string& key) override
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

    bool remove(const std::string& key) override
    {
        std::unique_lock<std::mutex> guard(lock);
        enter(guard);
        values.erase(key);
        leave();
        return true;
    }

    // Raised inside enter() while the mutex is held, and atomic so the test thread can load it
    // after joining.
    std::atomic<int> overlaps { 0 };

private:
    // wait_for releases the mutex for up to 2 ms, so a second thread can enter put or remove and
    // raise inside to 2. The probe's own lock therefore keeps no callers apart, and overlaps stays
    // 0 only if the caller serialises its changes. Reads through get never pass here.
    void enter(std::unique_lock<std::mutex>& guard)
    {
        if (++inside > 1)
            ++overlaps;
        entered.notify_all();
        entered.wait_for(guard, std::chrono::milliseconds(2), [this] { return inside > 1; });
    }

    // Waking the waiters lets any thread still in its 2 ms wait recheck the count.
    void leave()
    {
        --inside;
        entered.notify_all();
    }

    std::mutex lock;
    std::condition_variable entered;
    int inside = 0;
    std::map<std::string, std::string> values;
};

juce::File accountFile(const processor_test::TempRoots& roots)
{
    return roots.user.getChildFile("Halvik").getChildFile("halvik-auth.xml");
}
} // namespace

TEST(FileSecretStore, StoresReadsAndRemovesPrivately)
{
    processor_test::TempRoots roots;
    Service::FileSecretStore store;
    EXPECT_EQ(store.getFolder(), secretsFolder(roots));
    EXPECT_FALSE(store.get("refresh_token").has_value());
    // Removing a key that was never stored returns true.
    EXPECT_TRUE(store.remove("refresh_token")) << "removing a missing secret succeeds";

    ASSERT_TRUE(store.put("refresh_token", "tok-\xc3\xa9-1"));
    EXPECT_EQ(store.get("refresh_token"), std::optional<std::string>("tok-\xc3\xa9-1"));
    ASSERT_TRUE(store.put("refresh_token", "second"));
    EXPECT_EQ(store.get("refresh_token"), std::optional<std::string>("second"));
    ASSERT_TRUE(store.put("empty", ""));
    EXPECT_EQ(store.get("empty"), std::optional<std::string>(""));

    // The folder is 0700 and each secret file is 0600, so only the owner can read them.
    EXPECT_EQ(modeOf(store.getFolder()), 0700);
    EXPECT_EQ(modeOf(store.fileForKey("refresh_token")), 0600);
    // The two entries are refresh_token and empty, since putting a key again reuses its file.
    EXPECT_EQ(store.getFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
    EXPECT_EQ(store.getFolder().getNumberOfChildFiles(juce::File::findFiles, "*.tmp"), 0) << "no temporary file is left behind";

    EXPECT_TRUE(store.remove("refresh_token"));
    EXPECT_FALSE(store.get("refresh_token").has_value());
}

TEST(FileSecretStore, TightensALooseFolder)
{
    processor_test::TempRoots roots;
    Service::FileSecretStore store;
    ASSERT_TRUE(store.getFolder().createDirectory());
    ::chmod(store.getFolder().getFullPathName().toRawUTF8(), 0755);
    ASSERT_TRUE(store.put("k", "v"));
    EXPECT_EQ(modeOf(store.getFolder()), 0700);
}

TEST(FileSecretStore, KeysAreSanitisedIntoFileNames)
{
    processor_test::TempRoots roots;
    Service::FileSecretStore store;
    struct Case
    {
        const char* key;
        const char* file;
    };
    // Each character other than a letter, digit, '-', '.' or '_' becomes '_', and a non-ASCII
    // character yields one '_' rather than one per byte. So "../x" becomes a plain file name, and
    // an empty key still maps to ".bin".
    const Case cases[] = {
        { "refresh_token", "refresh_token.bin" },
        { "a/b", "a_b.bin" },
        { "../x", ".._x.bin" },
        { "A-z.9_", "A-z.9_.bin" },
        { "\xc3\xa9t\xc3\xa9", "_t_.bin" },
        { "", ".bin" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.fileForKey(c.key).getFileName(), c.file) << c.key;

    ASSERT_TRUE(store.put("a/b", "one"));
    // Both "a/b" and "a?b" sanitise to a_b.bin, so the second key reads the first key's value.
    EXPECT_EQ(store.get("a?b"), std::optional<std::string>("one")) << "keys differing only in replaced characters share a file";
}

TEST(FileSecretStore, UnreadableOrOversizedSecretsReadAsNothing)
{
    processor_test::TempRoots roots;
    Service::FileSecretStore store;
    ASSERT_TRUE(store.put("k", "v"));
    // A directory standing where a secret file would be reads as no value.
    ASSERT_TRUE(store.fileForKey("folder").createDirectory());
    EXPECT_FALSE(store.get("folder").has_value());
    // (1 << 20) + 1 is one byte past a mebibyte, and a file that large must read as no value.
    EXPECT_TRUE(store.fileForKey("huge").replaceWithText(juce::String::repeatedString("x", (1 << 20) + 1)));
    EXPECT_FALSE(store.get("huge").has_value());
}

TEST(HalvikAuthStore, MigratesLegacyValuesAtConstruction)
{
    processor_test::TempRoots roots;
    {
        // The inner scope writes a plaintext bearer_token to the account file and two secrets to
        // the secret store, then releases everything before the store is built.
        auto account = platform::openPropertiesFile("halvik-auth", 1000);
        account->setValue("bearer_token", "plain");
        account->setValue("user_handle", "kai");
        ASSERT_TRUE(account->saveIfNeeded());
        Service::FileSecretStore secrets;
        ASSERT_TRUE(secrets.put("installation_id", "legacy-id"));
        ASSERT_TRUE(secrets.put("refresh_token", "rt"));
    }
    {
        Service::HalvikAuthStore store(std::make_unique<Service::FileSecretStore>());
        EXPECT_EQ(store.getRefreshToken(), "rt");
        EXPECT_TRUE(store.hasRefreshToken());
        EXPECT_EQ(store.getInstallationId(), "legacy-id");
    }
    // After migration the account file has no bearer_token and holds the installation id, and the
    // secret store has lost installation_id.
    const auto saved = juce::parseXML(accountFile(roots));
    ASSERT_NE(saved, nullptr);
    const auto text = saved->toString();
    EXPECT_FALSE(text.contains("bearer_token"));
    EXPECT_TRUE(text.contains("legacy-id"));
    EXPECT_FALSE(Service::FileSecretStore().get("installation_id").has_value());
}

TEST(HalvikAuthStore, StoredInstallationIdWinsOverTheLegacySecret)
{
    processor_test::TempRoots roots;
    {
        auto account = platform::openPropertiesFile("halvik-auth", 1000);
        account->setValue("installation_id", "kept");
        ASSERT_TRUE(account->saveIfNeeded());
        ASSERT_TRUE(Service::FileSecretStore().put("installation_id", "legacy"));
    }
    // When both places hold an installation id, the account file's value wins and the legacy
    // secret is still removed.
    Service::HalvikAuthStore store(std::make_unique<Service::FileSecretStore>());
    EXPECT_EQ(store.getInstallationId(), "kept");
    EXPECT_FALSE(Service::FileSecretStore().get("installation_id").has_value());
}

TEST(HalvikAuthStore, InstallationIdIsCreatedOnceAndSurvivesRestarts)
{
    processor_test::TempRoots roots;
    juce::String first;
    {
        Service::HalvikAuthStore store(std::make_unique<Service::FileSecretStore>());
        first = store.getInstallationId();
        EXPECT_EQ(store.getInstallationId(), first);
    }
    // The id has 36 characters of lowercase hex and dashes, with '4' at index 14, the version
    // digit in the 8-4-4-4-12 layout.
    EXPECT_EQ(first.length(), 36);
    EXPECT_TRUE(first.containsOnly("0123456789abcdef-"));
    EXPECT_EQ(first[14], '4') << "a version 4 UUID";
    Service::HalvikAuthStore again(std::make_unique<Service::FileSecretStore>());
    EXPECT_EQ(again.getInstallationId(), first);
}

TEST(HalvikAuthStore, TokenAndSessionLifecycle)
{
    processor_test::TempRoots roots;
    Service::HalvikAuthStore store(std::make_unique<Service::FileSecretStore>());
    EXPECT_FALSE(store.hasRefreshToken());
    store.setRefreshToken("abc");
    EXPECT_EQ(Service::FileSecretStore().get("refresh_token"), std::optional<std::string>("abc"));
    // A fresh store reads the token back from the secret store at construction.
    EXPECT_EQ(Service::HalvikAuthStore(std::make_unique<Service::FileSecretStore>()).getRefreshToken(), "abc");

    // An empty token deletes the secret file instead of storing an empty value.
    store.setRefreshToken({});
    EXPECT_FALSE(store.hasRefreshToken());
    EXPECT_FALSE(Service::FileSecretStore().fileForKey("refresh_token").exists());

    const auto id = store.getInstallationId();
    store.setRefreshToken("again");
    store.getProperties().setValue("user_handle", "kai");
    // clearSession drops the refresh token and user_handle, but installation_id stays in the
    // account file.
    store.clearSession();
    EXPECT_FALSE(store.hasRefreshToken());
    EXPECT_FALSE(Service::FileSecretStore().get("refresh_token").has_value());
    auto reread = platform::openPropertiesFile("halvik-auth", 1000);
    EXPECT_FALSE(reread->containsKey("user_handle"));
    EXPECT_EQ(reread->getValue("installation_id"), id);
}

TEST(HalvikAuthStore, WithoutSecretStoreTokensAreIgnored)
{
    processor_test::TempRoots roots;
    // With no secret store, tokens are dropped and clearSession creates no secrets folder.
    Service::HalvikAuthStore store(nullptr);
    store.setRefreshToken("abc");
    EXPECT_FALSE(store.hasRefreshToken());
    store.clearSession();
    EXPECT_FALSE(secretsFolder(roots).exists());
}

// Threaded: the community worker stores refreshed tokens while the message
// thread signs in and out; the store keeps the two apart.
TEST(CommunityThreadedAccountStore, TokenChangesFromSeveralThreadsNeverOverlap)
{
    processor_test::TempRoots roots;
    auto probe = std::make_unique<OverlapProbeSecretStore>();
    auto& secrets = *probe;
    // The store takes ownership of the probe, and secrets still refers to it because the probe
    // lives as long as store.
    Service::HalvikAuthStore store(std::move(probe));

    std::atomic<bool> go { false };
    // Both threads spin until go is set, so their changes start together and overlap with the
    // clearSession calls made on this thread.
    auto changeTokens = [&](const juce::String& prefix) {
        while (! go)
            std::this_thread::yield();
        for (int i = 0; i < 25; ++i)
        {
            const auto token = prefix + juce::String(i);
            store.setRefreshToken(token);
            store.replaceRefreshToken(token, token + "-rotated");
        }
    };
    std::thread worker(changeTokens, "worker-");
    std::thread dialog(changeTokens, "dialog-");
    go = true;
    for (int i = 0; i < 10; ++i)
    {
        store.clearSession();
        juce::ignoreUnused(store.hasRefreshToken());
    }
    worker.join();
    dialog.join();

    // Any overlap means two token changes ran inside the secret store at once.
    EXPECT_EQ(secrets.overlaps.load(), 0);
    const auto stored = secrets.get("refresh_token");
    // After all threads finish, the token the store holds in memory must match the one in the
    // secret store.
    EXPECT_EQ(juce::String(stored.value_or("")), store.getRefreshToken()) << "the cached token is the stored one";
}
