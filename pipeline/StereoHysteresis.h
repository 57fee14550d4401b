#pragma once

#include "engine/SeamlessTransferFunction.h"
#include "pipeline/Double2.h"
#include "pipeline/HysteresisModel.h"

#include <limits>

namespace dsp_core::audio_pipeline
{
// Runs the hysteresis stage's two channel models side by side, one channel per
// lane of a Double2, with the transfer-function table read inline as their
// anhysteretic curve: value and slope come from one read of four table points.
// It integrates the same model as HysteresisModel::processSample with the
// table as curve and its slope as derivative, in an order of operations that
// keeps the serial chain through the four Runge-Kutta stages short: the
// reciprocals are taken once per run of frames; each stage's table segment is
// read, and its cubic re-centred on M, before the stage's step is known, so
// that only a short polynomial in the step remains on the chain; and each
// stage divides once there. The results differ from the model class's by
// rounding only.
//
// Use: begin() takes the models' state and settings, processFrame() runs one
// frame, end() writes the state back. Nothing in between may touch the models.
class StereoHysteresis
{
public:
    // Table positions per unit of x: the slope per unit of x is the cubic's
    // derivative in t times this.
    static constexpr double slopePerT = 0.5 * (transferTableSize - 1);

    using LutState = SeamlessTransferFunction::LutState;
    using LutTable = SeamlessTransferFunction::LutTable;

    // With stereo false only the first model is run and written back; its
    // input is then duplicated into the second lane, whose result is ignored.
    void begin(HysteresisModel& left, HysteresisModel& right, bool stereo) noexcept;
    void end() noexcept;

    // One frame: the channels' inputs in, the models' outputs out. Reads the
    // table hand-over state as it stands (the caller advances the crossfade).
    Double2 processFrame(const LutState& lut, Double2 input) noexcept;

    // Two lookups of a table at once, equal to LutState::lookup bit for bit.
    static Double2 lookup(const LutState& lut, const LutTable& table, Double2 x) noexcept;

private:
    // What the curve reads during one frame.
    struct TableFrame
    {
        const LutState* lut;
        const LutTable* front;
        const LutTable* from; // the table fading out, null without a crossfade
        double weightFrom, weightTo;
        bool softClip;
        bool limitValue;
    };

    // Settings of one frame, shared by its four rate evaluations. The rates
    // come out times a step (half the time step or the whole): the two terms
    // in dH/dt carry it, so the stages' steps need no multiplication on the
    // serial chain.
    struct StepTerms
    {
        Double2 direction;     // +1 or -1
        Double2 irreversible;  // (1 - c) · direction · k
        Double2 coupledSlope;  // c · α / a, times the slope gives the denominator's term
        Double2 reversible;    // c / a · dH/dt · step, times the slope gives the reversible rate
        Double2 aligned;       // (1 - c) · dH/dt · step, times the distance gives the irreversible rate's numerator
    };

    // Where a rate evaluation reads the curve: at x = (m · α + H) / a / curveScale,
    // table position pos = (x + 1) · 8191.5 = m · positionPerM + positionBase.
    struct FieldPoint
    {
        Double2 field;        // H / a / curveScale
        Double2 positionBase; // (H / a / curveScale + 1) · 8191.5
    };

    // One Catmull-Rom segment of the table on both lanes, as polynomials in t.
    struct Segment
    {
        bool valid = false;
        Double2 start = Double2::broadcast(0.0); // table position where t = 0
        Double2 h0, h1, h2, h3;                  // value; the slope is its derivative times slopePerT
    };

    // The curve near m = M (with the field of one stage) as the segment's
    // cubic re-centred on M's segment parameter t: with u = t(m) - t =
    // positionPerM · d for the step d = m - M,
    //   value = value + first · u + second · u² + cubic · u³
    //   slope = (first + 2 · second · u + 3 · cubic · u²) · slopePerT
    // Holds while m stays in the segment.
    struct Expansion
    {
        bool valid = false;
        // The segment's cubic stays finite, and within the value limit where
        // the edge mode has one, all over the segment: no limit to apply.
        bool bounded = false;
        Double2 t;      // segment parameter at d = 0
        Double2 value;  // the cubic at t
        Double2 first;  // its derivative in t at t
        Double2 second; // half its second derivative
        Double2 cubic;  // a sixth of its third
    };

    // The factors that turn an expansion's coefficients into a frame's rate
    // terms (see Folded), formed once per frame: the powers of positionPerM
    // and slopePerT taken in.
    struct FoldFactors
    {
        Double2 pinnedPer;  // s · aligned / α
        Double2 pinnedAt0;  // that times (1 - c) · direction · k
        Double2 reversible0, reversible1, reversible2;                   // s · reversible · slopePerT · (i + 1) · positionPerM^i
        Double2 denominator0, denominator1, denominator2;                // -s · coupledSlope · slopePerT · (i + 1) · positionPerM^i
        Double2 sign;
    };

    // One stage's rate terms as polynomials in its step d, from an expansion
    // around m0 and the frame's settings, with the signs arranged so that the
    // rate is (max(pinned, 0) + reversible · irreversible) / (irreversible ·
    // denominator):
    //   irreversible = (1 - c) · direction · k + α · m - α · Ms · L
    //   pinned       = s · aligned · (Ms · L - m)
    //                = s · aligned / α · ((1 - c) · direction · k - irreversible)
    //   reversible   = s · c / a · dH/dt · step · slope
    //   denominator  = s · (1 - c · α / a · slope)
    // with s = ±1 such that s · aligned · direction >= 0 (the irreversible
    // part counts only while Ms · L - m points the way the field moves). While
    // it counts, the numerator is pinnedAt0 + (reversible - pinnedPer) ·
    // irreversible: one multiply-add. The serial chain then runs through the
    // polynomials, one product and the division alone. Only for bounded
    // expansions.
    struct Folded
    {
        Double2 irreversible0, irreversible1, irreversible2, irreversible3;
        Double2 reversible0, reversible1, reversible2;
        Double2 reversibleLessPinned0; // reversible0 - pinnedPer
        Double2 pinnedPer, pinnedAt0;
        Double2 denominator0, denominator1, denominator2;
    };

    static TableFrame tableFrame(const LutState& lut) noexcept;
    FieldPoint fieldPoint(Double2 H) const noexcept;
    static Segment segmentAt(const TableFrame& frame, Double2 pos) noexcept;
    Expansion expansionAt(const TableFrame& frame, Double2 guess, Double2 m, const FieldPoint& at) const noexcept;
    FoldFactors foldFactors(const StepTerms& terms, Double2 sign) const noexcept;
    Folded fold(const Expansion& near, const StepTerms& terms, const FoldFactors& factors, Double2 m0) const noexcept;
    static Folded doubled(const Folded& folded) noexcept;
    Double2 rateNear(const TableFrame& frame, const StepTerms& terms, const Expansion& near, const Folded& folded,
                     Double2 m0, Double2 d, const FieldPoint& at) const noexcept;
    void curve(const TableFrame& frame, Double2 m, const FieldPoint& at, Double2& value, Double2& slope) const noexcept;
    void curveNear(const TableFrame& frame, const Expansion& near, Double2 d, Double2 m, const FieldPoint& at,
                   Double2& value, Double2& slope) const noexcept;
    static void curveCrossfading(const TableFrame& frame, Double2 x, Double2& value, Double2& slope) noexcept;
    static void curveOutsideTable(const TableFrame& frame, Double2 x, Double2& value, Double2& slope) noexcept;
    Double2 rate(const TableFrame& frame, const StepTerms& terms, Double2 m, Double2 d, const FieldPoint& at,
                 const Expansion& near) const noexcept;
    Double2 step(const TableFrame& frame, Double2 input, Double2 c) noexcept;
    Double2 processNonFinite(const TableFrame& frame, Double2 input, int finiteLanes) noexcept;
    // After a lane's state is reset: no stage may read the curve through an
    // expansion made for the state before.
    void forgetExpansions() noexcept { lastStageExpansions[0] = lastStageExpansions[1] = Expansion{}; }

    HysteresisModel* models[2] = {nullptr, nullptr};
    // The last stage's expansion of the last frame (around lastM, at this
    // frame's first field) and this frame's, in turn: written in place, never copied.
    Expansion lastStageExpansions[2];
    int previousSlot = 0;
    Double2 lastM = Double2::broadcast(0.0);
    Double2 sinceLast = Double2::broadcast(0.0);   // M - lastM, as the last frame's step summed it
    Double2 lastSinceLast = Double2::broadcast(0.0); // the frame before's: guesses where M goes next
    bool stereo = true;

    // State.
    Double2 M = Double2::broadcast(0.0);
    Double2 previousH = Double2::broadcast(0.0);
    Double2 direction = Double2::broadcast(1.0);

    // Settings and their reciprocals.
    Double2 saturation = Double2::broadcast(1.0);
    Double2 couplingSaturation = Double2::broadcast(HysteresisModel::coupling); // α · Ms
    Double2 inverseShape = Double2::broadcast(1.0);
    Double2 reciprocalShape = Double2::broadcast(1.0);
    Double2 reciprocalCurveScale = Double2::broadcast(1.0);
    Double2 fieldPerM = Double2::broadcast(HysteresisModel::coupling);           // α / a / curveScale
    Double2 positionPerM = Double2::broadcast(HysteresisModel::coupling * 8191.5); // α / a / curveScale · 8191.5
    // Its powers, for the expansions: positionPerM^i; -α · Ms · positionPerM^i;
    // slopePerT · (i + 1) · positionPerM^i.
    Double2 positionPerM2 = positionPerM * positionPerM;
    Double2 coupledPerM1 = -(couplingSaturation * positionPerM), coupledPerM2 = coupledPerM1 * positionPerM,
            coupledPerM3 = coupledPerM2 * positionPerM;
    Double2 slopePerM1 = Double2::broadcast(2.0 * slopePerT) * positionPerM,
            slopePerM2 = Double2::broadcast(3.0 * slopePerT) * positionPerM2;
    Double2 coercivity = Double2::broadcast(0.4);
    Double2 timeStep = Double2::broadcast(1.0);
    Double2 halfStep = Double2::broadcast(0.5);
    Double2 reciprocalStep = Double2::broadcast(1.0);
};

//==============================================================================
inline StereoHysteresis::TableFrame StereoHysteresis::tableFrame(const LutState& lut) noexcept
{
    TableFrame frame{};
    frame.lut = &lut;
    frame.front = &lut.getFrontTable();
    if (lut.isCrossfading())
    {
        frame.from = lut.getFromTable();
        const double w = lut.crossfadeWeight();
        frame.weightFrom = 1.0 - w;
        frame.weightTo = w;
    }
    frame.softClip = frame.front->softClipEnabled;
    frame.limitValue = frame.front->edgeMode != static_cast<int>(LaneMixer::EdgeMode::Clamp)
                       && frame.front->edgeMode != static_cast<int>(LaneMixer::EdgeMode::Mirror);
    return frame;
}

// The Catmull-Rom segment of the table at position pos on both lanes, from
// one read of four points: value = p1 + h1·t + h2·t² + h3·t³ (the weights with
// their 1/2 taken in) and slope = s1 + s2·t + s3·t² per unit of x. Not valid
// during a crossfade or where a lane lies beyond the table's inner points.
forcedinline StereoHysteresis::Segment StereoHysteresis::segmentAt(const TableFrame& frame, Double2 pos) noexcept
{
    const auto k = [](double c) { return Double2::broadcast(c); };
    Segment segment;
    segment.valid = frame.from == nullptr
                    && ((pos >= k(1.0)) & (pos < k(static_cast<double>(transferTableSize - 2)))).bits() == 3;
    if (!segment.valid)
        return segment;

    int i0 = 0, i1 = 0;
    truncate(pos, i0, i1, segment.start);
    const double* a = frame.front->values.data() + (i0 - 1);
    const double* b = frame.front->values.data() + (i1 - 1);
    Double2 p0, p1, p2, p3;
    loadPairs(a, b, p0, p1);
    loadPairs(a + 2, b + 2, p2, p3);

    segment.h0 = p1;
    segment.h1 = k(0.5) * p2 - k(0.5) * p0;
    segment.h2 = (p0 - k(2.5) * p1) + (k(2.0) * p2 - k(0.5) * p3);
    segment.h3 = (k(1.5) * p1 - k(0.5) * p0) + (k(0.5) * p3 - k(1.5) * p2);
    return segment;
}

// The table's value and slope at x = (m · α + H) / a / curveScale, read from
// the table. The cubic is evaluated in a shorter order than LutState::lookup
// uses (the same polynomial; the results differ by rounding only). A
// crossfade, points beyond the table's ends, the soft knee and NaN take the
// slower exact paths.
forcedinline void StereoHysteresis::curve(const TableFrame& frame, Double2 m, const FieldPoint& at, Double2& value,
                                          Double2& slope) const noexcept
{
    const auto k = [](double c) { return Double2::broadcast(c); };
    const Double2 pos = m * positionPerM + at.positionBase;
    const Double2 x = m * fieldPerM + at.field;
    if (frame.from != nullptr)
    {
        curveCrossfading(frame, x, value, slope);
        return;
    }
    const Segment segment = segmentAt(frame, pos);
    if (!segment.valid || (frame.softClip && (abs(x) <= k(LutState::kneeThreshold)).bits() != 3))
    {
        curveOutsideTable(frame, x, value, slope);
        return;
    }
    const Double2 t = pos - segment.start;
    const Double2 t2 = t * t;
    Double2 y = (segment.h0 + segment.h1 * t) + (segment.h2 + segment.h3 * t) * t2;
    const Double2 d = (segment.h1 + (k(2.0) * segment.h2 + k(3.0) * segment.h3 * t) * t) * k(slopePerT);
    const Double2 maxFinite = k(std::numeric_limits<double>::max());
    slope = select(abs(d) <= maxFinite, d, k(0.0));
    if (frame.limitValue)
        y = select(abs(y) <= maxFinite, min(max(y, -k(LutState::linearLimit)), k(LutState::linearLimit)), k(0.0));
    value = y;
}

// The segment's cubic re-centred on m (Taylor coefficients, exact for a
// cubic), with the table position's slope in m taken in: evaluating it at a
// step d gives the curve at m + d with only a short polynomial in d left on
// the integration's serial path. The segment is the one at the guess, which
// does not wait for m: the table is read while m is still being computed, and
// where m + d falls outside the segment the rate reads the table itself.
forcedinline StereoHysteresis::Expansion StereoHysteresis::expansionAt(const TableFrame& frame, Double2 guess, Double2 m,
                                                                       const FieldPoint& at) const noexcept
{
    const auto k = [](double c) { return Double2::broadcast(c); };
    Expansion near;
    const Segment segment = segmentAt(frame, guess * positionPerM + at.positionBase);
    if (!segment.valid)
        return near;
    near.valid = true;
    // |value| <= |h0| + |h1| + |h2| + |h3| for t in [0, 1]; the slope is then finite as well.
    const Double2 bound = (abs(segment.h0) + abs(segment.h1)) + (abs(segment.h2) + abs(segment.h3));
    near.bounded = (bound <= k(frame.limitValue ? 0.999999 * LutState::linearLimit : 1.0e300)).bits() == 3;
    const Double2 t = (m * positionPerM + at.positionBase) - segment.start;
    near.t = t;
    near.second = segment.h2 + k(3.0) * segment.h3 * t;
    near.first = segment.h1 + (segment.h2 + near.second) * t;
    near.value = (segment.h0 + segment.h1 * t) + (segment.h2 + segment.h3 * t) * (t * t);
    near.cubic = segment.h3;
    return near;
}

forcedinline StereoHysteresis::FoldFactors StereoHysteresis::foldFactors(const StepTerms& terms, Double2 sign) const noexcept
{
    FoldFactors f;
    f.sign = sign;
    f.pinnedPer = (terms.aligned * sign) * Double2::broadcast(1.0 / HysteresisModel::coupling);
    f.pinnedAt0 = f.pinnedPer * terms.irreversible;
    const Double2 reversible = terms.reversible * sign;
    f.reversible0 = reversible * Double2::broadcast(slopePerT);
    f.reversible1 = reversible * slopePerM1;
    f.reversible2 = reversible * slopePerM2;
    const Double2 coupled = -(terms.coupledSlope * sign);
    f.denominator0 = coupled * Double2::broadcast(slopePerT);
    f.denominator1 = coupled * slopePerM1;
    f.denominator2 = coupled * slopePerM2;
    return f;
}

// The rate terms of a stage from the expansion around m0 (see Folded), formed
// off the serial chain. sign is s, +1 or -1 per lane.
forcedinline StereoHysteresis::Folded StereoHysteresis::fold(const Expansion& near, const StepTerms& terms,
                                                             const FoldFactors& factors, Double2 m0) const noexcept
{
    const Double2 alpha = Double2::broadcast(HysteresisModel::coupling);
    Folded f;
    f.irreversible0 = (terms.irreversible + alpha * m0) - couplingSaturation * near.value;
    f.irreversible1 = alpha + coupledPerM1 * near.first;
    f.irreversible2 = coupledPerM2 * near.second;
    f.irreversible3 = coupledPerM3 * near.cubic;
    f.reversible0 = factors.reversible0 * near.first;
    f.reversibleLessPinned0 = f.reversible0 - factors.pinnedPer;
    f.pinnedPer = factors.pinnedPer;
    f.pinnedAt0 = factors.pinnedAt0;
    f.reversible1 = factors.reversible1 * near.second;
    f.reversible2 = factors.reversible2 * near.cubic;
    f.denominator0 = factors.sign + factors.denominator0 * near.first;
    f.denominator1 = factors.denominator1 * near.second;
    f.denominator2 = factors.denominator2 * near.cubic;
    return f;
}

// The terms for the whole step from those for half of it: exact doublings.
forcedinline StereoHysteresis::Folded StereoHysteresis::doubled(const Folded& f) noexcept
{
    Folded w = f;
    w.reversibleLessPinned0 = f.reversibleLessPinned0 + f.reversibleLessPinned0;
    w.pinnedPer = f.pinnedPer + f.pinnedPer;
    w.pinnedAt0 = f.pinnedAt0 + f.pinnedAt0;
    w.reversible0 = f.reversible0 + f.reversible0;
    w.reversible1 = f.reversible1 + f.reversible1;
    w.reversible2 = f.reversible2 + f.reversible2;
    return w;
}

// The curve at m = M + d from an expansion around M, while m stays in the
// expansion's segment (and inside the soft knee's linear part); otherwise read
// from the table.
forcedinline void StereoHysteresis::curveNear(const TableFrame& frame, const Expansion& near, Double2 d, Double2 m,
                                              const FieldPoint& at, Double2& value, Double2& slope) const noexcept
{
    const auto k = [](double c) { return Double2::broadcast(c); };
    const Double2 t = near.t + d * positionPerM;
    bool inside = near.valid && ((t >= k(0.0)) & (t < k(1.0))).bits() == 3;
    if (inside && frame.softClip)
        inside = (abs(m * fieldPerM + at.field) <= k(LutState::kneeThreshold)).bits() == 3;
    if (!inside)
    {
        curve(frame, m, at, value, slope);
        return;
    }
    const Double2 u = d * positionPerM;
    const Double2 u2 = u * u;
    Double2 y = (near.value + near.first * u) + (near.second + near.cubic * u) * u2;
    const Double2 s = (near.first + (k(2.0) * near.second + k(3.0) * near.cubic * u) * u) * k(slopePerT);
    const Double2 maxFinite = k(std::numeric_limits<double>::max());
    // A non-finite slope counts as zero: rare, so a branch keeps the check
    // off the serial chain.
    const Mask2 finite = abs(s) <= maxFinite;
    if (finite.bits() == 3) [[likely]]
        slope = s;
    else
        slope = select(finite, s, k(0.0));
    if (frame.limitValue)
        y = select(abs(y) <= maxFinite, min(max(y, -k(LutState::linearLimit)), k(LutState::linearLimit)), k(0.0));
    value = y;
}

forcedinline StereoHysteresis::FieldPoint StereoHysteresis::fieldPoint(Double2 H) const noexcept
{
    const Double2 field = H * reciprocalShape * reciprocalCurveScale;
    return {field, (field + Double2::broadcast(1.0)) * Double2::broadcast(0.5 * (transferTableSize - 1))};
}

forcedinline Double2 StereoHysteresis::rate(const TableFrame& frame, const StepTerms& terms, Double2 m, Double2 d,
                                             const FieldPoint& at, const Expansion& near) const noexcept
{
    constexpr double alpha = HysteresisModel::coupling;
    const Double2 one = Double2::broadcast(1.0);
    const Double2 threshold = Double2::broadcast(HysteresisModel::singularityThreshold);

    // (1 - c) · direction · k - α · (Ms · L - m), with the terms in m formed before the curve is read.
    const Double2 irreversibleBeforeCurve = terms.irreversible + Double2::broadcast(alpha) * m;
    Double2 L, slope;
    curveNear(frame, near, d, m, at, L, slope);
    const Double2 distance = saturation * L - m;

    const Double2 denominator = one - terms.coupledSlope * slope;
    const Double2 irreversible = irreversibleBeforeCurve - couplingSaturation * L;
    const Double2 reversible = terms.reversible * slope;
    // The irreversible part counts only while the distance points the way the field moves.
    const Double2 pinned = andNot(signsDiffer(distance, terms.direction), terms.aligned * distance);

    // (pinned / irreversible + reversible) / denominator with one division on
    // the critical path. A vanishing irreversible term drops its part, a
    // vanishing denominator the whole rate: rare, so a branch decides, known
    // long before the division ends.
    const Double2 whole = (pinned + reversible * irreversible) / (irreversible * denominator);
    const Mask2 irreversibleVanishes = abs(irreversible) < threshold;
    const Mask2 denominatorVanishes = abs(denominator) < threshold;
    if ((irreversibleVanishes | denominatorVanishes).bits() == 0) [[likely]]
        return whole;
    return andNot(denominatorVanishes, select(irreversibleVanishes, reversible / denominator, whole));
}

// The rate at m = m0 + d from a stage's folded terms while m stays in the
// expansion's segment (and inside the soft knee's linear part); otherwise
// through rate().
forcedinline Double2 StereoHysteresis::rateNear(const TableFrame& frame, const StepTerms& terms, const Expansion& near,
                                                const Folded& f, Double2 m0, Double2 d, const FieldPoint& at) const noexcept
{
    const auto k = [](double c) { return Double2::broadcast(c); };
    const Double2 t = near.t + d * positionPerM;
    bool inside = near.bounded && ((t >= k(0.0)) & (t < k(1.0))).bits() == 3;
    if (inside && frame.softClip)
        inside = (abs((m0 + d) * fieldPerM + at.field) <= k(LutState::kneeThreshold)).bits() == 3;
    if (!inside) [[unlikely]]
        return rate(frame, terms, m0 + d, d, at, near);

    const Double2 d2 = d * d;
    const Double2 irreversible = (f.irreversible0 + f.irreversible1 * d) + (f.irreversible2 + f.irreversible3 * d) * d2;
    const Double2 reversibleHigh = f.reversible1 + f.reversible2 * d;
    const Double2 reversible = f.reversible0 + reversibleHigh * d;
    const Double2 denominator = f.denominator0 + (f.denominator1 + f.denominator2 * d) * d;

    // The pinned part counts while it is positive, for long runs of frames
    // either way: a branch picks the numerator's form off the chain.
    const Double2 pinned = f.pinnedAt0 - f.pinnedPer * irreversible;
    const int negative = (pinned < k(0.0)).bits();
    Double2 numerator;
    if (negative == 0) [[likely]]
        numerator = f.pinnedAt0 + (f.reversibleLessPinned0 + reversibleHigh * d) * irreversible;
    else if (negative == 3)
        numerator = reversible * irreversible;
    else
        numerator = max(pinned, k(0.0)) + reversible * irreversible;
    const Double2 whole = numerator / (irreversible * denominator);
    const Double2 threshold = k(HysteresisModel::singularityThreshold);
    const Mask2 irreversibleVanishes = abs(irreversible) < threshold;
    const Mask2 denominatorVanishes = abs(denominator) < threshold;
    if ((irreversibleVanishes | denominatorVanishes).bits() == 0) [[likely]]
        return whole;
    return andNot(denominatorVanishes, select(irreversibleVanishes, reversible / denominator, whole));
}

forcedinline Double2 StereoHysteresis::step(const TableFrame& frame, Double2 input, Double2 c) noexcept
{
    const Double2 one = Double2::broadcast(1.0);
    const Double2 zero = Double2::broadcast(0.0);
    const Double2 inputLimit = Double2::broadcast(HysteresisModel::inputLimit);
    const Double2 rateLimit = Double2::broadcast(HysteresisModel::rateLimit);
    const Double2 threshold = Double2::broadcast(HysteresisModel::directionThreshold);

    const Double2 H = min(max(input, -inputLimit), inputLimit);
    const Double2 change = H - previousH;
    const Double2 dHdt = min(max(change * reciprocalStep, -rateLimit), rateLimit);
    direction = select(change > threshold, one, select(change < -threshold, -one, direction));

    const Double2 oneMinusC = one - c;
    StepTerms half; // rates times half the time step
    half.direction = direction;
    half.irreversible = (oneMinusC * direction) * coercivity;
    half.coupledSlope = (c * Double2::broadcast(HysteresisModel::coupling)) * inverseShape;
    half.reversible = ((c * inverseShape) * dHdt) * halfStep;
    half.aligned = (oneMinusC * dHdt) * halfStep;
    StepTerms whole = half; // times the whole time step: exact doublings
    whole.reversible = half.reversible + half.reversible;
    whole.aligned = half.aligned + half.aligned;

    const FieldPoint start = fieldPoint(previousH);
    const FieldPoint middle = fieldPoint((H + previousH) * Double2::broadcast(0.5));
    const FieldPoint end = fieldPoint(H);
    // Each stage reads the curve near where M itself would, so the table is
    // read, and the curve expanded around M, before the stage's step is known:
    // the later stages' while the first one runs, the first stage's (the last
    // stage's of the frame before, whose field it shares) a frame ahead. The
    // segments are those where M was heading a frame ago, so the reads do not
    // wait for M either.
    const Double2 middleGuess = lastM + lastSinceLast * Double2::broadcast(1.5);
    const Double2 endGuess = lastM + lastSinceLast * Double2::broadcast(2.0);
    const Expansion middleNear = expansionAt(frame, middleGuess, M, middle);
    const Expansion& previousNear = lastStageExpansions[previousSlot];
    Expansion& endNear = lastStageExpansions[previousSlot ^ 1];
    endNear = expansionAt(frame, endGuess, M, end);

    // s of the folded terms: the direction, turned where the aligned term is negative.
    const FoldFactors factors = foldFactors(half, select(half.aligned < Double2::broadcast(0.0), -direction, direction));
    const Folded first = fold(previousNear, half, factors, lastM);
    const Folded second = fold(middleNear, half, factors, M);
    const Folded third = doubled(second);
    const Folded fourth = fold(endNear, half, factors, M);

    // Each stage's step is the previous stage's rate times its step, as the
    // rate came out: f1 · h/2, f2 · h/2, f3 · h, and f4 · h/2 for the sum.
    const Double2 d2 = rateNear(frame, half, previousNear, first, lastM, sinceLast, start);
    const Double2 d3 = rateNear(frame, half, middleNear, second, M, d2, middle);
    const Double2 d4 = rateNear(frame, whole, middleNear, third, M, d3, middle);
    const Double2 last = rateNear(frame, half, endNear, fourth, M, d4, end);
    const Double2 oneThird = Double2::broadcast(1.0 / 3.0);
    const Double2 increment = ((d2 * oneThird + d3 * Double2::broadcast(2.0 / 3.0)) + d4 * oneThird) + last * oneThird;
    const Double2 next = M + increment;
    previousSlot ^= 1;
    lastSinceLast = sinceLast;
    lastM = M;

    // Non-finite or runaway steps restart the lane from rest with silence:
    // rare, so a branch keeps the check off the chain into the next frame.
    const Mask2 stable = abs(next) <= Double2::broadcast(HysteresisModel::instabilityLimit);
    const Double2 outputLimit = Double2::broadcast(HysteresisModel::outputLimit);
    if (stable.bits() == 3) [[likely]]
    {
        M = next;
        sinceLast = increment;
        previousH = H;
        return min(max(next, -outputLimit), outputLimit);
    }
    M = select(stable, next, zero);
    sinceLast = M - lastM;
    previousH = select(stable, H, zero);
    // The next frame's first stage would read the expansion made around the
    // old M at the old field: the restarted lane starts elsewhere.
    forgetExpansions();
    return select(stable, min(max(next, -outputLimit), outputLimit), zero);
}

inline Double2 StereoHysteresis::lookup(const LutState& lut, const LutTable& table, Double2 x) noexcept
{
    const auto k = [](double c) { return Double2::broadcast(c); };
    const Double2 pos = (x + k(1.0)) * k(0.5 * (transferTableSize - 1));
    Mask2 inside = (pos >= k(1.0)) & (pos < k(static_cast<double>(transferTableSize - 2)));
    if (table.softClipEnabled)
        inside = inside & (abs(x) <= k(LutState::kneeThreshold));
    if (inside.bits() != 3)
        return Double2::set(lut.lookup(table, x.lane0()), lut.lookup(table, x.lane1()));

    int i0 = 0, i1 = 0;
    Double2 whole;
    truncate(pos, i0, i1, whole);
    const Double2 t = pos - whole;
    Double2 p0, p1, p2, p3;
    loadPairs(table.values.data() + (i0 - 1), table.values.data() + (i1 - 1), p0, p1);
    loadPairs(table.values.data() + (i0 + 1), table.values.data() + (i1 + 1), p2, p3);
    // catmullRom's own order of operations.
    const Double2 square = ((k(2.0) * p0 - k(5.0) * p1) + k(4.0) * p2) - p3;
    const Double2 cube = ((-p0 + k(3.0) * p1) - k(3.0) * p2) + p3;
    Double2 y = k(0.5) * ((((k(2.0) * p1) + (p2 - p0) * t) + (square * t) * t) + ((cube * t) * t) * t);
    if (table.edgeMode != static_cast<int>(LaneMixer::EdgeMode::Clamp)
        && table.edgeMode != static_cast<int>(LaneMixer::EdgeMode::Mirror))
        y = select(abs(y) <= k(std::numeric_limits<double>::max()), min(max(y, -k(LutState::linearLimit)), k(LutState::linearLimit)), k(0.0));
    return y;
}

forcedinline Double2 StereoHysteresis::processFrame(const LutState& lut, Double2 input) noexcept
{
    const TableFrame frame = tableFrame(lut);
    const int finite = (abs(input) <= Double2::broadcast(std::numeric_limits<double>::max())).bits();
    if (finite != 3)
        return processNonFinite(frame, input, finite);
    const double c0 = models[0]->nextReversibility();
    const double c1 = stereo ? models[1]->nextReversibility() : c0;
    return step(frame, input, Double2::set(c0, c1));
}
} // namespace dsp_core::audio_pipeline
