#pragma once

#include "curve_editor/BrushSettings.h"

#include <functional>
#include <optional>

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
// Turns pointer positions of a paint stroke into changes of the selected lane's
// curve: maps them to a table index and value, asks the brush which samples change,
// writes them (mirrored for odd-symmetric lanes), joins successive positions of a
// stroke and publishes the change to the engine. Each paint call writes under the
// lane lock, so the renderer never mixes a half-written dab. Message thread.
class PaintOperationHandler
{
public:
    PaintOperationHandler(dsp_core::LaneMixer& mixer,
                          Services::BrushSettings& brush,
                          const TableRange& range,
                          std::function<bool()> oddSymmetryProvider,
                          std::function<int()> selectedLaneProvider);

    // Table index of a horizontal position x01 in [0, 1]; the paint code and the
    // hover readout both use it.
    static int indexForPosition(double x01, int tableSize = 16384) noexcept;

    // Starts a stroke: stroke flag set, no previous index.
    void beginStroke() noexcept;
    // Ends a stroke: the stroke flag clears.
    void endStroke() noexcept;

    // Paints one pointer position; continued joins it to the previous one of the stroke.
    void paintAt(double x01, double y01, bool continued);
    // One dab at index (mirrored at mirrorIndex when the lane is odd-symmetric).
    void applyBrushAtIndex(int index, double value, int mirrorIndex, std::optional<int> lockedIndex);

    // The selected lane's sample, 0 outside the table or without a valid lane.
    double readSample(int index) const;
    // Sets the selected lane's sample; nothing outside the table or without a valid lane.
    void writeSample(int index, double value);

    dsp_core::LaneMixer& getLaneMixer() const noexcept { return laneMixer; }
    Services::BrushSettings& getBrushSettings() const noexcept { return brushSettings; }
    const TableRange& getTableRange() const noexcept { return tableRange; }
    bool targetIsOddSymmetric() const { return isOddSymmetric ? isOddSymmetric() : false; }
    int targetLane() const { return selectedLane ? selectedLane() : -1; }

    bool isStrokeInProgress() const noexcept { return strokeInProgress; }
    int getLastPaintedIndex() const noexcept { return lastIndex; }
    int getPreviousIndex() const noexcept { return previousIndex; }

private:
    void writeSegment(int lo, double vlo, int hi, double vhi);
    void publish();

    dsp_core::LaneMixer& laneMixer;
    Services::BrushSettings& brushSettings;
    const TableRange& tableRange;
    std::function<bool()> isOddSymmetric;
    std::function<int()> selectedLane;
    bool strokeInProgress = false;
    int previousIndex = -1;
    int lastIndex = -1;
    double* laneSamples = nullptr; // valid only inside a paint call
};
} // namespace transfer_function_editor::Handlers
