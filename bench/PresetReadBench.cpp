/*
 * Serializes one synthetic preset once, then times turning those same bytes back into a tree with
 * JUCE's reader alone and with Service::SafeValueTreeReader. Both report bytes processed, so their
 * throughputs compare directly.
 */
#include "presets/SafeValueTreeReader.h"

#include <benchmark/benchmark.h>

// Reading a whole-plug-in preset's tree with and without the structure check
// in front of JUCE's reader. Compare BM_PresetTreeRead_Checked against its
// baseline BM_PresetTreeRead_Unchecked from the same run.
namespace
{
const juce::MemoryBlock& presetBytes()
{
    // Built on the first call and kept for the run, so neither benchmark's timing includes
    // building or writing the tree.
    static const juce::MemoryBlock bytes = []
    {
        // A fixed seed gives identical bytes on every run, so results stay comparable between
        // runs.
        juce::Random random(7);
        juce::ValueTree root("QVXPreset");
        root.setProperty("formatVersion", 4, nullptr);
        juce::ValueTree mixer("LaneMixer");
        mixer.setProperty("numLanes", 100, nullptr);
        for (int lane = 0; lane < 100; ++lane)
        {
            juce::ValueTree node("Lane");
            node.setProperty("id", lane, nullptr);
            node.setProperty("amplitude", random.nextDouble(), nullptr);
            node.setProperty("equation", "sin(x * pi * m)", nullptr);
            // Each of the 100 lanes carries a 16384-byte random blob, so the stream holds at least
            // 1,638,400 bytes of curve data besides 3,200 anchors.
            juce::MemoryBlock curve(16384);
            for (size_t i = 0; i < curve.getSize(); ++i)
                curve[i] = char(random.nextInt(256));
            node.setProperty("curve", curve, nullptr);
            juce::ValueTree anchors("Anchors");
            for (int a = 0; a < 32; ++a)
            {
                juce::ValueTree anchor("Anchor");
                anchor.setProperty("x", random.nextDouble(), nullptr);
                anchor.setProperty("y", random.nextDouble(), nullptr);
                anchor.setProperty("gesture", juce::Array<juce::var> { 0.1, 0.2, 0.3, 0.4 }, nullptr);
                anchors.appendChild(anchor, nullptr);
            }
            node.appendChild(anchors, nullptr);
            mixer.appendChild(node, nullptr);
        }
        root.appendChild(mixer, nullptr);
        juce::MemoryBlock out;
        juce::MemoryOutputStream stream(out, false);
        root.writeToStream(stream);
        // Flushing first makes the block hold exactly the bytes written before it is returned.
        stream.flush();
        return out;
    }();
    return bytes;
}

void BM_PresetTreeRead_Unchecked(benchmark::State& state)
{
    const auto& bytes = presetBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::ValueTree::readFromData(bytes.getData(), bytes.getSize()));
    // Bytes per iteration times iterations lets the library report throughput.
    state.SetBytesProcessed(juce::int64(state.iterations()) * juce::int64(bytes.getSize()));
}
BENCHMARK(BM_PresetTreeRead_Unchecked);

void BM_PresetTreeRead_Checked(benchmark::State& state)
{
    const auto& bytes = presetBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(Service::SafeValueTreeReader::readFromData(bytes.getData(), bytes.getSize()));
    state.SetBytesProcessed(juce::int64(state.iterations()) * juce::int64(bytes.getSize()));
}
BENCHMARK(BM_PresetTreeRead_Checked);
} // namespace
