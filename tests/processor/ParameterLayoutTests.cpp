/*
 * Checks the plug-in's parameter layout against a table. Each row gives a parameter's host
 * position, id, name, range, step, skew, default and JUCE class, and for choices the exact option
 * list. gtest builds a fresh fixture, and so a fresh processor, for each test; plain values are
 * read and written through the value tree state. Further tests check where skewed and logarithmic
 * ranges put given values, snapping to range and step, text conversion both ways, the defaults of
 * a new instance, and that a reset brings every default back. Any change to the layout must be
 * mirrored in rows, in the same order.
 */
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Decides how a row's range is checked. Linear rows are checked by step and power skew, log rows
// by their geometric curve, and boolean and choice rows only by their JUCE parameter class.
enum class Kind
{
    linear,
    log,
    boolean,
    choice
};

// start, end, step, skew and def are plain values. Log rows are checked against interval 0 and
// skew 1, not against their own step and skew. choices is the option list joined with "|", and
// stays empty for rows that are not choices.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, step, skew, def;
    const char* choices = "";
};

// One-letter aliases keep each row on a single line.
constexpr Kind F = Kind::linear, L = Kind::log, B = Kind::boolean, C = Kind::choice;
// Option lists shared by several rows. An option's position is the plain value of the choice, so
// tonePreType 10 is "Impulse Response" and slot1_lfo_div 2 is "1/4".
constexpr const char* envInput = "Off|Main|Sidechain";
constexpr const char* lfoShape = "Off|Sin|Tri|Saw|Sq|Random";
constexpr const char* lfoDiv = "1/16|1/8|1/4|1/2|Bar|2 Bar|4 Bar";
constexpr const char* toneType = "Off|Lowpass 12 dB|Lowpass 24 dB|Low Shelf|High Shelf|Smile|Bell|Hysteresis|Highpass 12 dB|Highpass 24 dB|Impulse Response";

// Listed in host order: row i is compared with processor parameter i, and the state tree must hold
// exactly as many children as there are rows.
const Row rows[] = {
    { "inputGain", "Input Gain", F, -36, 36, 0.01f, 1, 0 },
    { "outputGain", "Output Gain", F, -36, 36, 0.01f, 1, 0 },
    { "dry_wet_mix", "Dry/Wet Mix", F, 0, 100, 0.01f, 1, 100 },
    { "morph", "Morph", F, 0, 1, 0, 1, 0 },
    { "hysteresisEnabled", "Hysteresis", B, 0, 1, 1, 1, 0 },
    { "hysteresisWidth", "Hysteresis Width", F, 0, 1, 0, 1, 0.5f },
    { "surgeDuration", "Surge Duration", F, 0, 2, 0, 1, 1 },
    { "bias", "Bias", F, -1, 1, 0, 1, 0 },
    { "slot1_type", "Slot 1 Type", C, 0, 1, 1, 1, 0, "Envelope|LFO" },
    { "slot2_type", "Slot 2 Type", C, 0, 1, 1, 1, 1, "Envelope|LFO" },
    { "slot1_env_gain", "Slot 1 Env Gain", F, -36, 36, 1, 1, 0 },
    { "slot1_env_attack", "Slot 1 Env Attack", F, 0, 10000, 1, 0.2f, 5 },
    { "slot1_env_release", "Slot 1 Env Release", F, 0, 10000, 1, 0.2f, 150 },
    { "slot1_env_input", "Slot 1 Env Input", C, 0, 2, 1, 1, 0, envInput },
    { "slot1_env_hpfHz", "Slot 1 Env HPF Hz", F, 0, 500, 1, 0.3f, 0 },
    { "slot2_env_gain", "Slot 2 Env Gain", F, -36, 36, 1, 1, 0 },
    { "slot2_env_attack", "Slot 2 Env Attack", F, 0, 10000, 1, 0.2f, 5 },
    { "slot2_env_release", "Slot 2 Env Release", F, 0, 10000, 1, 0.2f, 150 },
    { "slot2_env_input", "Slot 2 Env Input", C, 0, 2, 1, 1, 0, envInput },
    { "slot2_env_hpfHz", "Slot 2 Env HPF Hz", F, 0, 500, 1, 0.3f, 0 },
    { "slot1_lfo_shape", "Slot 1 LFO Shape", C, 0, 5, 1, 1, 0, lfoShape },
    { "slot1_lfo_rate", "Slot 1 LFO Rate", F, 0.01f, 20, 0, 0.3f, 1 },
    { "slot1_lfo_units", "Slot 1 LFO Units", C, 0, 1, 1, 1, 0, "Hz|BPM" },
    { "slot1_lfo_div", "Slot 1 LFO Div", C, 0, 6, 1, 1, 2, lfoDiv },
    { "slot1_lfo_flavor", "Slot 1 LFO Flavor", C, 0, 2, 1, 1, 0, "Str|Tri|Dot" },
    { "slot1_lfo_phase", "Slot 1 LFO Phase", F, -180, 180, 0, 1, 0 },
    { "slot2_lfo_shape", "Slot 2 LFO Shape", C, 0, 5, 1, 1, 0, lfoShape },
    { "slot2_lfo_rate", "Slot 2 LFO Rate", F, 0.01f, 20, 0, 0.3f, 1 },
    { "slot2_lfo_units", "Slot 2 LFO Units", C, 0, 1, 1, 1, 0, "Hz|BPM" },
    { "slot2_lfo_div", "Slot 2 LFO Div", C, 0, 6, 1, 1, 2, lfoDiv },
    { "slot2_lfo_flavor", "Slot 2 LFO Flavor", C, 0, 2, 1, 1, 0, "Str|Tri|Dot" },
    { "slot2_lfo_phase", "Slot 2 LFO Phase", F, -180, 180, 0, 1, 0 },
    { "modDepth_slot1_morph", "Mod Depth S1 Morph", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_surgeDuration", "Mod Depth S1 Surge", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_coercivity", "Mod Depth S1 Coercivity", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_inputGain", "Mod Depth S1 Input Gain", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_outputGain", "Mod Depth S1 Output Gain", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_dryWetMix", "Mod Depth S1 Mix", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_bias", "Mod Depth S1 Bias", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_morph", "Mod Depth S2 Morph", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_surgeDuration", "Mod Depth S2 Surge", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_coercivity", "Mod Depth S2 Coercivity", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_inputGain", "Mod Depth S2 Input Gain", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_outputGain", "Mod Depth S2 Output Gain", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_dryWetMix", "Mod Depth S2 Mix", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_bias", "Mod Depth S2 Bias", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_tonePreCutoff", "Mod Depth S1 Tone Pre Cutoff", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_tonePreCutoff", "Mod Depth S2 Tone Pre Cutoff", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_tonePreResonance", "Mod Depth S1 Tone Pre Resonance", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_tonePreResonance", "Mod Depth S2 Tone Pre Resonance", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_tonePreGain", "Mod Depth S1 Tone Pre Gain", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_tonePreGain", "Mod Depth S2 Tone Pre Gain", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_tonePostCutoff", "Mod Depth S1 Tone Post Cutoff", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_tonePostCutoff", "Mod Depth S2 Tone Post Cutoff", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_tonePostResonance", "Mod Depth S1 Tone Post Resonance", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_tonePostResonance", "Mod Depth S2 Tone Post Resonance", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_tonePostGain", "Mod Depth S1 Tone Post Gain", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_tonePostGain", "Mod Depth S2 Tone Post Gain", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_tonePreIRMix", "Mod Depth S1 Tone Pre IR Mix", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_tonePreIRMix", "Mod Depth S2 Tone Pre IR Mix", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_tonePostIRMix", "Mod Depth S1 Tone Post IR Mix", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_tonePostIRMix", "Mod Depth S2 Tone Post IR Mix", F, -1, 1, 0, 1, 0 },
    { "modAmount_slot1", "Mod Amount Slot 1", F, 0, 1, 0, 1, 1 },
    { "modAmount_slot2", "Mod Amount Slot 2", F, 0, 1, 0, 1, 1 },
    { "modDepth_slot1_slot1Amount", "Mod Depth S1 Slot 1 Amount", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_slot1Amount", "Mod Depth S2 Slot 1 Amount", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot1_slot2Amount", "Mod Depth S1 Slot 2 Amount", F, -1, 1, 0, 1, 0 },
    { "modDepth_slot2_slot2Amount", "Mod Depth S2 Slot 2 Amount", F, -1, 1, 0, 1, 0 },
    { "tonePreType", "Tone Pre Type", C, 0, 10, 1, 1, 0, toneType },
    { "tonePreCutoff", "Tone Pre Cutoff", L, 20, 20000, 0, 1, 3000 },
    { "tonePreResonance", "Tone Pre Resonance", F, 0, 1, 0, 1, 0 },
    { "tonePreFat", "Tone Pre Fat", F, 0, 100, 0.01f, 1, 0 },
    { "tonePreGain", "Tone Pre Gain", F, -24, 24, 0.01f, 1, 0 },
    { "tonePreLowShelfRatio", "Tone Pre LS Ratio", F, 0.015f, 0.5f, 0.0001f, 1, 0.0625f },
    { "tonePreQ", "Tone Pre Q", L, 0.1f, 10, 0, 1, 1 },
    { "tonePreIRMix", "Tone Pre IR Mix", F, 0, 1, 0, 1, 1 },
    { "tonePreChoke", "Tone Pre Choke", L, 0.1f, 10, 0, 1, 1 },
    { "tonePostType", "Tone Post Type", C, 0, 10, 1, 1, 0, toneType },
    { "tonePostCutoff", "Tone Post Cutoff", L, 20, 20000, 0, 1, 3000 },
    { "tonePostResonance", "Tone Post Resonance", F, 0, 1, 0, 1, 0 },
    { "tonePostFat", "Tone Post Fat", F, 0, 100, 0.01f, 1, 0 },
    { "tonePostGain", "Tone Post Gain", F, -24, 24, 0.01f, 1, 0 },
    { "tonePostLowShelfRatio", "Tone Post LS Ratio", F, 0.015f, 0.5f, 0.0001f, 1, 0.0625f },
    { "tonePostQ", "Tone Post Q", L, 0.1f, 10, 0, 1, 1 },
    { "tonePostIRMix", "Tone Post IR Mix", F, 0, 1, 0, 1, 1 },
    { "tonePostChoke", "Tone Post Choke", L, 0.1f, 10, 0, 1, 1 },
};

// roots is declared before processor, so it is built first and outlives the processor.
class ParameterLayoutTest : public ::testing::Test
{
protected:
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;

    // Uses EXPECT_NE because gtest's ASSERT macros can only be used in functions that return void;
    // an unknown id is reported under its name.
    juce::RangedAudioParameter& param(const char* id)
    {
        auto* p = processor.getValueTreeState().getParameter(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }

    // Reads the plain, denormalised value that the state holds in an atomic.
    float plain(const char* id) { return processor.getValueTreeState().getRawParameterValue(id)->load(); }

    // setValueNotifyingHost takes a 0..1 value, so the plain value is normalised through the
    // parameter's own range first.
    void setPlain(const char* id, float value)
    {
        auto& p = param(id);
        p.setValueNotifyingHost(p.convertTo0to1(value));
    }
};
} // namespace

TEST_F(ParameterLayoutTest, EveryTreeParameterInHostOrder)
{
    const auto& all = processor.getParameters();
    // ASSERT_GE allows parameters beyond the table after its rows; only the first std::size(rows)
    // positions are pinned.
    ASSERT_GE(all.size(), (int) std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE(row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(all[(int) i]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterID(), row.id);
        EXPECT_EQ(ranged->getName(100), row.name);
        EXPECT_EQ(ranged->getVersionHint(), 0);
        EXPECT_TRUE(ranged->isAutomatable());
        EXPECT_FALSE(ranged->isMetaParameter());
        EXPECT_TRUE(ranged->getLabel().isEmpty());

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.start);
        EXPECT_FLOAT_EQ(range.end, row.end);
        // The default is held normalised, so it is converted back to plain before it is compared
        // with the row.
        EXPECT_FLOAT_EQ(range.convertFrom0to1(ranged->getDefaultValue()), row.def);

        switch (row.kind)
        {
            case Kind::linear:
                EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(ranged), nullptr);
                EXPECT_FLOAT_EQ(range.interval, row.step);
                EXPECT_FLOAT_EQ(range.skew, row.skew);
                // The position of a value is ((v - start)/(end - start))^skew.
                for (float t : { 0.1f, 0.5f, 0.9f })
                {
                    // Samples the span at 10%, 50% and 90%, and snaps first so both sides use the
                    // same stepped value. For slot1_env_attack, 0.1 × 10000 = 1000 stays 1000
                    // after snapping and must sit at 0.1^0.2 ≈ 0.631.
                    const float v = row.start + t * (row.end - row.start);
                    EXPECT_NEAR(range.convertTo0to1(range.snapToLegalValue(v)),
                                std::pow((range.snapToLegalValue(v) - row.start) / (row.end - row.start), row.skew), 1e-5);
                }
                break;
            case Kind::log:
                EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(ranged), nullptr);
                EXPECT_FLOAT_EQ(range.interval, 0.0f);
                EXPECT_FLOAT_EQ(range.skew, 1.0f);
                // Normalised p maps to start × (end/start)^p. For 20..20000, p = 0.5 gives 20 ×
                // √1000 ≈ 632.5 Hz. The tolerance is 0.1% of end.
                for (float p : { 0.0f, 0.25f, 0.5f, 1.0f })
                    EXPECT_NEAR(range.convertFrom0to1(p), row.start * std::pow(row.end / row.start, p), 1e-3 * row.end);
                break;
            case Kind::boolean:
                EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(ranged), nullptr);
                break;
            case Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*>(ranged);
                // ASSERT here stops the test body before choices is read through a null pointer.
                ASSERT_NE(choice, nullptr);
                EXPECT_EQ(choice->choices.joinIntoString("|"), row.choices);
                break;
            }
        }
    }
}

// The state tree must hold one PARAM child per row, and each child's id must resolve to a
// parameter, so no child is left without one.
TEST_F(ParameterLayoutTest, TreeHoldsOneParamChildPerParameter)
{
    const auto tree = processor.getValueTreeState().copyState();
    EXPECT_EQ(tree.getType().toString(), "PARAMETERS");
    ASSERT_EQ(tree.getNumChildren(), (int) std::size(rows));
    for (const auto& child : tree)
    {
        EXPECT_EQ(child.getType().toString(), "PARAM");
        EXPECT_NE(processor.getValueTreeState().getParameter(child["id"].toString()), nullptr);
    }
}

TEST_F(ParameterLayoutTest, NormalisedPositionsOfSkewedAndLogRanges)
{
    struct Case
    {
        const char* id;
        float value;
        double normalised;
    };
    // Cutoff 3000 on 20..20000 sits at log(3000/20)/log(1000) = log 150/log 1000 ≈ 0.725. Q 1 on
    // 0.1..10 sits at log 10/log 100 = 0.5. Attack 5 on 0..10000 with skew 0.2 sits at 0.0005^0.2
    // ≈ 0.219. Rate 1 on 0.01..20 with skew 0.3 sits at (0.99/19.99)^0.3.
    const Case cases[] = {
        { "tonePreCutoff", 3000.0f, std::log(150.0) / std::log(1000.0) },
        { "tonePreCutoff", 632.456f, 0.5 },
        { "tonePreQ", 1.0f, 0.5 },
        { "tonePostChoke", 1.0f, 0.5 },
        { "slot1_env_attack", 5.0f, std::pow(0.0005, 0.2) },
        { "slot1_env_release", 150.0f, std::pow(0.015, 0.2) },
        { "slot1_lfo_rate", 1.0f, std::pow(0.99 / 19.99, 0.3) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id + juce::String(" ") + juce::String(c.value));
        EXPECT_NEAR(param(c.id).convertTo0to1(c.value), c.normalised, 1e-4);
        // The way back uses a tolerance of 0.1% of the value, so a 3000 Hz cutoff and a 1 ms-scale
        // rate are held to the same relative precision.
        EXPECT_NEAR(param(c.id).convertFrom0to1((float) c.normalised), c.value, 1e-3 * c.value);
    }
}

TEST_F(ParameterLayoutTest, ValuesSnapToTheirRangeAndStep)
{
    struct Case
    {
        const char* id;
        float set;
        float expected;
    };
    // Out-of-range values clamp to the nearest end: 5 Hz and -3 Hz both give 20 Hz. In-range
    // values round to the step: (0.06254 − 0.015)/0.0001 = 475.4 rounds to 475, giving 0.0625, and
    // 12.4 ms with step 1 gives 12.
    const Case cases[] = {
        { "tonePreCutoff", 50000.0f, 20000.0f },
        { "tonePreCutoff", 5.0f, 20.0f },
        { "tonePreCutoff", -3.0f, 20.0f },
        { "tonePreQ", 100.0f, 10.0f },
        { "tonePostLowShelfRatio", 0.06254f, 0.0625f },
        { "slot1_env_attack", 12.4f, 12.0f },
        { "inputGain", 99.0f, 36.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id + juce::String(" ") + juce::String(c.set));
        auto& p = param(c.id);
        EXPECT_NEAR(p.getNormalisableRange().snapToLegalValue(c.set), c.expected, 1e-4f * std::abs(c.expected));
        // The snapped value then goes through the host path, and reading it back shows the plain
        // value survives the trip through 0..1.
        setPlain(c.id, p.getNormalisableRange().snapToLegalValue(c.set));
        EXPECT_NEAR(plain(c.id), c.expected, 1e-3f * std::abs(c.expected));
    }
}

TEST_F(ParameterLayoutTest, TextConversionBothWays)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Each parameter has its own text form: input gain shows two decimals, the shelf ratio four,
    // attack none, morph (step 0) seven, and choices show their option name. Each text must also
    // parse back to the same plain value.
    const Case cases[] = {
        { "inputGain", -12.5f, "-12.50" },
        { "tonePostLowShelfRatio", 0.0625f, "0.0625" },
        { "slot1_env_attack", 5.0f, "5" },
        { "morph", 0.25f, "0.2500000" },
        { "slot1_lfo_div", 2.0f, "1/4" },
        { "tonePreType", 10.0f, "Impulse Response" },
        { "slot2_type", 1.0f, "LFO" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto& p = param(c.id);
        EXPECT_EQ(p.getText(p.convertTo0to1(c.value), 0), c.text);
        EXPECT_NEAR(p.convertFrom0to1(p.getValueForText(c.text)), c.value, 1e-4f);
    }
}

// Reads the live plain value rather than the declared default, so anything the constructor changes
// after building the layout would show here.
TEST_F(ParameterLayoutTest, FreshInstanceHoldsEveryDefault)
{
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(plain(row.id), row.def) << row.id;
}

// Moves a gain, a log cutoff, a choice, a boolean and a mod depth away from their defaults first,
// so the reset is seen to cover every kind of parameter.
TEST_F(ParameterLayoutTest, ResetBringsEveryParameterBackToItsDefault)
{
    setPlain("inputGain", 12.0f);
    setPlain("tonePreCutoff", 440.0f);
    setPlain("slot2_type", 0.0f);
    setPlain("hysteresisEnabled", 1.0f);
    setPlain("modDepth_slot2_bias", -0.5f);
    processor.resetParametersToDefaults();
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(plain(row.id), row.def) << row.id;
}
