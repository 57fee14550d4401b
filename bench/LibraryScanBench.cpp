// Adding a 100,000-file scan folder to an open preset browser:
// - BM_AddScanFolder_100000Files: the longest time the message thread is
//   blocked from the "Add Folder" choice until the folder's rows are listed,
//   with the library scanning in the background (as the editor runs it),
//   against the same addition with the scan on the message thread, measured
//   in the same run. The longest block should stay under 50 ms
//   (longest_block_ms).
// - BM_MessageThreadBlocks_140000FileScanFolders: with 140,000 files in two
//   scan folders of both kinds (the curve kind finds none there), the longest
//   message-thread block of a preset-bar save, of eight arrow presses (four
//   per kind, one kind empty) and of the window closing during a scan, each
//   absolute (goal: under 50 ms), against one walk of the folders on the
//   message thread, which each of them once cost.
// - BM_SingleFileChanges_140000Files: the same 140,000 files and a few real
//   presets in the user folder, both browsers open with their panels attached
//   as in the editor: the longest message-thread block of a metadata rename, a
//   delete, a preset-bar save (each heard by both browsers), a keystroke
//   (also the first after each change), a sort change through every order,
//   reopening and closing, each absolute (goal: under 50 ms), against one
//   change that rebuilds the library's caches over every row, as each single
//   change once did, measured in the same run.
// - BM_FirstChangeAfterScan_140000Files: the same browsers, each time over a
//   library whose scan has just ended: the longest message-thread block of
//   the first new file saved after the scan, into a folder already listed and
//   into one not listed yet, and of the next new file after each (goal: every
//   one under 50 ms), against the same baseline.
// The files are empty presets (listed as unreadable, read and indexed like
// any other) in 10 x 100 nested folders, made once per run.
#include "bench/BenchLibraryRoot.h"
#include "bench/BenchPresets.h"
#include "bench/MessageThreadProbe.h"
#include "browser/LibraryMetadata.h"
#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "browser/views/PresetBrowserPanel.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

using namespace Service;

namespace
{
constexpr int scanFolderFiles = 100000;

struct HugeScanFolder : bench::BenchLibraryRoot
{
    juce::File folder = root.getChildFile("Sample Library");
    juce::File more = root.getChildFile("More Samples");  // 40,000 more files
    juce::File curveUser = root.getChildFile("user/Curves");

    HugeScanFolder() : BenchLibraryRoot("qvx_scan_folder_bench")
    {
        user.createDirectory();
        for (int i = 0; i < scanFolderFiles; ++i)
        {
            const auto dir = folder.getChildFile("Pack " + juce::String(i % 10) + "/Bank " + juce::String(i % 1000 / 10));
            if (i < 1000)
                dir.createDirectory();
            std::ofstream(dir.getChildFile("Sound " + juce::String(i) + ".qvxpreset").getFullPathName().toStdString());
        }
        for (int i = 0; i < 40000; ++i)
        {
            const auto dir = more.getChildFile("Pack " + juce::String(i % 4) + "/Bank " + juce::String(i % 400 / 4));
            if (i < 400)
                dir.createDirectory();
            std::ofstream(dir.getChildFile("More " + juce::String(i) + ".qvxpreset").getFullPathName().toStdString());
        }
        curveUser.createDirectory();
    }

    static HugeScanFolder& get()
    {
        static HugeScanFolder instance;
        return instance;
    }
};

// The editor's browsers over the 140,000 files: both controllers open with
// their panels attached, the first background scan finished.
struct OpenBrowsers
{
    explicit OpenBrowsers(HugeScanFolder& tree)
    {
        for (auto* manager : { &patches, &curves })
            manager->extraScanFolders = { tree.folder, tree.more };
        library->setBackgroundScanning(true);
        topPanel->setBounds(0, 0, 900, 640);
        lanePanel->setBounds(0, 0, 600, 400);
        topLevel->open();
        lane->open();
        bench::MessageThreadProbe().pumpUntil([&] { return !library->isScanning(); });
    }

    PresetManager patches { [](juce::MemoryBlock& bytes, const juce::File&) { bytes.append("preset", 6); },
                            nullptr, nullptr, nullptr, "qvxpreset", {}, HugeScanFolder::get().user };
    PresetManager curves { nullptr, nullptr, nullptr, nullptr, "tfunc", {}, HugeScanFolder::get().curveUser };
    std::unique_ptr<LocalBrowserSource> library = std::make_unique<LocalBrowserSource>(
        &patches, &curves, readLibraryMetadata, "Full Patch", "Transfer Function");
    std::unique_ptr<PresetBrowserController> topLevel
        = std::make_unique<PresetBrowserController>(library.get(), &patches, &curves, 0);
    std::unique_ptr<PresetBrowserController> lane
        = std::make_unique<PresetBrowserController>(library.get(), &patches, &curves, 1);
    std::unique_ptr<Gui::PresetBrowserPanel> topPanel = std::make_unique<Gui::PresetBrowserPanel>(*topLevel);
    std::unique_ptr<Gui::PresetBrowserPanel> lanePanel = std::make_unique<Gui::PresetBrowserPanel>(*lane);
};

// An open browser over an empty user folder; the scan folder added as the
// folder chooser's answer does.
double addFolderBlockMs(bool inBackground, size_t& rows)
{
    auto& tree = HugeScanFolder::get();
    PresetManager manager(nullptr, nullptr, nullptr, nullptr, "qvxpreset", {}, tree.user);
    LocalBrowserSource library(&manager, nullptr, readLibraryMetadata, "Full Patch", "Transfer Function");
    library.setBackgroundScanning(inBackground);
    PresetBrowserController controller(&library, &manager, nullptr, 0);
    controller.open();
    Gui::PresetBrowserPanel panel(controller);
    panel.setBounds(0, 0, 900, 640);
    bench::MessageThreadProbe().pumpUntil([&] { return !library.isScanning(); });

    const auto block = bench::longestMessageThreadBlockMs([&] { panel.addScanFolder(false, tree.folder); },
                                                          [&] { return !library.isScanning(); });
    rows = controller.results.size();
    return block;
}

void BM_AddScanFolder_100000Files(benchmark::State& state)
{
    double longest = 0.0, baseline = 0.0;
    size_t rows = 0, baselineRows = 0;
    for (auto _ : state)
    {
        longest = std::max(longest, addFolderBlockMs(true, rows));
        state.PauseTiming();
        baseline = std::max(baseline, addFolderBlockMs(false, baselineRows));
        state.ResumeTiming();
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["baseline_block_ms"] = baseline;
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? longest / baseline : 0.0;
    state.counters["rows"] = double(rows);
    state.counters["baseline_rows"] = double(baselineRows);
}
BENCHMARK(BM_AddScanFolder_100000Files)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MessageThreadBlocks_140000FileScanFolders(benchmark::State& state)
{
    auto& tree = HugeScanFolder::get();
    const auto always = [] { return true; };
    double save = 0.0, arrows = 0.0, close = 0.0, walk = 0.0;
    for (auto _ : state)
    {
        PresetManager patches([](juce::MemoryBlock& bytes, const juce::File&) { bytes.append("preset", 6); }, nullptr,
                              nullptr, nullptr, "qvxpreset", {}, tree.user);
        PresetManager curves(nullptr, nullptr, nullptr, nullptr, "tfunc", {}, tree.curveUser);
        for (auto* manager : { &patches, &curves })
            manager->extraScanFolders = { tree.folder, tree.more };
        auto library = std::make_unique<LocalBrowserSource>(&patches, &curves, readLibraryMetadata, "Full Patch",
                                                            "Transfer Function");
        library->setBackgroundScanning(true);
        auto controller = std::make_unique<PresetBrowserController>(library.get(), &patches, &curves, 0);
        controller->open();
        bench::MessageThreadProbe().pumpUntil([&] { return !library->isScanning(); });

        save = std::max(save, bench::longestMessageThreadBlockMs(
                                  [&] { patches.savePreset(tree.user.getChildFile("Saved.qvxpreset")); }, always));
        arrows = std::max(arrows, bench::longestMessageThreadBlockMs(
                                      [&]
                                      {
                                          for (int i = 0; i < 4; ++i)
                                          {
                                              curves.loadNextPreset();
                                              patches.loadNextPreset();
                                          }
                                      },
                                      always));
        // Reopened (the folders are walked again on the worker), then the window goes.
        controller->close();
        controller->open();
        close = std::max(close, bench::longestMessageThreadBlockMs(
                                    [&]
                                    {
                                        controller.reset();
                                        library.reset();
                                    },
                                    always));

        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PresetManager::scanFolders(patches.getFolders(), {}).size());
        walk = std::max(walk, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        tree.user.getChildFile("Saved.qvxpreset").deleteFile();
        state.ResumeTiming();
    }
    state.counters["save_block_ms"] = save;
    state.counters["arrows_block_ms"] = arrows;
    state.counters["close_block_ms"] = close;
    state.counters["baseline_walk_ms"] = walk;
    state.counters["ratio_vs_baseline"] = walk > 0.0 ? std::max({ save, arrows, close }) / walk : 0.0;
}
BENCHMARK(BM_MessageThreadBlocks_140000FileScanFolders)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SingleFileChanges_140000Files(benchmark::State& state)
{
    auto& tree = HugeScanFolder::get();
    const auto always = [] { return true; };
    double rename = 0.0, remove = 0.0, save = 0.0, keystroke = 0.0, sort = 0.0, reopen = 0.0, close = 0.0;
    double baseline = 0.0, fileWrite = 0.0;
    size_t rows = 0;
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int n = 0; n < 8; ++n)
            bench::writeBenchPreset(tree.user, n);
        state.ResumeTiming();

        OpenBrowsers open(tree);
        auto& patches = open.patches;
        auto& library = open.library;
        auto& topLevel = open.topLevel;
        auto& lane = open.lane;
        auto& topPanel = open.topPanel;
        auto& lanePanel = open.lanePanel;
        rows = topLevel->results.size();

        const auto select = [&](const juce::String& fileName)
        {
            for (size_t i = 0; i < topLevel->results.size(); ++i)
                if (topLevel->results[i].file.getFileName() == fileName)
                    topLevel->setSelectedIndex(int(i));
        };
        const auto block = [&](auto&& action) { return bench::longestMessageThreadBlockMs(action, always); };
        // One keystroke and its undoing, each timed.
        const auto type = [&]
        {
            keystroke = std::max(keystroke, block([&] { topLevel->setSearchText("preset"); }));
            keystroke = std::max(keystroke, block([&] { topLevel->setSearchText(""); }));
        };

        // What the file system alone takes for one small preset write, in
        // the same moment: the rename and the save each write one file.
        fileWrite = std::max(fileWrite, block([&] { bench::writeBenchPreset(tree.user, 100 + round); }));
        tree.user.getChildFile("Preset " + juce::String(100 + round) + ".qvxpreset").deleteFile();
        select("Preset 3.qvxpreset");
        rename = std::max(rename, block([&] {
            topLevel->saveSelectedMetadata({ "Zulu " + juce::String(round++), "Renamed", "Tube", "Bench" });
        }));
        type();
        select("Preset 4.qvxpreset");
        remove = std::max(remove, block([&] { topLevel->deleteSelected(); }));
        type();
        save = std::max(save, block([&] { patches.savePreset(tree.user.getChildFile("Saved.qvxpreset")); }));
        type();
        for (const auto text : { "p", "pr", "pre", "pres", "prese", "preset", "preset 1", "preset", "pre", "" })
            keystroke = std::max(keystroke, block([&] { topLevel->setSearchText(text); }));
        for (const int mode : { sortLogical, sortNewest, sortOldest, sortAtoZ })
            sort = std::max(sort, block([&] { topLevel->setSortMode(mode); }));
        topLevel->close();
        reopen = std::max(reopen, bench::longestMessageThreadBlockMs([&] { topLevel->open(); },
                                                                      [&] { return !library->isScanning(); }));

        state.PauseTiming();
        baseline = std::max(baseline, block([&] {
            library->markChanged();
            topLevel->refresh();
            lane->refresh();
        }));
        state.ResumeTiming();

        close = std::max(close, block([&] {
            topPanel.reset();
            lanePanel.reset();
            topLevel.reset();
            lane.reset();
            library.reset();
        }));

        state.PauseTiming();
        tree.user.getChildFile("Saved.qvxpreset").deleteFile();
        state.ResumeTiming();
    }
    state.counters["rename_block_ms"] = rename;
    state.counters["delete_block_ms"] = remove;
    state.counters["save_block_ms"] = save;
    state.counters["keystroke_block_ms"] = keystroke;
    state.counters["sort_change_block_ms"] = sort;
    state.counters["reopen_block_ms"] = reopen;
    state.counters["close_block_ms"] = close;
    state.counters["baseline_rebuild_ms"] = baseline;
    state.counters["one_file_write_ms"] = fileWrite;
    state.counters["ratio_vs_baseline"]
        = baseline > 0.0 ? std::max({ rename, remove, save, keystroke, sort, reopen, close }) / baseline : 0.0;
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_SingleFileChanges_140000Files)->Unit(benchmark::kMillisecond)->Iterations(2);
// The first change after a scan finds every cache as the scan left it:
// nothing may be built over every row then, whatever folder the file is in.
void BM_FirstChangeAfterScan_140000Files(benchmark::State& state)
{
    auto& tree = HugeScanFolder::get();
    const auto always = [] { return true; };
    double firstListed = 0.0, nextListed = 0.0, firstNewFolder = 0.0, nextNewFolder = 0.0, baseline = 0.0;
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int n = 0; n < 8; ++n)
            bench::writeBenchPreset(tree.user, n);
        // An empty folder lists nothing: the first file saved in it makes it a folder of the tree.
        const auto fresh = tree.user.getChildFile("Fresh " + juce::String(round++));
        fresh.createDirectory();
        state.ResumeTiming();
        const auto save = [&](OpenBrowsers& open, const juce::File& file)
        { return bench::longestMessageThreadBlockMs([&] { open.patches.savePreset(file); }, always); };
        {
            OpenBrowsers open(tree);
            firstListed = std::max(firstListed, save(open, tree.user.getChildFile("Saved A.qvxpreset")));
            nextListed = std::max(nextListed, save(open, tree.user.getChildFile("Saved B.qvxpreset")));
            state.PauseTiming();
            baseline = std::max(baseline, bench::longestMessageThreadBlockMs([&] {
                open.library->markChanged();
                open.topLevel->refresh();
                open.lane->refresh();
            }, always));
            state.ResumeTiming();
        }
        {
            OpenBrowsers open(tree);
            firstNewFolder = std::max(firstNewFolder, save(open, fresh.getChildFile("Saved C.qvxpreset")));
            nextNewFolder = std::max(nextNewFolder, save(open, fresh.getChildFile("Saved D.qvxpreset")));
        }
        state.PauseTiming();
        for (const auto* name : { "Saved A.qvxpreset", "Saved B.qvxpreset" })
            tree.user.getChildFile(name).deleteFile();
        fresh.deleteRecursively();
        state.ResumeTiming();
    }
    state.counters["first_new_file_listed_folder_block_ms"] = firstListed;
    state.counters["next_new_file_listed_folder_block_ms"] = nextListed;
    state.counters["first_new_file_new_folder_block_ms"] = firstNewFolder;
    state.counters["next_new_file_new_folder_block_ms"] = nextNewFolder;
    state.counters["baseline_rebuild_ms"] = baseline;
    state.counters["ratio_vs_baseline"]
        = baseline > 0.0 ? std::max({ firstListed, nextListed, firstNewFolder, nextNewFolder }) / baseline : 0.0;
}
BENCHMARK(BM_FirstChangeAfterScan_140000Files)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace
