// How long a change takes to reach the table the audio reads, as a host drives the
// plug-in: an audio thread processing blocks in real time (48 kHz, blocks of 64 to
// 1024 samples), the message thread running as in a host, with and without a window.
//
// Change kinds, each flipped between two states whose tables differ:
//   0 morph     the host moves "morph" on the audio thread over four equation lanes
//               that read it (the blend amount moves at once, the equation lanes follow
//               from the message thread: two changes)
//   1 ramp      the host ramps an automation slot (a lane amplitude) over eight blocks;
//               timed from the ramp's last step
//   2 edit      a lane's equation is replaced through the controller (message thread)
//   3 patch     a whole-plug-in preset is loaded (message thread)
// Each trial times the host's change to the first block that reads the table holding
// all of it, at that block's place in the audio's schedule (a change made on the audio
// thread is timed at its block's place too). Goal: the 99th percentile at most 50 ms. The baseline, measured in the same
// rig, is one weight change made while no table is pending: the floor the block size sets.
// Run under an X server (xvfb-run) for the window cases. QVX_LATENCY_TRIALS sets the
// trials per case (default 60).
#include "editing/CurveEditorController.h"
#include "editor/PluginProcessorEditor.h"
#include "engine/SeamlessTransferFunction.h"
#include "platform/Folders.h"
#include "processor/PluginAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using Table = std::vector<double>;

constexpr double sampleRate = 48000.0;
constexpr double goalMs = 50.0;
constexpr double timeoutMs = 2000.0;
constexpr int rampSteps = 8;
const char* const kindNames[] = { "morph", "ramp", "edit", "patch" };

int trialsPerCase()
{
    if (const char* text = std::getenv("QVX_LATENCY_TRIALS"))
        return std::max(5, std::atoi(text));
    return 60;
}

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

bool sameTable(const Table& a, const double* b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 1.0e-9)
            return false;
    return true;
}

// An audio thread that runs blocks in real time, makes the host's own changes at the
// start of a block, and notes the first block that reads a wanted table.
class HostAudio
{
public:
    HostAudio(PluginAudioProcessor& p, int block) : processor(p), blockSize(block), buffer(2, block)
    {
        thread = std::thread([this] { run(); });
    }

    ~HostAudio()
    {
        running = false;
        thread.join();
    }

    // The host's change, run on the audio thread at the start of the next block(s):
    // step(k) for k = 0 .. steps - 1, one per block. The trial's clock starts at the last.
    void hostChange(std::function<void(int)> step, int steps)
    {
        while (hostSteps.load() != 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        hostStep = std::move(step);
        hostSteps = steps;
    }

    // Arms the watch for a table; the change's time is set by the caller (message
    // thread changes) or by the last host step.
    void watchFor(const Table* table)
    {
        matched = false;
        wanted.store(table);
    }
    void setChangeTime(Clock::time_point t) { changeTime.store(t.time_since_epoch().count()); }
    bool isMatched() const { return matched.load(); }
    double latencyMs() const
    {
        return msBetween(Clock::time_point(Clock::duration(changeTime.load())), Clock::time_point(Clock::duration(matchTime.load())));
    }

    // The table the audio reads once everything settled.
    Table copyFront()
    {
        copied = false;
        copyRequested = true;
        while (!copied.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        return front;
    }

private:
    void run()
    {
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(blockSize / sampleRate));
        auto next = Clock::now();
        int lastFront = -1;
        auto& lut = processor.getEngine().getLutState();
        // As a host's audio thread: real-time where the system allows it.
        sched_param rt {};
        rt.sched_priority = 50;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &rt);
        while (running.load())
        {
            // Each block is timed at its place in the audio's schedule, the time its sound
            // stands for, whether or not the thread ran a little late for it.
            const auto blockStart = next;
            if (const int steps = hostSteps.load(); steps > 0)
            {
                hostStep(hostStepIndex++);
                if (hostStepIndex == steps)
                {
                    setChangeTime(blockStart);
                    hostStepIndex = 0;
                    hostSteps = 0;
                }
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(ch, i, 0.5f * std::sin(0.01f * (float) (i + ch)));
            processor.processBlock(buffer, midi);

            // Every block is compared while a table is wanted, not only those that took
            // a new one: nothing the audio read can slip by.
            const int frontIndex = lut.getFrontIndex();
            const bool tookOver = frontIndex != lastFront;
            lastFront = frontIndex;
            if (const auto* table = wanted.load(); table != nullptr && hostSteps.load() == 0
                                                    && sameTable(*table, lut.getFrontTable().values.data()))
            {
                // A table that became the wanted one without a take-over was written while read.
                if (!tookOver)
                    ++matchesWithoutTakeOver;
                matchTime.store(blockStart.time_since_epoch().count());
                wanted.store(nullptr);
                matched = true;
            }
            if (copyRequested.load() && !lut.isCrossfading() && !lut.isPending())
            {
                front.assign(lut.getFrontTable().values.begin(), lut.getFrontTable().values.end());
                copyRequested = false;
                copied = true;
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    PluginAudioProcessor& processor;
    const int blockSize;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> running { true };
    std::function<void(int)> hostStep;
    std::atomic<int> hostSteps { 0 };
    int hostStepIndex = 0;
    std::atomic<const Table*> wanted { nullptr };
    std::atomic<bool> matched { false };
    std::atomic<Clock::rep> changeTime { 0 }, matchTime { 0 };
    std::atomic<bool> copyRequested { false }, copied { false };

public:
    std::atomic<int> matchesWithoutTakeOver { 0 };

private:
    Table front;
    std::thread thread;
};

// Xvfb runs without a window manager, and the framework then names a window type
// with no atom for some of the window's pop-ups; a host's X error handler ignores
// such errors, Xlib's default one would end the run.
void ignoreXErrors()
{
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);
    if (void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
        if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "XSetErrorHandler")))
            set([](void*, void*) { return 0; });
}

struct Rig
{
    juce::File base = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("qvx-latency-bench", {}, false);
    std::unique_ptr<platform::ScopedFolderRoots> roots;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<PluginProcessorEditor> editor;

    Rig(int blockSize, bool window)
    {
        base.getChildFile("user").createDirectory();
        base.getChildFile("machine").createDirectory();
        roots = std::make_unique<platform::ScopedFolderRoots>(base.getChildFile("user"), base.getChildFile("machine"));
        processor = std::make_unique<PluginAudioProcessor>();
        auto& controller = *processor->getController();
        const char* const equations[] = { "tanh((1 + 3 * m) * x)", "sin((1 + 2 * m) * x * 1.5)", "x * (1 - m * 0.5 * x * x)",
                                          "tanh((2 + m) * x) * (1 - 0.3 * m)" };
        for (int lane = 0; lane < 4; ++lane)
        {
            controller.selectLane(lane);
            controller.applyUnifiedExpression(equations[lane], true);
            controller.setLaneAmplitude(lane, 0.6);
        }
        processor->prepareToPlay(sampleRate, blockSize);
        if (window)
        {
            ignoreXErrors();
            editor = std::make_unique<PluginProcessorEditor>(*processor);
            editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible(true);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    }

    ~Rig()
    {
        editor.reset();
        processor.reset();
        roots.reset();
        base.deleteRecursively();
    }

    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p); ranged != nullptr && ranged->getParameterID() == id)
                return *ranged;
        std::abort();
    }
};

// As a host sets a parameter while processing.
void hostSet(juce::RangedAudioParameter& p, float normalised)
{
    p.setValue(normalised);
    p.sendValueChangedMessageToListeners(normalised);
}

struct Figures
{
    double p50 = 0, p99 = 0, worst = 0;
    int timeouts = 0;
};
std::map<std::tuple<int, int, int>, std::pair<Figures, double>> results;

Figures summarise(std::vector<double> v)
{
    Figures f;
    if (v.empty())
        return f;
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) { return v[std::min(v.size() - 1, (std::size_t) std::ceil(q * (double) v.size()) - 1)]; };
    f.p50 = at(0.5);
    f.p99 = at(0.99);
    f.worst = v.back();
    return f;
}

// Waits for the audio to read the watched table, running the message loop as a host does.
double awaitMatch(HostAudio& audio)
{
    const auto start = Clock::now();
    while (!audio.isMatched())
    {
        if (msBetween(start, Clock::now()) > timeoutMs)
            return -1.0;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return audio.latencyMs();
}

void pause(std::mt19937& random, int blockSize)
{
    // A random phase against the blocks, and time for the last change to settle.
    std::uniform_real_distribution<double> extra(0.0, blockSize * 1000.0 / sampleRate);
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(40.0 + extra(random)));
    while (Clock::now() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

void BM_ChangeToAudioTable(benchmark::State& state)
{
    const int blockSize = (int) state.range(0);
    const int kind = (int) state.range(1);
    const bool window = state.range(2) != 0;
    const int trials = trialsPerCase();
    Rig rig(blockSize, window);
    auto& processor = *rig.processor;
    auto& controller = *processor.getController();
    auto& morph = rig.parameter("morph");
    auto& slot = rig.parameter("auto_slot_4");
    std::mt19937 random(1234 + blockSize + kind);

    // The two states of the change kind, as functions that bring each about.
    const float rampFrom = 0.1f, rampTo = 0.9f;
    juce::MemoryBlock presets[2];
    const juce::String expressions[2] = { "tanh((1 + 3 * m) * x)", "x * x * x * (1 - 0.2 * m)" };
    HostAudio audio(processor, blockSize);
    std::function<void(int)> apply;
    switch (kind)
    {
        case 0:
            apply = [&](int s) { audio.hostChange([&morph, s](int) { hostSet(morph, s == 0 ? 0.2f : 0.8f); }, 1); };
            break;
        case 1:
            apply = [&](int s) {
                audio.hostChange([&slot, s, rampFrom, rampTo](int k) {
                    const float t = (float) (k + 1) / rampSteps;
                    const float from = s == 0 ? rampTo : rampFrom, to = s == 0 ? rampFrom : rampTo;
                    hostSet(slot, from + (to - from) * t);
                }, rampSteps);
            };
            break;
        case 2:
            apply = [&](int s) {
                audio.setChangeTime(Clock::now());
                controller.selectLane(1);
                controller.applyUnifiedExpression(expressions[s], true);
            };
            break;
        default:
        {
            // Two patches: the equation lanes at two morph positions and amplitudes.
            for (int s = 0; s < 2; ++s)
            {
                morph.setValueNotifyingHost(s == 0 ? 0.25f : 0.75f);
                controller.setLaneAmplitude(2, s == 0 ? 0.3 : 0.9);
                juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
                processor.savePluginPresetData(presets[s], {});
            }
            apply = [&](int s) {
                audio.setChangeTime(Clock::now());
                processor.loadPluginPresetData(presets[s].getData(), (int) presets[s].getSize(), {}, s == 0 ? "A" : "B");
            };
            break;
        }
    }
    const auto settle = [&](int s) {
        apply(s);
        pause(random, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
        return audio.copyFront();
    };
    if (kind == 1)
    {
        // Start the ramp from its first end.
        audio.hostChange([&slot, rampFrom](int) { hostSet(slot, rampFrom); }, 1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }
    const Table tables[2] = { settle(0), settle(1) };
    if (tables[0] == tables[1])
    {
        state.SkipWithError("the two states give the same table");
        return;
    }

    // Baseline: one weight change while the table is free.
    std::vector<double> baseline;
    {
        auto& mixer = processor.getEngine().getMixer();
        const double amplitude = mixer.getLane(3).amplitude;
        Table changed[2];
        for (int s = 0; s < 2; ++s)
        {
            controller.setLaneAmplitude(3, s == 0 ? amplitude * 0.5 : amplitude);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
            changed[s] = audio.copyFront();
        }
        for (int t = 0; t < std::max(10, trials / 3); ++t)
        {
            const int s = t % 2;
            audio.watchFor(&changed[s]);
            audio.setChangeTime(Clock::now());
            controller.setLaneAmplitude(3, s == 0 ? amplitude * 0.5 : amplitude);
            if (const double ms = awaitMatch(audio); ms >= 0.0)
                baseline.push_back(ms);
            pause(random, blockSize);
        }
        // Back to the state the trials start from.
        controller.setLaneAmplitude(3, amplitude);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }

    std::vector<double> latencies;
    int timeouts = 0;
    int current = 1;
    for (auto _ : state)
    {
        for (int t = 0; t < trials; ++t)
        {
            const int s = 1 - current;
            audio.watchFor(&tables[s]);
            apply(s);
            const double ms = awaitMatch(audio);
            if (ms < 0.0)
            {
                // What kept it: a table never made, or one made and never read.
                auto& engine = processor.getEngine();
                Table mix((std::size_t) dsp_core::transferTableSize);
                engine.getMixer().mix(mix.data());
                std::fprintf(stderr, "timeout: %s, pending %d, crossfading %d, the mix %s the wanted table, the audio reads %s\n",
                             kindNames[kind], (int) engine.getLutState().isPending(), (int) engine.getLutState().isCrossfading(),
                             sameTable(tables[s], mix.data()) ? "is" : "is not",
                             sameTable(mix, engine.getLutState().getFrontTable().values.data()) ? "the mix" : "another table");
                ++timeouts;
                latencies.push_back(timeoutMs);
                audio.watchFor(nullptr);
            }
            else
            {
                latencies.push_back(ms);
            }
            current = s;
            pause(random, blockSize);
        }
        state.SetIterationTime(0.001);
    }

    auto f = summarise(latencies);
    f.timeouts = timeouts;
    const auto b = summarise(baseline);
    state.counters["p50_ms"] = f.p50;
    state.counters["p99_ms"] = f.p99;
    state.counters["worst_ms"] = f.worst;
    state.counters["timeouts"] = timeouts;
    state.counters["matches_without_take_over"] = audio.matchesWithoutTakeOver.load();
    state.counters["baseline_p50_ms"] = b.p50;
    state.counters["ratio_vs_baseline"] = b.p50 > 0.0 ? f.p99 / b.p50 : 0.0;
    state.counters["ratio_vs_goal"] = f.p99 / goalMs;
    state.SetLabel(juce::String(kindNames[kind]).toStdString() + (window ? " window" : " no window"));
    results[{ blockSize, kind, window ? 1 : 0 }] = { f, b.p50 };
}

// The table of every case, once all ran.
struct TablePrinter
{
    ~TablePrinter()
    {
        if (results.empty())
            return;
        std::fprintf(stderr, "\n| block | change | window | median ms | p99 ms | worst ms | baseline median ms |\n|---|---|---|---|---|---|---|\n");
        for (const auto& [key, value] : results)
        {
            const auto& [block, kind, window] = key;
            const auto& [f, base] = value;
            std::fprintf(stderr, "| %d | %s | %s | %.1f | %.1f | %.1f%s | %.1f |\n", block, kindNames[kind], window ? "yes" : "no", f.p50,
                         f.p99, f.worst, f.timeouts > 0 ? " (timeouts)" : "", base);
        }
    }
} printer;

BENCHMARK(BM_ChangeToAudioTable)
    ->ArgsProduct({ { 64, 256, 512, 1024 }, { 0, 1, 2, 3 }, { 0, 1 } })
    ->ArgNames({ "block", "kind", "window" })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
