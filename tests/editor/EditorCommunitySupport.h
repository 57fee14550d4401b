#pragma once

#include "EditorTestSupport.h"
#include "PresetFixtures.h"
#include "community/StandInServer.h"
#include "support/ScopedEnvironmentVariable.h"

namespace editor_test
{
constexpr int serviceWaitMs = 30000;

// A window whose community client talks to its own stand-in service; the per-user
// folders (account store, artist name, catalogue) live in the rig's temporary roots.
struct CommunityRig
{
    community_test::StandInServer server;
    test_support::ScopedEnvironmentVariable address { "HALVIK_BASE_URL", server.baseUrl().toRawUTF8() };
    EditorRig rig;

    Service::HalvikAuthStore& store() { return *rig.processor->getAuthStore(); }
    juce::String storedHandle() { return store().getProperties().getValue("user_handle"); }

    // A real sign-in made outside the window, kept in the account store as a later window finds it.
    void storeSignIn(const juce::String& handle)
    {
        store().setRefreshToken(server.issueTokens(handle).refresh);
        store().getProperties().setValue("user_handle", handle);
    }

    // Opens a browser on a local preset file and selects it.
    void selectLocal(Service::PresetBrowserController& browser, const juce::File& file)
    {
        // An open browser looks at the folders again (as reopening it does);
        // one that a message posted before (a tool change closing the lane
        // browser) closes while the library scans is opened again.
        if (browser.isOpen && browser.library != nullptr)
            browser.library->reindex();
        ASSERT_TRUE(pumpUntil([&]
        {
            if (! browser.isOpen)
                browser.open();
            return browser.indexOfFile(file.getFullPathName()) >= 0;
        }, serviceWaitMs));
        browser.setSelectedIndex(browser.indexOfFile(file.getFullPathName()));
    }

    juce::File saveLocalCurve(const juce::String& name)
    {
        auto& manager = rig.processor->getTransferFunctionPresetManager();
        manager.userFolder.createDirectory();
        const auto file = manager.userFolder.getChildFile(name + ".tfunc");
        const auto bytes = curveBytes(0.25 + 0.01 * name.length(), "Curve Maker");
        EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        return file;
    }

    // Waits for the sign-in overlay's code and approves it on the service.
    juce::String approveShownCode(PluginProcessorEditor& editor, const juce::String& handle)
    {
        juce::String code;
        EXPECT_TRUE(pumpUntil([&]
        {
            auto* overlay = editor.getDeviceAuthOverlay();
            code = overlay != nullptr ? overlay->getDialog().getUserCode() : juce::String();
            return code.isNotEmpty();
        }, serviceWaitMs));
        server.approve(code, handle);
        return code;
    }

    bool catalogueHas(PluginProcessorEditor& editor, const juce::String& slug)
    {
        for (const auto& item : editor.getCatalogStore()->getItems())
            if (item.remoteSlug == slug)
                return true;
        return false;
    }
};
} // namespace editor_test
