// Every step the plug-in takes first ends the edits still open, the window's and the
// curve editor's, each as a step of its own under the new one; a host's restore ends
// them before it changes anything. Without a window: the window's part is a stand-in
// installed as the window installs its own.
#include "editing/CurveEditorController.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "tests/editor/SavedStateDifference.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct FunnelSession
{
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;
    bool windowEditOpen = false;
    float windowEditStart = 0.0f;
    juce::StringArray historyWhenEnded;

    FunnelSession()
    {
        // The window's stand-in: a parameter still being dragged, recorded as its own
        // step when the window is told to end its edits.
        processor.getUndoCoordinator().setOpenEditCloser([this]
        {
            if (!std::exchange(windowEditOpen, false))
                return;
            historyWhenEnded = history().getUndoDescriptions();
            auto* mix = processor.getValueTreeState().getParameter("dry_wet_mix");
            processor.pushApvtsParamUndo("dry_wet_mix", windowEditStart, mix->getValue(), "Adjust Mix",
                                         PluginAudioProcessor::StepKind::endOfEdit);
        });
    }
    ~FunnelSession() { processor.getUndoCoordinator().setOpenEditCloser(nullptr); }

    transfer_function_editor::Controllers::CurveEditorController& controller() { return *processor.getController(); }
    juce::UndoManager& history() { return processor.getUndoManager(); }

    juce::MemoryBlock saved()
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        return block;
    }

    // A drag on lane 0's slider and one on the mix knob, both still held. The lane's
    // drag starts first: a curve editor's gesture is a new step, which ends the
    // window's open edits as it begins.
    void openEdits()
    {
        auto& c = controller();
        c.beginGesture();
        c.setLaneAmplitude(0, c.getLaneMixer().getLane(0).amplitude.load() > 0.5 ? 0.25 : 0.75);
        c.setGestureOwner([&c] { c.commitGesture("Adjust Harmonics"); }, "Adjust Harmonics");

        auto* mix = processor.getValueTreeState().getParameter("dry_wet_mix");
        windowEditStart = mix->getValue();
        mix->beginChangeGesture();
        mix->setValueNotifyingHost(windowEditStart > 0.5f ? 0.2f : 0.8f);
        mix->endChangeGesture();
        windowEditOpen = true;
    }
};

juce::MemoryBlock curveBytes()
{
    std::vector<double> table(16384);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::tanh(3.0 * (-1.0 + 2.0 * (double) i / (double) (table.size() - 1)));
    return Service::PresetSerializer::encodeTransferFunction(table, "Fixture").data;
}
} // namespace

TEST(UndoFunnel, EveryStepOfThePluginEndsTheOpenEditsFirstEachAsItsOwnStep)
{
    struct Row
    {
        const char* name;
        std::function<void(FunnelSession&)> step;
        juce::String stepName; // empty: the step records nothing (a host's restore)
    };
    const auto curve = curveBytes();
    juce::MemoryBlock patch, restored;
    {
        FunnelSession source;
        source.controller().addLane(0);
        source.processor.getPluginPresetManager().saveHook(patch, source.roots.base.getChildFile("Wide.qvxpreset"));
        source.controller().addLane(0);
        source.processor.getStateInformation(restored);
    }
    const Row rows[] = {
        { "a new patch", [](FunnelSession& s) { s.processor.initializePreset(); }, "Initialize Preset" },
        { "a patch loaded",
          [&](FunnelSession& s) { s.processor.loadPluginPresetData(patch.getData(), (int) patch.getSize(), s.roots.base.getChildFile("Wide.qvxpreset"), "Wide"); },
          "Load Plugin Preset: Wide" },
        { "a curve loaded",
          [&](FunnelSession& s) { s.processor.loadTransferFunctionData(curve.getData(), (int) curve.getSize(), s.roots.base.getChildFile("Bend.tfunc"), "Bend"); },
          "Load Transfer Function: Bend" },
        { "a mixer mode picked", [](FunnelSession& s) { s.processor.setMixerModeWithUndo(dsp_core::LaneMixer::MixerMode::Series); }, "Change Mixer Mode" },
        { "a setting switched", [](FunnelSession& s) { s.processor.setOverflowModeWithUndo(3); }, "Change Overflow Mode" },
        { "a choice picked",
          [](FunnelSession& s)
          {
              auto* p = s.processor.getValueTreeState().getParameter("tonePreType");
              const float old = p->getValue();
              p->setValueNotifyingHost(old > 0.5f ? 0.0f : 1.0f);
              s.processor.pushApvtsParamUndo("tonePreType", old, p->getValue(), "Change Pre Tone Type");
          },
          "Change Pre Tone Type" },
        { "a lane added", [](FunnelSession& s) { s.controller().addLane(0); }, "Duplicate Lane" },
        { "a curve tool's step (an anchor added)",
          [](FunnelSession& s)
          {
              auto& c = s.controller();
              c.beginGesture();
              {
                  auto& mixer = c.getLaneMixer();
                  const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
                  auto& lane = mixer.getLane(2);
                  lane.contentType = dsp_core::LaneMixer::ContentType::Spline;
                  lane.splineAnchors = { { -1.0, -1.0 }, { 0.3, 0.2 }, { 1.0, 1.0 } };
              }
              c.commitGesture("Add Anchor");
          },
          "Add Anchor" },
        { "grid snap switched", [](FunnelSession& s) { s.controller().runAsGestureStep("Enable Grid Snap", [&s] { s.controller().setGridSnapEnabled(true); }); },
          "Enable Grid Snap" },
        { "a host's restore", [&](FunnelSession& s) { s.processor.setStateInformation(restored.getData(), (int) restored.getSize()); }, {} },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        FunnelSession s;
        s.history().clearUndoHistory();
        const auto start = s.saved();
        s.openEdits();
        row.step(s);

        EXPECT_FALSE(s.windowEditOpen);
        EXPECT_TRUE(s.historyWhenEnded.isEmpty()) << "ended after " << s.historyWhenEnded.joinIntoString(", ");
        EXPECT_FALSE(s.controller().isGestureOpen());
        juce::StringArray expected { "Adjust Harmonics", "Adjust Mix" };
        if (row.stepName.isNotEmpty())
            expected.insert(0, row.stepName);
        EXPECT_EQ(s.history().getUndoDescriptions(), expected) << s.history().getUndoDescriptions().joinIntoString(", ");
        const auto end = s.saved();
        if (row.stepName.isEmpty())
        {
            // Nothing of the edits lands on the restored state.
            if (const auto d = editor_test::difference(restored, end))
                ADD_FAILURE() << "the restore is not the state the host gave: " << *d;
            continue;
        }

        while (s.controller().canUndo())
            s.controller().undo();
        // Without a window no tool shows, and the editing mode that mirrors it is not compared.
        const auto undone = s.saved();
        if (const auto d = editor_test::difference(start, undone, &undone))
            ADD_FAILURE() << "undo all does not give the start: " << *d;
        while (s.controller().canRedo())
            s.controller().redo();
        if (const auto d = editor_test::difference(end, s.saved()))
            ADD_FAILURE() << "redo all does not give the end: " << *d;
    }
}

// The end of an edit recorded as a gesture at once (a value committed on a lane's
// card) ends the curve editor's own held gesture, as gestures do not nest, and
// leaves the window's open edit be: it is no new step that could land inside it.
TEST(UndoFunnel, TheEndOfAnEditLeavesTheWindowsOpenEditBe)
{
    FunnelSession s;
    s.history().clearUndoHistory();
    s.openEdits();
    auto& c = s.controller();
    c.beginGesture(transfer_function_editor::Controllers::CurveEditorController::GestureStart::endOfEdit);
    c.setLaneBlendDepth(1, c.getLaneMixer().getLane(1).blendDepth.load() > 0.5 ? 0.25 : 0.75);
    c.commitGesture("Adjust Lane Depth");

    EXPECT_TRUE(s.windowEditOpen) << "the window's edit was cut";
    EXPECT_EQ(s.history().getUndoDescriptions(), juce::StringArray({ "Adjust Lane Depth", "Adjust Harmonics" }))
        << s.history().getUndoDescriptions().joinIntoString(", ");
    s.processor.getUndoCoordinator().endOpenEdits();
    EXPECT_FALSE(s.windowEditOpen);
    EXPECT_EQ(s.history().getUndoDescription(), "Adjust Mix");
}
