// The online catalogue's mirror at 10,000 records. Each benchmark measures its
// baseline in the same run and reports ratio_vs_baseline:
// - BM_CommunityFetch_10000Records: CommunityBrowserSource::fetch (filter,
//   sort, post) against LocalBrowserSource::search over the same 10,000 rows
//   (same matcher and sorter: the ratio should stay near 1).
// - BM_CatalogSave_10000Records: CommunityCatalogStore::save (both files,
//   each replaced in one step) against writing the same catalogue XML with
//   juce::XmlElement alone. A merge saves on the message thread: ms_per_call
//   should stay under 50.
// - BM_CatalogLoad_10000Records: CommunityCatalogStore::load against parsing
//   the same file with juce::XmlDocument alone.
#include "browser/LocalBrowserSource.h"
#include "community/CommunityBrowserSource.h"
#include "community/CommunityCatalogStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/JuceHttpTransport.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace Service;

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    // Elapsed seconds on the steady clock, so a change to the wall clock during a run cannot skew
    // a timing.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A store of 10,000 records in a temporary folder; made once per run.
struct Mirror
{
    // A fresh, not yet existing temporary folder for the store's files; the destructor removes it
    // again.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("qvx_catalog_bench", "");
    HalvikCommunityClient client { std::make_unique<JuceHttpTransport>(), "http://127.0.0.1:9" };
    std::unique_ptr<CommunityCatalogStore> store;
    // A plain local source that serves only as the baseline's searcher; it is given the same rows
    // the store holds once the store is filled.
    LocalBrowserSource rows { nullptr, nullptr, nullptr, "Full Patch", "Transfer Function" };

    Mirror()
    {
        // Each record gets two tags, tagPool[i % 12] and tagPool[(i / 7) % 12]; for i = 15 that is
        // "Grit" and "Tape".
        static const juce::StringArray tagPool { "Tube", "Fuzz", "Tape", "Grit", "Crunch", "Clean Boost",
                                                 "Diode", "Amp", "Pedal", "Maths", "Experimental", "Saturation" };
        CommunityListResult result;
        for (int i = 0; i < 10000; ++i)
        {
            CommunityPreset r;
            r.slug = "preset-" + juce::String(i);
            r.title = "Preset " + juce::String(i);
            r.author = "Artist " + juce::String(i % 50);
            r.description = "A sound for bench number " + juce::String(i);
            r.tags = { tagPool[i % tagPool.size()], tagPool[(i / 7) % tagPool.size()] };
            // Every third record (i = 0, 3, 6, ...) is a curve, the rest presets.
            r.type = i % 3 == 0 ? "curve" : "preset";
            r.fileSize = 2000 + i;
            // Download counts spread over 0 to 999, so the most-downloaded sort has varied keys to
            // order; i = 30 gives 1110 % 1000 = 110.
            r.downloadCount = (i * 37) % 1000;
            // Creation times one minute apart per record.
            r.createdAt = juce::Time(juce::int64(1600000000000) + juce::int64(i) * 60000).toISO8601(false);
            r.updatedAt = r.createdAt;
            result.items.push_back(std::move(r));
        }
        store = std::make_unique<CommunityCatalogStore>(client, folder);
        // The 10,000 records enter the store as one delta; the baseline rows are copied from the
        // store afterwards so both sides search identical items.
        store->applyDeltaRecords(result);
        rows.items = store->getItems();
    }

    ~Mirror()
    {
        // The store is released before its folder is deleted, so it no longer holds the files
        // being removed.
        store.reset();
        folder.deleteRecursively();
    }

    static Mirror& get()
    {
        // Built on first use and shared by all three catalogue benchmarks, so the 10,000 records
        // are made only once per run.
        static Mirror mirror;
        return mirror;
    }
};

BrowserQuery keystrokeQuery()
{
    BrowserQuery query;
    query.text = "sound 12";
    query.tags = { "tube" };
    // Sorting by downloads makes both the fetch and the local search sort as well as filter.
    query.sortMode = sortMostDownloaded;
    return query;
}

template <typename Measured, typename Baseline>
void runAgainst(benchmark::State& state, Measured&& measuredOp, Baseline&& baselineOp, std::function<void()> untimed = {})
{
    double measured = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        measuredOp();
        measured += secondsSince(start);

        state.PauseTiming();
        start = Clock::now();
        baselineOp();
        baseline += secondsSince(start);
        if (untimed)
            untimed();
        state.ResumeTiming();
    }
    state.counters["ms_per_call"] = 1000.0 * measured / double(state.iterations());
    state.counters["baseline_ms_per_call"] = 1000.0 * baseline / double(state.iterations());
    // A zero baseline reports a ratio of 0 rather than dividing by zero.
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
}

void BM_CommunityFetch_10000Records(benchmark::State& state)
{
    auto& mirror = Mirror::get();
    CommunityBrowserSource source(mirror.store.get());
    const auto query = keystrokeQuery();
    // Counts the rows the fetch's callback receives; the answer is posted, so the callback runs
    // from the message loop in the untimed step.
    size_t delivered = 0;
    runAgainst(
        state,
        [&] { source.fetch(query, [&](std::vector<BrowserItem> rows) { delivered += rows.size(); }, {}); },
        [&] { benchmark::DoNotOptimize(mirror.rows.search(query).size()); },
        // The posted answer is handed over outside both timings.
        [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(1); });
    state.counters["rows_delivered"] = double(delivered) / double(state.iterations());
}
BENCHMARK(BM_CommunityFetch_10000Records)->Unit(benchmark::kMillisecond);

// The catalogue as juce::XmlElement alone writes it.
void writePlainXml(const std::vector<BrowserItem>& items, const juce::File& target)
{
    juce::XmlElement root("CommunityCatalog");
    // Walking the items backwards and prepending each row keeps the document in the items' order
    // without walking the child list on every append.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
    {
        const auto& item = *it;
        auto* row = new juce::XmlElement("preset");
        root.prependChildElement(row);
        row->setAttribute("slug", item.remoteSlug);
        row->setAttribute("title", item.name);
        row->setAttribute("author", item.artist);
        row->setAttribute("description", item.description);
        row->setAttribute("tags", item.tags.joinIntoString("\n"));
        row->setAttribute("type", item.type == PresetType::plugin ? "preset" : "curve");
        row->setAttribute("fileSize", juce::String(item.fileSize));
        row->setAttribute("downloadCount", item.downloadCount);
        row->setAttribute("createdAt", juce::Time(item.createdAt).toISO8601(true));
        row->setAttribute("updatedAt", item.updatedAt);
    }
    root.writeTo(target);
}

void BM_CatalogSave_10000Records(benchmark::State& state)
{
    auto& mirror = Mirror::get();
    const auto plain = mirror.folder.getChildFile("plain.xml");
    runAgainst(
        state, [&] { mirror.store->save(); }, [&] { writePlainXml(mirror.store->getItems(), plain); });
    plain.deleteFile();
}
BENCHMARK(BM_CatalogSave_10000Records)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CatalogLoad_10000Records(benchmark::State& state)
{
    auto& mirror = Mirror::get();
    // Saving first makes sure the catalogue file exists and holds the current items before any
    // load is timed.
    mirror.store->save();
    const auto file = mirror.store->getCatalogFile();
    runAgainst(
        state, [&] { mirror.store->load(); },
        [&] { benchmark::DoNotOptimize(juce::XmlDocument::parse(file)->getNumChildElements()); });
    state.counters["rows"] = double(mirror.store->getItems().size());
}
BENCHMARK(BM_CatalogLoad_10000Records)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace
