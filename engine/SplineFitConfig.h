#pragma once

namespace dsp_core
{

namespace spline
{
enum TangentMode
{
    Monotone = 0,
    FritschCarlson = 1,
    Akima = 2,
    CatmullRom = 3
};
} // namespace spline

// Settings of the spline tangent rules and of the greedy fit.
struct SplineFitConfig
{
    int maxAnchors = 128;
    bool averageDescendingPairs = true;
    double minTangent = -8.0;
    double maxTangent = 8.0;
    int tangentMode = spline::FritschCarlson;
    int symmetryOverride = 0;
    double symmetryThreshold = 0.9;
    bool useFeatures = true;
    double featureProminence = 0.001;
    int maxFeatures = 100;
    double featureSlopeThreshold = 1e-6;
    bool featureProminenceTest = false;
};

} // namespace dsp_core
