// End-to-end check: the built VST3 bundle loaded through JUCE's own VST3 hosting.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>

namespace
{
// The plug-in reads its per-user files from here instead of the real home folder.
void usePrivateConfigHome()
{
    static juce::TemporaryFile home;
    setenv("XDG_CONFIG_HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(double sampleRate = 48000.0, int blockSize = 512)
{
    usePrivateConfigHome();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, QVX_VST3_BUNDLE_PATH);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

void fillSine(juce::AudioBuffer<float>& buffer, double sampleRate, int& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample(ch, i, 0.5f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * phase / sampleRate));
}
} // namespace

TEST(Vst3Host, DescribesThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, QVX_VST3_BUNDLE_PATH);
    ASSERT_EQ(types.size(), 1) << "no plug-in found in " << QVX_VST3_BUNDLE_PATH;
    const auto& d = *types[0];
    EXPECT_EQ(d.name, "Quorvex");
    EXPECT_EQ(d.manufacturerName, "Halvik");
    EXPECT_TRUE(d.category.startsWith("Fx")) << d.category;
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.pluginFormatName, "VST3");
}

TEST(Vst3Host, ExposesInputSidechainAndOutputBuses)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(plugin->getBusCount(true), 2);
    ASSERT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(plugin->getBus(true, 1)->getName(), "Sidechain");
    EXPECT_EQ(plugin->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(plugin->getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(plugin->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE(plugin->getBus(true, 1)->isEnabled()) << "the side chain is off until the host enables it";
    EXPECT_EQ(plugin->getBus(true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST(Vst3Host, ProcessesAudioAtSeveralRatesAndBlockSizes)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        for (int block : { 32, 256, 512, 1024 })
        {
            auto plugin = loadPlugin(rate, block);
            ASSERT_NE(plugin, nullptr);
            plugin->prepareToPlay(rate, block);
            juce::AudioBuffer<float> buffer(plugin->getTotalNumInputChannels(), block);
            juce::MidiBuffer midi;
            int phase = 0;
            double energy = 0.0;
            for (int b = 0; b < 40; ++b)
            {
                buffer.clear();
                fillSine(buffer, rate, phase);
                plugin->processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        const float s = buffer.getSample(ch, i);
                        ASSERT_TRUE(std::isfinite(s)) << "rate " << rate << " block " << block;
                        energy += (double) s * s;
                    }
            }
            EXPECT_GT(energy, 0.0) << "rate " << rate << " block " << block;
            plugin->releaseResources();
        }
    }
}

TEST(Vst3Host, SavesAndRestoresStateThroughTheHost)
{
    auto first = loadPlugin();
    ASSERT_NE(first, nullptr);
    juce::MemoryBlock saved;
    first->getStateInformation(saved);

    auto second = loadPlugin();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation(again);
    EXPECT_EQ(saved, again);
}
