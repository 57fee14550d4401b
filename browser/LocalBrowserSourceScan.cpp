// The background side of LocalBrowserSource: a reindex walks the folders and
// reads metadata on a worker thread, then hands the finished index to the
// message thread, which installs it in one step.
#include "browser/LocalBrowserSource.h"
#include "browser/ReleaseOffThread.h"
#include "platform/DetachedWork.h"

#include <juce_events/juce_events.h>

namespace Service
{
void LocalBrowserSource::addListener(Listener* listener)
{
    listeners.addIfNotAlreadyThere(listener);
}

void LocalBrowserSource::removeListener(Listener* listener)
{
    listeners.removeAllInstancesOf(listener);
}

bool LocalBrowserSource::takePreparedResults(Listener* listener, const BrowserQuery& query,
                                             BrowserRows& rows)
{
    if (finishing == nullptr)
        return false;
    for (size_t i = 0; i < finishing->queries.size() && i < finishing->prepared.size(); ++i)
    {
        const auto& [asker, asked] = finishing->queries[i];
        if (asker == listener && asked == query)
        {
            rows = std::move(finishing->prepared[i]);
            finishing->queries[i].first = nullptr;  // taken once
            return true;
        }
    }
    return false;
}

void LocalBrowserSource::reindex()
{
    reindex(true);
}

void LocalBrowserSource::reindex(bool announce)
{
    if (!backgroundScanning)
    {
        rebuild(announce);
        return;
    }
    if (job != nullptr)
    {
        // The worker only reads the folders, so they can be compared while it runs.
        PresetManager* managers[2] = { fullPatchManager, transferFunctionManager };
        bool same = true;
        for (int kind = 0; kind < 2 && same; ++kind)
            same = job->context.present[kind] == (managers[kind] != nullptr)
                && (managers[kind] == nullptr || job->context.folders[kind] == managers[kind]->getFolders());
        if (same)
        {
            // It may have passed files changed since it began: once its
            // rows are in, another scan looks again.
            scanAgain = true;
            announceAgain = announceAgain || announce;
            return;
        }
        // What the cancelled scan was to announce, this one does.
        announce = announce || job->announce;
        cancelScan();
    }
    startScan(announce);
}

void LocalBrowserSource::startScan(bool announce)
{
    scanAgain = false;
    announceAgain = false;
    auto next = std::make_shared<ScanJob>();
    next->owner = this;
    next->announce = announce;
    next->context = makeContext(true);
    for (auto* listener : listeners)
        if (const auto* query = listener->queryToPrepare())
            next->queries.emplace_back(listener, *query);
    job = next;

    // Detached: the job is shared with the worker, which may outlive the
    // library while a read it is inside of finishes.
    platform::runDetached([self = next, full = fullPatchLabel, curves = transferFunctionLabel]() mutable
    {
        auto result = scanLibrary(self->context, self->cancelled);
        if (result.complete && !self->cancelled.load())
        {
            self->shape = makeFolderShape(result.items, full, curves);
            // The local orders and the path index too: the message thread
            // only installs them.
            for (int mode = sortAtoZ; mode <= sortOldest; ++mode)
            {
                self->orders.rows[mode] = makeSortOrder(result.items, mode);
                self->orders.built[mode] = true;
            }
            self->orders.rowCount = result.items.size();
            self->paths = makePathIndex(result.items);
            // The listeners' first rows, copied here rather than on the message thread.
            for (const auto& [listener, query] : self->queries)
                self->prepared.push_back(searchBrowserRows(result.items, query));
        }
        self->result = std::move(result);
        if (self->cancelled.load())
            return;
        // The message thread sets `cancelled` before it lets the source go,
        // so the owner is alive whenever this finds it clear there.
        juce::MessageManager::callAsync([self]
        {
            if (!self->cancelled.load())
                self->owner->finishScan(self);
        });
        self.reset();
    });

    for (auto* listener : juce::Array<Listener*>(listeners))
        if (listeners.contains(listener))
            listener->libraryScanStarted();
}

void LocalBrowserSource::cancelScan()
{
    scanAgain = false;
    announceAgain = false;
    if (job == nullptr)
        return;
    // Never waits: the worker stops at its next file and drops what it found.
    // The library's own reads and the files changed meanwhile stay as they are.
    job->cancelled = true;
    job.reset();
}

void LocalBrowserSource::finishScan(const std::shared_ptr<ScanJob>& finished)
{
    if (finished != job)
        return;
    auto done = std::move(job);
    job.reset();

    // Rows updated over the result make the worker's searches stale.
    const bool searchesHold = updatedDuringScan.isEmpty();
    const bool unchanged = !scanChanged(done->context, searchesHold);
    const bool wasIndexed = indexed;
    if (unchanged)
    {
        readCache = std::make_shared<const ReadCache>(std::move(done->context.cache));
        readAgain.clear();
    }
    else
    {
        const bool complete = done->result.complete;
        install(std::move(done->result), std::move(done->context));
        if (complete)
        {
            shape = std::move(done->shape);
            shape.generation = generation;
            orders = std::move(done->orders);
            orders.generation = generation;
            pathIndex = std::move(done->paths);
            pathIndex.generation = generation;
        }
        const auto updated = std::move(updatedDuringScan);
        updatedDuringScan.clear();
        for (const auto& file : updated)
        {
            // Read again by the next scan too: this one may have read it before the change.
            readAgain.insert(file.getFullPathName());
            applyFileChange(file);
        }
        // The lists hear of the scan as a whole, not of each replayed file.
        lastChange = {};
        // A replayed row takes its "A-Z" place as any single-file change
        // does (applyFileChange keeps the scan's order), as a fresh index lists it.
        jassert(rowsInNameOrder());
    }

    finishing = searchesHold ? done.get() : nullptr;
    for (auto* listener : juce::Array<Listener*>(listeners))
        if (listeners.contains(listener))
            listener->libraryScanFinished(!unchanged);
    finishing = nullptr;
    announceFoldersChanged(wasIndexed, !unchanged, done->announce);
    // What waited for the first index (an arrow pressed before it) runs
    // once the lists hold it.
    runIndexedActions();
    // What the worker kept (its reads of the previous scan among them) is
    // freed elsewhere when the library is large.
    if (items.size() >= bulkRows)
    {
        struct Kept
        {
            IndexContext context;
            LibraryScanResult result;
            std::vector<BrowserRows> prepared;
        };
        releaseOffThread(Kept { std::move(done->context), std::move(done->result), std::move(done->prepared) });
    }
    if (scanAgain && job == nullptr)
        startScan(announceAgain);
}
} // namespace Service
