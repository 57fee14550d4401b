/*
 * Runs the browser's query over the store's rows at once, then delivers the rows later from the
 * message queue. Each fetch takes a new generation number, and a delivery whose number is no
 * longer the latest is dropped.
 */
#include "community/CommunityBrowserSource.h"

#include "community/CommunityCatalogStore.h"

namespace Service
{
CommunityBrowserSource::CommunityBrowserSource(CommunityCatalogStore* s) : store(s) {}

CommunityBrowserSource::~CommunityBrowserSource() = default;

void CommunityBrowserSource::fetch(const BrowserQuery& query, ResultsCallback onResults, ErrorCallback)
{
    // fetch_add returns the old value, so the first fetch is generation 1;
    // invalidatePendingAnswers bumps the same counter, which outdates every answer still queued.
    const int fetchGeneration = generation.fetch_add(1) + 1;

    std::vector<BrowserItem> rows;
    // Without a store the result is empty, but it is still delivered later like any other.
    if (store != nullptr)
        rows = searchBrowserItems(store->getItems(), query);

    // Always later, never within fetch: the caller may still be setting up.
    juce::MessageManager::callAsync([self = juce::WeakReference<CommunityBrowserSource>(this), fetchGeneration,
                                     onResults = std::move(onResults), rows = std::move(rows)]() mutable {
        auto* source = self.get();
        if (source == nullptr || source->generation.load() != fetchGeneration || ! onResults)
            return;
        onResults(std::move(rows));
    });
}
} // namespace Service
