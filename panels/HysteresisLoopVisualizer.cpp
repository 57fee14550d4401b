/*
 * Runs the hysteresis model on a fixed sine and records each input with its output so a panel can
 * draw the loop. The model's curve and derivative are lambdas capturing this, so they read
 * whichever table setTable last stored without being installed again. curveAt interpolates
 * linearly between table entries, and slopeAt takes a central difference of them. computeLoop
 * clears the model before each run, so its result depends only on the width and the table.
 */
#include "panels/HysteresisLoopVisualizer.h"

#include <algorithm>
#include <cmath>

namespace qvx
{
namespace
{
constexpr int rampLength = 1920; // floor(0.01 x 192000)
}

HysteresisLoopVisualizer::HysteresisLoopVisualizer(const double* tableToUse, int size,
                                                   const std::atomic<unsigned long long>* version)
    : table(tableToUse), tableSize(size), tableVersion(version)
{
    configureModel();
    model.setAnhystereticFunction([this](double x) { return curveAt(x); });
    model.setAnhystereticDerivative([this](double x) { return slopeAt(x); });
    // computeLoop emplaces exactly recordedSamples points, so the vector does not need to grow
    // after construction.
    points.reserve(static_cast<std::size_t>(recordedSamples));
}

void HysteresisLoopVisualizer::configureModel()
{
    // The settings the hysteresis stage gives its models, at this view's rate.
    model.sampleRate = sampleRate;
    model.timeStep = 1.0 / sampleRate;
    model.setRampLength(rampLength);
    model.saturation = 1.0;
    model.shape = 1.0;
    model.inverseShape = 1.0;
    model.coercivity = 0.4;
    model.curveScale = 1.0;
    model.clearState();
    model.direction = 1.0;
}

void HysteresisLoopVisualizer::setTable(const double* newTable, int size,
                                        const std::atomic<unsigned long long>* version)
{
    if (newTable == table && size == tableSize && version == tableVersion)
        return;
    table = newTable;
    tableSize = size;
    tableVersion = version;
}

double HysteresisLoopVisualizer::curveAt(double x) const noexcept
{
    const int n = tableSize;
    if (table == nullptr || n <= 1)
        return 0.0;
    // Maps -1..1 onto indices 0..n-1, then blends the two neighbours: for n = 5 and x = 0.3, p =
    // 2.6, i = 2 and t = 0.6, giving 0.4 table[2] + 0.6 table[3]; at x = 1, p = 4 and the min
    // keeps i + 1 inside the table.
    const double p = (std::clamp(x, -1.0, 1.0) + 1.0) * 0.5 * (n - 1);
    const int i = std::clamp(static_cast<int>(std::floor(p)), 0, n - 1);
    const double t = p - i;
    return (1.0 - t) * table[i] + t * table[std::min(n - 1, i + 1)];
}

double HysteresisLoopVisualizer::slopeAt(double x) const noexcept
{
    const int n = tableSize;
    if (table == nullptr || n <= 1)
        return 0.0;
    const int m = n - 1;
    const int j = std::clamp(static_cast<int>(std::floor((std::clamp(x, -1.0, 1.0) + 1.0) * 0.5 * m)), 0, m);
    const int lo = std::max(0, j - 1);
    const int hi = std::min(m, j + 1);
    if (lo == hi)
        return 0.0;
    // Each index step is 2/m in x, so for n = 5 at x = 0 this is (table[3] - table[1]) / 1; at
    // either end only one neighbour is used.
    return (table[hi] - table[lo]) / ((hi - lo) * 2.0 / m);
}

const std::vector<HysteresisLoopVisualizer::Point>& HysteresisLoopVisualizer::computeLoop(double width)
{
    points.clear();
    if (table == nullptr || tableSize <= 1)
        return points;

    model.clearState();
    model.direction = 1.0;
    model.setWidth(width);
    // Start at the width's reversibility rather than ramping from the last
    // call's, so equal inputs always give equal loops.
    model.setRampLength(rampLength);

    const double step = juce::MathConstants<double>::twoPi / period;
    for (int i = 0; i < warmUpSamples; ++i)
        model.processSample(std::sin(i * step));

    double peak = 0.0;
    for (int i = 0; i < recordedSamples; ++i)
    {
        // Counting on from the warm-up keeps the sine unbroken, and because warmUpSamples is a
        // whole number of periods, recording starts at phase 0.
        const double x = std::sin((i + warmUpSamples) * step);
        const double y = model.processSample(x);
        points.emplace_back(x, y);
        peak = std::max(peak, std::abs(y));
    }
    // Only y is scaled, and a near-silent output is left as it is rather than divided by almost
    // zero.
    if (peak > normalisationThreshold)
        for (auto& point : points)
            point.second /= peak;
    return points;
}
} // namespace qvx
