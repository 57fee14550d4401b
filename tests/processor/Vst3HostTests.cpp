// End-to-end check: the built VST3 bundle loaded through JUCE's own VST3 hosting.
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/TransferFunctionPanel.h"
#include "editor/PluginProcessorEditor.h"
#include "processor/AutomationSlot.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "support/XWindowGrab.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include "support/TestPaths.h"

namespace
{
// The plug-in reads its per-user files from here instead of the real home folder.
void usePrivateConfigHome()
{
    // Static, so every call in the process points the variable at the same unique path. The path
    // is only named here and not created; the preset test creates folders under it itself.
    static juce::TemporaryFile home;
    // The final argument 1 overwrites any value the environment already had.
    setenv("XDG_CONFIG_HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
}

// Returns null when scanning the bundle finds no plug-in, so each caller asserts on the result. A
// creation error is recorded as a non-fatal failure, and whatever instance was made is still
// returned.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(double sampleRate = 48000.0, int blockSize = 512)
{
    // Must run before the instance exists, so the plug-in sees the private folder from its first
    // read of per-user files.
    usePrivateConfigHome();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, test_support::vst3Bundle().getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    // Uses the first description only; DescribesThePlugin checks that the bundle holds exactly
    // one.
    auto instance = format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}

// Lets posted messages (a restore's message-thread half, latency notifications)
// arrive however loaded the machine is: pumps until the latency has been steady a while.
void settle(juce::AudioPluginInstance& plugin)
{
    auto* messageManager = juce::MessageManager::getInstance();
    // Ends after at most 300 passes of about 10 ms each, roughly three seconds, or sooner once ten
    // passes in a row read the same latency.
    int last = plugin.getLatencySamples(), steady = 0;
    for (int i = 0; i < 300 && steady < 10; ++i)
    {
        messageManager->runDispatchLoopUntil(10);
        const int now = plugin.getLatencySamples();
        // Any change resets the count. If the latency moves on pass 5, the loop needs passes 6 to
        // 15 unchanged before it stops.
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
}

// Linear scan by the name cut to 100 characters; the first match wins, and null means no parameter
// has that name. Some callers dereference the result without checking it.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
            return p;
    return nullptr;
}

// The plug-in's own block inside the host's saved state (the host wraps it in XML).
juce::MemoryBlock componentState(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock own;
    // Null when the block is not in the XML-in-binary layout; an empty block then comes back, and
    // callers' size checks catch that.
    auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr)
        return own;
    if (auto* component = xml->getChildByName("IComponent"))
        own.fromBase64Encoding(component->getAllSubText());
    return own;
}

// Random values on every parameter, slots included, set through the host, then one block.
void setRandomValues(juce::AudioPluginInstance& plugin, juce::int64 seed)
{
    juce::Random random(seed);
    for (auto* p : plugin.getParameters())
        p->setValueNotifyingHost(random.nextFloat());
    // A silent 512-sample block lets the processing side take up the new values before anything
    // reads or saves them.
    juce::AudioBuffer<float> buffer(plugin.getTotalNumInputChannels(), 512);
    juce::MidiBuffer midi;
    buffer.clear();
    plugin.processBlock(buffer, midi);
}

void fillSine(juce::AudioBuffer<float>& buffer, double sampleRate, int& phase)
{
    // The phase is carried by reference, so consecutive blocks continue one 440 Hz sine at
    // amplitude 0.5 without a jump. At 48000 Hz, phase 48000 is one second in.
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample(ch, i, 0.5f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * phase / sampleRate));
}
} // namespace

TEST(Vst3Host, DescribesThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, test_support::vst3Bundle().getFullPathName());
    // A fatal check, because the field checks below dereference the first entry.
    ASSERT_EQ(types.size(), 1) << "no plug-in found in " << test_support::vst3Bundle().getFullPathName();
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
    // The test expects the second input bus to be present but disabled, with stereo as its default
    // layout.
    EXPECT_FALSE(plugin->getBus(true, 1)->isEnabled()) << "the side chain is off until the host enables it";
    EXPECT_EQ(plugin->getBus(true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST(Vst3Host, ProcessesAudioAtSeveralRatesAndBlockSizes)
{
    // Eight rate and block-size pairs, each with a fresh instance loaded and prepared with the
    // same pair.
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
                // Only the first two channels are inspected.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        const float s = buffer.getSample(ch, i);
                        // A fatal assertion inside the loops ends the test at the first NaN or
                        // infinity, naming the rate and block size.
                        ASSERT_TRUE(std::isfinite(s)) << "rate " << rate << " block " << block;
                        energy += (double) s * s;
                    }
            }
            // A positive sum shows the sine got through rather than coming out silent.
            EXPECT_GT(energy, 0.0) << "rate " << rate << " block " << block;
            plugin->releaseResources();
        }
    }
}

TEST(Vst3Host, SavesAndRestoresStateThroughTheHost)
{
    // A default instance's state, restored into a second instance and saved again, must give
    // byte-identical host state.
    auto first = loadPlugin();
    ASSERT_NE(first, nullptr);
    juce::MemoryBlock saved;
    first->getStateInformation(saved);

    auto second = loadPlugin();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation(again);
    // MemoryBlock equality compares size and every byte.
    EXPECT_EQ(saved, again);
}

TEST(Vst3Host, RestoresParameterValuesThroughTheHost)
{
    struct Case
    {
        const char* name;
        float normalised;
    };
    // Normalised targets span both ends of the range and include a slot-type parameter and a
    // modulation depth.
    const Case cases[] = {
        { "Input Gain", 0.75f }, { "Morph", 0.3f }, { "Hysteresis", 1.0f }, { "Slot 2 Type", 0.0f },
        { "Tone Pre Cutoff", 0.25f }, { "Mod Depth S2 Tone Post IR Mix", 0.1f }, { "Tone Post Choke", 0.9f },
    };
    auto first = loadPlugin();
    ASSERT_NE(first, nullptr);
    first->prepareToPlay(48000.0, 512);
    for (const auto& c : cases)
    {
        auto* p = findParameter(*first, c.name);
        ASSERT_NE(p, nullptr) << c.name;
        // Set without notifying the host; the block processed afterwards lets the plug-in take up
        // the values before it saves.
        p->setValue(c.normalised);
    }
    juce::AudioBuffer<float> buffer(first->getTotalNumInputChannels(), 512);
    juce::MidiBuffer midi;
    buffer.clear();
    first->processBlock(buffer, midi);
    juce::MemoryBlock saved;
    first->getStateInformation(saved);

    auto second = loadPlugin();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(saved.getData(), (int) saved.getSize());
    for (const auto& c : cases)
        EXPECT_NEAR(findParameter(*second, c.name)->getValue(), c.normalised, 1e-3f) << c.name;
    // Output Gain is never set, so its normalised default of 0.5 must survive the round trip.
    EXPECT_NEAR(findParameter(*second, "Output Gain")->getValue(), 0.5f, 1e-6f) << "untouched parameters keep their defaults";
}

TEST(Vst3Host, RestoreOnTheHostThreadGivesTheHostEveryValueAndSavesTheSameBytes)
{
    processor_test::TempRoots roots;
    auto older = loadPlugin();
    ASSERT_NE(older, nullptr);
    older->prepareToPlay(48000.0, 512);
    setRandomValues(*older, 1);
    juce::MemoryBlock saved;
    older->getStateInformation(saved);
    // Only the plug-in's own block is compared, so differences in the host's XML wrapper cannot
    // fail the byte check.
    const auto savedOwn = componentState(saved);
    ASSERT_GT(savedOwn.getSize(), 0u);

    // What this state restores to, worked out by the same code outside the host.
    PluginAudioProcessor reference;
    // A processor built directly, outside any host, gives the values this state restores to; the
    // hosted results are checked against it.
    reference.setStateInformation(savedOwn.getData(), (int) savedOwn.getSize());
    const auto& expected = reference.getParameters();
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 512);

    // Three runs, each on a fresh instance scrambled with seed 100, 101 or 102 before the restore,
    // so every value has to be overwritten by the state rather than merely left in place.
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(run);
        // The host's own thread is not the plug-in's message thread: nothing the
        // plug-in posts there has run when the host reads the values back.
        auto plugin = loadPlugin();
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(48000.0, 512);
        setRandomValues(*plugin, 100 + run);
        plugin->setStateInformation(saved.getData(), (int) saved.getSize());

        const auto& hosted = plugin->getParameters();
        // Parameters are matched by position, so the hosted list must start in the reference's
        // order; any extra hosted entries after that are not compared.
        ASSERT_GE(hosted.size(), expected.size());
        int mismatches = 0;
        for (int i = 0; i < expected.size(); ++i)
        {
            const float want = expected[i]->getValue(), got = hosted[i]->getValue();
            // Every mismatch is counted, but only the first five are printed, to keep the output
            // short.
            if (std::abs(want - got) > 1e-6f && ++mismatches <= 5)
                ADD_FAILURE() << hosted[i]->getName(100) << ": host reads " << got << ", the restored state holds " << want;
        }
        EXPECT_EQ(mismatches, 0);

        juce::MemoryBlock again;
        plugin->getStateInformation(again);
        // The second save from the restored instance must reproduce the decoded bytes exactly.
        EXPECT_EQ(componentState(again), savedOwn) << "save, restore, save gives the same bytes";
    }
}

TEST(Vst3Host, ExtremeParametersAndInputStayFinite)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    constexpr int block = 256;
    plugin->prepareToPlay(48000.0, block);
    juce::AudioBuffer<float> buffer(plugin->getTotalNumInputChannels(), block);
    juce::MidiBuffer midi;
    juce::Random random(42);

    // In the NaN case every third sample is NaN and the rest follow the square wave.
    enum Input { silence, square, huge, notANumber };
    // Setting 0 puts every parameter at 0, setting 1 puts every parameter at 1, and setting 2
    // draws random values from seed 42.
    for (int setting = 0; setting < 3; ++setting)
    {
        for (auto* p : plugin->getParameters())
            p->setValue(setting == 0 ? 0.0f : setting == 1 ? 1.0f : random.nextFloat());
        for (Input input : { silence, square, huge, notANumber })
        {
            for (int b = 0; b < 12; ++b)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        // A square wave whose sign flips every 37 samples: samples 0 to 36 are -1,
                        // samples 37 to 73 are +1, and so on.
                        const float sq = ((i / 37) % 2) ? 1.0f : -1.0f;
                        const float v = input == silence ? 0.0f
                                        : input == square ? sq
                                        : input == huge   ? 1.0e6f * sq
                                                          : (i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : sq);
                        buffer.setSample(ch, i, v);
                    }
                // Twelve blocks per input let filter and oversampling state build up across block
                // boundaries before any output is judged.
                plugin->processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << "setting " << setting << " input " << input << " block " << b;
            }
        }
    }
}

TEST(Vst3Host, SeesTheTreeParametersAndFourHundredAutomationSlots)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    int slots = 0, others = 0;
    for (auto* p : plugin->getParameters())
    {
        const auto name = p->getName(100);
        // Names beginning "Lane " count as automation slots; every other parameter counts unless
        // it is a meta parameter or the one named Bypass.
        if (name.startsWith("Lane "))
            ++slots;
        else if (!p->isMetaParameter() && name != "Bypass")
            ++others;
    }
    EXPECT_EQ(others, 86);
    EXPECT_EQ(slots, 400);
    for (const char* name : { "Lane 00 Amount", "Lane 99 Amount", "Lane 00 Mod 1 Depth", "Lane 42 Mod 2 Depth", "Lane 99 Morph Depth" })
        EXPECT_NE(findParameter(*plugin, name), nullptr) << name;

    auto* depth = findParameter(*plugin, "Lane 50 Morph Depth");
    ASSERT_NE(depth, nullptr);
    // A slot's default is mid-range.
    EXPECT_FLOAT_EQ(depth->getDefaultValue(), 0.5f);
    depth->setValue(0.75f);
    // With no lane bound, the value the host writes must read back unchanged.
    EXPECT_NEAR(depth->getValue(), 0.75f, 1e-6f) << "an unbound slot keeps the host's value";
}

TEST(Vst3Host, ReportedLatencyMatchesAnImpulseAtEveryOversamplingIndex)
{
    // Oversampling indices 0 to 4, each on a fresh instance.
    for (int index = 0; index <= 4; ++index)
    {
        SCOPED_TRACE(index);
        constexpr int block = 256;
        auto plugin = loadPlugin(48000.0, block);
        ASSERT_NE(plugin, nullptr);

        // A state with the mix fully dry and the oversampling index set. The host
        // wraps the plug-in's own block in XML.
        juce::MemoryBlock saved;
        plugin->getStateInformation(saved);
        // The saved state is unwrapped layer by layer: the host XML, the base64 text in
        // IComponent, then the first two value trees, which are parameters and then settings.
        auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
        ASSERT_NE(xml, nullptr);
        auto* component = xml->getChildByName("IComponent");
        ASSERT_NE(component, nullptr);
        juce::MemoryBlock own;
        ASSERT_TRUE(own.fromBase64Encoding(component->getAllSubText()));
        juce::MemoryInputStream in(own, false);
        auto parameters = juce::ValueTree::readFromStream(in);
        auto settings = juce::ValueTree::readFromStream(in);
        ASSERT_TRUE(parameters.isValid());
        ASSERT_EQ(settings.getType().toString(), "PluginSettings");
        // A mix value of 0 is the fully dry setting the test relies on; the impulse check below
        // then expects even the dry signal to come out at the reported latency.
        for (auto child : parameters)
            if (child["id"].toString() == "dry_wet_mix")
                child.setProperty("value", 0.0, nullptr);
        settings.setProperty("oversampling", index, nullptr);
        juce::MemoryOutputStream out;
        parameters.writeToStream(out);
        settings.writeToStream(out);
        // The edited trees replace the old base64 text in place, and the XML is packed back into
        // the host's binary layout, so the host hands the changed block to the plug-in.
        component->deleteAllTextElements();
        component->addTextElement(out.getMemoryBlock().toBase64Encoding());
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary(*xml, changed);
        plugin->setStateInformation(changed.getData(), (int) changed.getSize());
        // Preparing after the restore lets the new oversampling index set the latency; settle then
        // pumps messages until the reported latency has stopped changing.
        plugin->prepareToPlay(48000.0, block);
        settle(*plugin);

        const int latency = plugin->getLatencySamples();
        // Index 0 may report no latency, so a positive value is required only for the other
        // indices.
        if (index > 0)
            EXPECT_GT(latency, 0);
        juce::AudioBuffer<float> buffer(plugin->getTotalNumInputChannels(), block);
        juce::MidiBuffer midi;
        // Eight silent blocks flush whatever the restore and preparation left in the signal path.
        for (int b = 0; b < 8; ++b)
        {
            buffer.clear();
            plugin->processBlock(buffer, midi);
        }
        int peakIndex = -1;
        float peak = 0.0f;
        // The impulse sits at sample 0 of the first of four blocks, and `at` tracks the absolute
        // sample position. A peak at sample 20 of block 1 is position 276. Only the 1024 samples
        // shown here are searched.
        for (int b = 0, at = 0; b < 4; ++b, at += block)
        {
            buffer.clear();
            if (b == 0)
                buffer.setSample(0, 0, 1.0f);
            plugin->processBlock(buffer, midi);
            for (int i = 0; i < block; ++i)
                if (std::abs(buffer.getSample(0, i)) > peak)
                {
                    peak = std::abs(buffer.getSample(0, i));
                    peakIndex = at + i;
                }
        }
        // The loudest sample on channel 0 must fall within one sample of the reported latency.
        EXPECT_NEAR(peakIndex, latency, 1);
    }
}

TEST(Vst3Host, AutomatedSlotMovesItsLaneAndTheStateKeepsIt)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    auto* slot = findParameter(*plugin, "Lane 03 Amount");
    ASSERT_NE(slot, nullptr);
    // Written as the host would; the block that follows lets the plug-in apply the automation
    // before it saves.
    slot->setValueNotifyingHost(0.6f);
    juce::AudioBuffer<float> buffer(plugin->getTotalNumInputChannels(), 512);
    juce::MidiBuffer midi;
    buffer.clear();
    plugin->processBlock(buffer, midi);

    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    ASSERT_NE(xml, nullptr);
    auto* component = xml->getChildByName("IComponent");
    ASSERT_NE(component, nullptr);
    juce::MemoryBlock own;
    ASSERT_TRUE(own.fromBase64Encoding(component->getAllSubText()));
    juce::MemoryInputStream in(own, false);
    // The plug-in's block holds four trees in order: parameters, settings, lanes, and slot
    // mappings.
    juce::ValueTree streams[4];
    for (auto& tree : streams)
        tree = juce::ValueTree::readFromStream(in);
    ASSERT_EQ(streams[2].getType().toString(), "LaneMixer");
    ASSERT_EQ(streams[3].getType().toString(), "AutomationMappings");
    // The test expects the slot named "Lane 03" to drive the lane whose id is 3, with that lane's
    // amplitude equal to the slot's normalised value.
    const auto lane = streams[2].getChildWithProperty("laneId", 3);
    ASSERT_TRUE(lane.isValid());
    EXPECT_NEAR((double) lane["amplitude"], 0.6, 1e-6) << "the lane followed the host's automation";

    auto second = loadPlugin();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(saved.getData(), (int) saved.getSize());
    // Lets the message-thread half of the restore finish before the state is saved again.
    settle(*second);
    juce::MemoryBlock again;
    second->getStateInformation(again);
    // The whole host state, wrapper included, must come back byte for byte.
    EXPECT_EQ(saved, again);
}

TEST(Vst3Host, PluginPresetWrittenByThePluginSoundsLikeTheHostedInstance)
{
    processor_test::TempRoots roots;
    const std::pair<const char*, float> settings[] = {
        { "Input Gain", 0.7f }, { "Morph", 0.4f }, { "Bias", 0.6f }, { "Output Gain", 0.45f }, { "Tone Pre Cutoff", 0.6f },
    };
    auto hosted = loadPlugin();
    ASSERT_NE(hosted, nullptr);
    PluginAudioProcessor writer;
    // The same five values go to the hosted instance and to an unhosted writer, so the preset the
    // writer saves should sound like the hosted instance.
    for (const auto& [name, value] : settings)
    {
        auto* p = findParameter(*hosted, name);
        ASSERT_NE(p, nullptr) << name;
        p->setValue(value);
        for (auto* q : writer.getParameters())
            if (q->getName(100) == name)
                q->setValueNotifyingHost(value);
    }

    // The plug-in's own code writes the preset file, and a fresh instance loads it.
    const auto file = roots.base.getChildFile("Host Preset.qvxpreset");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(writer.getPluginPresetManager().savePreset(file));
    PluginAudioProcessor loaded;
    // A third processor loads the preset; the hosted instance is compared against it, not against
    // the writer.
    ASSERT_TRUE(loaded.getPluginPresetManager().loadPreset(file));

    juce::MidiBuffer midi;
    int phaseA = 0, phaseB = 0;
    hosted->prepareToPlay(48000.0, 512);
    loaded.prepareToPlay(48000.0, 512);
    // Each processor has its own phase counter, so both receive the same sine. `difference` keeps
    // the largest per-sample gap over the first two channels, and `energy` sums only the hosted
    // output. Passing null skips the measuring.
    const auto runBlock = [&](bool withSignal, double* difference, double* energy)
    {
        juce::AudioBuffer<float> a(hosted->getTotalNumInputChannels(), 512), b(loaded.getTotalNumInputChannels(), 512);
        a.clear();
        b.clear();
        if (withSignal)
        {
            fillSine(a, 48000.0, phaseA);
            fillSine(b, 48000.0, phaseB);
        }
        hosted->processBlock(a, midi);
        loaded.processBlock(b, midi);
        if (difference != nullptr)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    *difference = std::max(*difference, (double) std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
                    *energy += (double) a.getSample(ch, i) * a.getSample(ch, i);
                }
    };
    // Blocks at a real-time pace, so that each renderer thread hands its latest table to the audio path.
    for (int block = 0; block < 40; ++block)
    {
        runBlock(false, nullptr, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    // Each renderer hands its table over at its own moment, and a loaded machine can delay one of them
    // past the warm-up: the two must agree once both have settled, within a few more passes.
    double difference = 0.0, energy = 0.0;
    // Up to ten tries of twenty measured blocks each. The totals reset each try, and 200 ms of
    // message pumping comes between tries.
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        difference = 0.0;
        energy = 0.0;
        for (int block = 0; block < 20; ++block)
            runBlock(true, &difference, &energy);
        if (difference < 1.0e-3)
            break;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_LT(difference, 1.0e-3);
}

namespace
{
// Away from where other tests open their windows on a shared display, in its
// bottom right corner, whatever the screen's size: a click must land on the screen.
void showInScreenCorner(juce::Component& editor)
{
    // The primary display's full area, including any region an operating-system bar might cover.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    // On a 1920 by 1080 screen, an 800 by 600 editor goes to (1110, 470). jmax keeps the top left
    // on the screen when the editor is larger than it.
    editor.setTopLeftPosition(juce::jmax(screen.getX(), screen.getRight() - editor.getWidth() - 10),
                              juce::jmax(screen.getY(), screen.getBottom() - editor.getHeight() - 10));
    // Gives the editor a native peer; the click code needs that window handle.
    editor.addToDesktop(0);
    editor.setVisible(true);
}

// Depth-first search that returns the first component with the name, checking each child before
// that child's own children.
juce::Component* findChildNamed(juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (child->getName() == name)
            return child;
        if (auto* found = findChildNamed(*child, name))
            return found;
    }
    return nullptr;
}
} // namespace

TEST(Vst3Host, PresetLoadedInTheHostedEditorGivesTheHostEverySlotValue)
{
    // A preset with lane values of its own, the only one in the hosted plug-in's
    // user folder, and what loading it gives, worked out outside the host.
    usePrivateConfigHome();
    processor_test::TempRoots roots;
    const auto folder = juce::File(std::getenv("XDG_CONFIG_HOME")).getChildFile("Halvik").getChildFile("Quorvex");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("Lane Values.qvxpreset");
    {
        PluginAudioProcessor writer;
        // The block scope destroys the writer once its preset is on disk.
        processor_test::setDistinctLaneValues(writer.getEngine().getMixer());
        ASSERT_TRUE(writer.getPluginPresetManager().savePreset(file));
    }
    // The host moves every parameter first (slots the preset leaves unbound keep
    // what the host set), then the preset is stepped to in the plug-in's own window.
    constexpr juce::int64 seed = 11;
    PluginAudioProcessor reference;
    juce::Random random(seed);
    // The same seed, 11, and the same parameter order as setRandomValues below give the reference
    // the values the host writes, before the preset changes some of them.
    for (auto* p : reference.getParameters())
        p->setValueNotifyingHost(random.nextFloat());
    ASSERT_TRUE(reference.getPluginPresetManager().loadPreset(file));
    const auto& expected = reference.getParameters();
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 512);

    setRandomValues(*plugin, seed);
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    showInScreenCorner(*editor);
    // An unhosted editor of the same size locates the "next preset" button, because the hosted
    // editor's inner components are reached only through the host.
    std::unique_ptr<juce::AudioProcessorEditor> layout(reference.createEditor());
    layout->setSize(editor->getWidth(), editor->getHeight());
    auto* next = findChildNamed(*layout, "next preset");
    ASSERT_NE(next, nullptr);
    // The button's centre, in the editor's own coordinates, is where the click lands.
    const auto at = layout->getLocalArea(next, next->getLocalBounds()).getCentre();

    test_support::ignoreXErrors();
    auto* messageManager = juce::MessageManager::getInstance();
    const auto& hosted = plugin->getParameters();
    ASSERT_GE(hosted.size(), expected.size());
    // Lists, by position, every parameter whose hosted value differs from the reference by more
    // than 1e-6, each with both values.
    const auto mismatchesNow = [&]
    {
        std::vector<juce::String> names;
        for (int i = 0; i < expected.size(); ++i)
            if (std::abs(expected[i]->getValue() - hosted[i]->getValue()) > 1.0e-6f)
                names.push_back(hosted[i]->getName(100) + ": host reads " + juce::String(hosted[i]->getValue()) + ", the preset gives "
                                + juce::String(expected[i]->getValue()));
        return names;
    };
    // The amplitude of the first lane tells that the load has happened.
    auto* firstAmount = findParameter(*plugin, "Lane 00 Amount");
    ASSERT_NE(firstAmount, nullptr);
    // The test takes a first-lane amount of 0.15 as the sign that the preset has been applied.
    const auto loaded = [&] { return std::abs(firstAmount->getValue() - 0.15f) <= 1.0e-6f; };

    // On a display shared with other tests a click can be lost to another test's
    // window or pointer; a user would click again. With one preset in the folder,
    // "next" lands on it however often it is clicked.
    int clicks = 0;
    // At most 500 attempts of about 20 ms each. It stops after five clicks that went through, or
    // as soon as the load shows; each click then waits up to 250 × 20 ms for the load.
    for (int attempt = 0; attempt < 500 && clicks < 5 && ! loaded(); ++attempt)
    {
        messageManager->runDispatchLoopUntil(20);
        auto* peer = editor->getPeer();
        // No peer means the window is not on screen yet; a click that fails to send is retried
        // rather than counted.
        if (peer == nullptr
            || ! test_support::clickXWindow((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                            { editor->getWidth(), editor->getHeight() }, at,
                                            [messageManager] { messageManager->runDispatchLoopUntil(200); }))
            continue;
        ++clicks;
        for (int i = 0; i < 250 && ! loaded(); ++i)
            messageManager->runDispatchLoopUntil(20);
    }
    // Passes once any click was sent or the load already happened. A later mismatch check still
    // tells whether the preset arrived.
    ASSERT_TRUE(clicks > 0 || loaded()) << "the plug-in's window never showed";
    auto mismatches = mismatchesNow();
    // Up to 50 more 20 ms pumps, about one second, for the remaining slot values to reach the
    // host.
    for (int i = 0; i < 50 && !mismatches.empty(); ++i)
    {
        messageManager->runDispatchLoopUntil(20);
        mismatches = mismatchesNow();
    }
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " parameters differ, first " << (mismatches.empty() ? juce::String() : mismatches.front());
    // The editor is destroyed while its processor still exists, as JUCE requires.
    editor.reset();
    plugin->releaseResources();
}

namespace
{
// The plug-in's own streams inside the host's saved state: parameters, settings,
// lanes, slot mappings.
std::array<juce::ValueTree, 4> savedStreams(juce::AudioPluginInstance& plugin)
{
    // Four trees are read in stream order; readFromStream gives an invalid tree when the stream
    // runs out.
    juce::MemoryBlock saved;
    plugin.getStateInformation(saved);
    const auto own = componentState(saved);
    juce::MemoryInputStream in(own, false);
    std::array<juce::ValueTree, 4> streams;
    for (auto& tree : streams)
        tree = juce::ValueTree::readFromStream(in);
    return streams;
}

// The lane id the state binds amplitude slot 0 to (-1 when unbound).
int laneOfFirstAmountSlot(const std::array<juce::ValueTree, 4>& streams)
{
    // Matches the mapping with index 0 and kind 0. A mapping missing its index is skipped, and one
    // missing its kind counts as kind 0.
    for (const auto& slot : streams[3])
        if ((int) slot.getProperty("index", -1) == 0 && (int) slot.getProperty("kind", 0) == 0)
            return (int) slot["laneId"];
    return -1;
}

double amplitudeOfLane(const std::array<juce::ValueTree, 4>& streams, int laneId)
{
    const auto lane = streams[2].getChildWithProperty("laneId", laneId);
    // -1 when no lane carries that id, which no checked amplitude in these tests equals.
    return lane.isValid() ? (double) lane["amplitude"] : -1.0;
}

void runOneBlock(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer(plugin.getTotalNumInputChannels(), 512);
    juce::MidiBuffer midi;
    buffer.clear();
    // A silent block lets the plug-in apply values the host has just written.
    plugin.processBlock(buffer, midi);
}
} // namespace

TEST(Vst3Host, HostAutomationOfSlotZeroMovesTheSameLaneAfterTwoRemovalsAreUndone)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 512);
    processor_test::TempRoots roots;

    // Where the window's parts lie, worked out on a plug-in of the same build
    // outside the host: amplitude slot 0's place among the parameters, the first
    // lane's label, the remove button once that lane is selected, undo.
    PluginAudioProcessor reference;
    int slotZero = -1;
    // Finds amplitude slot 0 on the unhosted reference. Its position is used as an index into the
    // hosted list, on the test's premise that both lists share an order.
    for (auto* p : reference.getParameters())
        if (auto* slot = dynamic_cast<AutomationSlot*>(p); slot != nullptr && slot->getKind() == 0 && slot->getSlotIndex() == 0)
            slotZero = p->getParameterIndex();
    ASSERT_GE(slotZero, 0);
    // JUCE's Array operator[] gives null for an index out of range, which the next line catches.
    auto* hostedSlot = plugin->getParameters()[slotZero];
    ASSERT_NE(hostedSlot, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    showInScreenCorner(*editor);
    std::unique_ptr<juce::AudioProcessorEditor> layoutEditor(reference.createEditor());
    auto& layout = dynamic_cast<PluginProcessorEditor&>(*layoutEditor);
    layout.setSize(editor->getWidth(), editor->getHeight());
    auto* messageManager = juce::MessageManager::getInstance();
    const auto centreOf = [&](juce::Component& c) { return layout.getLocalArea(&c, c.getLocalBounds()).getCentre(); };
    auto& lanes = layout.getCurveArea()->getLaneMixerPanel();
    ASSERT_NE(lanes.getLabel(0), nullptr);
    const auto firstLabel = centreOf(*lanes.getLabel(0));
    // Selecting lane 0 on the reference brings its remove button into place. The wait lasts up to
    // 200 × 20 ms while the layout animates, so the measured centre is the final one.
    reference.getController()->selectLane(0);
    for (int i = 0; i < 200 && layout.getCurveArea()->isLayoutAnimating(); ++i)
        messageManager->runDispatchLoopUntil(20);
    const auto removeButton = centreOf(lanes.getRemoveButton());
    ASSERT_NE(layout.getUndoButton(), nullptr);
    const auto undoButton = centreOf(*layout.getUndoButton());

    // On a display shared with other tests a click can be lost; a user would click again.
    test_support::ignoreXErrors();
    // Up to 200 attempts, each a 20 ms pump, a click, and up to one second of waiting for `done`.
    // The result is whatever `done` returns at the end.
    const auto clickUntil = [&](juce::Point<int> at, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 200 && ! done(); ++attempt)
        {
            messageManager->runDispatchLoopUntil(20);
            auto* peer = editor->getPeer();
            if (peer == nullptr
                || ! test_support::clickXWindow((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                                { editor->getWidth(), editor->getHeight() }, at,
                                                [messageManager] { messageManager->runDispatchLoopUntil(100); }))
                continue;
            for (int i = 0; i < 50 && ! done(); ++i)
                messageManager->runDispatchLoopUntil(20);
        }
        return done();
    };
    // Each call saves the whole hosted state and reads the lane count from the lane tree;
    // `selectedLane` reads the settings tree the same way.
    const auto laneCount = [&] { return (int) savedStreams(*plugin)[2].getProperty("numLanes", 0); };
    const auto selectedLane = [&] { return (int) savedStreams(*plugin)[1].getProperty("lastSelectedLane", -1); };

    // The host writes slot 0: the first lane moves.
    hostedSlot->setValueNotifyingHost(0.25f);
    runOneBlock(*plugin);
    auto streams = savedStreams(*plugin);
    const int firstLane = laneOfFirstAmountSlot(streams);
    // Slot 0 must start bound to the first lane in the lane tree.
    ASSERT_EQ(firstLane, (int) streams[2].getChild(0)["laneId"]);
    EXPECT_NEAR(amplitudeOfLane(streams, firstLane), 0.25, 1e-6);
    const int lanesAtStart = laneCount();

    // The first lane selected, removed twice, both removals undone, in the window.
    ASSERT_TRUE(clickUntil(firstLabel, [&] { return selectedLane() == 0; })) << "the first lane was never selected";
    for (int removed = 1; removed <= 2; ++removed)
        ASSERT_TRUE(clickUntil(removeButton, [&] { return laneCount() == lanesAtStart - removed; })) << "removal " << removed;
    for (int undone = 1; undone <= 2; ++undone)
        ASSERT_TRUE(clickUntil(undoButton, [&] { return laneCount() == lanesAtStart - 2 + undone; })) << "undo " << undone;

    // The host writes slot 0 again: the same lane moves, by the name it had.
    hostedSlot->setValueNotifyingHost(0.75f);
    runOneBlock(*plugin);
    streams = savedStreams(*plugin);
    // After the undos, slot 0 must still be bound to the original lane id, and that lane must take
    // the new value.
    EXPECT_EQ(laneOfFirstAmountSlot(streams), firstLane);
    EXPECT_NEAR(amplitudeOfLane(streams, firstLane), 0.75, 1e-6);
    // The slot keeps its host-visible name through the removals and undos.
    EXPECT_EQ(hostedSlot->getName(100), "Lane 00 Amount");
    editor.reset();
    plugin->releaseResources();
}
