/*
 * Integrates a magnetisation M from a field H one sample at a time. processSample clamps the
 * input, derives dH/dt and a sweep direction, and evaluates rate four times for a Runge-Kutta
 * step. It keeps the result only if it is finite and within instabilityLimit; otherwise it clears
 * the state and returns 0. rate combines the anhysteretic curve (Langevin or owner-supplied), its
 * slope, and a reversibility c that setWidth ramps linearly. refreshReciprocals caches the
 * reciprocals of the owner-set fields, so owners may change those fields between samples.
 */
#include "pipeline/HysteresisModel.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::audio_pipeline
{
HysteresisModel::HysteresisModel()
{
    // A ramp length of 0 makes the starting reversibility apply at once until setRampLength is
    // called.
    reversibilityRamp.reset(0);
    reversibilityRamp.setCurrentAndTargetValue(reversibility);
}

void HysteresisModel::setWidth(double width)
{
    // Width 0 gives 0.98, width 1 gives 0.05 and width 0.5 gives 0.515; values outside 0..1 are
    // clamped.
    const double target = 0.98 - (0.98 - 0.05) * std::clamp(width, 0.0, 1.0);
    // An unchanged target returns early, so a ramp already running is not restarted.
    if (juce::approximatelyEqual(target, reversibilityRamp.getTargetValue()))
        return;
    reversibilityRamp.setTargetValue(target);
}

void HysteresisModel::setRampLength(int samples)
{
    reversibilityRamp.reset(std::max(0, samples));
}

void HysteresisModel::refreshReciprocals()
{
    // The comparison is exact, and the cache's NaN start values fail it, so the first call always
    // fills the cache.
    if (shape == reciprocals.shape && curveScale == reciprocals.curveScale && timeStep == reciprocals.timeStep)
        return;
    reciprocals.shape = shape;
    reciprocals.curveScale = curveScale;
    reciprocals.timeStep = timeStep;
    reciprocals.ofShape = 1.0 / shape;
    reciprocals.ofCurveScale = 1.0 / curveScale;
    reciprocals.ofTimeStep = 1.0 / timeStep;
    reciprocals.halfStep = timeStep * 0.5;
    reciprocals.sixthStep = timeStep / 6.0;
    reciprocals.thirdStep = timeStep / 3.0;
}

double HysteresisModel::curve(double He) const
{
    if (anhysteretic)
        return anhysteretic(He * reciprocals.ofCurveScale);
    if (std::abs(He) > langevinThreshold)
        return 1.0 / std::tanh(He) - 1.0 / He;
    // Near zero, coth x - 1/x is about x/3. This form avoids the cancellation between two large
    // terms.
    return He / 3.0;
}

double HysteresisModel::curveDerivative(double He) const
{
    if (anhystereticDerivative)
        return anhystereticDerivative(He * reciprocals.ofCurveScale);
    if (anhysteretic)
        return (curve(He + differenceStep) - curve(He - differenceStep)) / (2.0 * differenceStep);
    if (std::abs(He) > langevinThreshold)
    {
        const double t = std::tanh(He);
        // This is the derivative of coth x - 1/x: 1 - coth^2 x + 1/x^2.
        return 1.0 / (He * He) - 1.0 / (t * t) + 1.0;
    }
    return 1.0 / 3.0;
}

double HysteresisModel::rate(double m, double H, double dHdt, double c) const
{
    const double He = (m * coupling + H) * reciprocals.ofShape;
    const double distance = saturation * curve(He) - m;
    const double slope = curveDerivative(He);
    // The pinning term counts only while the distance to the curve has the same sign as the sweep
    // direction.
    const double aligned = std::signbit(distance) == std::signbit(direction) ? 1.0 : 0.0;

    // Near-singular denominators give a rate of 0, so M does not move in that Runge-Kutta stage.
    const double denominator = 1.0 - c * coupling * inverseShape * slope;
    if (std::abs(denominator) < singularityThreshold)
        return 0.0;

    const double irreversible = (1.0 - c) * direction * coercivity - coupling * distance;
    const double reversible = c * inverseShape * dHdt * slope;
    // With a near-zero irreversible term, only the reversible part is returned, which avoids
    // dividing by it.
    if (std::abs(irreversible) < singularityThreshold)
        return reversible / denominator;
    // (pinned / irreversible + reversible) / denominator, dividing once.
    const double pinned = aligned * ((1.0 - c) * dHdt * distance);
    return (pinned + reversible * irreversible) / (irreversible * denominator);
}

double HysteresisModel::processSample(double H)
{
    // A NaN or infinite input resets the model and outputs silence.
    if (!std::isfinite(H))
    {
        clearState();
        return 0.0;
    }

    refreshReciprocals();
    // The reversibility ramp advances exactly once per sample, before any other work.
    const double c = nextReversibility();
    H = std::clamp(H, -inputLimit, inputLimit);
    const double change = H - previousH;
    // For example, a change of 0.01 with a time step of 1/48000 gives dH/dt = 480. The limit is
    // ±1e6.
    const double dHdt = std::clamp(change * reciprocals.ofTimeStep, -rateLimit, rateLimit);
    // A change within ±1e-12 keeps the previous direction, so a flat input does not flip the loop.
    if (change > directionThreshold)
        direction = 1.0;
    else if (change < -directionThreshold)
        direction = -1.0;

    const double T = timeStep;
    // The two middle Runge-Kutta stages evaluate at the midpoint field.
    const double midH = (H + previousH) * 0.5;
    const double f1 = rate(M, previousH, dHdt, c);
    const double f2 = rate(M + f1 * reciprocals.halfStep, midH, dHdt, c);
    const double f3 = rate(M + f2 * reciprocals.halfStep, midH, dHdt, c);
    const double f4 = rate(M + f3 * T, H, dHdt, c);
    const double next = M + f1 * reciprocals.sixthStep + f2 * reciprocals.thirdStep + f3 * reciprocals.thirdStep
                        + f4 * reciprocals.sixthStep;

    // The stored M is unclamped, but the returned value is clamped to ±outputLimit. Rejected steps
    // clear both M and previousH.
    if (std::isfinite(next) && std::abs(next) <= instabilityLimit)
    {
        M = next;
        previousH = H;
        return std::clamp(next, -outputLimit, outputLimit);
    }
    clearState();
    return 0.0;
}
} // namespace dsp_core::audio_pipeline
