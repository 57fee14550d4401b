#include "processor/PluginAudioProcessor.h"
#include "processor/OverflowMode.h"
#include "processor/PluginStateBlob.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
juce::MemoryBlock saveState(PluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void expectFourValidStreams(PluginAudioProcessor& p)
{
    const auto block = saveState(p);
    const auto s = PluginStateBlob::read(block.getData(), (int) block.getSize());
    ASSERT_TRUE(s.parameters.hasType("PARAMETERS"));
    EXPECT_TRUE(s.settings.hasType("PluginSettings"));
    EXPECT_TRUE(s.laneMixer.hasType("LaneMixer"));
    EXPECT_TRUE(s.mappings.hasType("AutomationMappings"));
    EXPECT_GE(s.parameters.getNumChildren(), 86);
}

bool processesFiniteAudio(PluginAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer(p.getTotalNumInputChannels(), 256);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, 0.5f * std::sin(0.05f * (float) i));
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(ch, i)))
                return false;
    return true;
}

void pump(int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}
} // namespace

TEST(PluginState, HostSeesTreeParametersThenFourHundredSlots)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ(params.size(), 486);
    for (int i = 0; i < 86; ++i)
        EXPECT_EQ(dynamic_cast<AutomationSlot*>(params[i]), nullptr) << i;
    const char* firstIds[] = { "auto_slot_0", "auto_mod1_slot_0", "auto_mod2_slot_0", "auto_morph_slot_0" };
    for (int kind = 0; kind < 4; ++kind)
    {
        auto* first = dynamic_cast<AutomationSlot*>(params[86 + 100 * kind]);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getParameterID(), firstIds[kind]);
        EXPECT_EQ(dynamic_cast<AutomationSlot*>(params[86 + 100 * kind + 99])->getSlotIndex(), 99);
    }
}

TEST(PluginState, RoundTripRestoresParametersAndSettingsAndSavesTheSameBytes)
{
    processor_test::TempRoots roots;
    const auto response = roots.user.getChildFile("cab.wav");
    ASSERT_TRUE(response.replaceWithText("not really audio"));

    PluginAudioProcessor first;
    int index = 0;
    for (auto* param : first.getParameters())
    {
        if (dynamic_cast<AutomationSlot*>(param) == nullptr)
            param->setValueNotifyingHost(std::fmod(0.37f * (float) ++index, 1.0f));
    }
    first.setOversamplingIndex(3);
    first.setDCBlockingEnabled(false);
    first.setOverflowMode(Mir);
    first.setGainLinkEnabled(true);
    first.setAutoEnabled(true);
    first.setImpulseResponseFile(response);
    first.editorWidth = 812;
    first.editorHeight = 733;
    first.lastSelectedLane = 3;
    first.pluginPresetPath = "/presets/x.qvxpreset";
    const auto saved = saveState(first);

    PluginAudioProcessor second;
    second.prepareToPlay(48000.0, 64);
    ASSERT_TRUE(processesFiniteAudio(second));
    second.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_FALSE(second.isOutputCrossfadePending()) << "a restore arms no fade";
    for (int i = 0; i < 86; ++i)
    {
        auto* a = dynamic_cast<juce::RangedAudioParameter*>(first.getParameters()[i]);
        auto* b = dynamic_cast<juce::RangedAudioParameter*>(second.getParameters()[i]);
        const float expected = a->getNormalisableRange().snapToLegalValue(a->convertFrom0to1(a->getValue()));
        EXPECT_NEAR(b->convertFrom0to1(b->getValue()), expected, 1e-4f * (1.0f + std::abs(expected))) << a->getName(100);
    }
    EXPECT_EQ(second.getOversamplingIndex(), 3);
    EXPECT_FALSE(second.isDCBlockingEnabled());
    EXPECT_EQ(second.getOverflowMode(), Mir);
    EXPECT_TRUE(second.isGainLinkEnabled());
    EXPECT_TRUE(second.isAutoEnabled());
    EXPECT_EQ(second.getImpulseResponseFile(), response);
    EXPECT_EQ(second.editorWidth, 812);
    EXPECT_EQ(second.editorHeight, 733);
    EXPECT_EQ(second.lastSelectedLane, 3);
    EXPECT_EQ(second.pluginPresetPath, "/presets/x.qvxpreset");

    EXPECT_EQ(saveState(second), saved);
}

TEST(PluginState, ImpulseResponsePathRules)
{
    processor_test::TempRoots roots;
    const auto loaded = roots.user.getChildFile("loaded.wav");
    ASSERT_TRUE(loaded.replaceWithText("x"));

    struct Case
    {
        const char* irPath;
        juce::String expected;
    };
    const auto missing = roots.user.getChildFile("missing.wav").getFullPathName();
    const Case cases[] = {
        { "", {} },                                        // none in the state clears the loaded one
        { missing.toRawUTF8(), missing },                  // a missing file keeps its path
        { roots.user.getFullPathName().toRawUTF8(), roots.user.getFullPathName() }, // a folder too
    };
    for (const auto& c : cases)
    {
        PluginAudioProcessor p;
        p.setImpulseResponseFile(loaded);
        PluginStateBlob::Streams s;
        s.settings = juce::ValueTree("PluginSettings").setProperty("irPath", c.irPath, nullptr);
        juce::MemoryBlock block;
        PluginStateBlob::write(block, s);
        p.setStateInformation(block.getData(), (int) block.getSize());
        EXPECT_EQ(p.getImpulseResponseFile().getFullPathName(), c.expected) << c.irPath;
    }
}

TEST(PluginState, CorruptBlobsLeaveAWorkingInstance)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor source;
    source.getParameters()[0]->setValueNotifyingHost(0.9f);
    source.setOverflowMode(Soft);
    const auto good = saveState(source);

    PluginAudioProcessor p;
    p.prepareToPlay(48000.0, 256);

    auto restore = [&](const void* data, size_t size)
    {
        p.setStateInformation(data, (int) size);
        pump(0);
    };

    // Truncation at every offset.
    for (size_t n = 0; n <= good.getSize(); n += (n < 64 ? 1 : 13))
        restore(good.getData(), n);
    ASSERT_TRUE(processesFiniteAudio(p));
    expectFourValidStreams(p);

    // Bit flips across the whole blob.
    juce::Random random(1234);
    for (int round = 0; round < 400; ++round)
    {
        juce::MemoryBlock bad(good);
        auto* bytes = static_cast<std::uint8_t*>(bad.getData());
        bytes[(size_t) random.nextInt((int) bad.getSize())] ^= (std::uint8_t) (1 << random.nextInt(8));
        restore(bad.getData(), bad.getSize());
    }
    ASSERT_TRUE(processesFiniteAudio(p));
    expectFourValidStreams(p);

    // A first stream of the wrong type, then NaN and infinite values everywhere.
    {
        PluginStateBlob::Streams s;
        s.parameters = juce::ValueTree("LaneMixer");
        juce::MemoryBlock block;
        PluginStateBlob::write(block, s);
        restore(block.getData(), block.getSize());
        EXPECT_NEAR(p.getParameters()[0]->getValue(), p.getParameters()[0]->getDefaultValue(), 1e-6f);
        expectFourValidStreams(p);
    }
    {
        PluginStateBlob::Streams s;
        s.parameters = p.getValueTreeState().copyState();
        for (auto child : s.parameters)
            child.setProperty("value", (s.parameters.indexOf(child) & 1) ? std::numeric_limits<double>::quiet_NaN()
                                                                   : std::numeric_limits<double>::infinity(), nullptr);
        s.settings = juce::ValueTree("PluginSettings");
        for (const char* key : { "oversampling", "overflowMode", "dcBlocking", "lastSelectedLane", "editorWidth" })
            s.settings.setProperty(key, std::numeric_limits<double>::quiet_NaN(), nullptr);
        juce::MemoryBlock block;
        PluginStateBlob::write(block, s);
        restore(block.getData(), block.getSize());
        for (int i = 0; i < 86; ++i)
            EXPECT_TRUE(std::isfinite(p.getParameters()[i]->getValue())) << i;
        EXPECT_EQ(p.getOversamplingIndex(), 0);
        ASSERT_TRUE(processesFiniteAudio(p));
        expectFourValidStreams(p);
    }

    // Huge counts in a few bytes.
    {
        juce::MemoryOutputStream hostile;
        hostile.writeString("PARAMETERS");
        hostile.writeCompressedInt(0);
        hostile.writeCompressedInt(std::numeric_limits<int>::max());
        restore(hostile.getData(), hostile.getDataSize());
        expectFourValidStreams(p);
    }

    // The good state still restores after all that.
    restore(good.getData(), good.getSize());
    EXPECT_NEAR(p.getParameters()[0]->getValue(), 0.9f, 1e-6f);
    EXPECT_EQ(p.getOverflowMode(), Soft);
}

TEST(PluginState, RestoreOffTheMessageThreadAppliesParametersAtOnceAndTheRestLater)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor source;
    source.getParameters()[1]->setValueNotifyingHost(0.8f);
    source.setOversamplingIndex(2);
    const auto saved = saveState(source);

    PluginAudioProcessor p;
    int presetStateCalls = 0;
    p.onPresetStateChanged = [&] { ++presetStateCalls; };
    std::thread host([&] { p.setStateInformation(saved.getData(), (int) saved.getSize()); });
    host.join();
    EXPECT_NEAR(p.getParameters()[1]->getValue(), 0.8f, 1e-6f);
    EXPECT_EQ(p.getOversamplingIndex(), 2);
    EXPECT_EQ(presetStateCalls, 0) << "the lane phase waits for the message thread";

    for (int i = 0; i < 200 && presetStateCalls == 0; ++i)
        pump(10);
    EXPECT_EQ(presetStateCalls, 1);
}

TEST(PluginState, PendingRestoreOutlivedByItsInstanceDoesNothing)
{
    processor_test::TempRoots roots;
    juce::MemoryBlock saved;
    {
        PluginAudioProcessor source;
        saved = saveState(source);
    }
    bool called = false;
    {
        auto p = std::make_unique<PluginAudioProcessor>();
        p->onPresetStateChanged = [&] { called = true; };
        std::thread host([&] { p->setStateInformation(saved.getData(), (int) saved.getSize()); });
        host.join();
        p.reset();
    }
    pump(50);
    EXPECT_FALSE(called);
}

TEST(PluginState, RestoresAlternatingWithProcessingOnAnotherThread)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor source;
    source.setOversamplingIndex(1);
    const auto a = saveState(source);
    source.setOversamplingIndex(0);
    source.getParameters()[2]->setValueNotifyingHost(0.1f);
    const auto b = saveState(source);

    PluginAudioProcessor p;
    p.prepareToPlay(48000.0, 128);
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::thread audio([&]
    {
        juce::AudioBuffer<float> buffer(p.getTotalNumInputChannels(), 128);
        juce::MidiBuffer midi;
        while (!stop.load())
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.25f, 128);
            p.processBlock(buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < 128; ++i)
                    if (!std::isfinite(buffer.getSample(ch, i)))
                        finite = false;
        }
    });
    for (int round = 0; round < 40; ++round)
    {
        const auto& blob = (round & 1) ? a : b;
        p.setStateInformation(blob.getData(), (int) blob.getSize());
        pump(1);
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(finite.load());
    expectFourValidStreams(p);
}
