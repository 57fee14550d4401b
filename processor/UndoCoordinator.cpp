/*
 * Gathers the plug-in's undoable state into one CompositeSnapshot and puts it back: each
 * registered curve controller's lanes with slot bindings, the parameter tree, the settings, the
 * impulse-response path and the mixer mode. capture fills a snapshot, snapshotsEqual decides
 * whether a step is worth recording, and apply restores one. Each of the parameters, settings and
 * laneMixer pointers may be null, and its part is then skipped. endOpenEdits must run before a
 * capture or a new transaction so that unfinished gestures become their own steps; it guards
 * itself against being re-entered by the steps it records.
 */
#include "processor/UndoCoordinator.h"

#include "editing/CurveEditorController.h"
#include "engine/LaneMixer.h"
#include "processor/AutomationSlot.h"
#include "processor/OverflowMode.h"

#include <cmath>

namespace
{
const juce::Identifier idId { "id" };
const juce::Identifier valueId { "value" };

// Two invalid trees are equal. Otherwise child counts must match, and each child of a needs a
// child of b with the same id. Values, 0 when missing, may differ by the tolerance times max(1,
// |x|, |y|): for x = 200 the allowed gap is 200 tolerances, while below 1 it is one.
bool parameterTreesEqual(const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    if (a.getNumChildren() != b.getNumChildren())
        return false;
    for (const auto& child : a)
    {
        const auto other = b.getChildWithProperty(idId, child.getProperty(idId));
        if (!other.isValid())
            return false;
        const double x = child.getProperty(valueId, 0.0), y = other.getProperty(valueId, 0.0);
        if (x == y)
            continue;
        const double scale = juce::jmax(1.0, std::abs(x), std::abs(y));
        if (!(std::abs(x - y) <= UndoCoordinator::parameterTolerance * scale))
            return false;
    }
    return true;
}
} // namespace

UndoCoordinator::UndoCoordinator()
{
    // Bounds how much history the undo manager keeps.
    undoManager.setMaxNumberOfStoredUnits(maxUnits, minTransactions);
}

// Existing nodes are left as they are. Non-ranged parameters and automation slots get no node. A
// new node takes the parameter's current value, clamped to 0..1, converted to its real range and
// snapped.
void UndoCoordinator::addMissingParameterNodes(juce::AudioProcessor& processor, juce::ValueTree& tree)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr || dynamic_cast<AutomationSlot*>(parameter) != nullptr)
            continue;
        if (tree.getChildWithProperty(idId, ranged->getParameterID()).isValid())
            continue;
        const auto& range = ranged->getNormalisableRange();
        const float value = range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, ranged->getValue())));
        juce::ValueTree node("PARAM");
        node.setProperty(idId, ranged->getParameterID(), nullptr);
        node.setProperty(valueId, value, nullptr);
        tree.appendChild(node, nullptr);
    }
}

void UndoCoordinator::endOpenEdits()
{
    // Ending an edit records its step, which comes back here: it ends nothing more.
    if (endingEdits)
        return;
    const juce::ScopedValueSetter<bool> ending(endingEdits, true);
    // The window's edit closes first, then each controller closes its gesture before committing
    // its pending edit.
    if (windowEditCloser)
        windowEditCloser();
    for (const auto& [name, registration] : registrations)
        if (auto* controller = registration.controller)
        {
            controller->closeOwnedGesture();
            controller->commitPendingEdit();
        }
}

void UndoCoordinator::dropEditsReplacedByRestore()
{
    // A dropped edit changes nothing more: what ending it does to the curves (a
    // stroke marking its lane as drawn, a recording placing its anchors) is put back.
    std::map<juce::String, transfer_function_editor::Snapshot> restored;
    // Controllers with an open gesture are pictured before their edits end. Any whose state then
    // changed is restored, and the count of pending replacing restores drops by one.
    for (const auto& [name, registration] : registrations)
        if (auto* controller = registration.controller; controller != nullptr && controller->isGestureOpen())
            restored[name] = controller->captureSnapshot();
    endOpenEdits();
    for (const auto& [name, snapshot] : restored)
        if (const auto registration = registrations.find(name); registration != registrations.end())
            if (auto* controller = registration->second.controller; controller != nullptr && controller->captureSnapshot() != snapshot)
                controller->restoreSnapshot(snapshot, plugin_core::ApplyReason::undoRedo);
    restoresReplacingEdits.fetch_sub(1);
}

juce::UndoManager& UndoCoordinator::beginStep(const juce::String& name)
{
    // Open edits record their own steps before the new transaction begins.
    endOpenEdits();
    undoManager.beginNewTransaction(name);
    return undoManager;
}

void UndoCoordinator::capture(CompositeSnapshot& out) const
{
    // Every field starts fresh, so parts with a null source keep their defaults and their
    // has-flags stay false.
    out = CompositeSnapshot();
    out.timestampMs = juce::Time::currentTimeMillis();

    for (const auto& [name, registration] : registrations)
        if (registration.controller != nullptr)
            out.laneSnapshots[name] = registration.controller->captureSnapshotWithSlotBindings();

    if (parameters != nullptr)
        out.parameterState = settings != nullptr ? settings->copyParameterState(*parameters) : parameters->copyState();

    if (settings != nullptr)
    {
        const auto s = settings->getUndoableSettings();
        out.oversampling = s.oversampling;
        out.dcBlocking = s.dcBlocking;
        out.overflowMode = s.overflowMode;
        out.gainLink = s.gainLink;
        out.autoNormalize = s.autoNormalize;
        out.hasSettings = true;
        out.impulseResponsePath = settings->getImpulseResponsePath();
        // The impulse-response path counts as present whenever settings exist, even when it is
        // empty.
        out.hasImpulseResponse = true;
    }

    if (laneMixer != nullptr)
    {
        out.mixerMode = static_cast<int>(laneMixer->getMixerMode());
        out.hasMixerMode = true;
    }
}

bool UndoCoordinator::snapshotsEqual(const CompositeSnapshot& a, const CompositeSnapshot& b)
{
    // Timestamps and descriptions are ignored. Settings are compared only when both snapshots have
    // them, and mixerMode is compared whatever hasMixerMode says.
    if (a.laneSnapshots.size() != b.laneSnapshots.size())
        return false;
    if (a.pluginPresetPath != b.pluginPresetPath)
        return false;
    if (a.mixerMode != b.mixerMode)
        return false;
    if (a.hasImpulseResponse != b.hasImpulseResponse || a.impulseResponsePath != b.impulseResponsePath)
        return false;
    for (const auto& [name, snapshot] : a.laneSnapshots)
    {
        const auto other = b.laneSnapshots.find(name);
        if (other == b.laneSnapshots.end() || !(snapshot == other->second))
            return false;
    }
    if (a.hasSettings && b.hasSettings
        && (a.oversampling != b.oversampling || a.dcBlocking != b.dcBlocking || a.overflowMode != b.overflowMode
            || a.gainLink != b.gainLink || a.autoNormalize != b.autoNormalize))
        return false;
    return parameterTreesEqual(a.parameterState, b.parameterState);
}

void UndoCoordinator::apply(const CompositeSnapshot& s)
{
    const auto presetPath = s.pluginPresetPath;
    const auto responsePath = s.impulseResponsePath;

    // The lanes come back as the whole plug-in held them, their anchors placed for
    // the Morph that comes back with the parameters below: restored as a load is,
    // not placed again for the Morph that played before the parameters.
    for (const auto& [name, snapshot] : s.laneSnapshots)
    {
        const auto registration = registrations.find(name);
        if (registration != registrations.end() && registration->second.controller != nullptr)
            registration->second.controller->restoreSnapshot(snapshot, plugin_core::ApplyReason::load);
    }

    // A tree of another type is not applied, so the live parameters stay as they are.
    if (parameters != nullptr && s.parameterState.isValid() && s.parameterState.hasType(parameters->state.getType()))
    {
        // Missing nodes are added before the replacement: the tree would give a
        // parameter without a node its default. Replaced under the tree's own
        // lock, so a host saving on another thread never copies a half-replaced tree.
        auto copy = s.parameterState.createCopy();
        addMissingParameterNodes(parameters->processor, copy);
        parameters->replaceState(copy);
    }

    if (settings != nullptr && s.hasSettings)
        settings->restoreUndoableSettings({ s.oversampling, s.dcBlocking, s.overflowMode, s.gainLink, s.autoNormalize });

    if (settings != nullptr && s.hasImpulseResponse)
        settings->restoreImpulseResponsePath(responsePath);

    if (laneMixer != nullptr && s.hasMixerMode)
        laneMixer->setMixerMode(static_cast<dsp_core::LaneMixer::MixerMode>(s.mixerMode));

    if (laneMixer != nullptr && settings != nullptr && s.hasSettings)
    {
        // Edge mode and soft clipping follow the overflow mode read back from settings after the
        // restore.
        const int mode = settings->getUndoableSettings().overflowMode;
        laneMixer->setEdgeMode(static_cast<dsp_core::LaneMixer::EdgeMode>(overflow::edgeModeFor(mode)));
        laneMixer->setSoftClipEnabled(overflow::softClipFor(mode));
    }

    // Receives the path copied at the start of apply.
    if (onSnapshotApplied)
        onSnapshotApplied(presetPath);
}
