// A host restoring and saving state on its own thread while the message thread
// works on the same instance: loading presets, editing lanes and switching the
// impulse response. Run under the sanitizers as well (scripts/sanitize).
#include "processor/AutomationSlot.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/PluginStateBlob.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A state with random values on every parameter (slots included) and its own lane count.
juce::MemoryBlock randomState(juce::int64 seed, int lanes)
{
    PluginAudioProcessor source;
    auto& mixer = source.getEngine().getMixer();
    while (mixer.getNumLanes() < lanes && source.getController()->addLane(mixer.getNumLanes() - 1) >= 0)
    {
    }
    juce::Random random(seed);
    for (auto* p : source.getParameters())
        p->setValueNotifyingHost(random.nextFloat());
    juce::MemoryBlock saved;
    source.getStateInformation(saved);
    return saved;
}

std::vector<float> valuesOf(juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

// Every slot named in the mappings is bound to a lane the lane tree has.
bool mappingsMatchLanes(const PluginStateBlob::Streams& s)
{
    if (!s.laneMixer.hasType("LaneMixer") || !s.mappings.hasType("AutomationMappings"))
        return false;
    for (const auto& slot : s.mappings)
        if (!s.laneMixer.getChildWithProperty("laneId", slot.getProperty("laneId")).isValid())
            return false;
    return true;
}
} // namespace

TEST(HostThread, RestoresAndSavesWhileTheMessageThreadLoadsEditsAndSwitches)
{
    processor_test::TempRoots roots;
    const juce::File responses[] = { roots.user.getChildFile("ir/a.wav"), roots.user.getChildFile("ir/b.wav") };
    for (const auto& f : responses)
        ASSERT_TRUE(processor_test::writeWav(f, 0.6f));

    // Two plug-in presets written by the plug-in itself.
    juce::MemoryBlock presets[2];
    for (int k = 0; k < 2; ++k)
    {
        PluginAudioProcessor writer;
        writer.getParameters()[k]->setValueNotifyingHost(0.3f + 0.4f * (float) k);
        writer.savePluginPresetData(presets[k], {});
        ASSERT_GT(presets[k].getSize(), 0u);
    }
    const juce::MemoryBlock states[] = { randomState(1, 14), randomState(2, 6) };

    PluginAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    auto& controller = *processor.getController();

    constexpr int restoresWanted = 40;
    std::atomic<int> restores { 0 }, badSaves { 0 };
    std::thread host([&]
    {
        for (int i = 0; i < restoresWanted; ++i)
        {
            const auto& state = states[i % 2];
            processor.setStateInformation(state.getData(), (int) state.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation(saved);
            if (!mappingsMatchLanes(PluginStateBlob::read(saved.getData(), (int) saved.getSize())))
                ++badSaves;
            restores.store(i + 1);
        }
    });

    int step = 0;
    while (restores.load() < restoresWanted)
    {
        switch (step++ % 4)
        {
            case 0: processor.loadPluginPresetData(presets[step % 2].getData(), (int) presets[step % 2].getSize(), {}, "Stress"); break;
            case 1: controller.addLane(0); break;
            case 2: controller.removeLane(processor.getEngine().getMixer().getNumLanes() - 1); break;
            default: processor.setImpulseResponseFileWithUndo(responses[step % 2]); break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    host.join();
    EXPECT_EQ(badSaves.load(), 0) << "a save wrote slot bindings to lanes it did not write";

    // With the message thread quiet, a restore on the host's thread is complete when it returns.
    PluginAudioProcessor reference;
    reference.setStateInformation(states[0].getData(), (int) states[0].getSize());
    std::vector<float> readBack;
    std::thread([&]
    {
        processor.setStateInformation(states[0].getData(), (int) states[0].getSize());
        readBack = valuesOf(processor);
    }).join();
    const auto expected = valuesOf(reference);
    ASSERT_EQ(readBack.size(), expected.size());
    int mismatches = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (readBack[i] != expected[i] && ++mismatches <= 5)
            ADD_FAILURE() << processor.getParameters()[(int) i]->getName(100) << ": " << readBack[i] << " instead of " << expected[i];
    EXPECT_EQ(mismatches, 0);
}
