#pragma once

#include "curve_editor/BrushSettings.h"
#include "editing/ContentStore.h"
#include "engine/SplineAnchorPoint.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace transfer_function_editor
{
// One lane of a snapshot. The curve itself lives in the content store.
struct LaneSnapshot
{
    std::uint64_t contentHash = 0;
    int contentType = 0;
    int harmonicNumber = 0;
    std::vector<dsp_core::SplineAnchorPoint> anchors;
    juce::String equationText;
    juce::String presetSourcePath;
    bool oddSymmetryEnabled = false;
    int laneId = 0;
    double blendDepth = 0.0;
    double harmonicStrength = 0.0;
    double modulationDepth[2] = { 0.0, 0.0 };
    juce::String customName; // read only when the snapshot holds names
};

// A host automation slot bound to a lane, by the slot's kind and index and the
// lane's id.
struct SlotBinding
{
    int kind = 0;
    int index = 0;
    int laneId = 0;

    bool operator==(const SlotBinding& other) const
    {
        return kind == other.kind && index == other.index && laneId == other.laneId;
    }
};

// The whole curve-editor state at one moment. A plain value: curves are held
// by content key, and the tables the keys refer to are kept alive in the
// store for as long as the snapshot exists.
struct Snapshot
{
    static constexpr int currentVersion = 17;
    static constexpr double tolerance = 1e-9;

    int version = currentVersion;
    std::vector<double> laneAmplitudes;
    int activeTool = 0;
    double gridSpacing = 0.25;
    bool gridSnapEnabled = false;
    Services::BrushParams brushParams;
    std::uint8_t brushType = 0; // Services::BrushType
    std::uint8_t brushSize = 1; // Services::BrushSize
    juce::String currentPresetPath;
    juce::String equationText;
    int selectedLane = -1;
    std::vector<LaneSnapshot> lanes;
    int numLanes = 0;
    int nextLaneId = 0;
    int mixerMode = 0;
    int tableSize = 16384;
    std::uint64_t lane0ContentHash = 0;
    juce::String description;
    std::int64_t timestampMs = 0;

    // Lane names: every capture holds them. A snapshot made without them (by hand,
    // or by code older than names) leaves the names as they are when restored.
    bool holdsNames = false;
    // The "morph" parameter's value: held only by the steps of lane operations,
    // which may move it (a lane added in Scan mode follows the scan position).
    bool holdsMorph = false;
    double morph = 0.0;
    // The host's automation slots bound to lanes: held only by the steps of lane
    // operations, so that undo and redo give every lane back the slots it had
    // (a host's automation lane is bound to a slot, not to a lane).
    bool holdsSlotBindings = false;
    std::vector<SlotBinding> slotBindings;

    // Keeps the referenced tables alive in the content store; never compared.
    std::vector<ContentStore::TableRef> retainedTables;

    bool operator==(const Snapshot& other) const;
    bool operator!=(const Snapshot& other) const { return !(*this == other); }
};
} // namespace transfer_function_editor
