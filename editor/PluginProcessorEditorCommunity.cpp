// The window's side of the community service: the client and what depends on it, the
// device sign-in, publishing from the browsers and the account dialog.
#include "editor/PluginProcessorEditor.h"

#include "community/HalvikAuthStore.h"
#include "community/JuceHttpTransport.h"
#include "editor/DeferredDelete.h"
#include "platform/System.h"
#include "presets/ArtistSettings.h"
#include "processor/PluginAudioProcessor.h"

namespace
{
constexpr const char* productName = "Quorvex";
constexpr const char* userHandleKey = "user_handle";

juce::String storedHandle(Service::HalvikAuthStore* store)
{
    return store != nullptr ? store->getProperties().getValue(userHandleKey) : juce::String();
}

// Shows a dialog's overlay over the whole window, above everything else in it; it takes
// the clicks for itself and its dialog.
void coverWindow(juce::Component& window, juce::Component& overlay)
{
    overlay.setInterceptsMouseClicks(true, true);
    overlay.setAlwaysOnTop(true);
    overlay.setVisible(true);
    window.addAndMakeVisible(overlay);
    overlay.toFront(true);
    overlay.setBounds(window.getLocalBounds());
}

void detachAccountDialog(ManageAccountDialog& dialog)
{
    dialog.onSignIn = nullptr;
    dialog.onSignOut = nullptr;
    dialog.onSave = nullptr;
    dialog.onClose = nullptr;
}

// What the browser's status line says about a refused upload.
juce::String uploadErrorText(int status, const juce::String& message)
{
    if (status == 409)
        return "Already shared on Halvik Community";
    if (status == 413)
        return "This preset's impulse response is too large to share to the cloud (limit ~1 MB). "
               "It still saves and loads locally.";
    if (message == "rate_limited")
        return juce::String::fromUTF8("Couldn't reach Halvik right now \xe2\x80\x94 please try again in a moment");
    return "Upload failed: " + message;
}
} // namespace

void PluginProcessorEditor::buildHalvikCommunityClient()
{
    authStore = audioProcessor.getAuthStore();
    communityClient = std::make_unique<Service::HalvikCommunityClient>(std::make_unique<Service::JuceHttpTransport>());
    if (authStore != nullptr)
        communityClient->installationId = authStore->getInstallationId();

    // Runs on the client's worker; the account store guards its own state. A refresh that
    // finishes after a sign-out or a new sign-in stores nothing.
    auto* store = authStore;
    communityClient->onRefreshTokenChanged = [store](const juce::String& newToken, const juce::String& replacedToken)
    {
        if (store != nullptr)
            store->replaceRefreshToken(replacedToken, newToken);
    };
    juce::WeakReference<PluginProcessorEditor> weak(this);
    communityClient->onSessionExpired = [weak]
    {
        if (weak == nullptr)
            return;
        if (weak->authStore != nullptr)
            weak->authStore->clearSession();
        if (weak->manageAccountOverlay != nullptr)
            weak->manageAccountOverlay->getDialog().setSignedIn(false, {});
    };
    if (authStore != nullptr)
    {
        // The client refreshes this before its first authorised call.
        const auto refreshToken = authStore->getRefreshToken();
        if (refreshToken.isNotEmpty())
            communityClient->setSession({}, refreshToken, 0);
    }

    catalogStore = std::make_unique<Service::CommunityCatalogStore>(*communityClient);
    topLevelBrowserSource = std::make_unique<Service::CommunityBrowserSource>(catalogStore.get());
    laneBrowserSource = std::make_unique<Service::CommunityBrowserSource>(catalogStore.get());
}

//==============================================================================
void PluginProcessorEditor::launchDeviceAuthThen(std::function<void()> continuation)
{
    // One sign-in at a time; a request while one runs is dropped with its continuation.
    if (communityClient == nullptr || authStore == nullptr || deviceAuthOverlay != nullptr)
        return;

    const auto clientName = Service::joinWithMiddleDot(productName, platform::getComputerName());
    deviceAuthOverlay = std::make_unique<Gui::DeviceAuthOverlay>(*communityClient, *authStore, clientName);
    auto& dialog = deviceAuthOverlay->getDialog();
    dialog.setVisible(true);

    // The dialog finishes inside its own click or answer handler: the window closes it
    // from a posted message, and only while the window still exists.
    juce::WeakReference<PluginProcessorEditor> weak(this);
    dialog.onFinished = [weak, continuation = std::move(continuation)](bool success)
    {
        juce::MessageManager::callAsync([weak, continuation, success]
        {
            if (weak == nullptr)
                return;
            weak->deviceAuthOverlay.reset();
            if (! success)
                return;
            if (weak->communityClient != nullptr && weak->authStore != nullptr)
                weak->fetchProfileAndUpdateUI();
            if (continuation)
                continuation();
        });
    };

    coverWindow(*this, *deviceAuthOverlay);
    dialog.start();
}

void PluginProcessorEditor::fetchProfileAndUpdateUI()
{
    if (communityClient == nullptr)
        return;
    juce::WeakReference<PluginProcessorEditor> weak(this);
    communityClient->fetchProfile([weak](Service::ProfileResult result)
    {
        if (weak != nullptr)
            weak->handleProfileResult(result);
    });
}

void PluginProcessorEditor::handleProfileResult(const Service::ProfileResult& result)
{
    if (result.error.isEmpty() && result.handle.isNotEmpty())
    {
        if (authStore != nullptr)
        {
            auto& properties = authStore->getProperties();
            properties.setValue(userHandleKey, result.handle);
            properties.saveIfNeeded();
        }
        if (Service::ArtistSettings::getArtistName().isEmpty())
            Service::ArtistSettings::setArtistName(result.handle);
    }
    if (manageAccountOverlay != nullptr && authStore != nullptr)
    {
        showSignedInStateInAccountDialog();
        auto& field = manageAccountOverlay->getDialog().getNameEditor();
        const auto handle = storedHandle(authStore);
        if (field.getText().isEmpty() && handle.isNotEmpty())
            field.setText(handle, juce::dontSendNotification);
    }
}

//==============================================================================
void PluginProcessorEditor::requestUpload(Service::PresetBrowserController& browser, Gui::PresetBrowserPanel* panel)
{
    if (communityClient == nullptr || authStore == nullptr)
        return;

    // The browser and its panel belong to this window: a retry after a sign-in reaches
    // them only while the window exists, and the panel only while it exists.
    juce::WeakReference<PluginProcessorEditor> weak(this);
    juce::Component::SafePointer<Gui::PresetBrowserPanel> safePanel(panel);
    auto* target = &browser;
    auto retryAfterSignIn = [weak, target, safePanel]
    {
        if (weak != nullptr)
            weak->requestUpload(*target, safePanel.getComponent());
    };

    if (! communityClient->hasSession())
    {
        launchDeviceAuthThen(retryAfterSignIn);
        return;
    }

    auto errorReported = std::make_shared<bool>(false);
    const bool started = browser.uploadSelected(
        [weak, safePanel](const juce::String& slug)
        {
            if (weak == nullptr)
                return;
            if (auto* p = safePanel.getComponent())
                p->setStatusText("Uploaded: " + slug);
            if (weak->catalogStore != nullptr)
                weak->catalogStore->requestSync(Service::CommunityCatalogStore::SyncTrigger::Manual);
        },
        [weak, safePanel, errorReported, retryAfterSignIn](int status, const juce::String& message)
        {
            *errorReported = true;
            if (weak == nullptr)
                return;
            if (message == "session_expired")
            {
                weak->launchDeviceAuthThen(retryAfterSignIn);
                return;
            }
            if (auto* p = safePanel.getComponent())
                p->setStatusText(uploadErrorText(status, message));
        });
    // A refusal that already said why (unreadable file, too large) keeps its own words.
    if (! started && ! *errorReported && panel != nullptr)
        panel->setStatusText("Upload failed: no valid local preset selected");
}

//==============================================================================
void PluginProcessorEditor::showManageAccountDialog()
{
    if (manageAccountOverlay != nullptr)
        return;

    manageAccountOverlay = std::make_unique<ManageAccountOverlay>();
    auto& dialog = manageAccountOverlay->getDialog();
    dialog.setVisible(true);
    showSignedInStateInAccountDialog();
    dialog.getNameEditor().setText(Service::ArtistSettings::getArtistName(), juce::dontSendNotification);

    juce::WeakReference<PluginProcessorEditor> weak(this);
    dialog.onSignIn = [weak]
    {
        if (weak != nullptr)
            weak->launchDeviceAuthThen({});
    };
    dialog.onSignOut = [weak]
    {
        if (weak == nullptr)
            return;
        if (weak->authStore != nullptr)
            weak->authStore->clearSession();
        if (weak->communityClient != nullptr)
            weak->communityClient->clearSession();
        if (weak->manageAccountOverlay != nullptr)
            weak->manageAccountOverlay->getDialog().setSignedIn(false, {});
    };
    dialog.onSave = [](const juce::String& name) { Service::ArtistSettings::setArtistName(name); };
    dialog.onClose = [weak]
    {
        if (weak != nullptr)
            weak->closeManageAccountDialog();
    };

    coverWindow(*this, *manageAccountOverlay);
}

void PluginProcessorEditor::showSignedInStateInAccountDialog()
{
    if (manageAccountOverlay == nullptr)
        return;
    const bool signedIn = authStore != nullptr && authStore->hasRefreshToken();
    manageAccountOverlay->getDialog().setSignedIn(signedIn, storedHandle(authStore));
}

void PluginProcessorEditor::closeManageAccountDialog()
{
    // Close runs inside the dialog's own button or key handler: the overlay leaves the
    // window now and is deleted once that handler is over.
    if (manageAccountOverlay == nullptr)
        return;
    detachAccountDialog(manageAccountOverlay->getDialog());
    deleteAfterCurrentEvent(std::move(manageAccountOverlay));
}

//==============================================================================
void PluginProcessorEditor::releaseBrowsersAndCommunity()
{
    // The sign-in and account overlays hold the client and call into the window: they go first.
    if (deviceAuthOverlay != nullptr)
        deviceAuthOverlay->getDialog().onFinished = nullptr;
    deviceAuthOverlay.reset();
    if (manageAccountOverlay != nullptr)
        detachAccountDialog(manageAccountOverlay->getDialog());
    manageAccountOverlay.reset();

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
