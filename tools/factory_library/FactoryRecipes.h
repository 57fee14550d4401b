#pragma once

#include "engine/LaneMixer.h"
#include "engine/SplineAnchorPoint.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// What the factory library holds, written down as the recipes the generator
// turns into files: curve presets, whole-plug-in presets and impulse responses.
namespace factory_library
{
enum class LaneKind
{
    harmonic,
    equation,
    spline,
    painted
};

// One lane made from one of the engine's lane kinds.
struct LaneRecipe
{
    LaneKind kind = LaneKind::equation;
    juce::String name;
    int harmonic = 1;                                  // harmonic lanes
    juce::String equation;                             // equation lanes: x, m (morph) and n (harmonic)
    std::vector<dsp_core::SplineAnchorPoint> anchors;  // spline lanes, ascending x, with their morph gestures
    std::function<double(double x)> painted;           // painted lanes: the stroke's height at x
    double amplitude = 1.0;
    double blendDepth = 0.0;
    double modulationDepth[2] { 0.0, 0.0 };
};

// Text and place of one preset in its factory folder.
struct PresetText
{
    juce::String folder, name, description, tags;
};

struct CurveRecipe
{
    PresetText text;
    std::vector<LaneRecipe> lanes;
    dsp_core::LaneMixer::MixerMode mode = dsp_core::LaneMixer::MixerMode::Blend;
    // The position the stored curve is rendered at. A ".tfunc" keeps that one
    // table, not the lanes: loaded, it no longer moves with the morph, so its
    // text describes the curve as stored.
    double morph = 0.0;
};

// A parameter by id at its plain value (a choice by its index, a switch by 0 or 1).
struct ParameterValue
{
    const char* id;
    float value;
};

struct PatchRecipe
{
    PresetText text;
    std::vector<LaneRecipe> lanes;
    dsp_core::LaneMixer::MixerMode mode = dsp_core::LaneMixer::MixerMode::Blend;
    std::vector<ParameterValue> parameters;
    int oversampling = 0;  // index 0..4: 1x to 16x
    int overflowMode = 0;  // 0 Hard, 1 Soft, 2 Lin, 3 Mir, 4 Sur
    bool autoNormalize = false;
    juce::String impulseResponse; // file name in the factory impulse-response folder, empty for none
};

// A response synthesised from an impulse, a few early reflections and a
// diffuse tail, shaped by a cabinet-like band of filters.
struct ImpulseResponseRecipe
{
    struct Peak
    {
        double hz, gainDb, q;
    };

    juce::String name; // file name without ".wav"
    double lengthMs = 60.0;
    double highPassHz = 80.0, highPassQ = 0.707;
    double lowPassHz = 5000.0;
    std::vector<Peak> peaks;
    int reflections = 0;
    double reflectionSpacingMs = 1.0;
    double tailLevel = 0.0; // diffuse tail relative to the direct sound
    double tailDecayMs = 10.0;
    juce::uint32 seed = 1;
};

const std::vector<CurveRecipe>& curveRecipes();
const std::vector<PatchRecipe>& patchRecipes();
const std::vector<ImpulseResponseRecipe>& impulseResponseRecipes();

// Lane makers for the recipes.
LaneRecipe harmonicLane(int harmonic, double amplitude);
LaneRecipe equationLane(const juce::String& name, const juce::String& equation, double amplitude = 1.0);
LaneRecipe paintedLane(const juce::String& name, std::function<double(double)> stroke, double amplitude = 1.0);
LaneRecipe splineLane(const juce::String& name, std::vector<dsp_core::SplineAnchorPoint> anchors, double amplitude = 1.0);

// A spline anchor that stays where it is.
dsp_core::SplineAnchorPoint fixedAnchor(double x, double y);
// A spline anchor with a recorded morph gesture: a slightly curved hand movement
// from (x, y) by (dx, dy), resampled as the morph tool records it.
dsp_core::SplineAnchorPoint movingAnchor(double x, double y, double dx, double dy);
// The anchors with their point-mirrored twins added (odd symmetry), ascending.
std::vector<dsp_core::SplineAnchorPoint> mirrored(std::vector<dsp_core::SplineAnchorPoint> positiveHalf);
} // namespace factory_library
