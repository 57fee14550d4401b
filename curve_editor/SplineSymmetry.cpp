/*
 * Handles odd (point) symmetry for spline anchors. findMirrorPairs matches each anchor with its
 * reflection through the origin, and symmetrizeAnchors builds a point-symmetric anchor set from
 * one half. SplineTool uses these to rebuild its anchors and ids and to track mirror pairs.
 * symmetrySettingsChanged decides whether to only rebuild the pairs (while restoring), to enforce
 * symmetry inside a gesture, or to drop the pairs.
 */
#include "curve_editor/SplineTool.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor
{
namespace
{
bool atOrigin(const dsp_core::SplineAnchorPoint& a) noexcept
{
    return a.x == 0.0 && a.y == 0.0;
}

dsp_core::SplineAnchorPoint mirrored(const dsp_core::SplineAnchorPoint& a)
{
    dsp_core::SplineAnchorPoint m(-a.x, -a.y);
    // Position, home position and gesture points are all negated together.
    m.gesture = dsp_core::spline::mirrorPointsThroughOrigin(a.gesture);
    m.homeX = -a.homeX;
    m.homeY = -a.homeY;
    return m;
}
} // namespace

dsp_core::SplineFitConfig splineToolFitConfig()
{
    dsp_core::SplineFitConfig config;
    config.maxAnchors = 128;
    config.minTangent = -8.0;
    config.maxTangent = 8.0;
    config.tangentMode = dsp_core::spline::FritschCarlson;
    config.symmetryThreshold = 0.9;
    config.useFeatures = true;
    config.featureProminence = 0.001;
    config.maxFeatures = 100;
    config.featureSlopeThreshold = 1e-6;
    return config;
}

std::map<int, int> findMirrorPairs(const std::vector<dsp_core::SplineAnchorPoint>& anchors, double tolerance)
{
    std::map<int, int> pairs;
    const int n = static_cast<int>(anchors.size());
    for (int i = 0; i < n; ++i)
    {
        const auto& a = anchors[static_cast<size_t>(i)];
        // Anchors at the origin and anchors already paired are skipped.
        if (atOrigin(a) || pairs.count(i) != 0)
            continue;
        for (int j = 0; j < n; ++j)
        {
            const auto& b = anchors[static_cast<size_t>(j)];
            // The first j within tolerance ends the search, even when it is i itself or an origin
            // anchor; in that case no pair is recorded.
            if (std::hypot(a.x + b.x, a.y + b.y) < tolerance)
            {
                if (j != i && !atOrigin(b))
                {
                    pairs[i] = j;
                    pairs[j] = i;
                }
                break;
            }
        }
    }
    return pairs;
}

std::vector<dsp_core::SplineAnchorPoint> symmetrizeAnchors(const std::vector<dsp_core::SplineAnchorPoint>& anchors)
{
    std::vector<dsp_core::SplineAnchorPoint> result;
    // The origin and negative-x anchors are kept and their mirrors added. Anchors at -0.5, 0 and
    // 0.7 give -0.5, 0 and 0.5, so 0.7 is dropped.
    for (const auto& a : anchors)
        if (atOrigin(a) || a.x < 0.0)
            result.push_back(a);
    const size_t kept = result.size();
    for (size_t i = 0; i < kept; ++i)
        if (!atOrigin(result[i]))
            result.push_back(mirrored(result[i]));

    // With fewer than two, the positive side is used instead: anchors at 0.3 and 0.8 with no
    // origin give -0.8, -0.3, 0.3 and 0.8.
    if (result.size() < 2)
    {
        result.clear();
        const auto origin = std::find_if(anchors.begin(), anchors.end(), [](const auto& a) { return atOrigin(a); });
        if (origin != anchors.end())
            result.push_back(*origin);
        for (const auto& a : anchors)
            if (a.x > 0.0)
            {
                result.push_back(a);
                result.push_back(mirrored(a));
            }
    }
    // The stable sort keeps anchors with equal x in insertion order.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    return result;
}

void SplineTool::rebuildMirrorPairs()
{
    mirrorPairs.clear();
    if (oddSymmetry())
        mirrorPairs = findMirrorPairs(anchors, 1e-4);
}

void SplineTool::enforceAnchorSymmetry()
{
    if (anchors.empty())
        return;
    auto symmetric = symmetrizeAnchors(anchors);
    std::vector<int> ids;
    ids.reserve(symmetric.size());
    for (const auto& a : symmetric)
    {
        int id = -1;
        // A new anchor takes the id of the first old anchor within 1e-4 in both coordinates;
        // otherwise, or when that id is already taken, it gets a fresh id from nextId.
        for (size_t i = 0; i < anchors.size(); ++i)
            if (std::abs(anchors[i].x - a.x) <= 1e-4 && std::abs(anchors[i].y - a.y) <= 1e-4)
            {
                id = getAnchorId(static_cast<int>(i));
                break;
            }
        if (id < 0 || std::find(ids.begin(), ids.end(), id) != ids.end())
            id = nextId++;
        ids.push_back(id);
    }
    anchors = std::move(symmetric);
    anchorIds = std::move(ids);
    applyAnchors();
}

void SplineTool::symmetrySettingsChanged()
{
    // While restoring, the anchors stay as loaded and only the pairs are rebuilt.
    if (controller.isRestoring())
        rebuildMirrorPairs();
    else if (oddSymmetry())
    {
        // Inside an open gesture the change joins that gesture; otherwise it becomes its own
        // "Enforce Anchor Symmetry" step.
        if (controller.isGestureOpen())
            enforceAnchorSymmetry();
        else
        {
            controller.beginGesture();
            enforceAnchorSymmetry();
            controller.commitGesture("Enforce Anchor Symmetry");
        }
        rebuildMirrorPairs();
    }
    else
        mirrorPairs.clear();

    if (!selection.empty())
    {
        // The selection is reapplied through setSelection because the anchors may have just been
        // rebuilt.
        const auto current = selection;
        setSelection(current, primaryIndex);
    }
}
} // namespace transfer_function_editor
