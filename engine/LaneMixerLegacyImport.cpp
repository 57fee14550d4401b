// Import of the older layered curve state into lanes.

#include "engine/LaneMixer.h"

#include "engine/LaneState.h"


namespace dsp_core
{

namespace
{
// Identifiers of the older layered tree, read only by the import below.
const juce::Identifier legacyType { "LayeredTransferFunction" };
const juce::Identifier coefficientsId { "coefficients" };
const juce::Identifier baseLayerType { "BaseLayer" };
const juce::Identifier tableDataId { "tableData" };
const juce::Identifier splineLayerType { "SplineLayer" };
const juce::Identifier anchorsType { "Anchors" };

using lane_state::finiteOrZero;

// A missing or non-array property yields an empty list, which the coefficient lambda below reads
// as zeros.
std::vector<double> readCoefficients(const juce::ValueTree& tree)
{
    std::vector<double> coefficients;
    if (const auto* array = tree.getProperty(coefficientsId).getArray())
        for (const auto& v : *array)
            coefficients.push_back(finiteOrZero(static_cast<double>(v)));
    return coefficients;
}

// The base table as raw little-endian doubles; false when there is none.
bool readBaseTable(const juce::ValueTree& tree, std::vector<double>& curve)
{
    const auto base = tree.getChildWithName(baseLayerType);
    if (!base.isValid())
        return false;
    const auto* block = base.getProperty(tableDataId).getBinaryData();
    if (block == nullptr)
        return false;
    const auto samples = lane_state::doublesFromBlock(*block);
    // The decoded samples are resampled into the lane's curve whatever their count.
    lane_state::resampleToTable(samples.data(), samples.size(), curve);
    return true;
}

std::vector<SplineAnchorPoint> readLegacyAnchors(const juce::ValueTree& splineLayer)
{
    std::vector<SplineAnchorPoint> anchors;
    // When the spline layer or its Anchors child is absent, the tree has no children, so the list
    // comes back empty.
    for (const auto& child : splineLayer.getChildWithName(anchorsType))
    {
        SplineAnchorPoint a(finiteOrZero(child.getProperty("x", 0.0)), finiteOrZero(child.getProperty("y", 0.0)));
        a.tangent = finiteOrZero(child.getProperty("tangent", 0.0));
        a.hasCustomTangent = child.getProperty("hasCustomTangent", false);
        anchors.push_back(std::move(a));
    }
    return anchors;
}
} // namespace

void LaneMixer::importLegacyState(const juce::ValueTree& tree, bool harmonicLayout, bool oddSymmetry)
{
    if (!tree.isValid() || !tree.hasType(legacyType))
        return;

    const auto coefficients = readCoefficients(tree);
    // Any index outside the coefficient list reads as 0.
    auto coefficient = [&coefficients](int i)
    { return i >= 0 && static_cast<std::size_t>(i) < coefficients.size() ? coefficients[static_cast<std::size_t>(i)] : 0.0; };

    // When a batch is already open, the import joins it and the outer batch publishes at its end;
    // otherwise the import opens and closes its own.
    const bool ownBatch = !isBatching();
    if (ownBatch)
        beginBatchUpdate();
    {
        ScopedLaneLock lock(*this);
        // All slots are cleared, so nothing from the earlier state survives past the imported
        // lanes.
        for (int i = 0; i < maxLanes; ++i)
            makeDefaultLane(i);

        auto& base = lanes[0];
        const auto splineLayer = tree.getChildWithName(splineLayerType);
        // Lane 0 is the base lane. It becomes a spline lane when a SplineLayer child exists,
        // otherwise a Harmonic lane with harmonic 0 (the tanh form); in both cases it keeps laneId
        // 0.
        base.contentType = splineLayer.isValid() ? ContentType::Spline : ContentType::Harmonic;
        base.splineAnchors = readLegacyAnchors(splineLayer);
        base.amplitude.store(coefficient(0));
        // Without a stored base table, the base lane falls back to tanh.
        if (!readBaseTable(tree, base.curve))
            fillTanhCurve(base.curve);

        auto setHarmonicLane = [this](int slot, int harmonic, double amplitude, bool odd)
        {
            auto& lane = lanes[static_cast<std::size_t>(slot)];
            lane.contentType = ContentType::Harmonic;
            lane.harmonicNumber = harmonic;
            lane.harmonicStrength = 1.0;
            lane.laneId = slot;
            lane.amplitude.store(amplitude);
            lane.oddSymmetryEnabled = odd;
            fillHarmonicCurve(lane.curve, harmonic, 1.0);
        };

        int count = 0;
        // There are three layouts, and each count includes the base lane. Without harmonic layout,
        // odd harmonics 1 to 19 load silent. With odd symmetry, slot s gets harmonic 2s−1 at
        // coefficient 2s−1, so slot 3 is harmonic 5 at coefficients[5]. Otherwise slot s gets
        // harmonic s at coefficients[s].
        if (!harmonicLayout)
        {
            for (int slot = 1; slot <= 10; ++slot)
                setHarmonicLane(slot, 2 * slot - 1, 0.0, true);
            count = 11;
        }
        else if (oddSymmetry)
        {
            for (int slot = 1; slot <= 20; ++slot)
                setHarmonicLane(slot, 2 * slot - 1, coefficient(2 * slot - 1), false);
            count = 21;
        }
        else
        {
            for (int slot = 1; slot <= 40; ++slot)
                setHarmonicLane(slot, slot, coefficient(slot), false);
            count = 41;
        }
        numLanes.store(count);
        // The imported lanes carry ids 0 to count − 1, so the next id is count.
        nextLaneId = count;
    }
    if (ownBatch)
        endBatchUpdate();
}

} // namespace dsp_core
