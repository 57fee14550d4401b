// The factory whole-plug-in presets: curves from the curve library put into
// the chain with tone, oversampling, modulation, hysteresis, bias and cabinets.
#include "tools/factory_library/FactoryRecipes.h"

namespace factory_library
{
namespace
{
using Mode = dsp_core::LaneMixer::MixerMode;

// Choice indices of the parameter layout.
namespace tone
{
// Plain choice indices, held as float because ParameterValue stores float values.
constexpr float off = 0, lowpass12 = 1, lowpass24 = 2, lowShelf = 3, highShelf = 4, smile = 5, bell = 6, highpass12 = 8,
                highpass24 = 9, impulseResponse = 10;
}
namespace lfo
{
constexpr float sine = 1, triangle = 2, saw = 3;
constexpr float bpm = 1;
constexpr float quarter = 2, half = 3, bar = 4, twoBars = 5;
} // namespace lfo
// The plain value for the envelope slot's input choice.
constexpr float envelopeFromMain = 1;

// The lanes of a curve preset of the library, named as there.
std::vector<LaneRecipe> lanesOf(const juce::String& curveName)
{
    // The first curve with that exact name wins; a missing name asserts in debug builds and yields
    // no lanes.
    for (const auto& curve : curveRecipes())
        if (curve.text.name == curveName)
            return curve.lanes;
    jassertfalse;
    return {};
}

// The single lane of a curve preset with other weights.
LaneRecipe laneOf(const juce::String& curveName, double amplitude, double blendDepth = 0.0)
{
    auto lanes = lanesOf(curveName);
    // Only the curve's first lane is taken; a missing curve gives a default LaneRecipe with the
    // weights applied.
    auto lane = lanes.empty() ? LaneRecipe {} : lanes.front();
    lane.amplitude = amplitude;
    lane.blendDepth = blendDepth;
    return lane;
}

// Reweights a lane that does not come from the curve library, such as a harmonic lane.
LaneRecipe withBlendDepth(LaneRecipe lane, double amplitude, double blendDepth)
{
    lane.amplitude = amplitude;
    lane.blendDepth = blendDepth;
    return lane;
}

std::vector<PatchRecipe> makePatches()
{
    std::vector<PatchRecipe> p;
    // The returned reference is used to set the remaining fields at once; the next push_back can
    // reallocate and invalidate it, so each one is used before the following add.
    auto add = [&p](PresetText text, std::vector<LaneRecipe> lanes, std::vector<ParameterValue> parameters) -> PatchRecipe&
    {
        PatchRecipe recipe;
        recipe.text = std::move(text);
        recipe.lanes = std::move(lanes);
        recipe.parameters = std::move(parameters);
        p.push_back(std::move(recipe));
        return p.back();
    };

    // Drive
    add({ "Drive", "Warm Console Bus", "Gentle console warmth for buses and mixes, with a touch of air taken off the top.",
          "Saturation, Clean Boost" },
        lanesOf("Glass Warmth"),
        { { "inputGain", 3.0f }, { "outputGain", -2.5f }, { "tonePostType", tone::highShelf }, { "tonePostCutoff", 8000.0f },
          { "tonePostGain", -1.5f } })
        .oversampling = 1;
    {
        // These fields are set before the block ends and before the next add; overflowMode 1 is
        // Soft in the recipe's list.
        auto& r = add({ "Drive", "Amber Overdrive", "A tight, mid-forward overdrive: the lows are trimmed before the tube curve, the fizz after it.",
                        "Overdrive, Tube, Pedal" },
                      lanesOf("Triode Bloom"),
                      { { "inputGain", 9.0f }, { "outputGain", -7.0f }, { "tonePreType", tone::highpass12 }, { "tonePreCutoff", 140.0f },
                        { "tonePostType", tone::lowpass12 }, { "tonePostCutoff", 6500.0f } });
        r.oversampling = 2;
        r.overflowMode = 1;
    }
    add({ "Drive", "Hysteresis Bass Drive", "Magnetic hysteresis over a power-tube curve: thick, slightly smeared bass drive.",
          "Hysteresis, Tube, Saturation" },
        lanesOf("Pentode Push"),
        { { "inputGain", 6.0f }, { "outputGain", -6.0f }, { "hysteresisEnabled", 1.0f }, { "hysteresisWidth", 0.65f },
          { "tonePreType", tone::lowShelf }, { "tonePreCutoff", 180.0f }, { "tonePreGain", 3.0f } })
        .oversampling = 1;
    {
        // Morph 0.5 also sets where the lanes are rendered in writePatch.
        auto& r = add({ "Drive", "Auto Level Drive", "Drive that keeps its level: auto-normalise squashes before the curve and restores after it.",
                        "Normalized, Overdrive, Tube" },
                      lanesOf("Class A Sag"), { { "inputGain", 12.0f }, { "morph", 0.5f } });
        r.autoNormalize = true;
        r.oversampling = 1;
    }

    // Amp and Cab
    {
        // A tone stage set to the impulse-response choice goes with recipe.impulseResponse, which
        // must match an impulse-response recipe's name, or writePatch fails.
        auto& r = add({ "Amp and Cab", "Crunch 2x12", "Classic rhythm crunch into a bright two-speaker cabinet.", "Amp, Crunch, Tube" },
                      lanesOf("Pentode Push"),
                      { { "inputGain", 10.0f }, { "outputGain", -7.0f }, { "tonePreType", tone::bell }, { "tonePreCutoff", 900.0f },
                        { "tonePreGain", 3.0f }, { "tonePreQ", 0.8f }, { "tonePostType", tone::impulseResponse } });
        r.oversampling = 2;
        r.impulseResponse = "Cab 2x12 Bright";
    }
    {
        auto& r = add({ "Amp and Cab", "Closed Back Lead", "Singing lead fuzz through a closed four-speaker cabinet.", "Distortion, Amp, Fuzz" },
                      lanesOf("Velcro"),
                      { { "inputGain", 8.0f }, { "outputGain", -8.0f }, { "morph", 0.3f }, { "tonePreType", tone::highpass12 },
                        { "tonePreCutoff", 120.0f }, { "tonePostType", tone::impulseResponse } });
        r.oversampling = 3;
        r.impulseResponse = "Cab 4x12 Closed";
    }
    {
        // Slot 1 as type 0 with envelope settings, and its depth onto morph, make the curve follow
        // the playing level.
        auto& r = add({ "Amp and Cab", "Small Combo Breakup", "Touch-sensitive breakup: the envelope follower hardens the knee as you dig in.",
                        "Breakup, Envelope, Amp" },
                      lanesOf("Glow Grid"),
                      { { "inputGain", 6.0f }, { "outputGain", -5.0f }, { "morph", 0.2f }, { "slot1_type", 0.0f },
                        { "slot1_env_input", envelopeFromMain }, { "slot1_env_attack", 8.0f }, { "slot1_env_release", 180.0f },
                        { "modDepth_slot1_morph", 0.45f }, { "tonePostType", tone::impulseResponse } });
        r.oversampling = 2;
        r.impulseResponse = "Cab 1x10 Small Combo";
    }
    {
        auto& r = add({ "Amp and Cab", "Dark Smile Stack", "Scooped overdrive into a dark cabinet for heavy rhythm parts.", "Amp, Overdrive" },
                      lanesOf("Triode Bloom"),
                      { { "inputGain", 10.0f }, { "outputGain", -8.0f }, { "tonePreType", tone::smile }, { "tonePreGain", 4.0f },
                        { "tonePostType", tone::impulseResponse } });
        r.oversampling = 2;
        r.impulseResponse = "Cab 4x12 Dark";
    }
    // Fields can be set directly on the reference add returns when a patch needs only one extra
    // setting.
    add({ "Amp and Cab", "Bass Cab DI", "Clean bass warmth blended with a fifteen-inch cabinet.", "Amp, Saturation, Clean Boost" },
        lanesOf("Honey Even"),
        { { "inputGain", 4.0f }, { "outputGain", -3.0f }, { "tonePostType", tone::impulseResponse }, { "tonePostIRMix", 0.6f } })
        .impulseResponse = "Cab 1x15 Bass";

    // Tape
    add({ "Tape", "Tape Glue", "Soft tape compression with magnetic hysteresis: glues a mix together.", "Tape, Hysteresis, Compression" },
        lanesOf("Tape 15 IPS"),
        { { "inputGain", 4.0f }, { "outputGain", -3.0f }, { "hysteresisEnabled", 1.0f }, { "hysteresisWidth", 0.35f },
          { "tonePreType", tone::highShelf }, { "tonePreCutoff", 9000.0f }, { "tonePreGain", -2.0f }, { "tonePostType", tone::lowShelf },
          { "tonePostCutoff", 120.0f }, { "tonePostGain", 1.5f } })
        .oversampling = 1;
    // Slot 2 as type 1 with LFO settings, synced by bar through the BPM unit choice.
    add({ "Tape", "Breathing Reel", "Tape pushed into the red, breathing once a bar with a tempo-synced LFO on the morph.",
          "Tape, LFO, Modulated" },
        lanesOf("Hot Reel"),
        { { "inputGain", 5.0f }, { "outputGain", -5.0f }, { "morph", 0.2f }, { "slot2_type", 1.0f }, { "slot2_lfo_shape", lfo::sine },
          { "slot2_lfo_units", lfo::bpm }, { "slot2_lfo_div", lfo::bar }, { "modDepth_slot2_morph", 0.5f } })
        .oversampling = 1;
    add({ "Tape", "Room Tape Smear", "A worn cassette heard in a small room.", "Tape, Grit" }, lanesOf("Worn Cassette"),
        { { "inputGain", 3.0f }, { "outputGain", -3.0f }, { "tonePostType", tone::impulseResponse }, { "tonePostIRMix", 0.3f } })
        .impulseResponse = "Room Short";

    // Movement
    {
        // Four single lanes from four curves, scanned in Scan mode around morph 0.25 by the slot 2
        // LFO.
        auto& r = add({ "Movement", "Scan Four Stages", "Four curves from clean to folded, scanned by a slow tempo-synced LFO.",
                        "Scan, LFO, Modulated, Experimental" },
                      { laneOf("Glass Warmth", 1.0), laneOf("Triode Bloom", 1.0), laneOf("Germanium Fuzz", 1.0), laneOf("Sine Fold", 1.0) },
                      { { "inputGain", 4.0f }, { "outputGain", -5.0f }, { "morph", 0.25f }, { "slot2_type", 1.0f },
                        { "slot2_lfo_shape", lfo::triangle }, { "slot2_lfo_units", lfo::bpm }, { "slot2_lfo_div", lfo::twoBars },
                        { "modDepth_slot2_morph", 0.5f } });
        r.mode = Mode::Scan;
        r.oversampling = 2;
    }
    {
        // The upper harmonics get zero amplitude and only a blend depth; the fundamental keeps
        // amplitude 1.
        auto& r = add({ "Movement", "Blend Harmonic Swell", "Harmonics fade in as you play louder: the envelope follower drives the blend.",
                        "Blend, Envelope, Even Harmonics" },
                      { harmonicLane(1, 1.0), withBlendDepth(harmonicLane(2, 0.0), 0.0, 0.6), withBlendDepth(harmonicLane(3, 0.0), 0.0, 0.5),
                        withBlendDepth(harmonicLane(5, 0.0), 0.0, 0.3) },
                      { { "inputGain", 3.0f }, { "outputGain", -4.0f }, { "morph", 0.1f }, { "slot1_type", 0.0f },
                        { "slot1_env_input", envelopeFromMain }, { "slot1_env_release", 300.0f }, { "modDepth_slot1_morph", 0.7f } });
        r.mode = Mode::Blend;
        r.oversampling = 1;
    }
    {
        // Series mode with two reweighted single lanes.
        auto& r = add({ "Movement", "Series Grinder", "A diode stage into a triangle folder, one after the other.", "Series, Distortion, Wavefolding" },
                      { laneOf("Diode Lean", 0.6), laneOf("Triangle Fold", 0.45) },
                      { { "inputGain", 4.0f }, { "outputGain", -6.0f }, { "tonePostType", tone::lowpass12 }, { "tonePostCutoff", 7000.0f } });
        r.mode = Mode::Series;
        r.oversampling = 3;
    }
    add({ "Movement", "Wobble Fold", "A sine folder wobbling in quarter notes.", "Wavefolding, LFO, Modulated" }, lanesOf("Sine Fold"),
        { { "outputGain", -4.0f }, { "morph", 0.2f }, { "slot2_type", 1.0f }, { "slot2_lfo_shape", lfo::sine },
          { "slot2_lfo_units", lfo::bpm }, { "slot2_lfo_div", lfo::quarter }, { "modDepth_slot2_morph", 0.4f } })
        .oversampling = 2;

    // Fold and Fuzz
    add({ "Fold and Fuzz", "Envelope Folder", "The harder you play, the more the wave folds.", "Wavefolding, Envelope, Modulated" },
        lanesOf("Sine Fold"),
        { { "outputGain", -5.0f }, { "morph", 0.0f }, { "slot1_type", 0.0f }, { "slot1_env_input", envelopeFromMain },
          { "slot1_env_gain", 6.0f }, { "slot1_env_attack", 5.0f }, { "slot1_env_release", 120.0f }, { "modDepth_slot1_morph", 0.8f } })
        .oversampling = 3;
    {
        // The envelope pulls the bias down through a negative depth; overflowMode 4 is Sur in the
        // recipe's list.
        auto& r = add({ "Fold and Fuzz", "Bias Sputter", "Gated fuzz with a bias the envelope pulls back: notes sputter as they decay.",
                        "Fuzz, Envelope, Asymmetrical" },
                      lanesOf("Gated Fuzz"),
                      { { "inputGain", 3.0f }, { "outputGain", -8.0f }, { "bias", 0.25f }, { "slot1_type", 0.0f },
                        { "slot1_env_input", envelopeFromMain }, { "modDepth_slot1_bias", -0.3f }, { "surgeDuration", 0.6f },
                        { "tonePostType", tone::lowpass24 }, { "tonePostCutoff", 5000.0f } });
        r.overflowMode = 4;
        r.oversampling = 2;
    }
    {
        // overflowMode 3 is Mir in the recipe's list.
        auto& r = add({ "Fold and Fuzz", "Mirror Fuzz", "Square fuzz whose overflow mirrors back into the curve, through an open-back cabinet.",
                        "Fuzz, Hard Clip" },
                      lanesOf("Square Fuzz"),
                      { { "inputGain", 6.0f }, { "outputGain", -8.0f }, { "tonePostType", tone::impulseResponse } });
        r.overflowMode = 3;
        r.oversampling = 2;
        r.impulseResponse = "Cab 1x12 Open Back";
    }

    // Lo-Fi
    add({ "Lo-Fi", "Radio Voice", "A small transistor radio: narrow band, rectified grit.", "Experimental, Grit, Rectifier" },
        lanesOf("Half Wave Grit"),
        { { "inputGain", 4.0f }, { "outputGain", -4.0f }, { "tonePreType", tone::highpass24 }, { "tonePreCutoff", 350.0f },
          { "tonePostType", tone::lowpass24 }, { "tonePostCutoff", 3200.0f }, { "tonePostResonance", 0.2f } })
        .oversampling = 1;
    // The dry/wet mix is given as the plain value 70; oversampling stays at its default index 0.
    add({ "Lo-Fi", "Bit Drift", "A quantiser whose steps drift in half notes, mixed with the dry signal.", "Crush, LFO, Quantization" },
        lanesOf("Bit Melt"),
        { { "outputGain", -3.0f }, { "morph", 0.5f }, { "dry_wet_mix", 70.0f }, { "slot2_type", 1.0f }, { "slot2_lfo_shape", lfo::saw },
          { "slot2_lfo_units", lfo::bpm }, { "slot2_lfo_div", lfo::half }, { "modDepth_slot2_morph", 0.3f } });
    // The push order is the order patches are written, and so the order of their creation times.
    return p;
}
} // namespace

// Built once on first use; building calls lanesOf, which builds the curve recipes first.
const std::vector<PatchRecipe>& patchRecipes()
{
    static const auto recipes = makePatches();
    return recipes;
}
} // namespace factory_library
