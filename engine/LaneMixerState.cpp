// The lane mixer's state tree and the regeneration of its procedural lanes.

#include "engine/LaneMixer.h"

#include "engine/EquationSlot.h"
#include "engine/LaneState.h"
#include "engine/SplineMorph.h"

#include <cmath>

namespace dsp_core
{

namespace
{
namespace ids
{
// Property and type names of the saved state tree.
const juce::Identifier laneMixer { "LaneMixer" };
const juce::Identifier lane { "Lane" };
const juce::Identifier splineAnchors { "SplineAnchors" };
const juce::Identifier formatVersion { "formatVersion" };
const juce::Identifier numLanes { "numLanes" };
const juce::Identifier nextLaneId { "nextLaneId" };
const juce::Identifier tableSize { "tableSize" };
const juce::Identifier mixerMode { "mixerMode" };
const juce::Identifier blendAmount { "blendAmount" };
const juce::Identifier index { "index" };
const juce::Identifier laneId { "laneId" };
const juce::Identifier amplitude { "amplitude" };
const juce::Identifier blendDepth { "blendDepth" };
const juce::Identifier modulationDepth { "modulationDepth" };
const juce::Identifier modulationDepthSlot1 { "modulationDepth_slot1" };
const juce::Identifier modulationDepthSlot2 { "modulationDepth_slot2" };
const juce::Identifier contentType { "contentType" };
const juce::Identifier harmonicNumber { "harmonicNumber" };
const juce::Identifier harmonicStrength { "harmonicStrength" };
const juce::Identifier equationText { "equationText" };
const juce::Identifier presetSourcePath { "presetSourcePath" };
const juce::Identifier customName { "customName" };
const juce::Identifier oddSymmetryEnabled { "oddSymmetryEnabled" };
const juce::Identifier curveDataF32 { "curveDataF32" };
const juce::Identifier curveData { "curveData" };
} // namespace ids

// Written into every saved tree. The reader switches behaviour at versions 3 and 7.
constexpr int currentFormatVersion = 9;
// Trees below version 3 always load with 41 lanes, whatever their numLanes says.
constexpr int legacyLaneCount = 41;

// Numbers from a file: a non-finite value falls back to the default.
double readFinite(const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
{
    // A missing property also yields the fallback.
    const double v = tree.getProperty(id, fallback);
    return std::isfinite(v) ? v : fallback;
}

// True for lanes whose curve can be rebuilt from their other fields; only those lanes are saved
// without curve data. Harmonic 0 (tanh), drawn and preset lanes always store their curve.
bool curveIsRegenerable(const LaneMixer::Lane& lane)
{
    switch (lane.contentType)
    {
        case LaneMixer::ContentType::Harmonic: return lane.harmonicNumber != 0;
        case LaneMixer::ContentType::Equation: return lane.equationText.isNotEmpty();
        case LaneMixer::ContentType::Spline: return !lane.splineAnchors.empty();
        default: return false;
    }
}

juce::ValueTree laneToValueTree(const LaneMixer::Lane& lane, int index)
{
    juce::ValueTree tree(ids::lane);
    tree.setProperty(ids::index, index, nullptr);
    tree.setProperty(ids::laneId, lane.laneId, nullptr);
    tree.setProperty(ids::amplitude, lane.amplitude.load(), nullptr);
    tree.setProperty(ids::blendDepth, lane.blendDepth.load(), nullptr);
    // Modulation depths are written under the two-slot keys, which the reader uses from format
    // version 7.
    tree.setProperty(ids::modulationDepthSlot1, lane.modulationDepth[0].load(), nullptr);
    tree.setProperty(ids::modulationDepthSlot2, lane.modulationDepth[1].load(), nullptr);
    tree.setProperty(ids::contentType, static_cast<int>(lane.contentType), nullptr);
    tree.setProperty(ids::harmonicNumber, lane.harmonicNumber, nullptr);
    tree.setProperty(ids::harmonicStrength, lane.harmonicStrength, nullptr);
    // Optional fields are written only when set; on reading, a missing field becomes empty or
    // false.
    if (lane.equationText.isNotEmpty())
        tree.setProperty(ids::equationText, lane.equationText, nullptr);
    if (lane.presetSourcePath.isNotEmpty())
        tree.setProperty(ids::presetSourcePath, lane.presetSourcePath, nullptr);
    if (lane.customName.isNotEmpty())
        tree.setProperty(ids::customName, lane.customName, nullptr);
    if (lane.oddSymmetryEnabled)
        tree.setProperty(ids::oddSymmetryEnabled, true, nullptr);
    if (!lane.splineAnchors.empty())
        tree.appendChild(lane_state::anchorsToValueTree(lane.splineAnchors), nullptr);
    if (!curveIsRegenerable(lane) && !lane.curve.empty())
        tree.setProperty(ids::curveDataF32, lane_state::encodeCurveF32(lane.curve), nullptr);
    return tree;
}

void fillZeros(std::vector<double>& curve)
{
    curve.assign(static_cast<std::size_t>(transferTableSize), 0.0);
}
} // namespace

juce::ValueTree LaneMixer::toValueTree() const
{
    // The lock keeps lanes from being moved or resized while they are written out. Scan position,
    // edge mode, soft clip and modulator values are not part of the tree.
    ScopedLaneLock lock(*this);
    juce::ValueTree tree(ids::laneMixer);
    const int count = numLanes.load();
    tree.setProperty(ids::formatVersion, currentFormatVersion, nullptr);
    tree.setProperty(ids::numLanes, count, nullptr);
    tree.setProperty(ids::nextLaneId, nextLaneId, nullptr);
    tree.setProperty(ids::tableSize, transferTableSize, nullptr);
    tree.setProperty(ids::mixerMode, mixerMode.load(), nullptr);
    tree.setProperty(ids::blendAmount, blendAmount.load(), nullptr);
    for (int i = 0; i < count; ++i)
        tree.appendChild(laneToValueTree(lanes[static_cast<std::size_t>(i)], i), nullptr);
    return tree;
}

void LaneMixer::fromValueTree(const juce::ValueTree& tree)
{
    if (!tree.isValid() || !tree.hasType(ids::laneMixer))
        return;

    // A tree without a format version is read as version 2, which is the legacy path.
    const int version = tree.getProperty(ids::formatVersion, 2);
    const int storedTableSize = tree.getProperty(ids::tableSize, transferTableSize);

    // One batch and the lane lock for the whole read: the renderer never mixes a
    // half-loaded state, and the read publishes once at the end.
    const bool ownBatch = !isBatching();
    if (ownBatch)
        beginBatchUpdate();
    {
        ScopedLaneLock lock(*this);

        mixerMode.store(static_cast<int>(tree.getProperty(ids::mixerMode, 0)));
        blendAmount.store(readFinite(tree, ids::blendAmount, 0.0));

        // Slots the tree does not name start empty instead of keeping an earlier state.
        for (int i = 0; i < maxLanes; ++i)
            makeDefaultLane(i);

        if (version < 3)
        {
            numLanes.store(legacyLaneCount);
            nextLaneId = legacyLaneCount;
            for (int i = 0; i < legacyLaneCount; ++i)
                lanes[static_cast<std::size_t>(i)].laneId = i;
        }
        else
        {
            // The count is clamped to [1, maxLanes], so 0 becomes 1 and 500 becomes 100. It is
            // stored before the children are read, because setLaneHarmonic below checks the index
            // against it.
            numLanes.store(juce::jlimit(1, maxLanes, static_cast<int>(tree.getProperty(ids::numLanes, defaultLaneCount))));
        }

        const int count = numLanes.load();
        for (const auto& child : tree)
        {
            if (!child.hasType(ids::lane))
                continue;
            const int index = child.getProperty(ids::index, -1);
            // Children with a missing or out-of-range index are skipped. When two children share
            // an index, the later one overwrites the earlier.
            if (index < 0 || index >= count)
                continue;
            auto& lane = lanes[static_cast<std::size_t>(index)];

            lane.laneId = version >= 3 ? static_cast<int>(child.getProperty(ids::laneId, index)) : index;
            lane.amplitude.store(readFinite(child, ids::amplitude, 0.0));
            lane.blendDepth.store(readFinite(child, ids::blendDepth, 0.0));
            if (version >= 7)
            {
                lane.modulationDepth[0].store(readFinite(child, ids::modulationDepthSlot1, 0.0));
                lane.modulationDepth[1].store(readFinite(child, ids::modulationDepthSlot2, 0.0));
            }
            else
            {
                // Before version 7 there was one depth, and it goes to slot 0.
                lane.modulationDepth[0].store(readFinite(child, ids::modulationDepth, 0.0));
                lane.modulationDepth[1].store(0.0);
            }
            lane.contentType = static_cast<ContentType>(static_cast<int>(child.getProperty(ids::contentType, 0)));
            lane.harmonicNumber = child.getProperty(ids::harmonicNumber, 0);
            lane.harmonicStrength = juce::jlimit(-1.0, 1.0, readFinite(child, ids::harmonicStrength, 1.0));
            lane.equationText = child.getProperty(ids::equationText).toString();
            lane.presetSourcePath = child.getProperty(ids::presetSourcePath).toString();
            lane.customName = child.getProperty(ids::customName).toString();
            lane.oddSymmetryEnabled = child.getProperty(ids::oddSymmetryEnabled, false);
            lane.splineAnchors = lane_state::anchorsFromValueTree(child.getChildWithName(ids::splineAnchors));

            // A stored curve takes priority over regeneration. It is decoded at the table size
            // recorded in the tree.
            if (child.hasProperty(ids::curveDataF32))
            {
                lane_state::decodeCurveF32(child.getProperty(ids::curveDataF32), storedTableSize, lane.curve);
            }
            else if (child.hasProperty(ids::curveData))
            {
                lane_state::decodeCurveF64(child.getProperty(ids::curveData), storedTableSize, lane.curve);
            }
            else if (lane.contentType == ContentType::Harmonic)
            {
                if (lane.harmonicNumber != 0)
                    setLaneHarmonic(index, lane.harmonicNumber, lane.harmonicStrength);
                else
                    fillTanhCurve(lane.curve);
            }
            else if (lane.contentType == ContentType::Equation && lane.equationText.isNotEmpty())
            {
                EquationSlot slot;
                if (!slot.compile(lane.equationText, true) || !slot.render(0.0, *harmonicBasis, lane.curve))
                    fillZeros(lane.curve);
            }
            else if (lane.contentType == ContentType::Spline && !lane.splineAnchors.empty())
            {
                std::vector<SplineAnchorPoint> moved;
                // Equation and spline lanes are rendered at morph 0, and the morphed anchors are
                // discarded here. Any failure leaves a zero curve.
                if (!spline::renderAtMorph(lane.splineAnchors, 0.0, moved, lane.curve))
                    fillZeros(lane.curve);
            }
            else
            {
                fillZeros(lane.curve);
            }
        }

        // Trees below version 3 carry no next id, so 41 stands in as the stored value.
        validateLaneIds(version < 3 ? legacyLaneCount : static_cast<int>(tree.getProperty(ids::nextLaneId, 0)));

        // Active lanes always hold a full curve, even when the tree lacked them
        // or their stored curve could not be decoded.
        for (int i = 0; i < count; ++i)
            if (lanes[static_cast<std::size_t>(i)].curve.size() != static_cast<std::size_t>(transferTableSize))
                fillZeros(lanes[static_cast<std::size_t>(i)].curve);
    }
    if (ownBatch)
        endBatchUpdate();
}

void LaneMixer::validateLaneIds(int storedNextLaneId)
{
    const int count = numLanes.load();
    std::array<bool, maxLanes> kept {};
    int largest = -1;
    for (int i = 0; i < count; ++i)
    {
        const int id = lanes[static_cast<std::size_t>(i)].laneId;
        // An id counts as taken when it is out of range or already kept by an earlier lane; the
        // first lane with a given id keeps it.
        bool taken = id < 0 || id >= maxLaneId;
        for (int j = 0; j < i && ! taken; ++j)
            taken = kept[static_cast<std::size_t>(j)] && lanes[static_cast<std::size_t>(j)].laneId == id;
        kept[static_cast<std::size_t>(i)] = ! taken;
        if (! taken)
            largest = std::max(largest, id);
    }
    // Fresh ids follow the largest kept one; with at most maxLanes lanes they stay
    // far below the int range.
    int next = largest + 1;
    for (int i = 0; i < count; ++i)
        if (! kept[static_cast<std::size_t>(i)])
            lanes[static_cast<std::size_t>(i)].laneId = next++;
    // The stored next id is raised to at least next and capped at maxLaneId. With next 10, a
    // stored 3 gives 10 and a stored 50 stays 50.
    nextLaneId = juce::jlimit(next, std::max(next, maxLaneId), storedNextLaneId);
}

void LaneMixer::raiseNextLaneId(int atLeast)
{
    ScopedLaneLock lock(*this);
    // A request above maxLaneId sets the cap itself, after which takeLaneId searches for free ids
    // instead of counting up.
    nextLaneId = std::max(nextLaneId, std::min(atLeast, maxLaneId));
}

void LaneMixer::renderProceduralLanes(double morph)
{
    bool changed = false;
    const int count = numLanes.load();
    for (int i = 0; i < count; ++i)
    {
        auto& lane = lanes[static_cast<std::size_t>(i)];
        if (lane.contentType == ContentType::Equation && lane.equationText.isNotEmpty())
        {
            // A wrongly sized curve is zero-filled first, so the lane still holds a full table
            // when compiling or rendering fails below.
            if (lane.curve.size() != static_cast<std::size_t>(transferTableSize))
            {
                ScopedLaneLock lock(*this);
                fillZeros(lane.curve);
            }
            EquationSlot slot;
            if (!slot.compile(lane.equationText, true))
                continue;
            // Rendered aside: a failed render keeps the lane's previous curve.
            std::vector<double> rendered;
            // Compiling and rendering run without the lock; the lock is held only for the swap.
            // Because the lock is declared after rendered, it is released before the old curve,
            // now in rendered, is destroyed.
            if (!slot.render(morph, *harmonicBasis, rendered))
                continue;
            ScopedLaneLock lock(*this);
            lane.curve.swap(rendered);
            changed = true;
        }
        else if (lane.contentType == ContentType::Spline && !lane.splineAnchors.empty())
        {
            std::vector<SplineAnchorPoint> moved;
            std::vector<double> rendered;
            if (!spline::renderAtMorph(lane.splineAnchors, morph, moved, rendered))
                continue;
            ScopedLaneLock lock(*this);
            // The anchors returned in moved replace the stored anchors, and the curve is swapped
            // in under the same lock.
            lane.splineAnchors.swap(moved);
            lane.curve.swap(rendered);
            changed = true;
        }
    }
    // One content change covers every lane rendered in this pass, and it is published only when at
    // least one render succeeded.
    if (changed)
        publishContentChange();
}

} // namespace dsp_core
