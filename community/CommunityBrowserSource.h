#pragma once

#include "browser/BrowserItem.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

namespace Service
{
class CommunityCatalogStore;

// Answers the browser's online queries from the catalogue mirror: filtered
// with the browser's matching rules, sorted in the query's order, and handed
// back later on the message thread. Only the latest fetch is answered.
class CommunityBrowserSource
{
public:
    using ResultsCallback = std::function<void(std::vector<BrowserItem>)>;
    using ErrorCallback = std::function<void(const juce::String&)>;

    explicit CommunityBrowserSource(CommunityCatalogStore* store);
    ~CommunityBrowserSource();

    // The results arrive on the message thread after this returns, unless a
    // newer fetch (or invalidatePendingAnswers) came first or the source is
    // gone by then. The mirror is local: the error callback is never called.
    void fetch(const BrowserQuery& query, ResultsCallback onResults, ErrorCallback onError);

    // Drops every answer still on its way.
    void invalidatePendingAnswers() { generation.fetch_add(1); }

    CommunityCatalogStore* store = nullptr; // not owned
    std::atomic<int> generation { 0 };

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(CommunityBrowserSource)
    JUCE_DECLARE_NON_COPYABLE(CommunityBrowserSource)
};
} // namespace Service
