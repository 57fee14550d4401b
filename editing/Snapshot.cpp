/*
 * Decides when two snapshots count as the same state. Doubles compare within Snapshot::tolerance,
 * while ints, flags, strings and content hashes compare exactly. Lane curves are compared by hash,
 * never sample by sample. Names, morph and slot bindings count only when both snapshots hold them.
 * The description, timestamp, retained tables and the holds flags themselves take no part.
 */
#include "editing/Snapshot.h"

#include <cmath>

namespace transfer_function_editor
{
namespace
{
// Differs only beyond the tolerance; a NaN never differs here.
bool differs(double a, double b)
{
    // With the tolerance at 1e-9, 0.5 and 0.5 + 5e-10 do not differ.
    return std::abs(a - b) > Snapshot::tolerance;
}

// Equal only within the tolerance; a NaN is never equal.
bool closeEnough(double a, double b)
{
    // The comparison is strict. At exactly 1e-9 apart, closeEnough is false, while differs is also
    // false.
    return std::abs(a - b) < Snapshot::tolerance;
}

// Counts and enum-like fields compare exactly; continuous fields compare within the tolerance.
bool brushParamsEqual(const Services::BrushParams& a, const Services::BrushParams& b)
{
    return a.falloffShape == b.falloffShape
        && a.radiusSamples == b.radiusSamples
        && closeEnough(a.sigma, b.sigma)
        && closeEnough(a.rollerStrength, b.rollerStrength)
        && closeEnough(a.noiseWavelength, b.noiseWavelength)
        && closeEnough(a.rate, b.rate)
        && closeEnough(a.amplitude, b.amplitude)
        && closeEnough(a.intensity, b.intensity)
        && a.octaves == b.octaves
        && closeEnough(a.persistence, b.persistence);
}

bool anchorsEqual(const std::vector<dsp_core::SplineAnchorPoint>& a, const std::vector<dsp_core::SplineAnchorPoint>& b)
{
    // Anchor lists of different lengths are unequal before any coordinates are read.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (differs(a[i].x, b[i].x) || differs(a[i].y, b[i].y))
            return false;
        // A recorded morph gesture is part of the anchor: a gesture whose path ends
        // where it began still changes the lane.
        if (differs(a[i].homeX, b[i].homeX) || differs(a[i].homeY, b[i].homeY) || a[i].gesture.size() != b[i].gesture.size())
            return false;
        for (size_t k = 0; k < a[i].gesture.size(); ++k)
            if (differs(a[i].gesture[k].x, b[i].gesture[k].x) || differs(a[i].gesture[k].y, b[i].gesture[k].y))
                return false;
    }
    return true;
}

// The curve is judged only by contentHash. customName is skipped unless compareNames is set.
bool laneEqual(const LaneSnapshot& a, const LaneSnapshot& b, bool compareNames)
{
    return (!compareNames || a.customName == b.customName)
        && a.contentHash == b.contentHash
        && a.contentType == b.contentType
        && a.harmonicNumber == b.harmonicNumber
        && a.equationText == b.equationText
        && a.presetSourcePath == b.presetSourcePath
        && a.oddSymmetryEnabled == b.oddSymmetryEnabled
        && a.laneId == b.laneId
        && !differs(a.blendDepth, b.blendDepth)
        && !differs(a.harmonicStrength, b.harmonicStrength)
        && !differs(a.modulationDepth[0], b.modulationDepth[0])
        && !differs(a.modulationDepth[1], b.modulationDepth[1])
        && anchorsEqual(a.anchors, b.anchors);
}
} // namespace

bool Snapshot::operator==(const Snapshot& other) const
{
    // Cheap scalar checks run first, so most differing snapshots return before any lane is walked.
    if (version != other.version || tableSize != other.tableSize)
        return false;
    if (differs(gridSpacing, other.gridSpacing))
        return false;
    if (gridSnapEnabled != other.gridSnapEnabled || !brushParamsEqual(brushParams, other.brushParams)
        || brushType != other.brushType || brushSize != other.brushSize)
        return false;
    if (currentPresetPath != other.currentPresetPath || equationText != other.equationText)
        return false;
    if (activeTool != other.activeTool || selectedLane != other.selectedLane || numLanes != other.numLanes
        || nextLaneId != other.nextLaneId || mixerMode != other.mixerMode)
        return false;
    if (lanes.size() != other.lanes.size())
        return false;
    // A snapshot without names equals one with any names, provided everything else matches.
    const bool compareNames = holdsNames && other.holdsNames;
    for (size_t i = 0; i < lanes.size(); ++i)
        if (!laneEqual(lanes[i], other.lanes[i], compareNames))
            return false;
    // Morph and slot bindings follow the same rule: when either side lacks them, they are ignored.
    if (holdsMorph && other.holdsMorph && differs(morph, other.morph))
        return false;
    if (holdsSlotBindings && other.holdsSlotBindings && slotBindings != other.slotBindings)
        return false;
    // Unlike the optional parts, lane0ContentHash and the amplitudes are always compared.
    if (lane0ContentHash != other.lane0ContentHash)
        return false;
    if (laneAmplitudes.size() != other.laneAmplitudes.size())
        return false;
    for (size_t i = 0; i < laneAmplitudes.size(); ++i)
        if (differs(laneAmplitudes[i], other.laneAmplitudes[i]))
            return false;
    return true;
}
} // namespace transfer_function_editor
