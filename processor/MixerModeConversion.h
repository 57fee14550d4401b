#pragma once

#include <optional>
#include <vector>

namespace mixer_mode
{
// Lane amplitudes after switching the mixer mode (0 Blend, 1 Scan, 2 Series),
// so the sound stays close: Scan to Blend splits the weight between the two
// lanes around the scan position, Blend or Scan to Series sets every lane to
// 0.5. Nothing for any other change.
std::optional<std::vector<double>> convertAmplitudes(int fromMode, int toMode, int numLanes, double scanPosition);
} // namespace mixer_mode
