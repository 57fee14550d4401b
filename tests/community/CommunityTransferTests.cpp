/*
 * Tests the community client's preset upload, listing, download and preview against a
 * StandInServer, plus the static helpers that build tag JSON, read Content-Disposition names and
 * reduce suggested names to plain file names. The threaded fixture builds a client over a real
 * HTTP transport aimed at the server's base URL and gives each test its own temporary download
 * folder. Client calls are asynchronous, so await supplies a callback that stores the result and
 * pumps the message loop until it arrives. Faults set on the server for a path change how it
 * answers that path, which drives the refusal and naming cases.
 */
#include "community/HalvikCommunityClient.h"
#include "community/StandInServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using community_test::pumpUntil;
using Service::CommunityErrorKind;
using Service::HalvikCommunityClient;

namespace
{
// Threaded: uploads and downloads on the client's own web streams against the child service.
class CommunityThreadedTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a running server every request would fail, so the test stops here rather than
        // reporting each failure separately.
        ASSERT_TRUE(server.isRunning());
        client = std::make_unique<HalvikCommunityClient>(std::make_unique<Service::JuceHttpTransport>(), server.baseUrl());
    }

    void TearDown() override
    {
        client.reset();
        folder.deleteRecursively();
    }

    // Turns a callback-style client call into a return value: the callback fills a local optional
    // and pumpUntil runs the message loop, with a limit of 20000, until it is set. On timeout the
    // expectation fails and a default-constructed Result comes back, so later checks fail on empty
    // fields.
    template <typename Result, typename Call>
    Result await(Call call)
    {
        std::optional<Result> result;
        call([&](Result r) { result = std::move(r); });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, 20000));
        return result.value_or(Result {});
    }

    // Sends the payload as title + ".tfunc" with a fixed description and type "curve". The default
    // tags "a, b,,c " carry spaces and an empty entry so the listing shows how they are tidied.
    // Downloads are later named after this file name.
    Service::CommunityUploadResult upload(const juce::MemoryBlock& payload, const juce::String& title = "My Preset",
                                          const juce::String& tags = "a, b,,c ")
    {
        return await<Service::CommunityUploadResult>([&](auto cb) {
            client->uploadPreset(payload, title + ".tfunc", title, "Warm and wide", tags, "curve", cb);
        });
    }

    // The extension, "tfunc" by default, is the one the client appends when it has to build a name
    // from the slug.
    Service::CommunityDownloadResult download(const juce::String& slug, const juce::File& into, const juce::String& ext = "tfunc")
    {
        return await<Service::CommunityDownloadResult>([&](auto cb) { client->downloadPreset(slug, into, ext, cb); });
    }

    community_test::StandInServer server;
    std::unique_ptr<HalvikCommunityClient> client;
    juce::File folder = test_support::createUniqueTempFolder("qvx-downloads");
};

// Copies a C string up to its first zero byte, without the terminator: bytes("x") is a one-byte
// block.
juce::MemoryBlock bytes(const char* text)
{
    return juce::MemoryBlock(text, std::strlen(text));
}
} // namespace

TEST_F(CommunityThreadedTransfer, UploadedPresetIsListedDownloadedAndPreviewed)
{
    const auto tokens = server.issueTokens("moss");
    client->setSession(tokens.access, tokens.refresh, 900);
    // Non-text bytes let the stored copy, the download and the preview be compared byte for byte.
    const auto payload = bytes("curve \x01\x02 bytes");

    const auto uploaded = upload(payload);
    ASSERT_EQ(uploaded.statusCode, 201) << uploaded.error;
    EXPECT_EQ(uploaded.errorKind, CommunityErrorKind::None);
    ASSERT_TRUE(uploaded.slug.isNotEmpty());
    // The upload must be the last request the server saw. It carries the access token as bearer
    // and is sent as a multipart form with a boundary.
    const auto sent = server.requests().getLast();
    EXPECT_EQ(sent.authorization, community_test::loggedBearer(tokens.access));
    EXPECT_TRUE(sent.contentType.startsWith("multipart/form-data; boundary=")) << sent.contentType;

    const auto listed = await<Service::CommunityListResult>([&](auto cb) { client->listPresets({}, cb); });
    ASSERT_EQ(listed.items.size(), 1u);
    EXPECT_EQ(listed.items[0].tags, juce::StringArray({ "a", "b", "c" }));
    EXPECT_EQ(listed.items[0].author, "moss");
    EXPECT_EQ(listed.items[0].description, "Warm and wide");

    // The same bytes under another title get 409, so duplicates are matched by content, not by
    // title.
    const auto again = upload(payload, "Copy");
    EXPECT_EQ(again.statusCode, 409);
    EXPECT_EQ(again.error, "This preset was already published");
    EXPECT_EQ(again.errorKind, CommunityErrorKind::ClientError);

    // This folder is three levels down and does not exist yet, so the download has to create it.
    const auto into = folder.getChildFile("not/yet/there");
    const auto first = download(uploaded.slug, into);
    ASSERT_TRUE(first.error.isEmpty()) << first.error;
    EXPECT_EQ(first.file.getFullPathName(), into.getChildFile("My Preset.tfunc").getFullPathName());
    juce::MemoryBlock stored;
    ASSERT_TRUE(first.file.loadFileAsData(stored));
    EXPECT_EQ(stored, payload);

    // A second download into the same folder gets a (2) suffix, and the first file keeps its size.
    const auto second = download(uploaded.slug, into);
    EXPECT_EQ(second.file.getFileName(), "My Preset(2).tfunc") << "an existing file is never overwritten";
    EXPECT_EQ(first.file.getSize(), (juce::int64) payload.getSize());

    const auto preview = await<Service::CommunityFetchResult>([&](auto cb) { client->fetchPresetBytes(uploaded.slug, cb); });
    EXPECT_EQ(preview.data, payload);
    EXPECT_EQ(preview.statusCode, 200);
    // Only the two downloads are there, because fetchPresetBytes hands the data back in memory.
    EXPECT_EQ(into.getNumberOfChildFiles(juce::File::findFiles), 2) << "a preview writes nothing";
}

TEST_F(CommunityThreadedTransfer, UploadRefusals)
{
    const auto tokens = server.issueTokens("moss");
    client->setSession(tokens.access, tokens.refresh, 900);
    // Clearing the session leaves tokens the server would accept. A refusal with no request sent
    // therefore shows the check happens in the client.
    client->clearSession();
    auto notSignedIn = upload(bytes("x"));
    EXPECT_EQ(notSignedIn.error, "Not signed in");
    EXPECT_EQ(notSignedIn.errorKind, CommunityErrorKind::Other);
    EXPECT_EQ(server.countRequests("/api/upload"), 0);

    client->setSession(tokens.access, tokens.refresh, 900);
    EXPECT_EQ(upload({}).error, "Empty payload");
    EXPECT_EQ(server.countRequests("/api/upload"), 0);

    // This block is one byte over 1 MiB and zero-filled. The refusal arrives as status 413 with
    // the ClientError kind and a readable message.
    juce::MemoryBlock tooLarge(1024 * 1024 + 1, true);
    const auto refused = upload(tooLarge);
    EXPECT_EQ(refused.statusCode, 413);
    EXPECT_EQ(refused.errorKind, CommunityErrorKind::ClientError);
    EXPECT_EQ(refused.error, "File is larger than 1 MiB");

    // A refused token is refreshed once and the form sent again.
    server.fault(R"({"path":"/api/upload","status":401})");
    // New bytes under a new title keep the duplicate check out of the way. Exactly one refresh
    // request shows the retry ran once.
    const auto retried = upload(bytes("fresh bytes"), "Retried");
    EXPECT_EQ(retried.statusCode, 201) << retried.error;
    EXPECT_EQ(server.countRequests("/api/auth/refresh"), 1);
}

TEST_F(CommunityThreadedTransfer, DownloadNamesAndFailures)
{
    struct Case
    {
        const char* fault;
        const char* slug;
        const char* file;  // expected name in the folder, "" for none
        const char* error;
        CommunityErrorKind kind;
    };
    // Each row gives the server's answer, the slug, the expected file name, the error text and the
    // error kind. Header names keep only their last part, so "../../evil.tfunc" becomes
    // "evil.tfunc". Names that are ".." or start with a dot fall back to slug plus extension, as
    // does an answer with no header. A body declared at 8388609 bytes (8 × 1024 × 1024 + 1) and an
    // empty body are refused. A 404 reports "HTTP 404", not the body's error text.
    const Case cases[] = {
        { R"({"status":200,"body":"data","contentDisposition":"attachment; filename=x.tfunc; size=10"})", "s1", "x.tfunc", "", CommunityErrorKind::None },
        { R"({"status":200,"body":"data","contentType":"application/octet-stream"})", "abc", "abc.tfunc", "", CommunityErrorKind::None },
        { R"({"status":200,"body":"data","contentDisposition":"attachment; filename=\"../../evil.tfunc\""})", "s2", "evil.tfunc", "", CommunityErrorKind::None },
        { R"({"status":200,"body":"data","contentDisposition":"attachment; filename=\"..\""})", "s3", "s3.tfunc", "", CommunityErrorKind::None },
        { R"({"status":200,"body":"data","contentDisposition":"attachment; filename=\"/etc/passwd\""})", "s6", "passwd.tfunc", "", CommunityErrorKind::None },
        { R"({"status":200,"body":"data","contentDisposition":"attachment; filename=\"a\\..\\b.tfunc\""})", "s7", "b.tfunc", "", CommunityErrorKind::None },
        { R"({"status":200,"body":"data","contentDisposition":"attachment; filename=\".hidden\""})", "s8", "s8.tfunc", "", CommunityErrorKind::None },
        { R"({"status":200,"size":8388609})", "s9", "", "Download too large", CommunityErrorKind::Other },
        { R"({"status":404,"body":"{\"error\":\"Not found\"}"})", "s4", "", "HTTP 404", CommunityErrorKind::ClientError },
        { R"({"status":200,"body":""})", "s5", "", "Empty download", CommunityErrorKind::Other },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fault);
        auto fault = juce::JSON::parse(c.fault);
        // The fault is tied to this row's download path, built from its slug.
        fault.getDynamicObject()->setProperty("path", juce::String("/api/download/") + c.slug);
        server.fault(juce::JSON::toString(fault, true));
        // Counting first lets a failing row prove it wrote no file.
        const auto before = folder.getNumberOfChildFiles(juce::File::findFiles);
        const auto result = download(c.slug, folder);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.errorKind, c.kind);
        // An empty expected name means no file, since its first character is the terminating zero.
        if (*c.file != 0)
        {
            EXPECT_EQ(result.file.getFullPathName(), folder.getChildFile(c.file).getFullPathName());
            EXPECT_EQ(result.file.loadFileAsString(), "data");
        }
        else
        {
            EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), before);
        }
    }
    // The "../../evil.tfunc" row wrote nothing beside the folder. A recursive count equal to the
    // top-level count shows no file went into a subfolder.
    EXPECT_FALSE(folder.getParentDirectory().getChildFile("evil.tfunc").exists());
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, true, "*").size(), folder.getNumberOfChildFiles(juce::File::findFiles))
        << "nothing below the folder either";
}

TEST(CommunityTransferText, DownloadNamesStayPlainNamesInTheFolder)
{
    // These rows test the static name helper. Names that cannot serve, such as ".." or ".hidden",
    // fall back to slug plus extension, and an empty or unusable slug falls back to "download".
    // Tabs and control bytes are dropped and the extension is matched without case. A different
    // extension is kept with the expected one appended, so "x.exe" becomes "x.exe.tfunc". An empty
    // extension gives the bare slug.
    const struct
    {
        const char* suggested;
        const char* slug;
        const char* extension;
        const char* expected;
    } cases[] = {
        { "My Preset.tfunc", "s", "tfunc", "My Preset.tfunc" },
        { "../../x.tfunc", "s", "tfunc", "x.tfunc" },
        { "/etc/passwd", "s", "tfunc", "passwd.tfunc" },
        { "a\\..\\b.tfunc", "s", "tfunc", "b.tfunc" },
        { ".hidden", "slug", "tfunc", "slug.tfunc" },
        { "..", "slug", "qvxpreset", "slug.qvxpreset" },
        { "", "", "tfunc", "download.tfunc" },
        { "", "../..", "tfunc", "download.tfunc" },
        { "", "a/.b", "tfunc", "download.tfunc" },
        { "tab\there\x01.TFUNC", "s", "tfunc", "tabhere.tfunc" },
        { "x.exe", "s", "tfunc", "x.exe.tfunc" },
        { "", "abc", "", "abc" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.suggested);
        EXPECT_EQ(HalvikCommunityClient::safeDownloadName(c.suggested, c.slug, c.extension), c.expected);
    }
    // Control (C1) and reordering marks go; other scripts stay as they are.
    const struct
    {
        const char* suggestedUtf8;
        const char* expectedUtf8;
    } unicodeCases[] = {
        { "a\xc2\x85\xc2\x9b" "b.tfunc", "ab.tfunc" },
        { "\xe2\x80\xae" "evil\xe2\x80\xac" "cod.tfunc", "evilcod.tfunc" },
        { "x\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8f\xd8\x9cy.tfunc", "xy.tfunc" },
        { "\xe6\x9d\xb1\xe4\xba\xac Drive.tfunc", "\xe6\x9d\xb1\xe4\xba\xac Drive.tfunc" },
    };
    for (const auto& c : unicodeCases)
    {
        SCOPED_TRACE(c.expectedUtf8);
        EXPECT_EQ(HalvikCommunityClient::safeDownloadName(juce::String::fromUTF8(c.suggestedUtf8), "s", "tfunc"),
                  juce::String::fromUTF8(c.expectedUtf8));
    }

    // 300 letters plus ".tfunc" are cut to 120 characters with the extension kept, so the cut
    // falls in the stem.
    const auto longName = HalvikCommunityClient::safeDownloadName(juce::String::repeatedString("n", 300) + ".tfunc", "s", "tfunc");
    EXPECT_EQ(longName.length(), 120);
    EXPECT_TRUE(longName.endsWith(".tfunc"));
    // Names in scripts of several bytes a character are capped in bytes, whole characters kept.
    for (const auto* piece : { "\xe9\x9f\xb3", "\xf0\x9f\x8e\xb8", "\xc3\xa9" })
    {
        // These are 110 copies of a character of three, four or two bytes. The result stays at or
        // under maxDownloadNameBytes but within 8 bytes of it, still starts with the whole
        // character and still ends in ".tfunc".
        const auto wide = HalvikCommunityClient::safeDownloadName(
            juce::String::repeatedString(juce::String::fromUTF8(piece), 110) + ".tfunc", "s", "tfunc");
        SCOPED_TRACE(wide);
        EXPECT_LE(int(wide.getNumBytesAsUTF8()), HalvikCommunityClient::maxDownloadNameBytes);
        EXPECT_GT(int(wide.getNumBytesAsUTF8()), HalvikCommunityClient::maxDownloadNameBytes - 8);
        EXPECT_TRUE(wide.endsWith(".tfunc"));
        EXPECT_TRUE(wide.startsWith(juce::String::fromUTF8(piece)));
    }
}

TEST_F(CommunityThreadedTransfer, UploadFormAsTheServiceReceivedIt)
{
    const auto tokens = server.issueTokens("moss");
    client->setSession(tokens.access, tokens.refresh, 900);
    // The tags arrive trimmed, with empty entries dropped and case kept.
    const auto uploaded = upload(bytes("form bytes"), "Form Check", " lo-fi , ,Tape,, warm ");
    ASSERT_EQ(uploaded.statusCode, 201) << uploaded.error;
    EXPECT_EQ(uploaded.slug, "form-check");

    const auto listed = await<Service::CommunityListResult>([&](auto cb) { client->listPresets({}, cb); });
    ASSERT_EQ(listed.items.size(), 1u);
    EXPECT_EQ(listed.items[0].tags, juce::StringArray({ "lo-fi", "Tape", "warm" }));
    EXPECT_EQ(listed.items[0].type, "curve");
    EXPECT_EQ(listed.items[0].title, "Form Check");
    // The file is named after the name the uploader sent, title plus ".tfunc", not after the slug.
    const auto download = await<Service::CommunityDownloadResult>([&](auto cb) { client->downloadPreset("form-check", folder, "tfunc", cb); });
    EXPECT_EQ(download.file.getFileName(), "Form Check.tfunc") << "the caller's file name";

    // Answered 200 without a slug: an empty slug and no error (the browser calls that a failure).
    server.fault(R"({"path":"/api/upload","status":200,"body":"{}"})");
    const auto noSlug = upload(bytes("other"), "No Slug");
    EXPECT_EQ(noSlug.statusCode, 200);
    EXPECT_TRUE(noSlug.slug.isEmpty());
    EXPECT_TRUE(noSlug.error.isEmpty());
    EXPECT_EQ(noSlug.errorKind, CommunityErrorKind::None);
}

TEST(CommunityTransferText, TagsBecomeAOneLineJsonArray)
{
    // Tags are trimmed, empties are dropped, and the array is one line with ", " between items. A
    // double-quoted part is not split at its comma, and its quotes stay, escaped, in the JSON.
    EXPECT_EQ(HalvikCommunityClient::buildTagsJson("a, b,,c "), R"(["a", "b", "c"])");
    EXPECT_EQ(HalvikCommunityClient::buildTagsJson(""), "[]");
    EXPECT_EQ(HalvikCommunityClient::buildTagsJson(R"(lo-fi,"x, y",z)"), R"(["lo-fi", "\"x, y\"", "z"])");
}

TEST(CommunityTransferText, ContentDispositionPrefersTheExactUtf8Name)
{
    // A UTF-8 filename* with percent escapes wins over the plain filename, its charset name is
    // matched without case, and a trailing size parameter is ignored. Another charset, or escapes
    // that do not form valid UTF-8, fall back to the quoted filename.
    const struct
    {
        const char* header;
        const char* expectedUtf8;
    } cases[] = {
        { "attachment; filename=\"_ Drive.tfunc\"; filename*=UTF-8''%E6%9D%B1%E4%BA%AC%20Drive.tfunc", "\xe6\x9d\xb1\xe4\xba\xac Drive.tfunc" },
        { "attachment; filename*=utf-8''%F0%9F%8E%9B%20Fuzz.tfunc; size=3", "\xf0\x9f\x8e\x9b Fuzz.tfunc" },
        { "attachment; filename=\"plain.tfunc\"; filename*=ISO-8859-1''x.tfunc", "plain.tfunc" },
        { "attachment; filename=\"plain.tfunc\"; filename*=UTF-8''%FF%FE.tfunc", "plain.tfunc" },
        { "attachment; filename=\"plain.tfunc\"", "plain.tfunc" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(HalvikCommunityClient::fileNameFromContentDisposition(c.header), juce::String::fromUTF8(c.expectedUtf8));
    }
}

TEST_F(CommunityThreadedTransfer, NamesOutsideLatin1AndQuotesArriveByteExact)
{
    const auto tokens = server.issueTokens("moss");
    client->setSession(tokens.access, tokens.refresh, 900);
    // The client escapes a double quote in the form's file name; the service undoes it.
    const juce::String titles[] = { juce::String::fromUTF8("\xe6\x9d\xb1\xe4\xba\xac Drive"),
                                    juce::String::fromUTF8("\xf0\x9f\x8e\x9b Fuzz \xc3\xa9"), "Say \"Hi\" Drive" };
    for (const auto& title : titles)
    {
        SCOPED_TRACE(title);
        const auto payload = bytes(title.toRawUTF8());
        const auto uploaded = upload(payload, title);
        ASSERT_EQ(uploaded.statusCode, 201) << uploaded.error;

        // The first download takes the plain name and the second the (2) suffix. Comparing
        // std::string forms compares the UTF-8 bytes.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const auto downloaded = download(uploaded.slug, folder);
            ASSERT_TRUE(downloaded.error.isEmpty()) << downloaded.error;
            const auto expected = attempt == 0 ? title + ".tfunc" : title + "(2).tfunc";
            EXPECT_EQ(downloaded.file.getFileName().toStdString(), expected.toStdString());
            juce::MemoryBlock stored;
            ASSERT_TRUE(downloaded.file.loadFileAsData(stored));
            EXPECT_EQ(stored, payload);
        }

        // The record is found by slug among everything uploaded so far in this test, and its title
        // must match unchanged.
        const auto listed = await<Service::CommunityListResult>([&](auto cb) { client->listPresets({}, cb); });
        const auto record = std::find_if(listed.items.begin(), listed.items.end(),
                                         [&](const auto& p) { return p.slug == uploaded.slug; });
        ASSERT_NE(record, listed.items.end());
        EXPECT_EQ(record->title, title);
    }
}
