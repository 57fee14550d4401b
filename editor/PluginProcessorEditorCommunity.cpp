#include "editor/PluginProcessorEditor.h"

#include "community/HalvikAuthStore.h"
#include "community/JuceHttpTransport.h"
#include "processor/PluginAudioProcessor.h"

void PluginProcessorEditor::buildHalvikCommunityClient()
{
    authStore = audioProcessor.getAuthStore();
    communityClient = std::make_unique<Service::HalvikCommunityClient>(std::make_unique<Service::JuceHttpTransport>());
    if (authStore != nullptr)
        communityClient->installationId = authStore->getInstallationId();

    // Runs on the client's worker; the account store guards its own state.
    auto* store = authStore;
    communityClient->onRefreshTokenChanged = [store](const juce::String& newToken, const juce::String& replacedToken)
    {
        if (store != nullptr)
            store->replaceRefreshToken(replacedToken, newToken);
    };
    juce::WeakReference<PluginProcessorEditor> weak(this);
    communityClient->onSessionExpired = [weak]
    {
        if (weak != nullptr && weak->authStore != nullptr)
            weak->authStore->clearSession();
    };
    if (authStore != nullptr)
    {
        const auto refreshToken = authStore->getRefreshToken();
        if (refreshToken.isNotEmpty())
            communityClient->setSession({}, refreshToken, 0);
    }

    catalogStore = std::make_unique<Service::CommunityCatalogStore>(*communityClient);
    topLevelBrowserSource = std::make_unique<Service::CommunityBrowserSource>(catalogStore.get());
    laneBrowserSource = std::make_unique<Service::CommunityBrowserSource>(catalogStore.get());
}

void PluginProcessorEditor::requestUpload(Service::PresetBrowserController& browser, Gui::PresetBrowserPanel* panel)
{
    // Publishing arrives with the sign-in; until then a browser's request is refused plainly.
    juce::ignoreUnused(browser);
    if (panel != nullptr && (communityClient == nullptr || ! communityClient->hasSession()))
        panel->setStatusText("Sign in to share presets");
}

void PluginProcessorEditor::releaseBrowsersAndCommunity()
{
    // Callers first, then what they call: panels, controllers, sources, catalogue, client.
    for (auto* browser : { topLevelBrowserController.get(), laneBrowserController.get() })
        if (browser != nullptr)
        {
            browser->onOpen = nullptr;
            browser->onClose = nullptr;
        }
    if (transferFunctionPanel != nullptr)
        transferFunctionPanel->setEditorOverlay(nullptr);
    topLevelBrowserPanel.reset();
    laneBrowserPanel.reset();
    topLevelBrowserController.reset();
    laneBrowserController.reset();
    if (catalogStore != nullptr)
    {
        catalogStore->onCatalogUpdated = nullptr;
        catalogStore->onSyncStateChanged = nullptr;
    }
    topLevelBrowserSource.reset();
    laneBrowserSource.reset();
    catalogStore.reset();
    communityClient.reset();
}
