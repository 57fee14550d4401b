// The factory curve presets, by character, and the lane makers they use.
#include "tools/factory_library/FactoryRecipes.h"

#include "engine/SplineMorph.h"

#include <algorithm>
#include <cmath>

namespace factory_library
{
// The lane is named "H" followed by the harmonic number, so harmonicLane(3, 0.22) is named "H3".
LaneRecipe harmonicLane(int harmonic, double amplitude)
{
    LaneRecipe lane;
    lane.kind = LaneKind::harmonic;
    lane.name = "H" + juce::String(harmonic);
    lane.harmonic = harmonic;
    lane.amplitude = amplitude;
    return lane;
}

LaneRecipe equationLane(const juce::String& name, const juce::String& equation, double amplitude)
{
    LaneRecipe lane;
    lane.kind = LaneKind::equation;
    lane.name = name;
    lane.equation = equation;
    lane.amplitude = amplitude;
    return lane;
}

// The stroke maps an input x to an output y and is called later, so it is moved into the lane and
// kept there.
LaneRecipe paintedLane(const juce::String& name, std::function<double(double)> stroke, double amplitude)
{
    LaneRecipe lane;
    lane.kind = LaneKind::painted;
    lane.name = name;
    lane.painted = std::move(stroke);
    lane.amplitude = amplitude;
    return lane;
}

LaneRecipe splineLane(const juce::String& name, std::vector<dsp_core::SplineAnchorPoint> anchors, double amplitude)
{
    LaneRecipe lane;
    lane.kind = LaneKind::spline;
    lane.name = name;
    lane.anchors = std::move(anchors);
    lane.amplitude = amplitude;
    return lane;
}

// The home position is set equal to the start position, and the gesture is left empty, so the
// anchor stays put.
dsp_core::SplineAnchorPoint fixedAnchor(double x, double y)
{
    dsp_core::SplineAnchorPoint anchor(x, y);
    anchor.homeX = x;
    anchor.homeY = y;
    return anchor;
}

// The gesture has 25 samples (k = 0 to 24). Each is the offset (dx, dy) * t plus a sideways bow of
// 0.15 * sin(pi * t) along (-dy, dx), which is zero at both ends and largest at t = 0.5. Example:
// dx = 0.05, dy = -0.12 gives (0.043, -0.0525) at t = 0.5. The path is then resampled by arc
// length.
dsp_core::SplineAnchorPoint movingAnchor(double x, double y, double dx, double dy)
{
    auto anchor = fixedAnchor(x, y);
    // A hand does not move in a straight line: the path bows a little to one side.
    std::vector<dsp_core::MorphGestureSample> path;
    constexpr int steps = 24;
    for (int k = 0; k <= steps; ++k)
    {
        const double t = double(k) / steps;
        const double bow = 0.15 * std::sin(juce::MathConstants<double>::pi * t);
        path.push_back({ dx * t - dy * bow, dy * t + dx * bow });
    }
    anchor.gesture = dsp_core::spline::resampleGestureByArcLength(path);
    return anchor;
}

// Every anchor with x not equal to 0 gets a copy reflected through the origin, with its position,
// home and gesture all reflected. The result is sorted by x, so four anchors at x = 0 to 1 become
// seven running from -1 to 1.
std::vector<dsp_core::SplineAnchorPoint> mirrored(std::vector<dsp_core::SplineAnchorPoint> positiveHalf)
{
    std::vector<dsp_core::SplineAnchorPoint> all;
    for (const auto& a : positiveHalf)
    {
        all.push_back(a);
        // The anchor at the origin is kept once, since its reflection would duplicate x = 0.
        if (a.x == 0.0)
            continue;
        auto m = a;
        m.x = -a.x;
        m.y = -a.y;
        m.homeX = -a.homeX;
        m.homeY = -a.homeY;
        m.gesture = dsp_core::spline::mirrorPointsThroughOrigin(a.gesture);
        all.push_back(m);
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    return all;
}

namespace
{
using Mode = dsp_core::LaneMixer::MixerMode;

double smoothstep(double edge0, double edge1, double v)
{
    // t runs from 0 at edge0 to 1 at edge1 and is clamped outside them. The Hermite form 3t² - 2t³
    // gives 0.5 at the midpoint.
    const double t = std::clamp((v - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// A soft tape curve with the small bumps of a hand-painted stroke.
double wornCassette(double x)
{
    // The factor (1 - x²) fades the wobble to zero at x = ±1, so the ends of the curve stay
    // smooth.
    const double wobble = 0.022 * std::sin(9.1 * juce::MathConstants<double>::pi * x) * (1.0 - x * x);
    // The 0.04 * x² term adds a slight even-order lean on top of the odd tanh.
    return std::tanh(1.7 * x) + 0.04 * x * x + wobble;
}

// A dead zone around silence, fuzz beyond it.
double gatedFuzz(double x)
{
    // Inputs with |x| up to 0.06 give 0. Example: x = 0.16 gives open = 0.1, so the output is
    // tanh(1) ≈ 0.76.
    const double open = std::max(std::abs(x) - 0.06, 0.0);
    return (x < 0.0 ? -1.0 : 1.0) * std::tanh(10.0 * open);
}

// Uneven stairs, each riser painted with a soft edge.
double paintedStairs(double x)
{
    // Each of the eight risers adds 0.25, so y climbs from -1 to +1 across nine levels, each edge
    // blended over ±0.035. At x = 0 four risers have passed, so y = 0.
    static constexpr double risers[] = { -0.82, -0.55, -0.31, -0.12, 0.12, 0.29, 0.52, 0.8 };
    double y = -1.0;
    for (double r : risers)
        y += 0.25 * smoothstep(r - 0.035, r + 0.035, x);
    return y;
}

std::vector<CurveRecipe> makeCurves()
{
    std::vector<CurveRecipe> c;
    // Every recipe uses Blend mode. The morph value defaults to 0 when a recipe omits it.
    auto add = [&c](PresetText text, std::vector<LaneRecipe> lanes, double morph = 0.0)
    {
        c.push_back({ std::move(text), std::move(lanes), Mode::Blend, morph });
    };

    // Clean and Warm
    add({ "Clean and Warm", "Glass Warmth", "Barely-there soft saturation: rounds the peaks and thickens the tone without sounding driven.",
          "Clean Boost, Saturation, Soft Clip" },
        { equationLane("Glass", "tanh(1.5*x)") });
    add({ "Clean and Warm", "Gentle Cubic", "The classic cubic soft clipper: transparent at low levels, smooth compression towards full scale.",
          "Soft Clip, Polynomial, Maths" },
        { equationLane("Cubic", "1.5*x - 0.5*x^3") });
    add({ "Clean and Warm", "Velvet Knee", "A spline soft knee: straight through the middle, a gentle shoulder at the top.",
          "Soft Clip, Saturation, Clean Boost" },
        { splineLane("Knee", mirrored({ fixedAnchor(0.0, 0.0), fixedAnchor(0.45, 0.5), fixedAnchor(0.75, 0.78), fixedAnchor(1.0, 0.86) })) });
    add({ "Clean and Warm", "Honey Even", "Mostly clean, with a little second harmonic for warmth.", "Even Harmonics, Saturation, Clean Boost" },
        { harmonicLane(1, 1.0), harmonicLane(2, 0.08), harmonicLane(3, 0.04) });

    // Tube
    add({ "Tube", "Triode Bloom", "Asymmetric triode-style drive: even harmonics bloom as you push the input.",
          "Tube, Overdrive, Even Harmonics, Asymmetrical" },
        { equationLane("Triode", "tanh(2*(x + 0.18)) - tanh(0.36)") });
    add({ "Tube", "Pentode Push", "Power-tube grind from harmonic lanes: a strong third with a little second and fifth.",
          "Tube, Amp, Odd Harmonics, Crunch" },
        { harmonicLane(1, 1.0), harmonicLane(2, 0.18), harmonicLane(3, 0.22), harmonicLane(5, 0.08) });
    add({ "Tube", "Class A Sag", "Preamp breakup: firm drive with a slight even-order lean.", "Tube, Preamp, Breakup" },
        { equationLane("Sag", "tanh((1 + 3*m)*x + 0.3*m*x^2)") }, 0.5);
    // Not mirrored: both halves are listed separately, so the negative side can be flatter than
    // the positive side.
    add({ "Tube", "Glow Grid", "Spline tube curve with an uneven knee: the bottom half flattens sooner than the top. "
          "The plug-in preset Small Combo Breakup moves it with your playing.",
          "Tube, Breakup, Asymmetrical" },
        { splineLane("Grid", { fixedAnchor(-1.0, -0.8), movingAnchor(-0.45, -0.5, 0.05, -0.12), fixedAnchor(0.0, 0.0),
                               movingAnchor(0.35, 0.45, -0.05, 0.15), fixedAnchor(1.0, 0.95) }) },
        0.6);

    // Tape
    add({ "Tape", "Tape 15 IPS", "Smooth arctangent compression, like a well-aligned tape machine at high speed.", "Tape, Saturation, Soft Clip" },
        { equationLane("Tape", "atan(2*x)") });
    add({ "Tape", "Worn Cassette", "Painted by hand: a soft tape curve with the small irregularities of an old cassette deck.",
          "Tape, Saturation, Grit" },
        { paintedLane("Cassette", wornCassette) });
    add({ "Tape", "Hot Reel", "Tape pushed into the red: a raised shoulder that levels off just below full scale. "
          "The plug-in preset Breathing Reel moves it once a bar.",
          "Tape, Overdrive, Soft Clip" },
        { splineLane("Reel", mirrored({ fixedAnchor(0.0, 0.0), movingAnchor(0.3, 0.38, 0.02, 0.1), movingAnchor(0.65, 0.74, -0.08, 0.1),
                                        fixedAnchor(1.0, 0.9) })) },
        0.7);
    add({ "Tape", "Bias Drift", "Tape saturation with a slight under-biased lean: a touch of even harmonics.", "Tape, Asymmetrical, Even Harmonics" },
        { equationLane("Drift", "tanh(1.8*x + 0.35*m*x^2)") }, 0.4);

    // Fold
    add({ "Fold", "Sine Fold", "A sine wavefolder: above half scale the wave folds back down, crossing zero just before full scale. "
          "The plug-in presets Wobble Fold and Envelope Folder keep it moving.", "Wavefolding, Experimental, Maths" },
        { equationLane("Fold", "sin(pi/2*(1 + 3*m)*x)") }, 0.35);
    add({ "Fold", "Triangle Fold", "Triangle wavefolder that folds the signal back twice on each side.", "Wavefolding, Experimental" },
        { equationLane("Triangle", "asin(sin(1.5*pi*x))") });
    add({ "Fold", "Double Back", "Spline folds: the curve rises and falls back twice on each side.",
          "Wavefolding, Experimental" },
        { splineLane("Folds", mirrored({ fixedAnchor(0.0, 0.0), fixedAnchor(0.25, 0.7), movingAnchor(0.5, 0.25, 0.0, -0.3),
                                         fixedAnchor(0.75, 0.85), fixedAnchor(1.0, 0.1) })) },
        0.5);
    // (n % 2) * 0.85^n is zero for even n. For odd n it gives 0.85 at n = 1 and about 0.614 at n =
    // 3.
    add({ "Fold", "Harmonic Fold", "Odd harmonics falling away gently: a folded, glassy edge.", "Wavefolding, Odd Harmonics" },
        { equationLane("Odd", "; (n % 2) * 0.85^n") });

    // Fuzz
    add({ "Fuzz", "Germanium Fuzz", "Asymmetric fuzz with a soft, spitty edge.", "Fuzz, Transistor, Asymmetrical" },
        { equationLane("Germanium", "tanh(6*(x + 0.12)) - tanh(0.72)") });
    add({ "Fuzz", "Square Fuzz", "Near-square clipping for a wall of fuzz.", "Fuzz, Hard Clip, Distortion" },
        { equationLane("Square", "tanh(20*x)") });
    add({ "Fuzz", "Gated Fuzz", "A painted dead zone around silence: quiet notes sputter and gate, loud notes fuzz.",
          "Fuzz, Experimental, Grit" },
        { paintedLane("Gate", gatedFuzz) });
    add({ "Fuzz", "Velcro", "Tearing fuzz that sags a little at the top.", "Fuzz, Distortion" },
        { equationLane("Velcro", "tanh((4 + 16*m)*x) * (1 - 0.25*m*abs(x))") }, 0.6);

    // Asymmetric
    add({ "Asymmetric", "Half Wave Grit", "One half of the wave drives, the other stays clean: strong even harmonics.",
          "Asymmetrical, Even Harmonics, Rectifier" },
        { equationLane("Half", "tanh(2.5*(max(x, 0) + 0.3*min(x, 0)))") });
    // Each comparison evaluates to 0 or 1, so exactly one tanh branch applies at any x.
    add({ "Asymmetric", "Diode Lean", "Hard on the top, soft on the bottom, like a pair of mismatched diodes.", "Diode, Asymmetrical, Overdrive" },
        { equationLane("Diode", "(x > 0)*tanh(3*x) + (x <= 0)*tanh(1.2*x)") });
    // x = 1 gives 1, x = -1 gives 0.4, and x = 0 gives 0, so the negative half is mostly folded
    // upward.
    add({ "Asymmetric", "Octave Rectifier", "Mostly full-wave rectified: an octave-up sheen over the note.", "Rectifier, Asymmetrical, Experimental" },
        { equationLane("Rectifier", "0.7*abs(x) + 0.3*x") });
    add({ "Asymmetric", "Crooked Spline", "Lopsided spline: the top half opens up wider than the bottom.",
          "Asymmetrical, Breakup" },
        { splineLane("Crooked", { fixedAnchor(-1.0, -0.55), movingAnchor(-0.5, -0.42, 0.0, 0.1), fixedAnchor(0.0, 0.0),
                                  movingAnchor(0.4, 0.6, 0.05, 0.15), fixedAnchor(1.0, 1.0) }) },
        0.5);

    // Bit and Step
    add({ "Bit and Step", "Eight Steps", "Nine hard levels: a blunt quantiser for lo-fi crunch.", "Quantization, Crush, Hard Clip" },
        { equationLane("Steps", "floor(x*4 + 0.5)/4") });
    // The slope 1 - cos(10πx) falls to zero at every multiple of 0.2, which makes flat treads
    // between rising stretches.
    add({ "Bit and Step", "Soft Steps", "Smooth stairs: a gentle quantiser that still follows the signal.", "Quantization, Experimental" },
        { equationLane("Stairs", "x - sin(2*pi*5*x)/(2*pi*5)") });
    // Sixteen levels over [-1, 1), each at the middle of its eighth. Example: x = 0.3 gives
    // floor(2.4) / 8 + 1/16 = 0.3125.
    add({ "Bit and Step", "Crushed 4 Bit", "Sixteen levels, offset by half a step, like a cheap converter.", "Crush, Quantization" },
        { equationLane("Crush", "floor(x*8)/8 + 1/16") });
    // The divisor 2 + 30 * (1 - m) sets the number of steps per unit. When m is 0.5 it is 17, so
    // inputs from -1 to 1 round onto 35 levels.
    add({ "Bit and Step", "Bit Melt", "Thirty-five even steps: a finer quantiser than Eight Steps, for a grainy crunch. "
          "The plug-in preset Bit Drift lets the steps drift.", "Crush, Quantization, Experimental" },
        { equationLane("Melt", "floor(x*(2 + 30*(1 - m)) + 0.5)/(2 + 30*(1 - m))") }, 0.5);
    add({ "Bit and Step", "Painted Stairs", "Uneven stairs painted by hand, each step with a soft edge.", "Quantization, Experimental, Grit" },
        { paintedLane("Stairs", paintedStairs) });

    // Harmonic
    add({ "Harmonic", "Second Harmonic", "The fundamental with a strong second harmonic: an octave of warmth.", "Even Harmonics, Polynomial" },
        { harmonicLane(1, 1.0), harmonicLane(2, 0.5) });
    add({ "Harmonic", "Third Harmonic", "The fundamental with a strong third harmonic: a hollow, reedy edge.", "Odd Harmonics, Polynomial" },
        { harmonicLane(1, 1.0), harmonicLane(3, 0.45) });
    add({ "Harmonic", "Organ Stack", "Harmonic lanes stacked like drawbars.", "Even Harmonics, Odd Harmonics, Experimental" },
        { harmonicLane(1, 1.0), harmonicLane(2, 0.5), harmonicLane(3, 0.35), harmonicLane(4, 0.25), harmonicLane(6, 0.12),
          harmonicLane(8, 0.08) });
    add({ "Harmonic", "Odd Series", "Odd harmonics at one over n squared, from a harmonic equation.", "Odd Harmonics, Maths" },
        { equationLane("Odd", "; (n % 2) / n^2") });
    add({ "Harmonic", "Even Glow", "The fundamental with a soft series of even harmonics.", "Even Harmonics, Saturation" },
        { equationLane("Even", "; (n == 1) + (n % 2 == 0)*0.35/n") });
    return c;
}
} // namespace

// The list is built on the first call, as a function-local static with C++ thread-safe
// initialisation. Later calls return a reference to the same vector.
const std::vector<CurveRecipe>& curveRecipes()
{
    static const auto recipes = makeCurves();
    return recipes;
}
} // namespace factory_library
