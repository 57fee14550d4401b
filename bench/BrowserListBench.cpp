// Preset browser list: painting the visible part of the result list.
// - BM_ListPaint_10000Rows: one 600 by 400 paint of the list content over
//   10,000 rows against the same paint over 10 rows (the baseline, measured in
//   the same run). Only rows inside the clip are painted, so ratio_vs_baseline
//   stays near 1 however long the list is.
#include "browser/PresetBrowserController.h"
#include "browser/views/PresetBrowserListView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ListRig
{
    explicit ListRig(int rows)
    {
        for (int i = 0; i < rows; ++i)
        {
            Service::BrowserItem item;
            item.name = "Preset number " + juce::String(i);
            item.artist = i % 3 == 0 ? juce::String() : "Artist " + juce::String(i % 17);
            item.type = Service::PresetType::plugin;
            controller.results.push_back(item);
        }
        controller.selectedIndex = 3;
        list.setBounds(0, 0, 600, 400);
        list.updateContent();
    }

    void paint()
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        list.getContent().paint(g);
    }

    Service::PresetBrowserController controller { nullptr, nullptr, nullptr, 0 };
    Gui::PresetBrowserListView list { controller };
    juce::Image image { juce::Image::ARGB, 600, 400, true };
};
} // namespace

void BM_ListPaint_10000Rows(benchmark::State& state)
{
    ListRig big(10000), small(10);
    big.paint();
    small.paint();
    double measured = 0.0, baseline = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        big.paint();
        measured += secondsSince(start);

        start = Clock::now();
        small.paint();
        baseline += secondsSince(start);
    }
    state.counters["ratio_vs_baseline"] = baseline > 0.0 ? measured / baseline : 0.0;
}
BENCHMARK(BM_ListPaint_10000Rows)->Unit(benchmark::kMicrosecond);
