// Preset browser model over 10,000 presets. Each benchmark measures its
// baseline in the same run and reports ratio_vs_baseline:
// - BM_LibraryRebuild_10000Files: LocalBrowserSource::rebuild (rescans, reads
//   every file's metadata) against PresetManager::rescan of the same folders.
// - BM_PresetManagerRescan_10000Files: rescan against a plain recursive
//   listing of the same folders (the managers' own overhead).
// - BM_LibrarySearch / CountTags / FolderTree over 10,000 rows against copying
//   the 10,000 rows. One keystroke's search should stay under 5 ms
//   (ms_per_call).
// A deep library: 10,000 full patches in 4,000 nested user folders (five
// children a folder, down to six levels), written to disk once per run:
// - BM_Keystroke_BroadText / NarrowText / DropdownOpen: one keystroke's
//   whole update in a browser panel (the controller's query, the list, the
//   folder tree with its counts, and the tag dropdown's counts when it is
//   open), absolute per keystroke: mean and longest in wall time
//   (ms_per_call, longest_keystroke_ms) and in the message thread's own CPU
//   time (cpu_ms_per_call, longest_keystroke_cpu_ms), which a loaded machine
//   taking the core away does not inflate. Under 5 ms for any text.
// - BM_Keystroke_BroadText_Logical / Newest / Oldest: the broad text in the
//   other local sort orders, each under 5 ms too.
// - BM_NestedReopen_10000In4000Folders: the longest time the message thread
//   is blocked while the browser is opened again over the unchanged files
//   (the rows it has shown at once, the folders walked again on the library's
//   worker and the unchanged result taken in), against rebuilding the library
//   on the message thread as it was done before. The longest block should
//   stay under 50 ms (longest_block_ms).
#include "bench/BenchLibraryRoot.h"
#include "bench/BenchPresets.h"
#include "bench/MessageThreadProbe.h"
#include "browser/LibraryMetadata.h"
#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "browser/views/PresetBrowserPanel.h"
#include "platform/Folders.h"
#include "presets/FactoryOverrideStore.h"
#include "presets/PluginPresetFile.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"

#include <benchmark/benchmark.h>
#include <juce_data_structures/juce_data_structures.h>

#include <chrono>
#include <ctime>
#include <memory>

using namespace Service;

namespace
{
using bench::tagsFor;
using bench::writeBenchPreset;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The calling thread's own CPU time.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return 1000.0 * double(now.tv_sec) + double(now.tv_nsec) / 1.0e6;
}

// Times `measure` and, with the clock paused, `baseline` in each iteration;
// reports both per call and their ratio.
template <typename Measure, typename Baseline>
void timeAgainstBaseline(benchmark::State& state, Measure&& measure, Baseline&& baseline)
{
    double measured = 0.0, base = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        measure();
        measured += secondsSince(start);

        state.PauseTiming();
        start = Clock::now();
        baseline();
        base += secondsSince(start);
        state.ResumeTiming();
    }
    state.counters["ms_per_call"] = 1000.0 * measured / double(state.iterations());
    state.counters["baseline_ms_per_call"] = 1000.0 * base / double(state.iterations());
    state.counters["ratio_vs_baseline"] = base > 0.0 ? measured / base : 0.0;
}

// A plain recursive listing of the preset files below the folders.
int countPresetFiles(std::initializer_list<juce::File> folders)
{
    int listed = 0;
    for (const auto& folder : folders)
        for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
            listed += entry.getFile().getFileName().endsWithIgnoreCase("qvxpreset") ? 1 : 0;
    return listed;
}

// 10,000 small full-patch files: 400 factory, 4,600 user (in 20 subfolders),
// 2,500 in each of two scan folders (in 10 subfolders each), and 40 factory
// overrides (10 of them hiding). Made once per run.
struct PresetTree
{
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("qvx_browser_bench", "");
    std::unique_ptr<platform::ScopedFolderRoots> roots;
    juce::File factory = root.getChildFile("machine/Presets");
    juce::File user = root.getChildFile("user/Presets");
    juce::File scanA = root.getChildFile("scan/One");
    juce::File scanB = root.getChildFile("scan/Two");

    PresetTree()
    {
        roots = std::make_unique<platform::ScopedFolderRoots>(root.getChildFile("user"), root.getChildFile("machine"));
        int n = 0;
        auto write = [&](const juce::File& folder) { writeBenchPreset(folder, n++); };
        for (int i = 0; i < 400; ++i)
            write(factory.getChildFile("Bank " + juce::String(i % 4)));
        for (int i = 0; i < 4600; ++i)
            write(user.getChildFile("Folder " + juce::String(i % 20)));
        for (int i = 0; i < 2500; ++i)
            write(scanA.getChildFile("Sub " + juce::String(i % 10)));
        for (int i = 0; i < 2500; ++i)
            write(scanB.getChildFile("Sub " + juce::String(i % 10)));

        // A user who edited or hid a few factory presets.
        for (int i = 0; i < 40; ++i)
        {
            FactoryOverrideStore::Entry entry;
            entry.hidden = i % 4 == 0;
            entry.description = "Edited " + juce::String(i);
            FactoryOverrideStore::set("Presets/Bank " + juce::String(i % 4) + "/Preset " + juce::String(i) + ".qvxpreset",
                                      entry);
        }
    }

    ~PresetTree()
    {
        roots.reset();
        root.deleteRecursively();
    }

    std::unique_ptr<PresetManager> makeManager() const
    {
        auto manager = std::make_unique<PresetManager>(nullptr, nullptr, nullptr, nullptr, "qvxpreset", factory, user);
        manager->extraScanFolders.add(scanA);
        manager->extraScanFolders.add(scanB);
        return manager;
    }

    static PresetTree& get()
    {
        static PresetTree tree;
        return tree;
    }
};

void BM_LibraryRebuild_10000Files(benchmark::State& state)
{
    auto& tree = PresetTree::get();
    auto manager = tree.makeManager();
    std::unique_ptr<LocalBrowserSource> library;
    timeAgainstBaseline(
        state,
        [&] {
            // Every file read, as on the first opening.
            library = std::make_unique<LocalBrowserSource>(manager.get(), nullptr, readLibraryMetadata, "Full Patch",
                                                           "Transfer Function");
            library->rebuild();
            benchmark::DoNotOptimize(library->items.size());
        },
        [&] { manager->rescan(); });
    state.counters["rows"] = double(library->items.size());
}
BENCHMARK(BM_LibraryRebuild_10000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PresetManagerRescan_10000Files(benchmark::State& state)
{
    auto& tree = PresetTree::get();
    auto manager = tree.makeManager();
    timeAgainstBaseline(
        state, [&] { manager->rescan(); },
        [&] { benchmark::DoNotOptimize(countPresetFiles({ tree.factory, tree.user, tree.scanA, tree.scanB })); });
}
BENCHMARK(BM_PresetManagerRescan_10000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

// 10,000 rows in memory, as a rebuild leaves them.
LocalBrowserSource& rowLibrary()
{
    static LocalBrowserSource library(nullptr, nullptr, nullptr, "Full Patch", "Transfer Function");
    static const bool filled = []
    {
        auto& l = library;
        for (int i = 0; i < 10000; ++i)
        {
            BrowserItem item;
            item.file = juce::File("/presets/Folder " + juce::String(i % 40) + "/Preset " + juce::String(i) + ".qvxpreset");
            item.type = i % 3 == 0 ? PresetType::transferFunction : PresetType::plugin;
            item.name = "Preset " + juce::String(i);
            item.artist = "Artist " + juce::String(i % 50);
            item.description = "A sound for bench number " + juce::String(i);
            item.tags.addTokens(tagsFor(i), ",", "");
            item.tags.trim();
            item.derivedTags = item.type == PresetType::plugin ? juce::StringArray { "QVX", "Blend" }
                                                               : juce::StringArray { "Single" };
            item.createdAt = juce::int64(1600000000000) + i;
            item.folder = i % 2 == 0 ? "User/Folder " + juce::String(i % 40) : "Scan/Sub " + juce::String(i % 10);
            item.searchText = makeSearchText(item);
            l.items.push_back(std::move(item));
        }
        l.items.sort(sortAtoZ);
        return true;
    }();
    juce::ignoreUnused(filled);
    return library;
}

template <typename Operation>
void runAgainstCopy(benchmark::State& state, Operation&& operation)
{
    auto& library = rowLibrary();
    timeAgainstBaseline(
        state, [&] { operation(library); },
        [&] {
            auto copy = library.items.copyRows();
            benchmark::DoNotOptimize(copy.data());
        });
}

BrowserQuery keystrokeQuery()
{
    BrowserQuery query;
    query.text = "sound 12";
    query.tags = { "tube" };
    return query;
}

void BM_LibrarySearch_TextAndTag_10000Rows(benchmark::State& state)
{
    const auto query = keystrokeQuery();
    runAgainstCopy(state, [&](LocalBrowserSource& l) { benchmark::DoNotOptimize(l.search(query).size()); });
}
BENCHMARK(BM_LibrarySearch_TextAndTag_10000Rows)->Unit(benchmark::kMillisecond);

void BM_LibraryCountTags_10000Rows(benchmark::State& state)
{
    const auto query = keystrokeQuery();
    runAgainstCopy(state, [&](LocalBrowserSource& l) { benchmark::DoNotOptimize(l.countTags(query).size()); });
}
BENCHMARK(BM_LibraryCountTags_10000Rows)->Unit(benchmark::kMillisecond);

void BM_LibraryFolderTree_10000Rows(benchmark::State& state)
{
    const auto query = keystrokeQuery();
    runAgainstCopy(state, [&](LocalBrowserSource& l) { benchmark::DoNotOptimize(l.buildFolderTree(query).totalCount); });
}
BENCHMARK(BM_LibraryFolderTree_10000Rows)->Unit(benchmark::kMillisecond);

constexpr int folderCount = 4000;
constexpr int presetCount = 10000;

// Folder f (from 1) lies in folder (f - 1) / 5; folders 1 to 5 lie in the user folder.
juce::String folderPath(int f)
{
    juce::StringArray parts;
    for (; f > 0; f = (f - 1) / 5)
        parts.insert(0, "Folder " + juce::String(f));
    return parts.joinIntoString("/");
}

struct NestedTree : bench::BenchLibraryRoot
{
    NestedTree() : BenchLibraryRoot("qvx_browser_nested_bench")
    {
        for (int n = 0; n < presetCount; ++n)
            writeBenchPreset(user.getChildFile(folderPath(1 + n % folderCount)), n);
    }

    static NestedTree& get()
    {
        static NestedTree tree;
        return tree;
    }
};

// One keystroke's whole update in an open browser panel over the deep
// library, in absolute time per keystroke (the goal is under 5 ms for any
// text): typing a broad text that most rows match ("sound 1", then deleting
// back), a narrow one ("preset 4321") and the broad one with the filter
// dropdown open, whose tag counts follow the text. The baseline is the least
// any filter does: one pass testing the text against every row's search text.
void keystrokes(benchmark::State& state, const juce::String& typed, bool dropdownOpen, int sortMode = sortAtoZ)
{
    auto& tree = NestedTree::get();
    PresetManager manager(nullptr, nullptr, nullptr, nullptr, "qvxpreset", tree.factory, tree.user);
    LocalBrowserSource library(&manager, nullptr, readLibraryMetadata, "Full Patch", "Transfer Function");
    PresetBrowserController controller(&library, &manager, nullptr, 0);
    controller.open();
    Gui::PresetBrowserPanel panel(controller);
    panel.setBounds(0, 0, 900, 640);
    if (dropdownOpen)
        panel.getFilterButton().toggleDropdown();
    controller.setSortMode(sortMode);

    int step = 0;
    juce::String text;
    double longest = 0.0, longestCpu = 0.0, cpu = 0.0;
    timeAgainstBaseline(
        state,
        [&] {
            const int length = 1 + step++ % (2 * typed.length() - 1);
            text = typed.substring(0, length <= typed.length() ? length : 2 * typed.length() - length);
            const auto start = Clock::now();
            const auto startCpu = threadCpuMs();
            controller.setSearchText(text);
            const auto usedCpu = threadCpuMs() - startCpu;
            longest = std::max(longest, 1000.0 * secondsSince(start));
            longestCpu = std::max(longestCpu, usedCpu);
            cpu += usedCpu;
        },
        [&] {
            const auto words = makeQueryWords(text);
            int matching = 0;
            for (const auto& item : library.items)
                matching += item.matchesWords(words) ? 1 : 0;
            benchmark::DoNotOptimize(matching);
        });
    state.counters["longest_keystroke_ms"] = longest;
    state.counters["longest_keystroke_cpu_ms"] = longestCpu;
    state.counters["cpu_ms_per_call"] = cpu / double(state.iterations());
    state.counters["rows"] = double(library.items.size());
    state.counters["listed_at_end"] = double(controller.results.size());
    state.counters["dropdown_rows"] = dropdownOpen ? double(panel.getFilterButton().getDropdown().getRows().size()) : 0.0;
}

void BM_Keystroke_BroadText_10000In4000Folders(benchmark::State& state)
{
    keystrokes(state, "sound 1", false);
}
BENCHMARK(BM_Keystroke_BroadText_10000In4000Folders)->Unit(benchmark::kMillisecond)->Iterations(130);

void BM_Keystroke_NarrowText_10000In4000Folders(benchmark::State& state)
{
    keystrokes(state, "preset 4321", false);
}
BENCHMARK(BM_Keystroke_NarrowText_10000In4000Folders)->Unit(benchmark::kMillisecond)->Iterations(210);

void BM_Keystroke_DropdownOpen_10000In4000Folders(benchmark::State& state)
{
    keystrokes(state, "sound 1", true);
}
BENCHMARK(BM_Keystroke_DropdownOpen_10000In4000Folders)->Unit(benchmark::kMillisecond)->Iterations(130);

// The broad text in the other local orders: each keystroke walks the kept
// order and keeps the matching rows, sorting nothing again.
void BM_Keystroke_BroadText_Logical_10000In4000Folders(benchmark::State& state)
{
    keystrokes(state, "sound 1", false, sortLogical);
}
BENCHMARK(BM_Keystroke_BroadText_Logical_10000In4000Folders)->Unit(benchmark::kMillisecond)->Iterations(130);

void BM_Keystroke_BroadText_Newest_10000In4000Folders(benchmark::State& state)
{
    keystrokes(state, "sound 1", false, sortNewest);
}
BENCHMARK(BM_Keystroke_BroadText_Newest_10000In4000Folders)->Unit(benchmark::kMillisecond)->Iterations(130);

void BM_Keystroke_BroadText_Oldest_10000In4000Folders(benchmark::State& state)
{
    keystrokes(state, "sound 1", false, sortOldest);
}
BENCHMARK(BM_Keystroke_BroadText_Oldest_10000In4000Folders)->Unit(benchmark::kMillisecond)->Iterations(130);

void BM_NestedReopen_10000In4000Folders(benchmark::State& state)
{
    auto& tree = NestedTree::get();
    PresetManager manager(nullptr, nullptr, nullptr, nullptr, "qvxpreset", tree.factory, tree.user);
    LocalBrowserSource library(&manager, nullptr, readLibraryMetadata, "Full Patch", "Transfer Function");
    library.setBackgroundScanning(true);
    PresetBrowserController controller(&library, &manager, nullptr, 0);
    Gui::PresetBrowserPanel panel(controller);
    panel.setBounds(0, 0, 900, 640);
    // The first opening reads every file.
    controller.open();
    bench::MessageThreadProbe().pumpUntil([&] { return !library.isScanning(); });

    double longest = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        controller.close();
        const auto block = bench::longestMessageThreadBlockMs([&] { controller.open(); },
                                                              [&] { return !library.isScanning(); });
        longest = std::max(longest, block);

        state.PauseTiming();
        const auto start = Clock::now();
        library.rebuild();
        controller.refresh();
        baseline += 1000.0 * secondsSince(start);
        state.ResumeTiming();
    }
    baseline /= double(state.iterations());
    state.counters["longest_block_ms"] = longest;
    state.counters["baseline_ms_per_call"] = baseline;
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? longest / baseline : 0.0;
    state.counters["rows"] = double(controller.results.size());
}
BENCHMARK(BM_NestedReopen_10000In4000Folders)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
