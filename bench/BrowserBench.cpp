// Preset browser model over 10,000 presets. Each benchmark measures its
// baseline in the same run and reports ratio_vs_baseline:
// - BM_LibraryRebuild_10000Files: LocalBrowserSource::rebuild (rescans, reads
//   every file's metadata) against PresetManager::rescan of the same folders.
// - BM_PresetManagerRescan_10000Files: rescan against a plain recursive
//   listing of the same folders (the managers' own overhead).
// - BM_LibrarySearch / CountTags / FolderTree over 10,000 rows against copying
//   the 10,000 rows. One keystroke's search should stay under 5 ms
//   (ms_per_call).
#include "browser/LocalBrowserSource.h"
#include "platform/Folders.h"
#include "presets/FactoryOverrideStore.h"
#include "presets/PluginPresetFile.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"

#include <benchmark/benchmark.h>
#include <juce_data_structures/juce_data_structures.h>

#include <chrono>
#include <memory>

using namespace Service;

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const juce::StringArray& tagPool()
{
    static const juce::StringArray tags { "Tube", "Fuzz", "Tape", "Grit", "Crunch", "Clean Boost", "Diode",
                                          "Amp",  "Pedal", "Maths", "Experimental", "Saturation" };
    return tags;
}

juce::String tagsFor(int i)
{
    return tagPool()[i % tagPool().size()] + ", " + tagPool()[(i / 7) % tagPool().size()];
}

BrowserMetadata readMetadata(const juce::File& file)
{
    BrowserMetadata result;
    if (file.hasFileExtension("qvxpreset"))
    {
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData(bytes))
            return result;
        const auto m = PluginPresetFile::readMetadata(bytes.getData(), int(bytes.getSize()));
        result.name = m.name;
        result.description = m.description;
        result.tags = m.tags;
        result.artist = m.artist;
        result.numLanes = m.numLanes;
        result.mixerMode = m.mixerMode;
        if (m.createdAt.isNotEmpty())
            result.createdAt = juce::Time::fromISO8601(m.createdAt).toMilliseconds();
        return result;
    }
    if (file.hasFileExtension("tfunc"))
        return PresetSerializer::readBrowserMetadata(file);
    return result;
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
        auto write = [&](const juce::File& folder)
        {
            juce::ValueTree tree(PluginPresetFile::rootType);
            tree.setProperty("formatVersion", PluginPresetFile::formatVersion, nullptr);
            juce::ValueTree metadata("metadata");
            metadata.setProperty("name", "Preset " + juce::String(n), nullptr);
            metadata.setProperty("tags", tagsFor(n), nullptr);
            metadata.setProperty("description", "A sound for bench number " + juce::String(n), nullptr);
            metadata.setProperty("artist", "Artist " + juce::String(n % 50), nullptr);
            metadata.setProperty("createdAt", juce::Time(juce::int64(1600000000000) + n * 60000).toISO8601(true), nullptr);
            tree.appendChild(metadata, nullptr);
            juce::ValueTree mixer("LaneMixer");
            mixer.setProperty("numLanes", 1 + n % 4, nullptr);
            mixer.setProperty("mixerMode", n % 3, nullptr);
            tree.appendChild(mixer, nullptr);
            const auto file = folder.getChildFile("Preset " + juce::String(n) + ".qvxpreset");
            folder.createDirectory();
            juce::FileOutputStream out(file);
            tree.writeToStream(out);
            ++n;
        };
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
    LocalBrowserSource library(manager.get(), nullptr, readMetadata, "Full Patch", "Transfer Function");
    double measured = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        library.rebuild();
        measured += secondsSince(start);
        benchmark::DoNotOptimize(library.items.data());

        state.PauseTiming();
        start = Clock::now();
        manager->rescan();
        baseline += secondsSince(start);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(library.items.size());
    state.counters["ms_per_call"] = 1000.0 * measured / double(state.iterations());
    state.counters["baseline_ms_per_call"] = 1000.0 * baseline / double(state.iterations());
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
}
BENCHMARK(BM_LibraryRebuild_10000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PresetManagerRescan_10000Files(benchmark::State& state)
{
    auto& tree = PresetTree::get();
    auto manager = tree.makeManager();
    double measured = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        manager->rescan();
        measured += secondsSince(start);

        state.PauseTiming();
        start = Clock::now();
        int listed = 0;
        for (const auto& folder : { tree.factory, tree.user, tree.scanA, tree.scanB })
            for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
                listed += entry.getFile().getFileName().endsWithIgnoreCase("qvxpreset") ? 1 : 0;
        benchmark::DoNotOptimize(listed);
        baseline += secondsSince(start);
        state.ResumeTiming();
    }
    state.counters["ms_per_call"] = 1000.0 * measured / double(state.iterations());
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
}
BENCHMARK(BM_PresetManagerRescan_10000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

// 10,000 rows in memory, as a rebuild leaves them.
LocalBrowserSource& rowLibrary()
{
    static LocalBrowserSource library = []
    {
        LocalBrowserSource l(nullptr, nullptr, nullptr, "Full Patch", "Transfer Function");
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
        sortBrowserItems(l.items, sortAtoZ);
        return l;
    }();
    return library;
}

template <typename Operation>
void runAgainstCopy(benchmark::State& state, Operation&& operation)
{
    auto& library = rowLibrary();
    double measured = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        operation(library);
        measured += secondsSince(start);

        state.PauseTiming();
        start = Clock::now();
        auto copy = library.items;
        benchmark::DoNotOptimize(copy.data());
        baseline += secondsSince(start);
        state.ResumeTiming();
    }
    state.counters["ms_per_call"] = 1000.0 * measured / double(state.iterations());
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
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
} // namespace
