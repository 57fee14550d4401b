#pragma once

namespace dsp_core
{
// Points of the transfer-function table and of every lane curve.
inline constexpr int transferTableSize = 16384;

// Input value of point i on the table grid: -1 at point 0, 1 at the last point.
inline constexpr double gridX(int i) noexcept
{
    return (2.0 * i) / (transferTableSize - 1) - 1.0;
}
} // namespace dsp_core
