/*
 * Negates each gesture offset, keeping the order, into a new vector reserved to the input's size.
 */
#include "engine/SplineAnchorPoint.h"

namespace dsp_core::spline
{
std::vector<MorphGestureSample> mirrorPointsThroughOrigin(const std::vector<MorphGestureSample>& gesture)
{
    std::vector<MorphGestureSample> mirrored;
    mirrored.reserve(gesture.size());
    for (const auto& sample : gesture)
        mirrored.push_back({ -sample.x, -sample.y });
    return mirrored;
}
} // namespace dsp_core::spline
