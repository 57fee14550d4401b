/*
 * Checks what a fresh PluginAudioProcessor reports to a host: its name, buses, precision and MIDI
 * support, program list, and the initial values of its settings. It then checks which channel
 * layouts it accepts for main input, sidechain and output. TempRoots is made first so that
 * construction reads only throwaway preferences and factory folders.
 */
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;
} // namespace

TEST(PluginProcessor, FreshInstanceAnswersTheHost)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor p;
    EXPECT_EQ(p.getName(), "Quorvex");
    ASSERT_EQ(p.getBusCount(true), 2);
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(true, 1)->getName(), "Sidechain");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_TRUE(p.getBus(true, 0)->isEnabled());
    // The sidechain bus starts disabled yet offers stereo when a host enables it.
    EXPECT_FALSE(p.getBus(true, 1)->isEnabled());
    EXPECT_EQ(p.getBus(true, 1)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE(p.supportsDoublePrecisionProcessing());
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_TRUE(p.getProgramName(0).isEmpty());

    EXPECT_EQ(p.getOversamplingIndex(), 0);
    EXPECT_TRUE(p.isDCBlockingEnabled());
    EXPECT_EQ(p.getOverflowMode(), 0);
    EXPECT_FALSE(p.isGainLinkEnabled());
    EXPECT_FALSE(p.isAutoEnabled());
    EXPECT_EQ(p.lastSelectedLane, -1);
    EXPECT_EQ(p.editorWidth, 0);
    EXPECT_EQ(p.editorHeight, 0);
    EXPECT_EQ(p.editingMode, 1);
    EXPECT_EQ(p.getHostBpm(), 120.0);
    EXPECT_FALSE(p.isHostPlaying());
    // A fresh instance starts with an output crossfade already pending.
    EXPECT_TRUE(p.isOutputCrossfadePending());
    EXPECT_NE(p.getAuthStore(), nullptr);
}

TEST(PluginProcessor, BusLayouts)
{
    processor_test::TempRoots roots;
    PluginAudioProcessor p;
    struct Case
    {
        Set in, side, out;
        bool accepted;
    };
    // Main input and output must have the same layout, mono or stereo. The sidechain may be
    // disabled, mono or stereo, and 5.1 is refused on any bus.
    const Case cases[] = {
        { Set::stereo(), Set::disabled(), Set::stereo(), true },
        { Set::mono(), Set::disabled(), Set::mono(), true },
        { Set::stereo(), Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::disabled(), Set::create5point1(), false },
        { Set::stereo(), Set::create5point1(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), Set::mono(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.inputBuses.add(c.side);
        layout.outputBuses.add(c.out);
        // checkBusesLayoutSupported also requires as many buses as the processor declares, so each
        // layout lists the sidechain slot even when it is disabled.
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " / " << c.side.getDescription() << " -> " << c.out.getDescription();
    }
    juce::AudioProcessor::BusesLayout noSideChain;
    noSideChain.inputBuses.add(Set::stereo());
    noSideChain.outputBuses.add(Set::stereo());
    // Called directly, the layout rule also accepts a layout with no sidechain entry at all.
    EXPECT_TRUE(p.isBusesLayoutSupported(noSideChain));
}
