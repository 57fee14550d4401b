#pragma once

#include "presets/PluginPresetFile.h"
#include "processor/CompositeSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace dsp_core
{
class LaneMixer;
}

namespace transfer_function_editor::Controllers
{
class CurveEditorController;
}

// What the coordinator needs of the processor besides its parameter tree.
class UndoTarget
{
public:
    virtual ~UndoTarget() = default;

    // The five values a composite snapshot holds, as a whole-plug-in preset stores them.
    using Settings = Service::PluginPresetFile::Settings;

    virtual Settings getUndoableSettings() const = 0;
    // Stores the values, recomputes the gain-link offset, applies the oversampling
    // index (reporting a changed latency) and sends the settings change message.
    virtual void restoreUndoableSettings(const Settings& settings) = 0;
    virtual juce::String getImpulseResponsePath() const = 0;
    // Empty clears the response; a path that names no file keeps the current one.
    virtual void restoreImpulseResponsePath(const juce::String& path) = 0;
    // A copy of the parameter tree as it plays.
    virtual juce::ValueTree copyParameterState(juce::AudioProcessorValueTreeState& parameters)
    {
        return parameters.copyState();
    }
};

// The instance's single undo history, and the picture of the whole plug-in that
// operations changing many things at once record before and after. Message thread.
class UndoCoordinator
{
public:
    static constexpr int maxUnits = 50;
    static constexpr int minTransactions = 50;

    struct Registration
    {
        transfer_function_editor::Controllers::CurveEditorController* controller = nullptr;
    };

    UndoCoordinator();

    // Called at the end of every apply with the applied plug-in preset path.
    std::function<void(const juce::String&)> onSnapshotApplied;

    juce::UndoManager undoManager;

    std::map<juce::String, Registration> registrations;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    UndoTarget* settings = nullptr;
    dsp_core::LaneMixer* laneMixer = nullptr;

    // The one door every new step passes: whatever edit is still open (a control's
    // drag, wheel burst or key run, a typed value, a curve-editor gesture such as a
    // stroke, an anchor drag, a depth thumb or a morph recording, a run of nudges)
    // ends now as its own named step, so that the new step never lands inside it.
    // The window installs how to end its own edits while it is open.
    void endOpenEdits();
    // endOpenEdits, then a new transaction of that name.
    juce::UndoManager& beginStep(const juce::String& name);
    void setOpenEditCloser(std::function<void()> closer)
    {
        windowOpen = closer != nullptr;
        windowEditCloser = std::move(closer);
    }
    // Whether a window that can hold open edits is open; read from any thread.
    bool hasWindow() const noexcept { return windowOpen.load(); }
    bool isEndingOpenEdits() const noexcept { return endingEdits; }

    // A host's restore on a thread of its own replaces the state the open edits were
    // changing, and never waits for the message thread (which may be waiting for
    // it). Such an edit is dropped: it ends (the host sees its gesture end, a held
    // drag moves nothing more) without a step, since its own result was overwritten
    // and the restored state is no result of the user's. The restore marks the
    // edits before it changes anything (any thread) and posts the ending when it is
    // done; an edit ending while a mark stands, by its release too, records nothing.
    void markEditsReplacedByRestore() noexcept { restoresReplacingEdits.fetch_add(1); }
    // Message thread: ends every open edit without a step, then takes one mark away.
    void dropEditsReplacedByRestore();
    // Whether an edit ending now is one a restore replaced. Message thread.
    bool isDroppingEditSteps() const noexcept { return restoresReplacingEdits.load() > 0; }

    // Curve snapshots hold the host's slot bindings, as the curve editor's lane
    // steps do: undo and redo give every slot back the lane it drove.
    void capture(CompositeSnapshot& out) const;
    void apply(const CompositeSnapshot& snapshot);

    // Equal when the curve states, preset path, mixer mode and impulse response
    // match, and also the parameter values (within a small tolerance) and the
    // settings where both sides hold them. Descriptions and times are ignored.
    static bool snapshotsEqual(const CompositeSnapshot& a, const CompositeSnapshot& b);

    static constexpr double parameterTolerance = 1.0e-6;

    // Appends a "PARAM" child, holding the current value, for every parameter of
    // the processor (automation slots aside) that the tree lacks.
    static void addMissingParameterNodes(juce::AudioProcessor& processor, juce::ValueTree& parameterTree);

private:
    std::function<void()> windowEditCloser;
    std::atomic<bool> windowOpen { false };
    std::atomic<int> restoresReplacingEdits { 0 };
    bool endingEdits = false;

    JUCE_DECLARE_NON_COPYABLE(UndoCoordinator)
};
