/*
 * Tests UndoCoordinator, which captures a CompositeSnapshot from its registered curve-editor
 * controllers, an APVTS, an UndoTarget holding settings and an impulse-response path, and the lane
 * mixer; it can compare two such snapshots and apply one back. The tests also cover two commands
 * that wrap snapshots as undo steps. UndoRig wires a real mixer, content store and controller into
 * the coordinator, next to a two-parameter stub processor and a FakeTarget that logs its restore
 * calls in order. Tests change one part at a time, apply earlier captures, and run commands
 * through the coordinator's UndoManager.
 */
#include "editing/ContentStore.h"
#include "editing/CurveEditorController.h"
#include "engine/LaneMixer.h"
#include "processor/OverflowMode.h"
#include "processor/UndoCoordinator.h"
#include "processor/commands/CompositeSnapshotCommand.h"
#include "processor/commands/PresetSnapshotCommand.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using transfer_function_editor::Controllers::CurveEditorController;

// A processor with two parameters, standing for the plug-in's parameter tree.
class TwoParameters : public test_support::StubProcessor
{
public:
    // Gain ranges over 0..10 with a default of 1, so its default normalises to 0.1; mix ranges
    // over 0..1 with a default of 0.5.
    TwoParameters()
        : apvts(*this, nullptr, "PARAMETERS",
                { std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 10.0f, 1.0f),
                  std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "mix", 1 }, "Mix", 0.0f, 1.0f, 0.5f) })
    {
    }

    // Built with *this, after the base class, so the tree attaches to this stub processor.
    juce::AudioProcessorValueTreeState apvts;
};

// Keeps settings and the IR path in plain fields and logs "settings" or "ir" on each restore, so
// tests can check which parts an apply touched and in what order.
class FakeTarget : public UndoTarget
{
public:
    Settings getUndoableSettings() const override { return settings; }
    void restoreUndoableSettings(const Settings& s) override
    {
        settings = s;
        calls.push_back("settings");
    }
    juce::String getImpulseResponsePath() const override { return irPath; }
    void restoreImpulseResponsePath(const juce::String& path) override
    {
        irPath = path;
        calls.push_back("ir");
    }

    Settings settings;
    juce::String irPath;
    std::vector<std::string> calls;
};

struct UndoRig
{
    // The mixer is reset before the controller that uses it is built. The controller records into
    // the coordinator's own UndoManager and is registered under "main", which becomes the single
    // lane snapshot key.
    UndoRig()
    {
        mixer.resetToDefaults();
        controller = std::make_unique<CurveEditorController>(mixer, &coordinator.undoManager, nullptr, nullptr, &store);
        coordinator.registrations["main"] = { controller.get() };
        coordinator.parameters = &processor.apvts;
        coordinator.settings = &target;
        coordinator.laneMixer = &mixer;
    }

    CompositeSnapshot capture()
    {
        CompositeSnapshot s;
        coordinator.capture(s);
        return s;
    }

    dsp_core::LaneMixer mixer;
    transfer_function_editor::ContentStore store;
    TwoParameters processor;
    FakeTarget target;
    UndoCoordinator coordinator;
    // Declared last, so it is destroyed first, before the coordinator whose UndoManager it points
    // to.
    std::unique_ptr<CurveEditorController> controller;
};

struct UndoCoordinatorTest : ::testing::Test, UndoRig
{
};
} // namespace

TEST_F(UndoCoordinatorTest, CaptureComparesEverythingButDescriptionAndTime)
{
    const auto base = capture();
    // One registered controller gives exactly one lane snapshot.
    EXPECT_EQ(base.laneSnapshots.size(), 1u);
    EXPECT_TRUE(base.parameterState.hasType("PARAMETERS"));
    EXPECT_TRUE(base.hasSettings && base.hasMixerMode && base.hasImpulseResponse);
    EXPECT_GT(base.timestampMs, 0);

    // The 2 ms sleep gives the second capture a different timestamp, so equality is shown to
    // ignore time as well as description.
    juce::Thread::sleep(2);
    auto same = capture();
    same.description = "Before Initialize Preset";
    EXPECT_TRUE(UndoCoordinator::snapshotsEqual(base, same));

    struct Case
    {
        const char* what;
        std::function<void(UndoRig&, CompositeSnapshot&)> change;
        bool equal;
    };
    // Each case changes one part, either by editing the copy directly or by changing the rig and
    // capturing again, and states whether the snapshots must still compare equal.
    const Case cases[] = {
        { "preset path", [](auto&, auto& s) { s.pluginPresetPath = "/p.qvxpreset"; }, false },
        { "mixer mode", [](auto& f, auto& s) { f.mixer.setMixerMode(dsp_core::LaneMixer::MixerMode::Scan); s = f.capture(); }, false },
        { "impulse response", [](auto& f, auto& s) { f.target.irPath = "/cab.wav"; s = f.capture(); }, false },
        { "a lane", [](auto& f, auto& s) { f.controller->setLaneAmplitude(2, 0.7); s = f.capture(); }, false },
        { "a parameter", [](auto& f, auto& s) { f.processor.apvts.getParameter("gain")->setValueNotifyingHost(0.9f); s = f.capture(); }, false },
        { "a setting", [](auto& f, auto& s) { f.target.settings.overflowMode = Mir; s = f.capture(); }, false },
        { "a parameter within tolerance", [](auto&, auto& s) { s.parameterState = s.parameterState.createCopy(); s.parameterState.getChild(0).setProperty("value", (double) s.parameterState.getChild(0)["value"] + 1e-9, nullptr); }, true },
        { "description", [](auto&, auto& s) { s.description = "x"; }, true },
    };
    for (const auto& c : cases)
    {
        // A fresh rig per case keeps one case's change from leaking into the next.
        UndoRig f;
        auto before = f.capture();
        auto after = before;
        c.change(f, after);
        EXPECT_EQ(UndoCoordinator::snapshotsEqual(before, after), c.equal) << c.what;
    }
}

TEST_F(UndoCoordinatorTest, ApplyRestoresEveryPartAndCallsBackLast)
{
    auto before = capture();
    controller->setLaneAmplitude(1, 0.9);
    processor.apvts.getParameter("gain")->setValueNotifyingHost(0.8f);
    target.settings.oversampling = 2;
    target.irPath = "/cab.wav";
    mixer.setMixerMode(dsp_core::LaneMixer::MixerMode::Series);
    // Only the snapshot carries this path, so the callback's argument must come from the snapshot
    // and not from live state.
    before.pluginPresetPath = "/before.qvxpreset";

    std::vector<std::string> order;
    juce::String appliedPath;
    coordinator.onSnapshotApplied = [&](const juce::String& path)
    {
        appliedPath = path;
        order = target.calls;
        order.push_back("callback");
    };
    coordinator.apply(before);

    EXPECT_EQ(appliedPath, "/before.qvxpreset");
    // Settings are restored before the IR path, and the callback runs only after both.
    EXPECT_EQ(order, (std::vector<std::string> { "settings", "ir", "callback" }));
    EXPECT_DOUBLE_EQ(mixer.getLane(1).amplitude.load(), before.laneSnapshots["main"].laneAmplitudes[1]);
    // Gain goes back to normalised 0.1, its default of 1 in the 0..10 range that the snapshot was
    // taken at.
    EXPECT_NEAR(processor.apvts.getParameter("gain")->getValue(), 0.1f, 1e-6f);
    EXPECT_EQ(target.settings.oversampling, 0);
    EXPECT_EQ(target.irPath, "");
    EXPECT_EQ(mixer.getMixerMode(), dsp_core::LaneMixer::MixerMode::Blend);

    // A snapshot holding nothing but a path still calls back once.
    int calls = 0;
    coordinator.onSnapshotApplied = [&](const juce::String&) { ++calls; };
    // No part of this snapshot is flagged as present, so no restore runs, but the callback still
    // fires once with the path.
    CompositeSnapshot pathOnly;
    pathOnly.pluginPresetPath = "/x";
    target.calls.clear();
    coordinator.apply(pathOnly);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(UndoCoordinatorTest, ApplyDerivesTheLaneMixerOverflowHandling)
{
    struct Case
    {
        int mode;
        dsp_core::LaneMixer::EdgeMode edge;
        bool softClip;
    };
    // Each overflow mode applied through a snapshot is stored in the target and also sets the
    // mixer's edge handling. Soft and Hard both clamp, and only Soft enables soft clip.
    const Case cases[] = {
        { Soft, dsp_core::LaneMixer::EdgeMode::Clamp, true },
        { Sur, dsp_core::LaneMixer::EdgeMode::Linear, false },
        { Mir, dsp_core::LaneMixer::EdgeMode::Mirror, false },
        { Hard, dsp_core::LaneMixer::EdgeMode::Clamp, false },
    };
    for (const auto& c : cases)
    {
        auto s = capture();
        s.overflowMode = c.mode;
        coordinator.apply(s);
        EXPECT_EQ(target.settings.overflowMode, c.mode);
        EXPECT_EQ(mixer.getEdgeMode(), c.edge) << c.mode;
        EXPECT_EQ(mixer.isSoftClipEnabled(), c.softClip) << c.mode;
    }
}

TEST_F(UndoCoordinatorTest, ApplyOfATreeMissingAParameterKeepsItsCurrentValue)
{
    processor.apvts.getParameter("mix")->setValueNotifyingHost(0.25f);
    auto s = capture();
    s.parameterState = s.parameterState.createCopy();
    // Removes mix from a copy of the parameter tree, leaving the live tree untouched.
    s.parameterState.removeChild(s.parameterState.getChildWithProperty("id", "mix"), nullptr);
    processor.apvts.getParameter("mix")->setValueNotifyingHost(0.75f);

    // Applying a tree without mix leaves that parameter at its live 0.75, and the live state still
    // holds a mix child.
    coordinator.apply(s);
    EXPECT_NEAR(processor.apvts.getParameter("mix")->getValue(), 0.75f, 1e-6f);
    const auto live = processor.apvts.copyState();
    ASSERT_TRUE(live.getChildWithProperty("id", "mix").isValid());
    EXPECT_NEAR((double) live.getChildWithProperty("id", "mix")["value"], 0.75, 1e-6);
}

TEST_F(UndoCoordinatorTest, CompositeStepSkipsItsFirstPerformThenUndoesAndRedoes)
{
    const auto before = capture();
    controller->setLaneAmplitude(0, 0.3);
    target.settings.gainLink = true;
    auto after = capture();
    coordinator.undoManager.clearUndoHistory();

    // The step is heap-allocated because perform hands ownership to the UndoManager.
    auto* step = new plugin_undo::CompositeSnapshotCommand(&coordinator, before, after, "Load Preset");
    // With skipFirstPerform, the first perform restores nothing, since the change is already live;
    // undo applies before and redo applies after.
    step->skipFirstPerform = true;
    EXPECT_EQ(step->getSizeInUnits(), 1);
    target.calls.clear();
    coordinator.undoManager.beginNewTransaction("Load Preset");
    coordinator.undoManager.perform(step);
    EXPECT_TRUE(target.calls.empty()) << "the first perform touches nothing";
    EXPECT_EQ(coordinator.undoManager.getUndoDescription(), "Load Preset");

    ASSERT_TRUE(coordinator.undoManager.undo());
    EXPECT_FALSE(target.settings.gainLink);
    EXPECT_DOUBLE_EQ(mixer.getLane(0).amplitude.load(), before.laneSnapshots.at("main").laneAmplitudes[0]);
    ASSERT_TRUE(coordinator.undoManager.redo());
    EXPECT_TRUE(target.settings.gainLink);
    EXPECT_DOUBLE_EQ(mixer.getLane(0).amplitude.load(), 0.3);

    // A step built from two empty snapshots reports a size of zero units.
    plugin_undo::CompositeSnapshotCommand empty(&coordinator, {}, {}, "x");
    EXPECT_EQ(empty.getSizeInUnits(), 0);
}

TEST_F(UndoCoordinatorTest, PresetStepSetsThePathOnItsFirstPerformWithoutRestoring)
{
    controller->setCurrentPresetPath("/old.tfunc");
    const auto before = controller->captureSnapshot();
    controller->setLaneAmplitude(4, 0.6);
    const auto after = controller->captureSnapshot();

    std::vector<juce::String> notified;
    // The step is given both paths and a notifier, as well as the before and after lane snapshots.
    auto* step = new Commands::PresetSnapshotCommand(controller.get(), before, after, "/old.tfunc", "/new.tfunc",
                                                     [&](const juce::String& p) { notified.push_back(p); });
    // Even when restoring is skipped, the first perform still sets the new path and sends one
    // notification.
    step->skipFirstPerform = true;
    EXPECT_EQ(step->getSizeInUnits(), 1);
    coordinator.undoManager.clearUndoHistory();
    coordinator.undoManager.beginNewTransaction("Load Curve");
    controller->setLaneAmplitude(4, 0.6);
    coordinator.undoManager.perform(step);
    EXPECT_EQ(controller->getCurrentPresetPath(), "/new.tfunc");
    EXPECT_EQ(notified, (std::vector<juce::String> { "/new.tfunc" }));

    // Undo brings back the old path and lane 4's earlier amplitude; redo reapplies the amplitude
    // and notifies with the new path again.
    ASSERT_TRUE(coordinator.undoManager.undo());
    EXPECT_EQ(controller->getCurrentPresetPath(), "/old.tfunc");
    EXPECT_DOUBLE_EQ(mixer.getLane(4).amplitude.load(), before.laneAmplitudes[4]);
    ASSERT_TRUE(coordinator.undoManager.redo());
    EXPECT_DOUBLE_EQ(mixer.getLane(4).amplitude.load(), 0.6);
    EXPECT_EQ(notified.back(), "/new.tfunc");
}
