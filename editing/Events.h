/*
 * Plain value structs that carry change notifications in tfe::events: undo and redo availability
 * with step descriptions, harmonic amplitudes, spline anchors, editor settings, equation text,
 * preset path, and per-lane edits. They hold data and defaults only, with no behaviour. Most lane
 * events name the lane both by position and by laneId.
 */
#pragma once

#include "engine/SplineAnchorPoint.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tfe::events
{
struct UndoStateChanged
{
    bool canUndo = false;
    bool canRedo = false;
    juce::String undoDescription;
    juce::String redoDescription;
};

struct HarmonicsChanged
{
    std::vector<double> laneAmplitudes;
};

struct SplineChanged
{
    bool splineToolActive = false;
    std::vector<dsp_core::SplineAnchorPoint> anchors;
};

struct SettingsChanged
{
    bool gridSnapEnabled = false;
    double gridSpacing = 0.25;
    bool oddSymmetryEnabled = false;
};

struct EquationTextChanged
{
    juce::String equationText;
};

struct PresetPathChanged
{
    juce::String path;
};

struct LaneSelectionChanged
{
    // The index defaults to -1, which lies outside any lane position, while laneId defaults to 0.
    int index = -1;
    int laneId = 0;
};

struct LaneAmplitudeChanged
{
    int index = 0;
    int laneId = 0;
    double value = 0.0;
};

struct LaneBlendDepthChanged
{
    int index = 0;
    int laneId = 0;
    double value = 0.0;
};

struct LaneModulationDepthChanged
{
    int index = 0;
    int laneId = 0;
    int slot = 0;
    double value = 0.0;
};

struct LaneAdded
{
    int index = 0;
    int laneId = 0;
};

struct LaneRemoved
{
    int index = 0;
    int laneId = 0;
    // The selection after the removal, carried with the event; it defaults to -1 like
    // LaneSelectionChanged.
    int selectedIndex = -1;
};

struct LaneRenamed
{
    int index = 0;
    juce::String name;
};

struct LaneCountChanged
{
    int count = 0;
};
} // namespace tfe::events
