/*
 * Tests that loading transfer-function curve files replaces the lane mix and resets related
 * settings as one undoable step, and that the curve manager's save and posted load round-trip the
 * mixed table. Each test gets a fresh processor under temporary roots. Curves are written to disk
 * with write(), and moveEverything() pushes settings off their starting values so both a load's
 * reset and its undo show up. Tables are compared with maxDifference at float precision.
 * Curve-manager loads return before they apply, so those tests call pump() before checking
 * anything.
 */
#include "presets/ArtistSettings.h"
#include "presets/PresetSerializer.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using ContentType = dsp_core::LaneMixer::ContentType;
using Mode = dsp_core::LaneMixer::MixerMode;
// Number of samples in each table built here; it is also the point count passed to
// decodeTransferFunction and the size of every buffer handed to mix().
constexpr int tablePoints = 16384;

// Index i maps linearly to x in [-1, 1] (i = 0 gives -1, i = 16383 gives 1), and dividing by
// tanh(drive) pins both ends to exactly -1 and 1. Only the steepness changes with drive, which
// keeps curves of different drives apart.
std::vector<double> curve(double drive)
{
    std::vector<double> t((size_t) tablePoints);
    for (int i = 0; i < tablePoints; ++i)
        t[(size_t) i] = std::tanh(drive * (2.0 * i / (tablePoints - 1) - 1.0)) / std::tanh(drive);
    return t;
}

// The encode's success is only an expectation, so a failure is reported but the bytes are still
// returned and the test carries on.
juce::MemoryBlock tfunc(double drive)
{
    auto result = Service::PresetSerializer::encodeTransferFunction(curve(drive), "Tester");
    EXPECT_TRUE(result.ok);
    return result.data;
}

// Takes the largest absolute difference over the common length. A size mismatch starts the result
// at 1e9, so a table of the wrong length always fails the 1e-6 checks; sizes 3 and 2, for example,
// give at least 1e9.
double maxDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = a.size() == b.size() ? 0.0 : 1.0e9;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// Each test gets its own processor and temporary roots. The processor is held by pointer so one
// test can destroy it while posted work is still pending; the reference is only used before that
// happens.
class TransferFunctionLoadTest : public ::testing::Test
{
protected:
    processor_test::TempRoots roots;
    std::unique_ptr<PluginAudioProcessor> owned = std::make_unique<PluginAudioProcessor>();
    // Members initialise in declaration order, so owned exists before this reference binds to it.
    PluginAudioProcessor& processor = *owned;

    dsp_core::LaneMixer& mixer() { return processor.getEngine().getMixer(); }
    juce::UndoManager& undo() { return processor.getUndoManager(); }

    // Creates the curves folder on demand and replaces any file of the same name, so rewriting a
    // name (such as good.tfunc inside a loop) overwrites the earlier bytes. The File is returned
    // whether or not the write succeeded.
    juce::File write(const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto file = roots.base.getChildFile("curves").getChildFile(name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData(bytes.getData(), bytes.getSize());
        return file;
    }

    // Callers pass values in the parameter's own units; convertTo0to1 maps them into the
    // normalised range the host call expects.
    void set(const char* id, float plain)
    {
        auto* p = processor.getValueTreeState().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    // Reads the plain (unnormalised) value from the parameter's atomic.
    float get(const char* id) { return processor.getValueTreeState().getRawParameterValue(id)->load(); }

    // Something of every kind a load resets, away from its initial value.
    void moveEverything()
    {
        set("inputGain", 6.0f);
        // Every call below moves something a load is expected to reset, so the assertions can tell
        // a reset value from an untouched one.
        processor.setOverflowMode(3);
        processor.setDCBlockingEnabled(false);
        processor.setOversamplingIndex(2);
        processor.pluginPresetPath = "/somewhere/else.qvxpreset";
        mixer().setLaneAmplitude(2, 0.5);
        // Clearing the history last makes the moved state the baseline. After a load, one undo
        // must land back here, and canUndo() being false then proves the load added exactly one
        // step.
        undo().clearUndoHistory();
    }

    // Runs the message loop for 30 ms so that work posted by the curve manager is delivered before
    // the test looks.
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }
};
} // namespace

TEST_F(TransferFunctionLoadTest, OneFileBecomesASingleScannedLaneAndOneUndoBringsEverythingBack)
{
    // Start from moved settings so every reset check below compares against a value that really
    // changed.
    moveEverything();
    const auto file = write("Warm Tube.tfunc", tfunc(3.0));
    int presetNotifications = 0, scanNotifications = 0;
    processor.onPresetStateChanged = [&] { ++presetNotifications; };
    processor.onMixerModeChanged = [&](Mode m) { scanNotifications += m == Mode::Scan ? 1 : 0; };

    ASSERT_TRUE(processor.loadTransferFunctionFile(file));

    ASSERT_EQ(mixer().getNumLanes(), 1);
    const auto& lane = mixer().getLane(0);
    // A single file becomes the only lane, stored as preset content at full amplitude, and
    // remembers its source path.
    EXPECT_EQ(lane.contentType, ContentType::Preset);
    EXPECT_EQ(lane.amplitude.load(), 1.0);
    EXPECT_EQ(lane.presetSourcePath, file.getFullPathName());
    EXPECT_LT(maxDifference(lane.curve, curve(3.0)), 1.0e-6) << "float32 storage only";
    EXPECT_EQ(mixer().getMixerMode(), Mode::Scan);
    // Besides the lanes, a single-file load deselects any lane and returns overflow mode, DC
    // blocking, oversampling and input gain to their starting values.
    EXPECT_EQ(processor.getController()->getSelectedLane(), -1);
    EXPECT_EQ(processor.getOverflowMode(), 0);
    EXPECT_TRUE(processor.isDCBlockingEnabled());
    EXPECT_EQ(processor.getOversamplingIndex(), 0);
    EXPECT_EQ(get("inputGain"), 0.0f);
    EXPECT_EQ(processor.editingMode, 4);
    // A single file also becomes the current preset for both the processor and the controller, and
    // its encoded artist reaches the plug-in preset manager.
    EXPECT_EQ(processor.pluginPresetPath, file.getFullPathName());
    EXPECT_EQ(processor.getController()->getCurrentPresetPath(), file.getFullPathName());
    EXPECT_EQ(processor.getPluginPresetManager().currentArtist, "Tester");
    EXPECT_EQ(presetNotifications, 1);
    // The mode callback is only required to report Scan at least once; its exact count is left
    // open.
    EXPECT_GE(scanNotifications, 1);
    // The step is named after the file name without its extension.
    EXPECT_EQ(undo().getUndoDescription(), "Load Transfer Function: Warm Tube");

    // The same file again changes nothing, so it adds no step.
    ASSERT_TRUE(processor.loadTransferFunctionFile(file));
    // The second identical load returned true but added nothing, so one undo undoes the first load
    // and empties the history.
    undo().undo();
    EXPECT_FALSE(undo().canUndo()) << "one step for the first load only";
    // These are the values moveEverything left in place: 10 lanes, lane 2 at 0.5, Blend mode.
    EXPECT_EQ(mixer().getNumLanes(), 10);
    EXPECT_EQ(mixer().getLane(2).amplitude.load(), 0.5);
    EXPECT_EQ(mixer().getMixerMode(), Mode::Blend);
    EXPECT_EQ(processor.getOverflowMode(), 3);
    EXPECT_FALSE(processor.isDCBlockingEnabled());
    EXPECT_EQ(processor.getOversamplingIndex(), 2);
    // Compared with a tolerance because the gain went through a normalised round trip on the way
    // back.
    EXPECT_NEAR(get("inputGain"), 6.0f, 1.0e-4f);
    EXPECT_EQ(processor.pluginPresetPath, "/somewhere/else.qvxpreset");

    // Redo puts the loaded lane and the file's path back.
    undo().redo();
    EXPECT_EQ(mixer().getNumLanes(), 1);
    EXPECT_EQ(processor.pluginPresetPath, file.getFullPathName());
}

// Each unreadable input is tried alone and as the second file behind a valid one. Both must fail,
// so one bad file rejects the whole batch instead of loading the good part.
TEST_F(TransferFunctionLoadTest, UnreadableInputsChangeNothingAndRecordNothing)
{
    const auto valid = tfunc(2.0);
    // The first half of a valid encoding.
    juce::MemoryBlock truncated(valid.getData(), valid.getSize() / 2);
    // 1000 bytes of one repeated value, which is not a curve encoding.
    juce::MemoryBlock garbage(1000);
    garbage.fillWith(0x5a);
    const juce::File files[] = {
        write("empty.tfunc", {}),
        roots.base.getChildFile("missing.tfunc"),
        roots.base.getChildFile("curves"), // a folder
        write("truncated.tfunc", truncated),
        write("garbage.tfunc", garbage),
        juce::File(),
    };
    for (const auto& file : files)
    {
        EXPECT_FALSE(processor.loadTransferFunctionFile(file)) << file.getFullPathName();
        // good.tfunc is rewritten on every pass with the same bytes.
        EXPECT_FALSE(processor.loadTransferFunctionFiles({ write("good.tfunc", valid), file })) << file.getFullPathName();
    }
    // A null data pointer with a nonzero size must be refused.
    EXPECT_FALSE(processor.loadTransferFunctionData(nullptr, 10, {}, "x"));
    EXPECT_FALSE(processor.loadTransferFunctionFiles({}));
    // Nothing changed and nothing was recorded: the starting lanes, mode and editing mode are
    // still in place.
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(mixer().getNumLanes(), 10);
    EXPECT_EQ(mixer().getMixerMode(), Mode::Blend);
    EXPECT_EQ(processor.editingMode, 1);
}

// The list loader turns each file into its own lane, capped at 100. With 130 files, only the first
// 100 become lanes, in file order.
TEST_F(TransferFunctionLoadTest, SeveralFilesBecomeNamedScannedLanesUpToOneHundred)
{
    struct Case
    {
        int files;
        int lanes;
    };
    // Each case pairs a file count with the lane count it should produce; the 1-file case goes
    // through the list loader too.
    for (const auto& c : { Case { 3, 3 }, Case { 1, 1 }, Case { 130, 100 } })
    {
        SCOPED_TRACE(c.files);
        moveEverything();
        juce::Array<juce::File> files;
        for (int i = 0; i < c.files; ++i)
            files.add(write("Curve " + juce::String(i) + ".tfunc", tfunc(1.0 + 0.1 * i)));

        ASSERT_TRUE(processor.loadTransferFunctionFiles(files));
        ASSERT_EQ(mixer().getNumLanes(), c.lanes);
        // Only the first and last lanes are checked; for 130 files the last is lane 99, the 100th
        // file.
        for (int i : { 0, c.lanes - 1 })
        {
            const auto& lane = mixer().getLane(i);
            // Each lane is named after its file without the extension.
            EXPECT_EQ(lane.customName, "Curve " + juce::String(i));
            EXPECT_EQ(lane.contentType, ContentType::Preset);
            EXPECT_EQ(lane.amplitude.load(), 1.0);
            EXPECT_EQ(lane.presetSourcePath, files[i].getFullPathName());
            EXPECT_LT(maxDifference(lane.curve, curve(1.0 + 0.1 * i)), 1.0e-6);
        }
        EXPECT_EQ(mixer().getMixerMode(), Mode::Scan);
        // Unlike loadTransferFunctionFile, a list load clears both preset paths, even when the
        // list holds a single file.
        EXPECT_EQ(processor.pluginPresetPath, "");
        EXPECT_EQ(processor.getController()->getCurrentPresetPath(), "");
        EXPECT_EQ(processor.getOverflowMode(), 0);
        EXPECT_EQ(processor.editingMode, 4);
        // The step name carries the number of lanes loaded, not the number of files.
        EXPECT_EQ(undo().getUndoDescription(), "Load " + juce::String(c.lanes) + " Transfer Functions");

        undo().undo();
        EXPECT_FALSE(undo().canUndo());
        EXPECT_EQ(mixer().getNumLanes(), 10);
        EXPECT_EQ(processor.getOverflowMode(), 3);
        EXPECT_EQ(processor.pluginPresetPath, "/somewhere/else.qvxpreset");
        // Resets the mixer for the next case; moveEverything then clears the history again.
        mixer().reset();
    }
}

// setCurrentPresetPath ignores a file that does not exist. For an existing file it sets the
// processor's path, the controller's path and lane 0's source path, and records no step.
TEST_F(TransferFunctionLoadTest, CurrentPresetPathIsTakenOnlyForAnExistingFile)
{
    const auto file = write("Marked.tfunc", tfunc(2.0));
    processor.setCurrentPresetPath(roots.base.getChildFile("nope.tfunc"));
    EXPECT_EQ(processor.pluginPresetPath, "");
    processor.setCurrentPresetPath(file);
    EXPECT_EQ(processor.pluginPresetPath, file.getFullPathName());
    EXPECT_EQ(processor.getController()->getCurrentPresetPath(), file.getFullPathName());
    EXPECT_EQ(mixer().getLane(0).presetSourcePath, file.getFullPathName());
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(TransferFunctionLoadTest, CurveManagerSavesTheMixOfTheCurrentModeWithTheArtist)
{
    // The amplitude, depth, blend amount and scan position are all set off their defaults so each
    // mode mixes to a different table.
    Service::ArtistSettings::setArtistName("Someone");
    mixer().setLaneAmplitude(1, 0.7);
    mixer().setLaneBlendDepth(2, 0.4);
    mixer().setBlendAmount(0.5);
    mixer().setScanPosition(0.3);
    for (const Mode mode : { Mode::Blend, Mode::Scan, Mode::Series })
    {
        // For each mode, the table produced by the live mix() is what the saved file must contain.
        mixer().setMixerMode(mode);
        std::vector<double> expected((size_t) tablePoints);
        mixer().mix(expected.data());
        // The target file name carries the mode's integer value, so each mode is saved to its own
        // file.
        const auto target = roots.base.getChildFile("saved").getChildFile("Mix " + juce::String((int) mode) + ".tfunc");
        ASSERT_TRUE(processor.getTransferFunctionPresetManager().savePreset(target));
        juce::MemoryBlock bytes;
        ASSERT_TRUE(target.loadFileAsData(bytes));
        // The table is decoded at the same point count the expected buffer was mixed at.
        const auto decoded = Service::PresetSerializer::decodeTransferFunction(bytes.getData(), (int) bytes.getSize(), tablePoints);
        ASSERT_TRUE(decoded.ok);
        EXPECT_LT(maxDifference(decoded.table, expected), 1.0e-6) << (int) mode;
        // The artist name is taken from ArtistSettings at save time.
        EXPECT_EQ(Service::PresetSerializer::readMetadata(bytes.getData(), (int) bytes.getSize()).artist, "Someone");
    }
}

TEST_F(TransferFunctionLoadTest, CurveManagerLoadPutsTheCurveIntoTheFirstLaneAsOneStep)
{
    const auto original = tfunc(4.0);
    // The encoded bytes read back as a ValueTree, which lets the test set the presetName property
    // and write the result again.
    auto tree = juce::ValueTree::readFromData(original.getData(), original.getSize());
    struct Case
    {
        const char* presetName;
        const char* expectedStep;
    };
    // With an empty presetName, the step is named after the file ("Crunch"); otherwise it uses the
    // property's value.
    for (const auto& c : { Case { "", "Load Preset: Crunch" }, Case { "Named Curve", "Load Preset: Named Curve" } })
    {
        undo().clearUndoHistory();
        mixer().reset();
        // Odd symmetry and a selected lane are set so the load can be seen clearing them.
        mixer().getLane(0).oddSymmetryEnabled = true;
        processor.getController()->selectLane(3);
        std::vector<double> amplitudes;
        // Records each lane's amplitude so the undo can be checked lane by lane.
        for (int i = 0; i < 10; ++i)
            amplitudes.push_back(mixer().getLane(i).amplitude.load());
        tree.setProperty("presetName", c.presetName, nullptr);
        // Writes the modified tree to the same file name on every pass.
        const auto file = write("Crunch.tfunc", [&] { juce::MemoryBlock b; juce::MemoryOutputStream out(b, false); tree.writeToStream(out); out.flush(); return b; }());
        int notified = 0;
        processor.onPresetStateChanged = [&] { ++notified; };

        ASSERT_TRUE(processor.getTransferFunctionPresetManager().loadPreset(file));
        // loadPreset returns true while the actual change is only posted.
        EXPECT_EQ(mixer().getLane(0).amplitude.load(), 1.0) << "nothing happens before the posted work runs";
        EXPECT_EQ(notified, 0);
        pump();

        // Once applied, the lane count stays at 10: lane 0 takes the curve at full amplitude,
        // every other lane is silenced, all odd symmetry is cleared and no lane stays selected.
        EXPECT_EQ(mixer().getNumLanes(), 10);
        EXPECT_LT(maxDifference(mixer().getLane(0).curve, curve(4.0)), 1.0e-6);
        EXPECT_EQ(mixer().getLane(0).amplitude.load(), 1.0);
        for (int i = 1; i < 10; ++i)
            EXPECT_EQ(mixer().getLane(i).amplitude.load(), 0.0);
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE(mixer().getLane(i).oddSymmetryEnabled);
        EXPECT_EQ(processor.getController()->getSelectedLane(), -1);
        EXPECT_EQ(undo().getUndoDescription(), c.expectedStep);
        EXPECT_EQ(processor.pluginPresetPath, file.getFullPathName());
        EXPECT_EQ(processor.getController()->getCurrentPresetPath(), file.getFullPathName());
        EXPECT_EQ(notified, 2) << "the posted notification and the step's first perform";

        // Undo brings back every amplitude, lane 0's symmetry and its earlier curve, and clears
        // the controller's path.
        undo().undo();
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(mixer().getLane(i).amplitude.load(), amplitudes[(size_t) i]);
        EXPECT_TRUE(mixer().getLane(0).oddSymmetryEnabled);
        // Lane 0 differs from the loaded curve by more than 0.01 again after the undo.
        EXPECT_GT(maxDifference(mixer().getLane(0).curve, curve(4.0)), 0.01);
        EXPECT_EQ(processor.getController()->getCurrentPresetPath(), "");
    }
}

TEST_F(TransferFunctionLoadTest, CurveManagerLoadArrivingAfterDestructionIsDropped)
{
    const auto file = write("Late.tfunc", tfunc(2.0));
    ASSERT_TRUE(processor.getTransferFunctionPresetManager().loadPreset(file));
    // Destroys the processor while its posted load is still pending; the test passes as long as
    // the pump that follows does not crash.
    owned.reset();
    pump(); // must not touch the destroyed instance
    SUCCEED();
}

TEST_F(TransferFunctionLoadTest, LoadedCurvesKeepAutomationSlotsAndSurviveAStateRoundTrip)
{
    juce::Array<juce::File> files;
    for (int i = 0; i < 12; ++i)
        files.add(write("Slot " + juce::String(i) + ".tfunc", tfunc(1.5 + 0.2 * i)));
    // Twelve files give twelve lanes, and each lane's amplitude automation slot i is bound to lane
    // i's id.
    ASSERT_TRUE(processor.loadTransferFunctionFiles(files));
    auto& slots = processor.getAutomationSlots();
    for (int i = 0; i < 12; ++i)
    {
        const auto* slot = slots.getSlot(AutomationSlot::amplitude, i);
        ASSERT_TRUE(slot->isBound()) << i;
        EXPECT_EQ(slot->getBoundLaneId(), mixer().getLane(i).laneId) << i;
    }

    // The curve manager's hook over a harmonic first lane: lane 0 holds a stored curve from then on.
    mixer().reset();
    // After the reset, lane 0 holds harmonic content, which is what the curve manager's load
    // replaces with a stored curve.
    ASSERT_EQ(mixer().getLane(0).contentType, ContentType::Harmonic);
    ASSERT_TRUE(processor.getTransferFunctionPresetManager().loadPreset(write("Stored.tfunc", tfunc(5.0))));
    pump();
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    // A second processor restored from the saved state must come up with the loaded curve in lane
    // 0 at full amplitude.
    PluginAudioProcessor restored;
    restored.setStateInformation(state.getData(), (int) state.getSize());
    // Lets any work the restore posts finish before the lanes are read.
    pump();
    auto& lanes = restored.getEngine().getMixer();
    ASSERT_EQ(lanes.getNumLanes(), 10);
    EXPECT_LT(maxDifference(lanes.getLane(0).curve, curve(5.0)), 1.0e-6);
    EXPECT_EQ(lanes.getLane(0).amplitude.load(), 1.0);
}

TEST_F(TransferFunctionLoadTest, CurveManagerLoadOfSomethingElseRecordsNothing)
{
    juce::MemoryBlock garbage(4000);
    garbage.fillWith(0x33);
    // A block filled with one repeated value, and the first 200 bytes of a valid encoding.
    const juce::MemoryBlock inputs[] = { garbage, juce::MemoryBlock(tfunc(2.0).getData(), 200) };
    int i = 0;
    for (const auto& bytes : inputs)
    {
        const auto file = write("Bad " + juce::String(i++) + ".tfunc", bytes);
        auto& manager = processor.getTransferFunctionPresetManager();
        // A bad file fails at once, and the manager remembers which file it was.
        EXPECT_FALSE(manager.loadPreset(file)) << "the load says it failed";
        EXPECT_EQ(manager.getLastFailedFile(), file);
        pump();
    }
    // Neither attempt left a step, new lane content or a current preset path.
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(mixer().getLane(0).contentType, ContentType::Harmonic);
    EXPECT_EQ(processor.getController()->getCurrentPresetPath(), "");
}

// A curve saved through the curve manager in any mixer mode sounds the same once
// loaded back through its load hook, and one undo brings the lanes, their depths
// and the mode back.
TEST_F(TransferFunctionLoadTest, CurveManagerRoundTripReproducesTheMixInEveryMode)
{
    for (const Mode mode : { Mode::Blend, Mode::Scan, Mode::Series })
    {
        SCOPED_TRACE((int) mode);
        mixer().reset();
        undo().clearUndoHistory();
        // The mode is set through the processor, while the other values go straight to the mixer,
        // so the saved mix includes a modulation depth driven by modulator 0 at 0.8.
        processor.setMixerMode(mode);
        set("morph", 0.37f);
        mixer().setLaneAmplitude(1, 0.7);
        mixer().setLaneAmplitude(4, 0.3);
        mixer().setLaneBlendDepth(2, 0.4);
        mixer().setLaneBlendDepth(0, -0.9);
        mixer().setLaneModulationDepth(3, 0, 0.5);
        mixer().setModulatorValue(0, 0.8);
        std::vector<double> saved((size_t) tablePoints);
        mixer().mix(saved.data());
        // Lane 2's depth is kept so the undo can be checked for an exact restore.
        const auto depthBefore = mixer().getLane(2).blendDepth.load();

        const auto file = roots.base.getChildFile("saved").getChildFile("Round " + juce::String((int) mode) + ".tfunc");
        ASSERT_TRUE(processor.getTransferFunctionPresetManager().savePreset(file));
        // Loading the preset just saved (the current one) would be a no-op: a copy.
        const auto copy = file.getSiblingFile("Copy " + file.getFileName());
        ASSERT_TRUE(file.copyFileTo(copy));
        ASSERT_TRUE(processor.getTransferFunctionPresetManager().loadPreset(copy));
        pump();
        // The step's name shows that the posted load ran.
        ASSERT_TRUE(undo().getUndoDescription().startsWith("Load Preset")) << "the load was applied";

        std::vector<double> loaded((size_t) tablePoints);
        mixer().mix(loaded.data());
        // After the load, the stored mix plays through lane 0 in Blend mode at full amplitude
        // while the other lanes stay silent.
        EXPECT_EQ(mixer().getMixerMode(), Mode::Blend) << "the stored mix is heard alone";
        EXPECT_EQ(mixer().getLane(0).amplitude.load(), 1.0);
        EXPECT_LT(maxDifference(loaded, saved), 1.0e-6) << "the mixed table is the saved one to float precision";
        EXPECT_EQ(mixer().getNumLanes(), 10) << "the other lanes stay, silent";

        undo().undo();
        pump();
        EXPECT_EQ(mixer().getMixerMode(), mode);
        EXPECT_EQ(mixer().getLane(2).blendDepth.load(), depthBefore);
        std::vector<double> undone((size_t) tablePoints);
        mixer().mix(undone.data());
        // The tolerance is tighter than after the load, since undo restores the lanes themselves
        // rather than a table stored at float precision.
        EXPECT_LT(maxDifference(undone, saved), 1.0e-9);
        mixer().setModulatorValue(0, 0.0);
    }
}

// A fresh instance has never been told that the hysteresis mode is off when the
// host first prepares it: the first block must still play the table, not fade out
// of hysteresis models that never ran. On a hard step curve such models leap far
// beyond the curve, and a -6 dBFS sine came out at +12 dBFS where it crossed a step.
TEST_F(TransferFunctionLoadTest, AFreshInstancePlaysAStepCurveNoLouderThanTheCurveFromItsFirstBlock)
{
    // Rounds x in [-1, 1] to the nearest multiple of 0.25: x = 0.3 gives floor(1.7) / 4 = 0.25,
    // and x = -1 gives floor(-3.5) / 4 = -1. A sine of amplitude 0.5 therefore maps to levels
    // within ±0.5.
    std::vector<double> steps((size_t) tablePoints);
    for (int i = 0; i < tablePoints; ++i)
        steps[(size_t) i] = std::floor((2.0 * i / (tablePoints - 1) - 1.0) * 4.0 + 0.5) / 4.0;
    const auto encoded = Service::PresetSerializer::encodeTransferFunction(steps, "Tester");
    ASSERT_TRUE(encoded.ok);
    ASSERT_TRUE(processor.loadTransferFunctionFile(write("Steps.tfunc", encoded.data)));
    // Confirms the load left oversampling at index 0 before playback starts.
    ASSERT_EQ(processor.getOversamplingIndex(), 0);

    constexpr double rate = 48000.0;
    // 480 samples at 48 kHz are 10 ms; the four blocks processed (40 ms) hold about 8.8 cycles of
    // the 220 Hz sine.
    constexpr int blockSize = 480;
    processor.prepareToPlay(rate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    int loudest = -1;
    for (int done = 0; done < 4 * blockSize; done += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // done + i keeps the sine's phase continuous from one block to the next.
            const auto v = (float) (0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * (done + i) / rate));
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (std::abs(buffer.getSample(ch, i)) > peak)
                {
                    peak = std::abs(buffer.getSample(ch, i));
                    loudest = done + i;
                }
    }
    processor.releaseResources();
    // The curve turns a sine of 0.5 into steps of at most 0.5; the interpolation
    // between table points and the DC blocker add a little.
    EXPECT_LE(peak, 0.6f) << "at sample " << loudest;
    // The lower bound shows the curve actually produced output rather than silence.
    EXPECT_GE(peak, 0.4f) << "the curve is played";
}

TEST_F(TransferFunctionLoadTest, UndoingACurveManagerLoadGivesEachPresetPathBackItsOwnValue)
{
    // The curve editor shows one curve file, the preset bar a whole plug-in preset.
    const auto shown = write("Shown.tfunc", tfunc(2.0));
    const auto loaded = write("Loaded.tfunc", tfunc(5.0));
    // The controller shows one curve file while the processor holds a whole plug-in preset; the
    // two paths start out different.
    processor.getController()->setCurrentPresetPath(shown.getFullPathName());
    processor.pluginPresetPath = "/presets/Patch.qvxpreset";
    undo().clearUndoHistory();

    ASSERT_TRUE(processor.getTransferFunctionPresetManager().loadPreset(loaded));
    pump();
    ASSERT_EQ(undo().getUndoDescription(), "Load Preset: Loaded");
    // The load moves the controller's path to the loaded file.
    EXPECT_EQ(processor.getController()->getCurrentPresetPath(), loaded.getFullPathName());

    // Undo gives each path back its own earlier value, instead of copying one path into the other.
    undo().undo();
    EXPECT_EQ(processor.getController()->getCurrentPresetPath(), shown.getFullPathName()) << "the curve file shown before";
    EXPECT_EQ(processor.pluginPresetPath.get(), "/presets/Patch.qvxpreset");

    // Redo sets both paths to the loaded file.
    undo().redo();
    EXPECT_EQ(processor.getController()->getCurrentPresetPath(), loaded.getFullPathName());
    EXPECT_EQ(processor.pluginPresetPath.get(), loaded.getFullPathName());
}
