/*
 * Runs two hysteresis models side by side in Double2 lanes: lane 0 takes the left model, and lane
 * 1 takes the right one, or the left again when mono. begin copies the models' state into the
 * lanes and precomputes per-lane constants from their parameters. The stepping code works on the
 * lanes, and end writes M, previousH and direction back. curveCrossfading evaluates the transfer
 * curve with vector cubic interpolation when both lanes fall inside the table and uses scalar
 * lookups otherwise. processNonFinite keeps a non-finite lane from disturbing its model.
 */
#include "pipeline/StereoHysteresis.h"

#include <limits>

namespace dsp_core::audio_pipeline
{
void StereoHysteresis::begin(HysteresisModel& left, HysteresisModel& right, bool isStereo) noexcept
{
    models[0] = &left;
    models[1] = &right;
    stereo = isStereo;
    forgetExpansions(); // the front table may have changed since
    // In mono both lanes read the left model, and end writes back only lane 0.
    const HysteresisModel& second = stereo ? right : left;
    const auto pair = [&left, &second](double HysteresisModel::*field) { return Double2::set(left.*field, second.*field); };

    M = pair(&HysteresisModel::M);
    // With lastM equal to M and both counters at zero, the first step sees no prior change.
    lastM = M;
    sinceLast = lastSinceLast = Double2::broadcast(0.0);
    previousH = pair(&HysteresisModel::previousH);
    direction = pair(&HysteresisModel::direction);

    const Double2 one = Double2::broadcast(1.0);
    saturation = pair(&HysteresisModel::saturation);
    couplingSaturation = Double2::broadcast(HysteresisModel::coupling) * saturation;
    inverseShape = pair(&HysteresisModel::inverseShape);
    // The reciprocals are computed once here so that later per-sample divisions become
    // multiplications.
    reciprocalShape = one / pair(&HysteresisModel::shape);
    reciprocalCurveScale = one / pair(&HysteresisModel::curveScale);
    coercivity = pair(&HysteresisModel::coercivity);
    timeStep = pair(&HysteresisModel::timeStep);
    halfStep = timeStep * Double2::broadcast(0.5);
    reciprocalStep = one / timeStep;
    fieldPerM = Double2::broadcast(HysteresisModel::coupling) * reciprocalShape * reciprocalCurveScale;
    // Table positions per unit of M: a field of x maps to position (x + 1) · 0.5 · (size - 1).
    positionPerM = fieldPerM * Double2::broadcast(0.5 * (transferTableSize - 1));
    positionPerM2 = positionPerM * positionPerM;
    coupledPerM1 = -(couplingSaturation * positionPerM);
    coupledPerM2 = coupledPerM1 * positionPerM;
    coupledPerM3 = coupledPerM2 * positionPerM;
    slopePerM1 = Double2::broadcast(2.0 * slopePerT) * positionPerM;
    slopePerM2 = Double2::broadcast(3.0 * slopePerT) * positionPerM2;
}

void StereoHysteresis::end() noexcept
{
    const auto store = [this](HysteresisModel& model, bool secondLane) {
        model.M = secondLane ? M.lane1() : M.lane0();
        model.previousH = secondLane ? previousH.lane1() : previousH.lane0();
        model.direction = secondLane ? direction.lane1() : direction.lane0();
    };
    store(*models[0], false);
    if (stereo)
        store(*models[1], true);
}

// During a table crossfade: the crossfaded table's value and the front table's
// slope at x, in the lookups' own order of operations, so both equal
// LutState::lookupCrossfaded and LutState::slope exactly. Points beyond the
// table's ends, the soft knee and NaN go through those lookups themselves.
void StereoHysteresis::curveCrossfading(const TableFrame& frame, Double2 x, Double2& value, Double2& slope) noexcept
{
    const Double2 one = Double2::broadcast(1.0);
    // (x + 1) · 0.5 · 16383, with the exact halving folded in.
    const Double2 pos = (x + one) * Double2::broadcast(0.5 * (transferTableSize - 1));
    // pos must lie in [1, size - 2) so that the four points around it exist. x = 0 gives 8191.5
    // and is inside; x = -1 gives 0 and is not.
    Mask2 inside = (pos >= one) & (pos < Double2::broadcast(static_cast<double>(transferTableSize - 2)));
    if (frame.softClip)
        inside = inside & (abs(x) <= Double2::broadcast(LutState::kneeThreshold));
    // The vector path needs both lanes inside (bits 3) and a lookup whose target table is the
    // front table.
    if (inside.bits() != 3 || frame.lut->getToTable() != frame.front)
    {
        curveOutsideTable(frame, x, value, slope);
        return;
    }

    int i0 = 0, i1 = 0;
    Double2 whole;
    truncate(pos, i0, i1, whole);
    const Double2 t = pos - whole;
    // Offsetting by one makes p0..p3 the values at indices i-1, i, i+1 and i+2 for each lane.
    const double* a = frame.front->values.data() + (i0 - 1);
    const double* b = frame.front->values.data() + (i1 - 1);
    Double2 p0, p1, p2, p3;
    loadPairs(a, b, p0, p1);
    loadPairs(a + 2, b + 2, p2, p3);

    const Double2 two = Double2::broadcast(2.0);
    const Double2 three = Double2::broadcast(3.0);
    const Double2 half = Double2::broadcast(0.5);
    const Double2 maxFinite = Double2::broadcast(std::numeric_limits<double>::max());
    const Double2 zero = Double2::broadcast(0.0);

    // Cubic coefficients chosen so that y equals p1 at t = 0 and p2 at t = 1.
    Double2 span = p2 - p0;
    Double2 square = ((two * p0 - Double2::broadcast(5.0) * p1) + Double2::broadcast(4.0) * p2) - p3;
    Double2 cube = ((-p0 + three * p1) - three * p2) + p3;

    // Derivative in t; multiplying by 0.5 · (size - 1) converts it to a derivative in x.
    const Double2 dydt = half * ((span + (two * square) * t) + ((three * cube) * t) * t);
    const Double2 s = dydt * Double2::broadcast(0.5 * (transferTableSize - 1));
    // An infinite or NaN slope fails the comparison and becomes 0.
    slope = select(abs(s) <= maxFinite, s, zero);

    {
        const double* fa = frame.from->values.data() + (i0 - 1);
        const double* fb = frame.from->values.data() + (i1 - 1);
        Double2 q0, q1, q2, q3;
        loadPairs(fa, fb, q0, q1);
        loadPairs(fa + 2, fb + 2, q2, q3);
        const Double2 wFrom = Double2::broadcast(frame.weightFrom);
        const Double2 wTo = Double2::broadcast(frame.weightTo);
        p0 = wFrom * q0 + wTo * p0;
        p1 = wFrom * q1 + wTo * p1;
        p2 = wFrom * q2 + wTo * p2;
        p3 = wFrom * q3 + wTo * p3;
        span = p2 - p0;
        square = ((two * p0 - Double2::broadcast(5.0) * p1) + Double2::broadcast(4.0) * p2) - p3;
        cube = ((-p0 + three * p1) - three * p2) + p3;
    }
    Double2 y = half * ((((two * p1) + span * t) + (square * t) * t) + ((cube * t) * t) * t);
    if (frame.limitValue)
    {
        const Double2 limit = Double2::broadcast(LutState::linearLimit);
        // Clamped to ±linearLimit; a non-finite value becomes 0.
        y = select(abs(y) <= maxFinite, min(max(y, -limit), limit), zero);
    }
    value = y;
}

void StereoHysteresis::curveOutsideTable(const TableFrame& frame, Double2 x, Double2& value, Double2& slope) noexcept
{
    const auto& lut = *frame.lut;
    const auto read = [&frame, &lut](double at) {
        // Crossfades only while an outgoing table is set; otherwise it is a plain lookup of the
        // front table.
        return frame.from != nullptr ? lut.lookupCrossfaded(*frame.from, *lut.getToTable(), at, frame.weightFrom, frame.weightTo)
                                     : lut.lookup(*frame.front, at);
    };
    value = Double2::set(read(x.lane0()), read(x.lane1()));
    slope = Double2::set(lut.slope(*frame.front, x.lane0()), lut.slope(*frame.front, x.lane1()));
}

// A lane whose input is not finite outputs 0 and restarts from rest; its
// reversibility ramp does not advance and its direction is kept. The other
// lane runs as usual.
Double2 StereoHysteresis::processNonFinite(const TableFrame& frame, Double2 input, int finiteLanes) noexcept
{
    const bool finite0 = (finiteLanes & 1) != 0;
    // In mono, lane 1 shares lane 0's finiteness.
    const bool finite1 = stereo ? (finiteLanes & 2) != 0 : finite0;
    const double c0 = finite0 ? models[0]->nextReversibility() : models[0]->getReversibility();
    // In mono the model's reversibility advances once and both lanes use it.
    const double c1 = !stereo ? c0 : (finite1 ? models[1]->nextReversibility() : models[1]->getReversibility());

    const auto keep = [](bool lane0, bool lane1, Double2 value) {
        return Double2::set(lane0 ? value.lane0() : 0.0, lane1 ? value.lane1() : 0.0);
    };
    // Zeroing M and previousH in a bad lane makes it step from rest; sinceLast and the cached
    // expansions are renewed because the state has changed.
    M = keep(finite0, finite1, M);
    previousH = keep(finite0, finite1, previousH);
    sinceLast = M - lastM;
    forgetExpansions();
    // A bad lane steps on zero input.
    const Double2 output = step(frame, keep(finite0, finite1, input), Double2::set(c0, c1));
    // Whatever the step left in a bad lane is zeroed again, so that lane keeps its rest state and
    // outputs 0.
    M = keep(finite0, finite1, M);
    previousH = keep(finite0, finite1, previousH);
    sinceLast = M - lastM;
    forgetExpansions();
    return keep(finite0, finite1, output);
}
} // namespace dsp_core::audio_pipeline
