#pragma once

#include <vector>

namespace dsp_core
{

// A small preview of the curve at five morph positions: rows of 128 floats.
inline constexpr int thumbnailRowCount = 5;
inline constexpr int thumbnailRowSize = 128;
inline constexpr int thumbnailValueCount = thumbnailRowCount * thumbnailRowSize;

// The Scan row at one morph position across the lanes' curves (null or empty
// curves read 0); 128 zeros without lanes. Not normalised.
void renderThumbnailScanRow(const std::vector<const std::vector<double>*>& laneCurves, double morph, float* row);

// Scales a row to peak magnitude 1 when its peak is above 1e-12.
void normalizeThumbnailRow(float* row, int count);

} // namespace dsp_core
