#pragma once

#include "engine/SplineEvaluation.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace dsp_core::spline
{

constexpr int gestureSampleCount = 64;

// A recorded path resampled to 64 samples evenly spaced along its length,
// starting at (0, 0); empty when the path has no length.
std::vector<MorphGestureSample> resampleGestureByArcLength(const std::vector<MorphGestureSample>& samples);

struct ConstrainedPositions
{
    std::map<int, double> xs;
    std::map<int, double> ys;
};

// Keeps moved anchors in x order with at least gap between neighbours; the
// end anchors stay at x = -1 and x = 1.
ConstrainedPositions constrainAnchorTargets(const std::map<int, std::pair<double, double>>& targets,
                                            const Anchors& anchors,
                                            const std::set<int>& indices,
                                            double gap);

// The positions a drag gives the anchors that have working positions (selected
// anchors and the mirror partners they move): constrainAnchorTargets over exactly
// those indices. The selection is accepted for callers that track it separately;
// every index it holds without a working position keeps its place.
ConstrainedPositions buildGestureOffsetMaps(const std::map<int, std::pair<double, double>>& workingPositions,
                                            const Anchors& anchors,
                                            const std::set<int>& selection,
                                            double gap);

// Moves the anchors along their gestures to the morph position, recomputes
// their tangents and renders them onto the 16384-point grid. False only when
// anchors is empty (outputs untouched). movedAnchors may alias anchors.
bool renderAtMorph(const Anchors& anchors, double morph, Anchors& movedAnchors, std::vector<double>& curve);

// True when at least one anchor carries a playable gesture (2+ samples).
bool hasMorphGesture(const Anchors& anchors);

} // namespace dsp_core::spline
