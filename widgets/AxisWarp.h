#pragma once

namespace ui_core
{
// The curve view's optional axis warp: widens the region around the centre of an
// axis (a curve value near 0) at the expense of its ends. 0, 0.5 and 1 stay put.
// Everything that maps between curve fractions and pixels goes through this pair.
double warpAxis(double fraction, bool enabled) noexcept;
double unwarpAxis(double warped, bool enabled) noexcept;
} // namespace ui_core
