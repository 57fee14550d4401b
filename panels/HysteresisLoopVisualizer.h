#pragma once

#include "pipeline/HysteresisModel.h"

#include <atomic>
#include <utility>
#include <vector>

namespace qvx
{
// Computes, off the audio path, the input/output loop the hysteresis model
// traces around the current transfer curve: a fixed 500 Hz sine at 192 kHz,
// seven periods of warm-up, two recorded, outputs normalised to a peak of 1.
class HysteresisLoopVisualizer
{
public:
    static constexpr double sampleRate = 192000.0;
    static constexpr int period = 384;
    static constexpr int warmUpSamples = 7 * period;
    static constexpr int recordedSamples = 2 * period;
    static constexpr double normalisationThreshold = 1.0e-6;

    using Point = std::pair<double, double>;

    HysteresisLoopVisualizer(const double* table, int tableSize, const std::atomic<unsigned long long>* tableVersion);

    void setTable(const double* table, int tableSize, const std::atomic<unsigned long long>* tableVersion);

    // The loop for a width in 0..1; empty without a usable table.
    const std::vector<Point>& computeLoop(double width);

    const std::vector<Point>& getPoints() const noexcept { return points; }
    const std::atomic<unsigned long long>* getTableVersion() const noexcept { return tableVersion; }

    // The table read as a curve over inputs -1..1, and its slope.
    double curveAt(double x) const noexcept;
    double slopeAt(double x) const noexcept;

private:
    void configureModel();

    const double* table = nullptr;
    int tableSize = 0;
    const std::atomic<unsigned long long>* tableVersion = nullptr;
    dsp_core::audio_pipeline::HysteresisModel model;
    std::vector<Point> points;
};
} // namespace qvx
