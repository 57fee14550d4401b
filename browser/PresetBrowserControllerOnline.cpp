// The controller's online mode and its transfers to and from the community service.
#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "community/CommunityBrowserSource.h"
#include "community/CommunityCatalogStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/WhileAlive.h"
#include "presets/PresetSerializer.h"

namespace Service
{
namespace
{
using Trigger = CommunityCatalogStore::SyncTrigger;
} // namespace

// The member is stored before the callback runs, so a view that reads loading from inside
// onLoadingChanged sees the new value.
void PresetBrowserController::setLoading(bool isLoading)
{
    loading = isLoading;
    if (onLoadingChanged)
        onLoadingChanged(isLoading);
}

// A query change asks for a sync only in online mode and only when a store is set; in local mode
// the query change needs nothing from the catalogue.
void PresetBrowserController::requestQuerySync()
{
    if (onlineMode && catalogStore != nullptr)
        catalogStore->requestSync(Trigger::QueryChanged);
}

void PresetBrowserController::setOnlineMode(bool online)
{
    // Asking for the mode already in force returns at once, leaving the query, rows and selection
    // untouched.
    if (online == onlineMode)
        return;

    // The slug has to be taken here, before selectedIndex is reset below, because getSelectedItem
    // reads that index. It is kept only when leaving online mode with an online row selected.
    juce::String rememberedSlug;
    if (! online)
        if (const auto* selected = getSelectedItem(); selected != nullptr && selected->isOnline)
            rememberedSlug = selected->remoteSlug;

    onlineMode = online;
    selectedIndex = -1;

    if (online)
    {
        // The folder filter is cleared and the rows are emptied. Both callbacks fire, so views
        // show an empty list instead of stale local rows while the store syncs. Without a store,
        // the rows are asked of the community source directly.
        query.folder.clear();
        query.sortMode = sortMostDownloaded;
        results.clear();
        fireResultsChanged();
        fireSelectionChanged();
        // The rows come when the store reports its catalogue.
        if (catalogStore != nullptr)
            catalogStore->requestSync(Trigger::OnlineModeEntered);
        else
            refreshOnlineResults();
        return;
    }

    // Answers still on their way are dropped. Loading is then ended here, because no answer will
    // come to end it.
    if (communitySource != nullptr)
        communitySource->invalidatePendingAnswers();
    setLoading(false);
    // Only "Most Downloaded" falls back to "A-Z"; any other sort order the user chose is kept for
    // the local list.
    if (query.sortMode == sortMostDownloaded)
        query.sortMode = sortAtoZ;
    // The loop below runs on the rows of this fresh local search, and the first row carrying the
    // remembered slug is selected. A preset fetched by downloadSelected has that slug written into
    // its file, so it can be found this way.
    refresh();

    // A preset downloaded or published earlier stays selected in the local list.
    if (rememberedSlug.isNotEmpty())
        for (size_t i = 0; i < results.size(); ++i)
            if (results[i].remoteSlug == rememberedSlug)
            {
                setSelectedIndex(int(i));
                break;
            }
}

void PresetBrowserController::refreshOnlineResults()
{
    // Without a community source there is nothing to ask, so only the loading state is ended.
    if (communitySource == nullptr)
    {
        setLoading(false);
        return;
    }
    setLoading(true);
    // Both callbacks hold a weak reference, so an answer that arrives after the controller is
    // destroyed is ignored. An error ends loading and passes the message to onOnlineError.
    communitySource->fetch(
        query,
        [self = juce::WeakReference<PresetBrowserController>(this)](std::vector<BrowserItem> rows) {
            if (auto* alive = self.get())
                alive->applyOnlineResults(std::move(rows));
        },
        [self = juce::WeakReference<PresetBrowserController>(this)](const juce::String& message) {
            if (auto* alive = self.get())
            {
                alive->setLoading(false);
                if (alive->onOnlineError)
                    alive->onOnlineError(message);
            }
        });
}

void PresetBrowserController::applyOnlineResults(std::vector<BrowserItem> rows)
{
    // The mode may have changed while the answer was on its way.
    if (! onlineMode)
        return;

    // The answer replaces the rows wholesale. The selection is reset because an old index would
    // now point at a different row.
    results = std::move(rows);
    selectedIndex = -1;
    setLoading(false);
    fireResultsChanged();
    fireSelectionChanged();

    // An empty answer asks the store for more. For example, a search for "fuzz" with no mirror
    // matches calls requestSearchFallback("fuzz", tags), while an empty query with no rows asks
    // for a sync instead.
    if (results.empty() && catalogStore != nullptr)
    {
        if (query.text.isNotEmpty() || ! query.tags.isEmpty())
            catalogStore->requestSearchFallback(query.text, query.tags);
        else
            catalogStore->requestSync(Trigger::EmptyResult);
    }
}

//==============================================================================
bool PresetBrowserController::uploadSelected(std::function<void(const juce::String&)> onSuccess,
                                             std::function<void(int, const juce::String&)> onError)
{
    const auto* selected = getSelectedItem();
    if (selected == nullptr || selected->isOnline || selected->isFactory || client == nullptr)
        return false;
    // Preset types other than plugin and transfer function are never published, and they return
    // false with no callback. The same holds for a row whose file no longer exists.
    if (selected->type != PresetType::plugin && selected->type != PresetType::transferFunction)
        return false;
    if (! selected->file.existsAsFile())
        return false;
    // The row is copied because the pointer refers into results, and later reassignment of results
    // would invalidate it.
    const auto item = *selected;

    // The texts are captured now, so the slug written on success goes with the texts that were
    // actually published.
    PendingUpload pending { item.file, item.name, item.description, item.artist, item.tags, std::move(onSuccess),
                            std::move(onError) };

    juce::MemoryBlock payload;
    if (! PresetSerializer::makeUploadPayload(item.file, payload))
    {
        if (pending.onError)
            pending.onError(0, "Could not read preset file for upload");
        return false;
    }
    // The size is checked on the built payload. For example, 1,048,577 bytes exceeds
    // maxUploadBytes (1,048,576), so onError gets 413 and nothing is sent.
    if (payload.getSize() > maxUploadBytes)
    {
        if (pending.onError)
            pending.onError(413, "Preset is too large to share");
        return false;
    }

    // Tags go as one comma-joined string, and the type is sent as "preset" for plugin rows and
    // "curve" otherwise. whileAlive runs the answer only while the controller exists.
    client->uploadPreset(std::move(payload), item.file.getFileName(), item.name, item.description,
                         item.tags.joinIntoString(","), item.type == PresetType::plugin ? "preset" : "curve",
                         whileAlive<CommunityUploadResult>(this, [pending](PresetBrowserController& c, const CommunityUploadResult& r) {
                             c.handleUploadResult(r, pending);
                         }));
    return true;
}

void PresetBrowserController::handleUploadResult(const CommunityUploadResult& result, const PendingUpload& pending)
{
    // Error text or an empty slug both count as failure. The server's status code goes to onError,
    // and the file is left unchanged.
    if (result.error.isNotEmpty() || result.slug.isEmpty())
    {
        if (pending.onError)
            pending.onError(result.statusCode, describeCommunityFailure(result.errorKind, result.error, "Upload failed"));
        return;
    }
    // The local file now carries its catalogue slug.
    PresetSerializer::writeRemoteInfo(pending.file, result.slug, pending.name, pending.description, pending.tags,
                                      pending.artist);
    if (pending.onSuccess)
        pending.onSuccess(result.slug);
}

bool PresetBrowserController::downloadSelected(const juce::File& targetFolder, DownloadDone onDone,
                                               std::function<void(const juce::String&)> onError)
{
    const auto* selected = getSelectedItem();
    if (selected == nullptr || ! selected->isOnline || client == nullptr)
        return false;
    const auto item = *selected;

    // Already on this machine: nothing to fetch.
    if (item.remoteSlug.isNotEmpty() && library != nullptr)
        for (const auto& local : library->items)
            if (local.remoteSlug == item.remoteSlug && local.file.existsAsFile())
            {
                if (onDone)
                    onDone(local.file, false);
                return true;
            }

    PendingDownload pending { item, std::move(onDone), std::move(onError) };
    // The file extension follows the type: "qvxpreset" for plugin rows, "tfunc" for the rest.
    client->downloadPreset(item.remoteSlug, targetFolder, item.type == PresetType::plugin ? "qvxpreset" : "tfunc",
                           whileAlive<CommunityDownloadResult>(this, [pending](PresetBrowserController& c, const CommunityDownloadResult& r) {
                               c.handleDownloadResult(r, pending);
                           }));
    return true;
}

void PresetBrowserController::handleDownloadResult(const CommunityDownloadResult& result, const PendingDownload& pending)
{
    // A default or vanished file counts as failure even when no error text came back.
    if (result.error.isNotEmpty() || result.file == juce::File() || ! result.file.existsAsFile())
    {
        if (pending.onError)
            pending.onError(describeCommunityFailure(result.errorKind, result.error, "Download failed"));
        return;
    }
    // Only the file just written gets the catalogue's texts.
    const auto& item = pending.item;
    PresetSerializer::writeRemoteInfo(result.file, item.remoteSlug, item.name, item.description, item.tags, item.artist);
    if (pending.onDone)
        pending.onDone(result.file, true);
}

bool PresetBrowserController::previewSelected(std::function<void()> onDone, std::function<void(const juce::String&)> onError)
{
    const auto* selected = getSelectedItem();
    if (selected == nullptr || ! selected->isOnline || client == nullptr)
        return false;

    // The counter is raised before the request, so only the newest request matches it. If previews
    // 1 and 2 are both asked for, the answer to 1 finds 1 != 2 and is dropped, with no callback.
    PendingPreview pending { ++previewRequestCounter, *selected, std::move(onDone), std::move(onError) };
    const auto slug = pending.item.remoteSlug;
    client->fetchPresetBytes(slug, whileAlive<CommunityFetchResult>(this, [pending](PresetBrowserController& c, const CommunityFetchResult& r) {
                                 c.handlePreviewResult(r, pending);
                             }));
    return true;
}

void PresetBrowserController::handlePreviewResult(const CommunityFetchResult& result, const PendingPreview& pending)
{
    // A newer preview was asked for meanwhile.
    if (pending.number != previewRequestCounter)
        return;
    // Success needs both no error text and non-empty data; empty data without an error still goes
    // to onError.
    if (result.error.isEmpty() && ! result.data.isEmpty())
    {
        if (onPreviewBytes)
            onPreviewBytes(result.data, pending.item);
        if (pending.onDone)
            pending.onDone();
        return;
    }
    if (pending.onError)
        pending.onError(describeCommunityFailure(result.errorKind, result.error, "Preview failed"));
}
} // namespace Service
