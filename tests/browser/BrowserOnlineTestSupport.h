#pragma once

#include "community/CommunityBrowserSource.h"
#include "community/CommunityCatalogStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/JuceHttpTransport.h"
#include "tests/browser/BrowserPanelTestSupport.h"
#include "tests/community/StandInServer.h"

#include <optional>

namespace browser_test
{
// A panel rig whose controller has a community client, a catalogue mirror in
// a temporary folder and the community source, wired as the editor wires
// them. With an empty address the client talks to a port nobody listens on.
struct OnlinePanelRig : PanelRig
{
    explicit OnlinePanelRig(const juce::String& baseUrl, int kind = 0)
        : PanelRig(kind),
          client(std::make_unique<Service::JuceHttpTransport>(), baseUrl.isNotEmpty() ? baseUrl : "http://127.0.0.1:9")
    {
        auto& c = controller();
        c.client = &client;
        c.catalogStore = &store;
        c.communitySource = &source;
        store.onCatalogUpdated = [this] {
            if (controller().onlineMode)
                controller().refreshOnlineResults();
        };
        store.onSyncStateChanged = [this](Service::CommunityCatalogStore::SyncState state) {
            syncStates.add(int(state));
            if (controller().onSyncStateChanged)
                controller().onSyncStateChanged(int(state));
        };
        c.onPreviewBytes = [this](const juce::MemoryBlock& bytes, const Service::BrowserItem&) { previewed = bytes; };
        c.onDownloaded = [this](const juce::File& file, const Service::BrowserItem& item) {
            downloaded.add(file);
            downloadedSlugs.add(item.remoteSlug);
        };
    }

    ~OnlinePanelRig()
    {
        auto& c = controller();
        c.client = nullptr;
        c.catalogStore = nullptr;
        c.communitySource = nullptr;
        store.onCatalogUpdated = nullptr;
        store.onSyncStateChanged = nullptr;
    }

    // Publishes a curve file's preset as `moss`; the slug, or empty.
    juce::String publishCurve(const juce::File& file, const juce::String& title, const juce::String& tags)
    {
        juce::MemoryBlock payload;
        if (!Service::PresetSerializer::makeUploadPayload(file, payload))
            return {};
        std::optional<Service::CommunityUploadResult> result;
        client.uploadPreset(payload, title + ".tfunc", title, "From the cloud", tags, "curve",
                            [&](Service::CommunityUploadResult r) { result = std::move(r); });
        community_test::pumpUntil([&] { return result.has_value(); }, 20000);
        return result.has_value() ? result->slug : juce::String();
    }

    // Clicks "Search Online" and waits for the mirror's rows.
    bool goOnline(size_t expectedRows)
    {
        panel->handleTreeRowClicked(0);
        return community_test::pumpUntil([&] { return controller().results.size() >= expectedRows; }, 20000);
    }

    Service::HalvikCommunityClient client;
    Service::CommunityCatalogStore store { client, tree.roots.temp["catalogue"] };
    Service::CommunityBrowserSource source { &store };
    juce::Array<int> syncStates;
    juce::MemoryBlock previewed;
    juce::Array<juce::File> downloaded;
    juce::StringArray downloadedSlugs;
};
} // namespace browser_test
