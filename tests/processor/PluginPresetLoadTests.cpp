/*
 * Exercises saving and loading plugin presets through PluginAudioProcessor: round trips into fresh
 * instances, how impulse responses travel (a factory key, or embedded bytes cached under an XXH3
 * hash folder), clamping of settings, rejection of bad data, undo steps, automation slot rebinding
 * and host notification. The fixture gives each test temporary roots plus helpers that set and
 * read parameters in plain units, save a preset, rewrite a saved preset's ValueTree, and load raw
 * bytes. Most tests save from one processor and load into a separate one, so only what the preset
 * carries reaches the target.
 */
#include "presets/PluginPresetFile.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/PluginPreferences.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <xxhash.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Mode = dsp_core::LaneMixer::MixerMode;

// Serialises the tree in JUCE's binary ValueTree form, the form edited() parses with readFromData;
// the flush makes the block hold everything written before it is returned.
juce::MemoryBlock treeBytes(const juce::ValueTree& tree)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out(bytes, false);
    tree.writeToStream(out);
    out.flush();
    return bytes;
}

// A failing ASSERT inside a void helper returns only from this helper, so the calling test keeps
// running; the file path is streamed to show which file could not be written.
void writeWav(const juce::File& file, float level)
{
    ASSERT_TRUE(processor_test::writeWav(file, level)) << file.getFullPathName();
}

// Names the cache sub-folder an embedded response is expected in: the 64-bit XXH3 of the file's
// bytes, printed as hex by JUCE in lower-case digits.
juce::String xxh3Hex(const juce::MemoryBlock& data)
{
    return juce::String::toHexString((juce::int64) XXH3_64bits(data.getData(), data.getSize()));
}

class PluginPresetLoadTest : public ::testing::Test
{
protected:
    // Temporary folders for the test; presets go under base, and the response cache under user.
    processor_test::TempRoots roots;

    juce::File presetFile(const juce::String& name) const { return roots.base.getChildFile("presets").getChildFile(name + ".qvxpreset"); }
    // Embedded responses are expected here, one sub-folder per content hash.
    juce::File cacheFolder() const { return roots.user.getChildFile("Halvik").getChildFile("Impulse Responses").getChildFile("Cache"); }

    // Converts a plain value to the 0..1 range and goes through setValueNotifyingHost, the same
    // path a host or UI edit takes.
    static void set(PluginAudioProcessor& p, const char* id, float plain)
    {
        auto* parameter = p.getValueTreeState().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    // Reads the plain, denormalised value straight from the parameter's atomic.
    static float get(PluginAudioProcessor& p, const char* id) { return p.getValueTreeState().getRawParameterValue(id)->load(); }

    // Creates the presets folder first; the save result is only EXPECTed, so the target is
    // returned even when saving fails.
    static juce::File save(PluginAudioProcessor& p, const juce::File& target)
    {
        target.getParentDirectory().createDirectory();
        EXPECT_TRUE(p.getPluginPresetManager().savePreset(target));
        return target;
    }

    // Rewrites a saved preset through an edit of its tree.
    static juce::MemoryBlock edited(const juce::File& file, const std::function<void(juce::ValueTree&)>& edit)
    {
        // Only the returned bytes change; the file on disk keeps the original preset.
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        auto tree = juce::ValueTree::readFromData(bytes.getData(), bytes.getSize());
        edit(tree);
        return treeBytes(tree);
    }

    static void load(PluginAudioProcessor& p, const juce::MemoryBlock& bytes, const juce::String& name = "Edited")
    {
        // The path is only passed along with the name; no file is read from it, so it need not
        // exist.
        EXPECT_TRUE(p.loadPluginPresetData(bytes.getData(), (int) bytes.getSize(), juce::File("/presets/" + name + ".qvxpreset"), name));
    }

    // Recursive, so files inside each hash sub-folder are counted.
    static juce::Array<juce::File> cachedFiles(const juce::File& folder) { return folder.findChildFiles(juce::File::findFiles, true, "*"); }
};
} // namespace

TEST_F(PluginPresetLoadTest, SavedPresetLoadsIntoAFreshInstanceWithItsEmbeddedResponseCachedOnce)
{
    const auto response = roots.base.getChildFile("my irs").getChildFile("Small Room.wav");
    writeWav(response, 0.8f);

    PluginAudioProcessor source;
    set(source, "inputGain", 4.5f);
    set(source, "tonePreCutoff", 900.0f);
    set(source, "morph", 0.35f);
    source.setOverflowMode(2);
    source.setDCBlockingEnabled(false);
    source.setOversamplingIndex(1);
    source.setAutoEnabled(true);
    source.setGainLinkEnabled(true);
    source.setMixerMode(Mode::Series);
    source.getEngine().getMixer().setLaneAmplitude(3, 0.4);
    // This response lies outside any factory folder, so the save has to embed its bytes.
    source.setImpulseResponseFile(response);
    const auto file = save(source, presetFile("Round Trip"));
    EXPECT_EQ(source.pluginPresetPath, file.getFullPathName());

    juce::MemoryBlock responseBytes;
    ASSERT_TRUE(response.loadFileAsData(responseBytes));
    // Expected cache location: cache folder, then the hash of the response bytes, then the
    // original file name.
    const auto cached = cacheFolder().getChildFile(xxh3Hex(responseBytes)).getChildFile("Small Room.wav");

    // Two fresh targets load the same file: the first fills the cache, the second must reuse it.
    for (int round = 0; round < 2; ++round)
    {
        PluginAudioProcessor target;
        ASSERT_TRUE(target.getPluginPresetManager().loadPreset(file));
        EXPECT_NEAR(get(target, "inputGain"), 4.5f, 1.0e-4f);
        EXPECT_NEAR(get(target, "tonePreCutoff"), 900.0f, 0.5f);
        EXPECT_NEAR(get(target, "morph"), 0.35f, 1.0e-6f);
        EXPECT_EQ(target.getOverflowMode(), 2);
        EXPECT_FALSE(target.isDCBlockingEnabled());
        EXPECT_EQ(target.getOversamplingIndex(), 1);
        EXPECT_TRUE(target.isAutoEnabled());
        EXPECT_TRUE(target.isGainLinkEnabled());
        EXPECT_EQ(target.getEngine().getMixer().getMixerMode(), Mode::Series);
        EXPECT_EQ(target.getEngine().getMixer().getEdgeMode(), dsp_core::LaneMixer::EdgeMode::Linear);
        // Exact comparison: the stored amplitude is expected to come back as the same double.
        EXPECT_EQ(target.getEngine().getMixer().getLane(3).amplitude.load(), 0.4);
        EXPECT_EQ(target.pluginPresetPath, file.getFullPathName());
        EXPECT_EQ(target.getController()->getSelectedLane(), -1);
        // The load is one undo step whose description ends with the preset name.
        EXPECT_EQ(target.getUndoManager().getUndoDescription(), "Load Plugin Preset: Round Trip");

        ASSERT_EQ(target.getImpulseResponseFile(), cached);
        juce::MemoryBlock cachedBytes;
        ASSERT_TRUE(cached.loadFileAsData(cachedBytes));
        EXPECT_EQ(cachedBytes, responseBytes);
        EXPECT_EQ(cachedFiles(cacheFolder()).size(), 1) << "written once, then reused";
        // Backdating the cached file in round 0 lets round 1 tell reuse from rewrite, since a
        // rewrite would give it the current time.
        if (round == 0)
            cached.setLastModificationTime(juce::Time(2000, 0, 1, 0, 0));
        else
            EXPECT_EQ(cached.getLastModificationTime(), juce::Time(2000, 0, 1, 0, 0)) << "not rewritten";

        // Undoing the load restores a default instance: gain 0, overflow 0, Blend mode, no
        // response and no preset path.
        target.getUndoManager().undo();
        EXPECT_EQ(get(target, "inputGain"), 0.0f);
        EXPECT_EQ(target.getOverflowMode(), 0);
        EXPECT_EQ(target.getEngine().getMixer().getMixerMode(), Mode::Blend);
        EXPECT_EQ(target.getImpulseResponseFile(), juce::File());
        EXPECT_EQ(target.pluginPresetPath, "");
    }
}

TEST_F(PluginPresetLoadTest, FactoryResponsesTravelByKeyAndStayInsideTheFactoryFolder)
{
    const auto factory = roots.factoryImpulseResponses();
    const auto room = factory.getChildFile("Cabs").getChildFile("Room.wav");
    writeWav(room, 0.5f);
    const auto outside = roots.base.getChildFile("outside.wav");
    writeWav(outside, 0.5f);

    PluginAudioProcessor source; // picks the first factory response
    ASSERT_EQ(source.getImpulseResponseFile(), room);
    const auto file = save(source, presetFile("Factory"));
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    const auto read = Service::PluginPresetFile::read(bytes.getData(), (int) bytes.getSize());
    ASSERT_TRUE(read.ok);
    // A factory response is stored as its path relative to the factory folder, with a forward
    // slash, and no bytes are embedded.
    EXPECT_EQ(read.impulseResponse.factoryKey, "Cabs/Room.wav");
    EXPECT_TRUE(read.impulseResponse.data.isEmpty());

    struct Case
    {
        const char* key;
        juce::File expected;
    };
    // Only an existing file inside the factory folder resolves; a missing file, a key that climbs
    // out with "..", and a key naming a folder all give an empty file.
    const Case cases[] = {
        { "Cabs/Room.wav", room },
        { "Cabs/Gone.wav", juce::File() },
        { "../../outside.wav", juce::File() },
        { "Cabs", juce::File() },
    };
    for (const auto& c : cases)
    {
        PluginAudioProcessor target;
        // Starting from a non-factory response shows that an unresolved key clears the response
        // rather than keeping the previous one.
        target.setImpulseResponseFile(outside);
        load(target, edited(file, [&](juce::ValueTree& t) { t.getChildWithName("ImpulseResponse").setProperty("factoryKey", c.key, nullptr); }));
        EXPECT_EQ(target.getImpulseResponseFile(), c.expected) << c.key;
    }
}

TEST_F(PluginPresetLoadTest, EmbeddedResponsesAreCheckedAgainstTheirHashAndKeptInTheCache)
{
    const auto response = roots.base.getChildFile("Plate.wav");
    writeWav(response, 0.7f);
    const auto previous = roots.base.getChildFile("Previous.wav");
    writeWav(previous, 0.2f);
    juce::MemoryBlock data;
    response.loadFileAsData(data);
    const auto hash = xxh3Hex(data);

    PluginAudioProcessor source;
    source.setImpulseResponseFile(response);
    const auto file = save(source, presetFile("Embedded"));

    struct Case
    {
        const char* label;
        std::function<void(juce::ValueTree&)> edit;
        juce::File expected;
    };
    const auto dir = cacheFolder().getChildFile(hash);
    // A missing hash is computed from the data; a missing or dots-only name falls back to "Impulse
    // Response.wav"; slashes are stripped, so "../../../evil.wav" becomes "......evil.wav"; a hash
    // that is a path or does not match leaves the previous response; an upper-case hash is
    // accepted and the folder name stays lower-case.
    const Case cases[] = {
        { "as written", [](juce::ValueTree&) {}, dir.getChildFile("Plate.wav") },
        { "no hash: computed", [](juce::ValueTree& ir) { ir.removeProperty("contentHash", nullptr); }, dir.getChildFile("Plate.wav") },
        { "no name", [](juce::ValueTree& ir) { ir.removeProperty("fileName", nullptr); }, dir.getChildFile("Impulse Response.wav") },
        { "path in the name", [](juce::ValueTree& ir) { ir.setProperty("fileName", "../../../evil.wav", nullptr); }, dir.getChildFile("......evil.wav") },
        { "dots for a name", [](juce::ValueTree& ir) { ir.setProperty("fileName", "..", nullptr); }, dir.getChildFile("Impulse Response.wav") },
        { "path as hash", [](juce::ValueTree& ir) { ir.setProperty("contentHash", "../../x", nullptr); }, previous },
        { "wrong hash", [](juce::ValueTree& ir) { ir.setProperty("contentHash", "123abc", nullptr); }, previous },
        { "upper-case hash", [&](juce::ValueTree& ir) { ir.setProperty("contentHash", hash.toUpperCase(), nullptr); }, dir.getChildFile("Plate.wav") },
    };
    for (const auto& c : cases)
    {
        PluginAudioProcessor target;
        // Starting from a known response makes a rejected embedding visible, as the previous file
        // staying in place.
        target.setImpulseResponseFile(previous);
        load(target, edited(file, [&](juce::ValueTree& t)
        {
            auto ir = t.getChildWithName("ImpulseResponse");
            c.edit(ir);
        }));
        EXPECT_EQ(target.getImpulseResponseFile(), c.expected) << c.label;
    }
    // Across all cases, including path-shaped names and hashes, nothing may be written outside the
    // hash folder.
    for (const auto& f : cachedFiles(cacheFolder()))
        EXPECT_TRUE(f.isAChildOf(dir)) << f.getFullPathName();
}

TEST_F(PluginPresetLoadTest, PresetsWithoutAResponseClearItUnlessTheyPredateEmbedding)
{
    const auto response = roots.base.getChildFile("Kept.wav");
    writeWav(response, 0.3f);
    PluginAudioProcessor source;
    const auto file = save(source, presetFile("Plain"));

    // The edit changes only formatVersion: at version 3 a preset without a response keeps the
    // current one, at version 4 it clears it.
    for (const int version : { 3, 4 })
    {
        PluginAudioProcessor target;
        target.setImpulseResponseFile(response);
        load(target, edited(file, [&](juce::ValueTree& t) { t.setProperty("formatVersion", version, nullptr); }));
        EXPECT_EQ(target.getImpulseResponseFile(), version == 3 ? response : juce::File()) << version;
    }
}

TEST_F(PluginPresetLoadTest, SettingsAreReadWithOlderKeysAndClamped)
{
    PluginAudioProcessor source;
    const auto file = save(source, presetFile("Settings"));
    struct Case
    {
        const char* label;
        std::function<void(juce::ValueTree&)> edit;
        int overflow;
        int oversampling;
    };
    // Without overflowMode, the older softClipping flag set to false gives 0 and no key at all
    // gives 1; both settings are clamped to 0..4, so 7 and 9 become 4 and -3 and -1 become 0.
    const Case cases[] = {
        { "old flag off", [](juce::ValueTree& s) { s.removeProperty("overflowMode", nullptr); s.setProperty("softClipping", false, nullptr); }, 0, 0 },
        { "neither key", [](juce::ValueTree& s) { s.removeProperty("overflowMode", nullptr); }, 1, 0 },
        { "out of range", [](juce::ValueTree& s) { s.setProperty("overflowMode", 7, nullptr); s.setProperty("oversampling", 9, nullptr); }, 4, 4 },
        { "negative", [](juce::ValueTree& s) { s.setProperty("overflowMode", -3, nullptr); s.setProperty("oversampling", -1, nullptr); }, 0, 0 },
    };
    for (const auto& c : cases)
    {
        PluginAudioProcessor target;
        load(target, edited(file, [&](juce::ValueTree& t)
        {
            auto s = t.getChildWithName("pluginSettings");
            c.edit(s);
        }));
        EXPECT_EQ(target.getOverflowMode(), c.overflow) << c.label;
        EXPECT_EQ(target.getOversamplingIndex(), c.oversampling) << c.label;
    }
}

TEST_F(PluginPresetLoadTest, RejectedPresetsChangeNothing)
{
    PluginAudioProcessor source;
    const auto file = save(source, presetFile("Valid"));
    juce::MemoryBlock valid;
    file.loadFileAsData(valid);

    PluginAudioProcessor target;
    set(target, "inputGain", 3.0f);
    // Clearing the history means any undo step found afterwards must come from a rejected load.
    target.getUndoManager().clearUndoHistory();
    // Empty data, the first third of a valid file, a tree without its LaneMixer child, and
    // formatVersion 0.
    const juce::MemoryBlock inputs[] = {
        {},
        juce::MemoryBlock(valid.getData(), valid.getSize() / 3),
        edited(file, [](juce::ValueTree& t) { t.removeChild(t.getChildWithName("LaneMixer"), nullptr); }),
        edited(file, [](juce::ValueTree& t) { t.setProperty("formatVersion", 0, nullptr); }),
    };
    for (const auto& bytes : inputs)
        EXPECT_FALSE(target.loadPluginPresetData(bytes.getData(), (int) bytes.getSize(), file, "Bad"));
    EXPECT_FALSE(target.getUndoManager().canUndo());
    EXPECT_NEAR(get(target, "inputGain"), 3.0f, 1.0e-4f);
    EXPECT_EQ(target.pluginPresetPath, "");
}

TEST_F(PluginPresetLoadTest, SavingKeepsCreationTimeAndTheLoadedPresetsDescription)
{
    PluginAudioProcessor processor;
    const auto described = presetFile("Described");
    described.getParentDirectory().createDirectory();
    {
        juce::MemoryBlock bytes;
        // Writes through savePluginPresetData rather than the preset manager, producing a file the
        // test then fills with metadata.
        processor.savePluginPresetData(bytes, described);
        described.replaceWithData(bytes.getData(), bytes.getSize());
    }
    // Give the file a description, tags and an old creation time.
    const auto withMetadata = edited(described, [](juce::ValueTree& t)
    {
        auto m = t.getChildWithName("metadata");
        m.setProperty("description", "Thick and warm", nullptr);
        m.setProperty("tags", "warm,bass", nullptr);
        m.setProperty("createdAt", "2020-01-01T00:00:00.000+00:00", nullptr);
    });
    described.replaceWithData(withMetadata.getData(), withMetadata.getSize());
    ASSERT_TRUE(processor.getPluginPresetManager().loadPreset(described));

    auto metadataOf = [](const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData(b);
        return Service::PluginPresetFile::readMetadata(b.getData(), (int) b.getSize());
    };
    // Resaving over the loaded file keeps its createdAt; saving to a new file keeps description
    // and tags but gets a new creation time.
    save(processor, described);
    EXPECT_EQ(metadataOf(described).createdAt, "2020-01-01T00:00:00.000+00:00");
    const auto copy = save(processor, presetFile("Copy"));
    EXPECT_EQ(metadataOf(copy).description, "Thick and warm");
    EXPECT_EQ(metadataOf(copy).tags, "warm,bass");
    EXPECT_NE(metadataOf(copy).createdAt, "2020-01-01T00:00:00.000+00:00");
}

TEST_F(PluginPresetLoadTest, InitialisingIsOneUndoStepAndRepeatingItRecordsNothing)
{
    PluginAudioProcessor processor;
    auto& mixer = processor.getEngine().getMixer();
    // Leaves 9 lanes, so restoring 10 shows initialisation rebuilt the lanes.
    processor.getController()->removeLane(4);
    set(processor, "outputGain", -6.0f);
    processor.setOverflowMode(4);
    processor.setDCBlockingEnabled(false);
    processor.setOversamplingIndex(3);
    processor.pluginPresetPath = "/old/preset.qvxpreset";
    processor.getPluginPresetManager().currentArtist = "Someone";
    processor.editingMode = 2;
    // With an empty history, the initialisation must be the only undo step.
    processor.getUndoManager().clearUndoHistory();

    processor.initializePreset();
    EXPECT_EQ(mixer.getNumLanes(), 10);
    EXPECT_EQ(processor.getController()->getSelectedLane(), -1);
    EXPECT_EQ(get(processor, "outputGain"), 0.0f);
    EXPECT_EQ(processor.getOverflowMode(), 0);
    EXPECT_TRUE(processor.isDCBlockingEnabled());
    EXPECT_EQ(processor.getOversamplingIndex(), 0);
    EXPECT_EQ(processor.pluginPresetPath, "");
    EXPECT_EQ(processor.getPluginPresetManager().currentArtist, "");
    EXPECT_EQ(processor.editingMode, 1);
    EXPECT_EQ(processor.getUndoManager().getUndoDescription(), "Initialize Preset");

    // Undoing once after the repeat lands on the state from before the first initialisation, and
    // nothing further is left to undo.
    processor.initializePreset();
    processor.getUndoManager().undo();
    EXPECT_FALSE(processor.getUndoManager().canUndo()) << "the repeat recorded nothing";
    EXPECT_EQ(mixer.getNumLanes(), 9);
    EXPECT_NEAR(get(processor, "outputGain"), -6.0f, 1.0e-4f);
    EXPECT_EQ(processor.getOverflowMode(), 4);
    EXPECT_FALSE(processor.isDCBlockingEnabled());
    EXPECT_EQ(processor.getOversamplingIndex(), 3);
    EXPECT_EQ(processor.pluginPresetPath, "/old/preset.qvxpreset");
}

TEST_F(PluginPresetLoadTest, AmplitudeSlotsFollowTheLoadedLanesInOrderAndOtherKindsKeepTheirLanes)
{
    PluginAudioProcessor source;
    source.getController()->removeLane(2); // lane ids 0, 1, 3, ..., 9
    source.getController()->addLane(0);    // a new id at position 1
    const auto file = save(source, presetFile("Lanes"));

    PluginAudioProcessor target;
    // Removing lane 0 shifts every lane one position down, so amplitude slots no longer line up
    // with positions.
    target.getController()->removeLane(0); // amplitude slots no longer match positions
    auto& slots = target.getAutomationSlots();
    // A modulation-depth slot bound by lane id 3, used to check that slots of other kinds keep
    // their lane.
    const auto* depthSlot = slots.getSlot(AutomationSlot::modulationDepth1, 3);
    ASSERT_TRUE(depthSlot->isBound());
    ASSERT_EQ(depthSlot->getBoundLaneId(), 3);

    ASSERT_TRUE(target.getPluginPresetManager().loadPreset(file));
    const auto& mixer = target.getEngine().getMixer();
    ASSERT_EQ(mixer.getNumLanes(), 10);
    // After the load, amplitude slot i is bound to whichever lane sits at position i and carries
    // that position's default name.
    for (int i = 0; i < mixer.getNumLanes(); ++i)
    {
        const auto* slot = slots.getSlot(AutomationSlot::amplitude, i);
        ASSERT_TRUE(slot->isBound()) << i;
        EXPECT_EQ(slot->getBoundLaneId(), mixer.getLane(i).laneId) << i;
        EXPECT_EQ(slot->getName(100), AutomationSlot::makeDefaultName(i, AutomationSlot::amplitude)) << i;
    }
    EXPECT_TRUE(depthSlot->isBound());
    EXPECT_EQ(depthSlot->getBoundLaneId(), 3) << "lane id 3 is in the preset: its slot stays";
    EXPECT_EQ(depthSlot->getName(100), AutomationSlot::makeDefaultName(3, AutomationSlot::modulationDepth1)) << "lane 3 now sits at position 3";
}

TEST_F(PluginPresetLoadTest, LockedOversamplingIsKeptAndInitialisingLeavesItAlone)
{
    PluginAudioProcessor source;
    source.setOversamplingIndex(3);
    const auto file = save(source, presetFile("Oversampled"));

    // A global preference: locked at index 1, it overrides the preset's 3 and survives
    // initialisation.
    PluginPreferences::setOversamplingLock(true, 1);
    PluginAudioProcessor target;
    ASSERT_EQ(target.getOversamplingIndex(), 1);
    ASSERT_TRUE(target.getPluginPresetManager().loadPreset(file));
    EXPECT_EQ(target.getOversamplingIndex(), 1);
    target.initializePreset();
    EXPECT_EQ(target.getOversamplingIndex(), 1);
    // Unlocks again so later tests start from the unlocked preference.
    PluginPreferences::setOversamplingLock(false, 0);
}

namespace
{
// What a host holds of each parameter: the value it read when it attached, then
// every value change the processor reported to its listeners (all a VST3 host
// hears of changes made inside the plug-in).
class HostView : public juce::AudioProcessorListener
{
public:
    // Snapshots each normalised value at attach time, then the listener keeps the snapshot
    // current.
    explicit HostView(juce::AudioProcessor& p) : processor(p)
    {
        for (auto* parameter : p.getParameters())
            values.push_back(parameter->getValue());
        p.addListener(this);
    }
    ~HostView() override { processor.removeListener(this); }

    // Indexes the vector built at attach time, so the parameter list must keep its size and order.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override { values[(size_t) index] = value; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    // Parameters whose value the host holds differs from the plug-in's.
    std::vector<juce::String> stale() const
    {
        std::vector<juce::String> names;
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (std::abs(parameters[i]->getValue() - values[(size_t) i]) > 1.0e-6f)
                names.push_back(parameters[i]->getName(100) + ": host " + juce::String(values[(size_t) i]) + ", plug-in "
                                + juce::String(parameters[i]->getValue()));
        return names;
    }

    // The host sends every value it holds back, as it does with automation it recorded.
    void sendValuesBack()
    {
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValue(values[(size_t) i]);
    }

private:
    juce::AudioProcessor& processor;
    std::vector<float> values;
};

// The full plugin state as a host would save it, used to compare before and after.
juce::MemoryBlock stateOf(juce::AudioProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation(state);
    return state;
}
} // namespace

TEST_F(PluginPresetLoadTest, TheHostLearnsEverySlotValueAPresetLoadAndItsUndoMove)
{
    PluginAudioProcessor source;
    // Distinct lane values make any lane that moves or swaps show up in the saved state.
    processor_test::setDistinctLaneValues(source.getEngine().getMixer());
    const auto file = save(source, presetFile("Slots"));

    PluginAudioProcessor target;
    // One lane fewer than the preset, so the load has to add a lane and rebind slots.
    target.getController()->removeLane(1);
    HostView host(target);
    // A fixed seed sets every parameter to a reproducible value, so any parameter the load fails
    // to report stays stale.
    juce::Random random(7);
    for (auto* parameter : target.getParameters())
        parameter->setValueNotifyingHost(random.nextFloat());
    auto expectHostInStep = [&](const char* step)
    {
        const auto stale = host.stale();
        EXPECT_TRUE(stale.empty()) << step << ": " << stale.size() << " stale, first " << (stale.empty() ? juce::String() : stale.front());
    };

    ASSERT_TRUE(target.getPluginPresetManager().loadPreset(file));
    expectHostInStep("load");

    // The host sending back what it was told changes nothing a save writes.
    const auto loaded = stateOf(target);
    host.sendValuesBack();
    EXPECT_EQ(stateOf(target), loaded) << "values echoed back by the host moved a lane";

    // Undo, redo and initialisation each move values too, and each must report them to the host.
    ASSERT_TRUE(target.getUndoManager().undo());
    expectHostInStep("undo");
    ASSERT_TRUE(target.getUndoManager().redo());
    expectHostInStep("redo");
    target.initializePreset();
    expectHostInStep("initialise");
}
