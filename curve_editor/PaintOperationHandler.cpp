/*
 * Paints pointer positions into the selected lane's curve. paintAt maps x01 to a table index and
 * y01 to a value, then takes the lane lock and points laneSamples at the curve's buffer. While it
 * is set, readSample, writeSample, writeSegment and the brush all work on that raw buffer; paintAt
 * clears it afterwards and publishes once. previousIndex links the positions of one stroke, and
 * odd-symmetric lanes also get each change negated at the index reflected through the table's
 * middle.
 */
#include "curve_editor/PaintOperationHandler.h"

#include "engine/LaneMixer.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor::Handlers
{
namespace
{
// Clamped into the value range; a negative zero (a mirrored 0) is stored as 0, so
// an unchanged curve stays bit for bit what it was.
double clampValue(double v) noexcept
{
    // Non-finite input (NaN or an infinity) becomes 0 rather than a range end.
    return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) + 0.0 : 0.0;
}
} // namespace

PaintOperationHandler::PaintOperationHandler(dsp_core::LaneMixer& mixer,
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

int PaintOperationHandler::indexForPosition(double x01, int tableSize) noexcept
{
    if (!std::isfinite(x01))
        x01 = 0.0;
    // With 16384 points, x01 = 0.5 gives 8192; x01 = 1.0 gives 16384, which the next clamp pulls
    // to 16383.
    const double scaled = std::clamp(x01, 0.0, 1.0) * tableSize;
    // A table size of 0 or less still yields index 0.
    return std::clamp(static_cast<int>(scaled), 0, std::max(tableSize - 1, 0));
}

void PaintOperationHandler::beginStroke() noexcept
{
    strokeInProgress = true;
    // A previous index of -1 keeps the stroke's next paintAt from being joined to an old position.
    previousIndex = -1;
}

void PaintOperationHandler::endStroke() noexcept
{
    strokeInProgress = false;
}

double PaintOperationHandler::readSample(int index) const
{
    // Inside paintAt the buffer is read directly, bounded by pointCount only; outside it the lane
    // is looked up and both the curve size and pointCount bound the index.
    if (laneSamples != nullptr)
        return index >= 0 && index < tableRange.pointCount ? laneSamples[index] : 0.0;
    const int lane = targetLane();
    if (!laneMixer.isValidLane(lane) || index < 0)
        return 0.0;
    const auto& curve = laneMixer.getLane(lane).curve;
    return index < static_cast<int>(curve.size()) && index < tableRange.pointCount ? curve[static_cast<size_t>(index)] : 0.0;
}

void PaintOperationHandler::writeSample(int index, double value)
{
    if (index < 0 || index >= tableRange.pointCount)
        return;
    // Inside paintAt the lane lock is already held, so the direct path writes without the lock
    // taken below.
    if (laneSamples != nullptr)
    {
        laneSamples[index] = value;
        return;
    }
    const int lane = targetLane();
    if (!laneMixer.isValidLane(lane))
        return;
    auto& curve = laneMixer.getLane(lane).curve;
    if (index < static_cast<int>(curve.size()))
    {
        const dsp_core::LaneMixer::ScopedLaneLock lock(laneMixer);
        curve[static_cast<size_t>(index)] = value;
    }
}

void PaintOperationHandler::writeSegment(int lo, double vlo, int hi, double vhi)
{
    if (lo > hi)
    {
        std::swap(lo, hi);
        std::swap(vlo, vhi);
    }
    for (int k = lo; k <= hi; ++k)
    {
        // For lo=10 with vlo=0 and hi=14 with vhi=1, k=12 gives t=0.5 and writes 0.5; when lo
        // equals hi, t is 0 and vlo is written.
        const double t = hi > lo ? static_cast<double>(k - lo) / (hi - lo) : 0.0;
        writeSample(k, clampValue(vlo + (vhi - vlo) * t));
    }
}

void PaintOperationHandler::paintAt(double x01, double y01, bool continued)
{
    const int n = tableRange.pointCount;
    const int index = indexForPosition(x01, n);
    lastIndex = index;
    if (!std::isfinite(y01))
        y01 = 0.5;
    // With the default range of -1 to 1, y01 = 0.75 gives 0.5; a non-finite y01 falls back to 0.5,
    // the range's midpoint.
    const double value = tableRange.minimum + (tableRange.maximum - tableRange.minimum) * std::clamp(y01, 0.0, 1.0);
    const bool odd = targetIsOddSymmetric();
    auto* strategy = brushSettings.strategy.get();

    if (continued && strategy != nullptr)
        strategy->advanceStroke();

    int mirrorIndex = -1;
    std::optional<int> locked;
    if (odd)
    {
        // With 16384 points, index 100 mirrors to 16283; only an odd count has an index that
        // mirrors onto itself.
        mirrorIndex = (n - 1) - index;
        if (mirrorIndex == index)
            mirrorIndex = -1;
        const int centre = n / 2;
        const int radius = brushSettings.params.radiusSamples;
        // The centre is passed as locked when the brush radius spans it but the dab is not on it.
        // With 16384 points (centre 8192), radius 10 and index 8185, 8175 < 8192 < 8195, so 8192
        // is locked.
        if (index - radius < centre && index + radius > centre && index != centre)
            locked = centre;
    }

    const int lane = targetLane();
    if (laneMixer.isValidLane(lane) && strategy != nullptr)
    {
        // The renderer mixes lanes on its own thread: write the whole call under the
        // lane lock and publish once afterwards.
        const dsp_core::LaneMixer::ScopedLaneLock lock(laneMixer);
        auto& curve = laneMixer.getLane(lane).curve;
        // A curve shorter than the table gets no writes, yet previousIndex still moves and publish
        // still runs.
        if (static_cast<int>(curve.size()) >= n)
        {
            laneSamples = curve.data();
            // A repeated index is not joined and gets a normal dab at the new value; a move with a
            // non-interpolating brush gets a dab with value 0.
            const bool joined = continued && previousIndex >= 0 && previousIndex != index;
            if (joined && strategy->interpolatesStroke())
            {
                const int lo = std::min(previousIndex, index), hi = std::max(previousIndex, index);
                const double vPrev = readSample(previousIndex);
                // The segment runs from the previous sample's current value to the new value,
                // ordered by index.
                const double vlo = previousIndex < index ? vPrev : value;
                const double vhi = previousIndex < index ? value : vPrev;
                writeSegment(lo, vlo, hi, vhi);
                if (odd && mirrorIndex >= 0)
                {
                    // With 16384 points, lo=100 and hi=110 mirror to 16283 and 16273; writeSegment
                    // swaps them and writes the negated values.
                    const int mlo = (n - 1) - lo, mhi = (n - 1) - hi;
                    if (mlo != lo && mhi != hi)
                        writeSegment(mlo, -vlo, mhi, -vhi);
                }
            }
            else if (joined)
                applyBrushAtIndex(index, 0.0, mirrorIndex, locked);
            else
                applyBrushAtIndex(index, value, mirrorIndex, locked);
            // Cleared so later calls from outside paintAt go through the lane lookup and its lock.
            laneSamples = nullptr;
        }
    }

    previousIndex = index;
    publish();
}

void PaintOperationHandler::applyBrushAtIndex(int index, double value, int mirrorIndex, std::optional<int> lockedIndex)
{
    auto* strategy = brushSettings.strategy.get();
    if (strategy == nullptr)
        return;
    const int n = tableRange.pointCount;
    // The reader lambda lets the brush see the buffer as it currently stands.
    const auto changes = strategy->computeChanges(
        index, value, [this](int i) { return readSample(i); }, brushSettings.params, n, lockedIndex);
    for (const auto& change : changes)
        writeSample(change.index, clampValue(change.value));
    if (targetIsOddSymmetric() && mirrorIndex >= 0)
    {
        for (const auto& change : changes)
        {
            // The offset from the dab centre is reversed: with index 100, mirror 16283 and a
            // change at 102, m is 16281, which is 16383 - 102.
            const int m = mirrorIndex + (index - change.index);
            if (m >= 0 && m < n)
                writeSample(m, clampValue(-change.value));
        }
    }
}

void PaintOperationHandler::publish()
{
    laneMixer.publishContentChange();
}
} // namespace transfer_function_editor::Handlers
