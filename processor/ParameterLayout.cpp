/*
 * Builds the plug-in's parameter list in a fixed order: global controls, both slots' envelope and
 * LFO settings, depths per slot and target, slot amounts, then the pre and post tone sections. The
 * helpers all push into one vector, so the order of calls here is the parameter order. Every ID
 * carries version hint 0, and create checks the final count against numParameters.
 */
#include "processor/ParameterLayout.h"

#include <cmath>

namespace ParameterLayout
{
namespace
{
using Params = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// A step of 0 leaves the range continuous; a skew below 1 gives more of the control's travel to
// the low end.
juce::NormalisableRange<float> linear(float start, float end, float step = 0.0f, float skew = 1.0f)
{
    return { start, end, step, skew };
}

void addFloat(Params& params, const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float def)
{
    params.push_back(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { id, 0 }, name, range, def));
}

void addBool(Params& params, const juce::String& id, const juce::String& name, bool def)
{
    params.push_back(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { id, 0 }, name, def));
}

void addChoice(Params& params, const juce::String& id, const juce::String& name, const juce::StringArray& choices, int def)
{
    params.push_back(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { id, 0 }, name, choices, def));
}

// Adds five parameters with IDs like slot1_env_gain; attack and release span 0 to 10000 in whole
// steps, skewed by 0.2 toward small values.
void addEnvelopeParameters(Params& params, const juce::String& slot)
{
    const auto id = "slot" + slot + "_env_";
    const auto name = "Slot " + slot + " Env";
    addFloat(params, id + "gain", name + " Gain", linear(-36.0f, 36.0f, 1.0f), 0.0f);
    addFloat(params, id + "attack", name + " Attack", linear(0.0f, 10000.0f, 1.0f, 0.2f), 5.0f);
    addFloat(params, id + "release", name + " Release", linear(0.0f, 10000.0f, 1.0f, 0.2f), 150.0f);
    // Source choice, defaulting to Off.
    addChoice(params, id + "input", name + " Input", { "Off", "Main", "Sidechain" }, 0);
    addFloat(params, id + "hpfHz", name + " HPF Hz", linear(0.0f, 500.0f, 1.0f, 0.3f), 0.0f);
}

// Adds six parameters with IDs like slot2_lfo_rate; the division choice defaults to index 2,
// "1/4".
void addLfoParameters(Params& params, const juce::String& slot)
{
    const auto id = "slot" + slot + "_lfo_";
    const auto name = "Slot " + slot + " LFO";
    addChoice(params, id + "shape", name + " Shape", { "Off", "Sin", "Tri", "Saw", "Sq", "Random" }, 0);
    addFloat(params, id + "rate", name + " Rate", linear(0.01f, 20.0f, 0.0f, 0.3f), 1.0f);
    addChoice(params, id + "units", name + " Units", { "Hz", "BPM" }, 0);
    addChoice(params, id + "div", name + " Div", { "1/16", "1/8", "1/4", "1/2", "Bar", "2 Bar", "4 Bar" }, 2);
    addChoice(params, id + "flavor", name + " Flavor", { "Str", "Tri", "Dot" }, 0);
    addFloat(params, id + "phase", name + " Phase", linear(-180.0f, 180.0f), 0.0f);
}

// Adds nine parameters with IDs like tonePreCutoff; cutoff, Q and choke use the logarithmic range,
// and the type defaults to Off.
void addToneParameters(Params& params, const juce::String& side)
{
    const auto id = "tone" + side;
    const auto name = "Tone " + side;
    addChoice(params, id + "Type", name + " Type",
              { "Off", "Lowpass 12 dB", "Lowpass 24 dB", "Low Shelf", "High Shelf", "Smile", "Bell", "Hysteresis",
                "Highpass 12 dB", "Highpass 24 dB", "Impulse Response" },
              0);
    addFloat(params, id + "Cutoff", name + " Cutoff", makeLogRange(20.0f, 20000.0f), 3000.0f);
    addFloat(params, id + "Resonance", name + " Resonance", linear(0.0f, 1.0f), 0.0f);
    addFloat(params, id + "Fat", name + " Fat", linear(0.0f, 100.0f, 0.01f), 0.0f);
    addFloat(params, id + "Gain", name + " Gain", linear(-24.0f, 24.0f, 0.01f), 0.0f);
    addFloat(params, id + "LowShelfRatio", name + " LS Ratio", linear(0.015f, 0.5f, 0.0001f), 0.0625f);
    addFloat(params, id + "Q", name + " Q", makeLogRange(0.1f, 10.0f), 1.0f);
    addFloat(params, id + "IRMix", name + " IR Mix", linear(0.0f, 1.0f), 1.0f);
    addFloat(params, id + "Choke", name + " Choke", makeLogRange(0.1f, 10.0f), 1.0f);
}

// Adds a bipolar depth from -1 to 1, resting at 0.
void addDepth(Params& params, const juce::String& id, const juce::String& name)
{
    addFloat(params, id, name, linear(-1.0f, 1.0f), 0.0f);
}
} // namespace

// Maps a position p in 0..1 to s·(e/s)^p, so equal travel multiplies the value by equal ratios:
// for 20 to 20000, p 0.5 gives about 632. The inverse is log(v/s)/log(e/s), and both directions
// clamp at the ends. The snap function only clamps, so no step applies. Start must be above zero
// for the logarithms.
juce::NormalisableRange<float> makeLogRange(float start, float end)
{
    return juce::NormalisableRange<float>(
        start, end,
        [](float s, float e, float p) { return p > 0.0f ? (p < 1.0f ? s * std::pow(e / s, p) : e) : s; },
        [](float s, float e, float v) { return v > s ? (v < e ? std::log(v / s) / std::log(e / s) : 1.0f) : 0.0f; },
        [](float s, float e, float v) { return v < s ? s : std::min(v, e); });
}

juce::AudioProcessorValueTreeState::ParameterLayout create()
{
    Params params;
    // Reserving numParameters avoids regrowth; the assertion at the end ties that constant to the
    // calls here.
    params.reserve(numParameters);

    addFloat(params, "inputGain", "Input Gain", linear(-36.0f, 36.0f, 0.01f), 0.0f);
    addFloat(params, "outputGain", "Output Gain", linear(-36.0f, 36.0f, 0.01f), 0.0f);
    addFloat(params, "dry_wet_mix", "Dry/Wet Mix", linear(0.0f, 100.0f, 0.01f), 100.0f);
    addFloat(params, "morph", "Morph", linear(0.0f, 1.0f), 0.0f);
    addBool(params, "hysteresisEnabled", "Hysteresis", false);
    addFloat(params, "hysteresisWidth", "Hysteresis Width", linear(0.0f, 1.0f), 0.5f);
    addFloat(params, "surgeDuration", "Surge Duration", linear(0.0f, 2.0f), 1.0f);
    addFloat(params, "bias", "Bias", linear(-1.0f, 1.0f), 0.0f);
    addChoice(params, "slot1_type", "Slot 1 Type", { "Envelope", "LFO" }, 0);
    addChoice(params, "slot2_type", "Slot 2 Type", { "Envelope", "LFO" }, 1);

    addEnvelopeParameters(params, "1");
    addEnvelopeParameters(params, "2");
    addLfoParameters(params, "1");
    addLfoParameters(params, "2");

    struct Target
    {
        const char* id;
        const char* name;
    };
    // Global depths go slot-major: all seven of slot 1 come first, then slot 2's, with IDs like
    // modDepth_slot1_morph built from each target's id as written here.
    static constexpr Target globalTargets[] = {
        { "morph", "Morph" },         { "surgeDuration", "Surge" },  { "coercivity", "Coercivity" },
        { "inputGain", "Input Gain" }, { "outputGain", "Output Gain" }, { "dryWetMix", "Mix" },
        { "bias", "Bias" },
    };
    for (const char* slot : { "1", "2" })
        for (const auto& t : globalTargets)
            addDepth(params, juce::String("modDepth_slot") + slot + "_" + t.id, juce::String("Mod Depth S") + slot + " " + t.name);

    static constexpr Target toneTargets[] = {
        { "tonePreCutoff", "Tone Pre Cutoff" },     { "tonePreResonance", "Tone Pre Resonance" },
        { "tonePreGain", "Tone Pre Gain" },         { "tonePostCutoff", "Tone Post Cutoff" },
        { "tonePostResonance", "Tone Post Resonance" }, { "tonePostGain", "Tone Post Gain" },
        { "tonePreIRMix", "Tone Pre IR Mix" },      { "tonePostIRMix", "Tone Post IR Mix" },
    };
    // Tone depths go target-major instead, so each target's slot 1 and slot 2 depths sit next to
    // each other.
    for (const auto& t : toneTargets)
        for (const char* slot : { "1", "2" })
            addDepth(params, juce::String("modDepth_slot") + slot + "_" + t.id, juce::String("Mod Depth S") + slot + " " + t.name);

    addFloat(params, "modAmount_slot1", "Mod Amount Slot 1", linear(0.0f, 1.0f), 1.0f);
    addFloat(params, "modAmount_slot2", "Mod Amount Slot 2", linear(0.0f, 1.0f), 1.0f);
    // Each slot's depth onto either slot's amount, target as the outer loop, with IDs like
    // modDepth_slot2_slot1Amount.
    for (const char* target : { "1", "2" })
        for (const char* slot : { "1", "2" })
            addDepth(params, juce::String("modDepth_slot") + slot + "_slot" + target + "Amount",
                     juce::String("Mod Depth S") + slot + " Slot " + target + " Amount");

    addToneParameters(params, "Pre");
    addToneParameters(params, "Post");

    // The calls above add 86 parameters; changing any list without updating numParameters trips
    // this in debug builds.
    jassert((int) params.size() == numParameters);
    return { params.begin(), params.end() };
}
} // namespace ParameterLayout
