#pragma once

#include "engine/SplineAnchorPoint.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <vector>

// Compact encodings of lane curves and spline anchors inside the engine state tree.
namespace dsp_core::lane_state
{

// Most samples a stored curve may decode to, whatever size a file claims.
inline constexpr int maxStoredCurveSamples = 1 << 20;

// Numbers read from a file: anything non-finite reads as 0.
inline double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

// An uncompressed block of little-endian 64-bit doubles (a trailing partial
// sample is ignored); non-finite samples read as 0.
std::vector<double> doublesFromBlock(const juce::MemoryBlock& block);

// The curve as a zlib stream of little-endian 32-bit floats.
juce::MemoryBlock encodeCurveF32(const std::vector<double>& curve);

// Decode at most expected samples into a 16384-point curve. False (curve
// untouched) when the value is not a block, the stream is damaged or not zlib,
// or it yields less than one whole sample. Non-finite samples read as 0.
bool decodeCurveF32(const juce::var& value, int expected, std::vector<double>& curve);
bool decodeCurveF64(const juce::var& value, int expected, std::vector<double>& curve);

// Linear resampling of n stored samples onto the 16384-point grid.
void resampleToTable(const double* samples, size_t n, std::vector<double>& curve);
void resampleToTable(const float* samples, size_t n, std::vector<double>& curve);

juce::ValueTree anchorsToValueTree(const std::vector<SplineAnchorPoint>& anchors);
juce::ValueTree anchorToValueTree(const SplineAnchorPoint& anchor);
juce::ValueTree gestureToValueTree(const std::vector<MorphGestureSample>& gesture);

std::vector<SplineAnchorPoint> anchorsFromValueTree(const juce::ValueTree& tree);
SplineAnchorPoint anchorFromValueTree(const juce::ValueTree& tree);
std::vector<MorphGestureSample> gestureFromValueTree(const juce::ValueTree& tree);

} // namespace dsp_core::lane_state
