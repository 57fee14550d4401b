#pragma once

#include "engine/SplineEvaluation.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace dsp_core
{

struct SplineFitResult
{
    bool success = false;
    std::vector<SplineAnchorPoint> anchors;
    double maxError = 0.0;
    int anchorCount = 0;
    juce::String message;
    double meanError = 0.0;
};

namespace spline
{

struct FeatureSet
{
    std::vector<int> turningPoints;
    std::vector<int> anchorIndices;
};

struct SymmetryTestConfig
{
    double oddThreshold = 0.99;
    double weakThreshold = 0.9;
    int sampleCount = 128;
};

struct SymmetryCheck
{
    double score = 0.0;
    int verdict = 2; // 0 odd, 1 weakly odd, 2 not odd
};

using FitPoints = std::vector<std::pair<double, double>>;

// Greedy spline fit of count samples spread evenly over [xMin, xMax].
SplineFitResult fitGreedy(const double* samples, int count, double xMin, double xMax, const SplineFitConfig& config);

// Point symmetry about the centre sample; score 1 for an exactly odd curve.
SymmetryCheck detectOddSymmetry(const std::vector<double>& samples, const SymmetryTestConfig& config);

// Steps of the fit, exposed for tests.
FitPoints prepareFitPoints(const double* samples, int count, double xMin, double xMax, const SplineFitConfig& config);
FeatureSet selectFeatureAnchors(const double* samples, int count, double xMin, double xMax,
                                const SplineFitConfig& config, int featureBudget);

} // namespace spline
} // namespace dsp_core
