#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <limits>

namespace dsp_core::audio_pipeline
{
// Jiles-Atherton style magnetic hysteresis for one channel: the input is the
// field H, the output the magnetisation M, integrated with one fourth-order
// Runge-Kutta step per sample. The loop's centre line is the Langevin curve
// unless the owner supplies a curve (and optionally its derivative).
class HysteresisModel
{
public:
    using Curve = std::function<double(double)>;

    static constexpr double coupling = 0.0016;
    static constexpr double inputLimit = 10.0;
    static constexpr double rateLimit = 1.0e6;
    static constexpr double directionThreshold = 1.0e-12;
    static constexpr double langevinThreshold = 1.0e-4;
    static constexpr double differenceStep = 1.0e-4;
    static constexpr double singularityThreshold = 1.0e-15;
    static constexpr double instabilityLimit = 20.0;
    static constexpr double outputLimit = 15.848931924611135;

    HysteresisModel();

    // An empty callback restores the Langevin curve.
    void setAnhystereticFunction(Curve curve) { anhysteretic = std::move(curve); }
    // An empty callback restores the numeric (or Langevin) derivative.
    void setAnhystereticDerivative(Curve derivative) { anhystereticDerivative = std::move(derivative); }

    // Loop width 0..1: reversibility ramps to 0.98 (closed) .. 0.05 (wide).
    void setWidth(double width);
    // Samples the reversibility takes to reach a new target; stops any ramp.
    void setRampLength(int samples);
    double getReversibility() const { return reversibility; }
    // Advances the reversibility ramp by one sample (what processSample does
    // first); for owners that integrate the model themselves.
    double nextReversibility() { return reversibility = reversibilityRamp.getNextValue(); }
    double getReversibilityTarget() const { return reversibilityRamp.getTargetValue(); }

    double processSample(double H);

    // Clears M and previousH.
    void clearState()
    {
        M = 0.0;
        previousH = 0.0;
    }

    // State.
    double M = 0.0;
    double previousH = 0.0;
    double direction = 1.0;

    // Set by the owner when it prepares.
    double saturation = 1.0;
    double shape = 0.25;
    double inverseShape = 4.0;
    double coercivity = 0.47875;
    double timeStep = 1.0 / 768000.0;
    double sampleRate = 768000.0;
    double curveScale = 1.0;

private:
    // Reciprocals of the owner-set shape, curve scale and time step (and the
    // step's fractions), taken again only when one of those changes.
    struct Reciprocals
    {
        // Not a number at first, so that any first setting is taken up.
        double shape = std::numeric_limits<double>::quiet_NaN(), curveScale = shape, timeStep = shape;
        double ofShape = 1.0, ofCurveScale = 1.0, ofTimeStep = 1.0;
        double halfStep = 0.5, sixthStep = 1.0 / 6.0, thirdStep = 1.0 / 3.0;
    };

    void refreshReciprocals();
    double curve(double He) const;
    double curveDerivative(double He) const;
    double rate(double m, double H, double dHdt, double c) const;

    Reciprocals reciprocals;

    double reversibility = 0.17;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> reversibilityRamp;
    Curve anhysteretic;
    Curve anhystereticDerivative;
};
} // namespace dsp_core::audio_pipeline
