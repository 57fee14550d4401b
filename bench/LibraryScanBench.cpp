// Adding a 100,000-file scan folder to an open preset browser:
// - BM_AddScanFolder_100000Files: the longest time the message thread is
//   blocked from the "Add Folder" choice until the folder's rows are listed,
//   with the library scanning in the background (as the editor runs it),
//   against the same addition with the scan on the message thread, measured
//   in the same run. The longest block should stay under 50 ms
//   (longest_block_ms).
// The files are empty presets (listed as unreadable, read and indexed like
// any other) in 10 x 100 nested folders, made once per run.
#include "bench/BenchLibraryRoot.h"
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
    }

    static HugeScanFolder& get()
    {
        static HugeScanFolder instance;
        return instance;
    }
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
} // namespace
