/*
 * This is a reference hysteresis integrator. Each processSample call advances the magnetisation M
 * by one fourth-order Runge-Kutta step over the change in field H. The anhysteretic curve comes
 * from the callbacks, or from the Langevin function when they are empty. The caller supplies
 * reversibility c for every step. A non-finite input or an unstable step returns the model to rest
 * with M and previousH at zero.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

// The hysteresis model as it was first written: the anhysteretic curve and its
// slope through callbacks, a division wherever the formulas divide. Kept as the
// yardstick the faster evaluation is held to.
namespace test_support
{
struct ReferenceHysteresisModel
{
    using Curve = std::function<double(double)>;

    // This couples M back into the effective field He.
    static constexpr double coupling = 0.0016;

    double M = 0.0;
    double previousH = 0.0;
    double direction = 1.0;
    double saturation = 1.0;
    double shape = 0.25;
    double inverseShape = 4.0;
    double coercivity = 0.47875;
    double timeStep = 1.0 / 768000.0;
    double curveScale = 1.0;
    Curve anhysteretic;
    Curve anhystereticDerivative;

    // The reversibility of each sample comes from outside, so that the
    // reference follows the same ramp as the model under test.
    double curve(double He) const
    {
        // The callback is evaluated at He scaled down by curveScale.
        if (anhysteretic)
            return anhysteretic(He / curveScale);
        // The Langevin function coth(x) - 1/x is used here. Near zero it is replaced by its series
        // value x/3, which avoids cancellation between two large terms.
        if (std::abs(He) > 1.0e-4)
            return 1.0 / std::tanh(He) - 1.0 / He;
        return He / 3.0;
    }

    double curveDerivative(double He) const
    {
        if (anhystereticDerivative)
            return anhystereticDerivative(He / curveScale);
        // When only a curve is supplied, its slope is a central difference with a step of 1e-4.
        if (anhysteretic)
            return (curve(He + 1.0e-4) - curve(He - 1.0e-4)) / (2.0 * 1.0e-4);
        if (std::abs(He) > 1.0e-4)
        {
            const double t = std::tanh(He);
            // This is the Langevin slope 1/x² - coth²(x) + 1, with x/3's slope 1/3 near zero.
            return 1.0 / (He * He) - 1.0 / (t * t) + 1.0;
        }
        return 1.0 / 3.0;
    }

    double rate(double m, double H, double dHdt, double c) const
    {
        const double He = (m * coupling + H) / shape;
        const double distance = saturation * curve(He) - m;
        const double slope = curveDerivative(He);
        // The irreversible term only acts when the gap to the curve points the same way the field
        // is moving.
        const double aligned = std::signbit(distance) == std::signbit(direction) ? 1.0 : 0.0;

        const double denominator = 1.0 - c * coupling * inverseShape * slope;
        // A near-singular denominator yields a zero rate instead of dividing.
        if (std::abs(denominator) < 1.0e-15)
            return 0.0;

        const double irreversible = (1.0 - c) * direction * coercivity - coupling * distance;
        const double reversible = c * inverseShape * dHdt * slope;
        // A near-zero irreversible denominator drops that term and keeps only the reversible part.
        if (std::abs(irreversible) < 1.0e-15)
            return reversible / denominator;
        return ((1.0 - c) * aligned * distance / irreversible * dHdt + reversible) / denominator;
    }

    double processSample(double H, double c)
    {
        if (!std::isfinite(H))
        {
            M = previousH = 0.0;
            return 0.0;
        }
        H = std::clamp(H, -10.0, 10.0);
        const double change = H - previousH;
        // The field rate is held fixed across all four stages of the step and limited to ±1e6.
        const double dHdt = std::clamp(change / timeStep, -1.0e6, 1.0e6);
        // Changes within ±1e-12 keep the previous direction.
        if (change > 1.0e-12)
            direction = 1.0;
        else if (change < -1.0e-12)
            direction = -1.0;

        const double T = timeStep;
        const double midH = (H + previousH) * 0.5;
        const double k1 = T * rate(M, previousH, dHdt, c);
        const double k2 = T * rate(M + k1 * 0.5, midH, dHdt, c);
        const double k3 = T * rate(M + k2 * 0.5, midH, dHdt, c);
        const double k4 = T * rate(M + k3, H, dHdt, c);
        // The four stages are combined with the standard 1/6, 1/3, 1/3, 1/6 weights.
        const double next = M + k1 / 6.0 + k2 / 3.0 + k3 / 3.0 + k4 / 6.0;

        // The step is accepted only if it is finite and |M| ≤ 20. The returned value is clamped,
        // while M keeps the unclamped result.
        if (std::isfinite(next) && std::abs(next) <= 20.0)
        {
            M = next;
            previousH = H;
            return std::clamp(next, -15.848931924611135, 15.848931924611135);
        }
        M = previousH = 0.0;
        return 0.0;
    }
};
} // namespace test_support
