#pragma once

#include "curve_editor/BrushSettings.h"

#include <functional>

namespace dsp_core
{
class LaneMixer;
}

namespace transfer_function_editor
{
// Point count and value range of a lane curve.
struct TableRange
{
    int pointCount = 16384;
    double minimum = -1.0;
    double maximum = 1.0;
};
} // namespace transfer_function_editor

namespace transfer_function_editor::Handlers
{
// Applies brush strokes to the selected lane. Holds what a stroke needs; the
// paint tool drives it.
class PaintOperationHandler
{
public:
    PaintOperationHandler(dsp_core::LaneMixer& mixer,
                          Services::BrushSettings& brush,
                          const TableRange& range,
                          std::function<bool()> oddSymmetryProvider,
                          std::function<int()> selectedLaneProvider)
        : laneMixer(mixer),
          brushSettings(brush),
          tableRange(range),
          isOddSymmetric(std::move(oddSymmetryProvider)),
          selectedLane(std::move(selectedLaneProvider))
    {
    }

    dsp_core::LaneMixer& getLaneMixer() const noexcept { return laneMixer; }
    Services::BrushSettings& getBrushSettings() const noexcept { return brushSettings; }
    const TableRange& getTableRange() const noexcept { return tableRange; }
    bool targetIsOddSymmetric() const { return isOddSymmetric ? isOddSymmetric() : false; }
    int targetLane() const { return selectedLane ? selectedLane() : -1; }

    bool isStrokeInProgress() const noexcept { return strokeInProgress; }
    int getLastPaintedIndex() const noexcept { return lastPaintedIndex; }

private:
    dsp_core::LaneMixer& laneMixer;
    Services::BrushSettings& brushSettings;
    const TableRange& tableRange;
    std::function<bool()> isOddSymmetric;
    std::function<int()> selectedLane;
    bool strokeInProgress = false;
    int lastPaintedIndex = -1;
};
} // namespace transfer_function_editor::Handlers
