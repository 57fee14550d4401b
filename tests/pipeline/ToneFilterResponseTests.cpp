/*
 * Checks the equaliser and ladder tone strategies against closed-form frequency responses. Each
 * test sets a strategy's parameters, prepares it at a sample rate and records its impulse response
 * with the tone_test helpers. It then compares the magnitude in dB at probe frequencies with an
 * analogue prototype evaluated at the bilinear-prewarped frequency. The ladder tests also pin the
 * limits on cutoff, resonance and choke, and the input-scaling relation that choke introduces.
 */
#include "pipeline/EqualiserStrategies.h"
#include "pipeline/LadderStrategies.h"
#include "ToneTestSupport.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>

using namespace dsp_core::audio_pipeline;
using tone_test::impulseResponse;
using tone_test::magnitudeDb;
using tone_test::toDb;

namespace
{
// 0.45 × 44100 is 19845 Hz, so checkEqualiser skips none of the probes below at any of these three
// rates.
const double kRates[] = { 44100.0, 48000.0, 96000.0 };
const double kProbeFrequencies[] = { 30.0, 100.0, 300.0, 1000.0, 2500.0, 6000.0, 12000.0, 18000.0 };

// Analogue prototypes of the equaliser sections; the digital filters are their
// bilinear transforms prewarped at the section frequency f0.
double prototypeDb(EqualiserShape shape, double f, double f0, double gainDb, double q, double fs)
{
    // A is the square root of the linear gain, since it divides by 40 rather than 20; +12 dB gives
    // A = 10^0.3 ≈ 1.995, and every shape's full gain comes out as A².
    const double A = std::pow(10.0, gainDb / 40.0);
    // The prewarped normalised frequency tan(πf/fs)/tan(πf0/fs) is purely imaginary and equals j
    // exactly at f = f0. The digital section's magnitude at f therefore equals the prototype's
    // magnitude at this s.
    const std::complex<double> s(0.0, std::tan(juce::MathConstants<double>::pi * f / fs)
                                          / std::tan(juce::MathConstants<double>::pi * f0 / fs));
    std::complex<double> H;
    if (shape == EqualiserShape::bell)
    {
        // At s = j the two s² + 1 terms cancel, leaving (jA/q)/(j/(Aq)) = A², the full gain. Far
        // from f0 the s² or constant terms dominate and H tends to 1.
        H = (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
    }
    else
    {
        // The q argument is ignored for shelves, so callers pass 0.0 for it.
        const double k = std::sqrt(A) * juce::MathConstants<double>::sqrt2; // Q = 1/sqrt 2
        // Low shelf: H = A·A/1 = A² at s = 0 and tends to A/A = 1 as s grows. The high-shelf
        // branch below is the mirror image: 1 at DC and A² at high frequency.
        if (shape == EqualiserShape::lowShelf)
            H = A * (s * s + k * s + A) / (A * s * s + k * s + 1.0);
        else
            H = A * (A * s * s + k * s + 1.0) / (s * s + k * s + A);
    }
    return toDb(std::abs(H));
}

// One equaliser setting. The label is only used in failure messages.
struct EqualiserCase
{
    const char* label;
    int toneType; // 3 low shelf, 4 high shelf, 5 smile, 6 bell
    double cutoff;
    double gain;
    double q;
    // Only the smile uses ratio: its low shelf sits at ratio × cutoff, e.g. 0.0625 × 3000 Hz =
    // 187.5 Hz.
    double ratio;
};

// Any toneType other than 3, 4 or 5, including 6, yields a bell.
std::unique_ptr<ToneFilterStrategy> makeStrategy(int toneType)
{
    switch (toneType)
    {
        case 3: return std::make_unique<LowShelfStrategy>();
        case 4: return std::make_unique<HighShelfStrategy>();
        case 5: return std::make_unique<SmileStrategy>();
        default: return std::make_unique<BellStrategy>();
    }
}

// Applies the limits the strategies are expected to enforce. Gain is clamped to ±24 dB and each
// section frequency to [20 Hz, min(20 kHz, 0.45 fs)]. For example, the out-of-range case (50 kHz,
// +40 dB) becomes 19845 Hz and +24 dB at 44.1 kHz, or 20 kHz and +24 dB at 96 kHz.
double expectedEqualiserDb(EqualiserCase c, double f, double fs)
{
    c.gain = juce::jlimit(-24.0, 24.0, c.gain);
    const double top = std::min(20000.0, 0.45 * fs);
    const auto limit = [top](double x) { return juce::jlimit(20.0, top, x); };
    switch (c.toneType)
    {
        case 3: return prototypeDb(EqualiserShape::lowShelf, f, limit(c.cutoff), c.gain, 0.0, fs);
        case 4: return prototypeDb(EqualiserShape::highShelf, f, limit(c.cutoff), c.gain, 0.0, fs);
        case 5:
            // The smile is two cascaded shelves with the same gain, so their dB responses add. The
            // low-shelf frequency is ratio × cutoff clamped first to 20–20000 Hz, then to the rate
            // ceiling. For example, 200 Hz × 0.0625 = 12.5 Hz is held at 20 Hz.
            return prototypeDb(EqualiserShape::lowShelf, f, limit(juce::jlimit(20.0, 20000.0, c.ratio * c.cutoff)),
                               c.gain, 0.0, fs)
                   + prototypeDb(EqualiserShape::highShelf, f, limit(c.cutoff), c.gain, 0.0, fs);
        default: return prototypeDb(EqualiserShape::bell, f, limit(c.cutoff), c.gain, c.q, fs);
    }
}

// All parameters are set before prepareToPlay (mono, 512-sample blocks), so the prepared
// coefficients already reflect them. The caller owns the returned strategy.
std::unique_ptr<ToneFilterStrategy> makePrepared(const EqualiserCase& c, double fs)
{
    auto strategy = makeStrategy(c.toneType);
    strategy->setLowShelfRatio(c.ratio);
    strategy->setCutoff(c.cutoff);
    strategy->setGain(c.gain);
    strategy->setQ(c.q);
    strategy->prepareToPlay(fs, 512, 1);
    return strategy;
}

void checkEqualiser(const EqualiserCase& c, double fs)
{
    // The temporary strategy lives until impulseResponse returns, and being freshly prepared it
    // carries no earlier state.
    const auto h = impulseResponse(*makePrepared(c, fs), 65536);
    for (double f : kProbeFrequencies)
    {
        // Probes at or above the 0.45 fs section ceiling are not compared.
        if (f >= 0.45 * fs)
            continue;
        EXPECT_NEAR(magnitudeDb(h, f, fs), expectedEqualiserDb(c, f, fs), 0.01)
            << c.label << " at " << f << " Hz, fs " << fs;
    }
}
} // namespace

TEST(EqualiserResponse, MatchesTheShelfAndBellFormulasAtEveryRate)
{
    // Every case passes ratio 0.0625 and shelves ignore q. With 0 dB gain A is 1, so the bell is
    // flat for any Q, here 4.
    const EqualiserCase cases[] = {
        { "low shelf +12 dB at 1 kHz", 3, 1000.0, 12.0, 1.0, 0.0625 },
        { "low shelf -18 dB at 150 Hz", 3, 150.0, -18.0, 1.0, 0.0625 },
        { "high shelf +9 dB at 8 kHz", 4, 8000.0, 9.0, 1.0, 0.0625 },
        { "high shelf -24 dB at 2 kHz", 4, 2000.0, -24.0, 1.0, 0.0625 },
        { "bell +12 dB Q 2 at 2 kHz", 6, 2000.0, 12.0, 2.0, 0.0625 },
        { "bell -9 dB Q 0.5 at 300 Hz", 6, 300.0, -9.0, 0.5, 0.0625 },
        { "smile +6 dB around 3 kHz, ratio 1/16", 5, 3000.0, 6.0, 1.0, 0.0625 },
        { "smile -12 dB, low shelf held at 20 Hz", 5, 200.0, -12.0, 1.0, 0.0625 },
        { "gain 0 dB passes unchanged", 6, 1000.0, 0.0, 4.0, 0.0625 },
        { "out-of-range values are limited", 4, 50000.0, 40.0, 1.0, 0.0625 },
    };
    for (double fs : kRates)
        for (const auto& c : cases)
            checkEqualiser(c, fs);
}

// The ceiling becomes 0.45 fs: 9922.5 Hz at 22050, 14400 Hz at 32000 and 19845 Hz at 44100. For
// the smile, ratio 0.5 puts the low shelf at 10 kHz, which at 22050 Hz is also pulled down to
// 9922.5 Hz.
TEST(EqualiserResponse, FrequenciesStayBelowNyquistAtLowRates)
{
    // 20 kHz is at or beyond Nyquist here: the sections are tuned to 0.45 fs instead.
    const EqualiserCase cases[] = {
        { "high shelf at 20 kHz", 4, 20000.0, 12.0, 1.0, 0.0625 },
        { "low shelf at 20 kHz", 3, 20000.0, -12.0, 1.0, 0.0625 },
        { "bell at 20 kHz", 6, 20000.0, 12.0, 8.0, 0.0625 },
        { "smile at 20 kHz", 5, 20000.0, 12.0, 1.0, 0.5 },
    };
    for (double fs : { 22050.0, 32000.0, 44100.0 })
    {
        for (const auto& c : cases)
        {
            const auto h = impulseResponse(*makePrepared(c, fs), 32768);
            // The response must have decayed below 1e-9 by its last sample, so sections tuned this
            // close to Nyquist still settle.
            EXPECT_LT(std::abs(h.back()), 1e-9) << c.label << " rings on at fs " << fs;
            // 0.4 fs keeps the top probe under the 0.45 fs ceiling at every rate here.
            for (double f : { 100.0, 1000.0, 5000.0, 0.4 * fs })
                EXPECT_NEAR(magnitudeDb(h, f, fs), expectedEqualiserDb(c, f, fs), 0.01)
                    << c.label << " at " << f << " Hz, fs " << fs;
        }
    }
}

// Fat maps to a 200 Hz low shelf of fat × 0.06 dB: 100 gives +6 dB, 50 gives +3 dB, and 0 leaves
// the response flat.
TEST(EqualiserResponse, FatIsASixDecibelShelfAt200HzAtMost)
{
    for (double fs : kRates)
    {
        for (double fat : { 0.0, 50.0, 100.0 })
        {
            FatStage stage;
            stage.setFat(fat);
            stage.prepareToPlay(fs, 512, 1);
            const auto h = impulseResponse(stage, 65536);
            for (double f : kProbeFrequencies)
                EXPECT_NEAR(magnitudeDb(h, f, fs), prototypeDb(EqualiserShape::lowShelf, f, 200.0, fat * 0.06, 0.0, fs),
                            0.01)
                    << "fat " << fat << " at " << f << " Hz, fs " << fs;
        }
    }
}

namespace
{
struct LadderCase
{
    const char* label;
    bool highpass;
    int poles;
    double k;
};

// poles == 2 selects the two-pole form; any other value gives four poles.
std::unique_ptr<ToneFilterStrategy> makeLadder(bool highpass, int poles)
{
    if (highpass)
        return poles == 2 ? std::unique_ptr<ToneFilterStrategy>(new HighpassStrategy<2>())
                          : std::unique_ptr<ToneFilterStrategy>(new HighpassStrategy<4>());
    return poles == 2 ? std::unique_ptr<ToneFilterStrategy>(new LowpassStrategy<2>())
                      : std::unique_ptr<ToneFilterStrategy>(new LowpassStrategy<4>());
}
} // namespace

TEST(LadderResponse, SmallSignalResponseMatchesTheMagnitudeFunctions)
{
    const LadderCase cases[] = {
        { "low-pass 12 dB, k 0", false, 2, 0.0 },  { "low-pass 12 dB, k 3.5", false, 2, 3.5 },
        { "low-pass 24 dB, k 0", false, 4, 0.0 },  { "low-pass 24 dB, k 3.5", false, 4, 3.5 },
        { "high-pass 12 dB, k 0", true, 2, 0.0 },  { "high-pass 12 dB, k 3.5", true, 2, 3.5 },
        { "high-pass 24 dB, k 0", true, 4, 0.0 },  { "high-pass 24 dB, k 3.5", true, 4, 3.5 },
    };
    const double cutoff = 1000.0;
    for (double fs : kRates)
    {
        for (const auto& c : cases)
        {
            auto ladder = makeLadder(c.highpass, c.poles);
            ladder->setCutoff(cutoff);
            ladder->setResonance(c.k);
            ladder->prepareToPlay(fs, 512, 1);
            // Small enough that the tanh feedback is linear.
            const auto h = impulseResponse(*ladder, 65536, 1e-6);

            for (double f : { 100.0, 400.0, 800.0, 1000.0, 1200.0, 2000.0, 5000.0 })
            {
                // The sections are prewarped at the cutoff.
                const double warped = cutoff * std::tan(juce::MathConstants<double>::pi * f / fs)
                                      / std::tan(juce::MathConstants<double>::pi * cutoff / fs);
                const double m = c.highpass ? ladderHighpassMagnitude(warped, cutoff, c.k, c.poles)
                                            : ladderLowpassMagnitude(warped, cutoff, c.k, c.poles);
                // The magnitude functions include the 1/(1 + k) passband loss of the feedback
                // (1/4.5 at k = 3.5, as checked below). Multiplying by (1 + k) means the
                // strategies are expected to restore unity passband gain for any resonance.
                EXPECT_NEAR(magnitudeDb(h, f, fs), toDb((1.0 + c.k) * m), 0.02)
                    << c.label << " at " << f << " Hz, fs " << fs;
            }
        }
    }
}

// With k = 0 the expected dB is the plain four-pole low-pass plus the 200 Hz fat shelf; all probes
// lie below the 1 kHz cutoff.
TEST(LadderResponse, FatShelfRunsInFrontOfTheLowpass)
{
    for (double fat : { 50.0, 100.0 })
    {
        LowpassStrategy<4> lowpass;
        lowpass.setCutoff(1000.0);
        lowpass.setFat(fat);
        lowpass.prepareToPlay(48000.0, 512, 1);
        const auto h = impulseResponse(lowpass, 65536);
        for (double f : { 30.0, 200.0, 700.0 })
        {
            const double warped = 1000.0 * std::tan(juce::MathConstants<double>::pi * f / 48000.0)
                                  / std::tan(juce::MathConstants<double>::pi * 1000.0 / 48000.0);
            EXPECT_NEAR(magnitudeDb(h, f, 48000.0),
                        toDb(ladderLowpassMagnitude(warped, 1000.0, 0.0, 4))
                            + prototypeDb(EqualiserShape::lowShelf, f, 200.0, fat * 0.06, 0.0, 48000.0),
                        0.02)
                << "fat " << fat << " at " << f << " Hz";
        }
    }
}

TEST(LadderResponse, MagnitudeFunctionsAtTheCutoff)
{
    // At ω equal to the cutoff each pole is 1/(1 + j), magnitude 1/√2. Four poles give 0.25, two
    // high-pass poles give 0.5, and feedback k gives |H⁴/(1 + kH⁴)|.
    const std::complex<double> H = 1.0 / std::complex<double>(1.0, 1.0);
    const auto H4 = std::pow(H, 4);
    EXPECT_NEAR(ladderLowpassMagnitude(1000.0, 1000.0, 0.0, 4), 0.25, 1e-12);
    EXPECT_NEAR(ladderLowpassMagnitude(1000.0, 1000.0, 3.5, 4), std::abs(H4 / (1.0 + 3.5 * H4)), 1e-12);
    EXPECT_NEAR(ladderHighpassMagnitude(1000.0, 1000.0, 0.0, 2), 0.5, 1e-12);
    // Far below the cutoff the two-pole low-pass tends to 1, and far above it the resonant
    // high-pass tends to 1/(1 + 3.5).
    EXPECT_NEAR(ladderLowpassMagnitude(1.0, 1000.0, 0.0, 2), 1.0, 1e-5);
    EXPECT_NEAR(ladderHighpassMagnitude(1e7, 1000.0, 3.5, 4), 1.0 / 4.5, 1e-5);
}

// The cutoff is limited to [20 Hz, 0.45 fs]: 30 kHz becomes 21600 Hz at 48 kHz and 9922.5 Hz at
// 22.05 kHz. At 96 kHz the 43200 Hz limit lets 30 kHz through, unlike the equalisers' 20 kHz cap.
TEST(LadderResponse, CutoffResonanceAndChokeAreLimited)
{
    struct Case
    {
        double sampleRate, cutoff, expectedCutoff;
    } cases[] = {
        { 48000.0, 30000.0, 21600.0 }, { 22050.0, 30000.0, 9922.5 }, { 48000.0, 5.0, 20.0 }, { 96000.0, 30000.0, 30000.0 },
    };
    for (const auto& c : cases)
    {
        LowpassStrategy<4> lowpass;
        HighpassStrategy<2> highpass;
        lowpass.prepareToPlay(c.sampleRate, 64, 2);
        highpass.prepareToPlay(c.sampleRate, 64, 2);
        lowpass.setCutoff(c.cutoff);
        highpass.setCutoff(c.cutoff);
        EXPECT_DOUBLE_EQ(lowpass.getLadder().getCutoff(), c.expectedCutoff) << c.sampleRate;
        EXPECT_DOUBLE_EQ(highpass.getStage().getCutoff(), c.expectedCutoff) << c.sampleRate;
    }

    // Resonance is clamped to [0, 3.9] and choke to [0.1, 10], both without a prior prepareToPlay.
    LowpassStrategy<2> ladder;
    ladder.setResonance(5.0);
    ladder.setChoke(50.0);
    EXPECT_DOUBLE_EQ(ladder.getLadder().getResonance(), 3.9);
    EXPECT_DOUBLE_EQ(ladder.getLadder().getChoke(), 10.0);
    ladder.setResonance(-1.0);
    ladder.setChoke(0.0);
    EXPECT_DOUBLE_EQ(ladder.getLadder().getResonance(), 0.0);
    EXPECT_DOUBLE_EQ(ladder.getLadder().getChoke(), 0.1);

    // A preparation at a lower rate pulls a stored cutoff below the new limit.
    LowpassStrategy<4> moved;
    moved.prepareToPlay(96000.0, 64, 1);
    moved.setCutoff(30000.0);
    // Re-preparing at 22.05 kHz re-applies the new 9922.5 Hz limit to the 30 kHz cutoff stored at
    // 96 kHz.
    moved.prepareToPlay(22050.0, 64, 1);
    EXPECT_DOUBLE_EQ(moved.getLadder().getCutoff(), 9922.5);
}

TEST(LadderResponse, ChokeDrivesTheFeedbackAndTakesTheGainBackOut)
{
    // With k = 0 the ladder is linear, so any choke gives the same output.
    LowpassStrategy<4> plain, choked;
    for (auto* s : { &plain, &choked })
    {
        s->setCutoff(2000.0);
        s->setResonance(0.0);
    }
    choked.setChoke(10.0);
    plain.prepareToPlay(48000.0, 256, 1);
    choked.prepareToPlay(48000.0, 256, 1);
    // The fixed seed makes the noise, and so any failure, repeatable.
    juce::Random random(7);
    juce::AudioBuffer<double> a(1, 256), b(1, 256);
    tone_test::fillNoise(a, 0.8, random);
    b.makeCopyOf(a);
    plain.process(a);
    choked.process(b);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(a.getSample(0, i), b.getSample(0, i), 1e-12);

    // With resonance, choke d drives the saturating feedback with d times the
    // input and divides the output by d: choked(x) = unchoked(d x) / d.
    for (bool highpass : { false, true })
    {
        auto drivenStrategy = makeLadder(highpass, 4);
        auto reference = makeLadder(highpass, 4);
        for (auto* s : { drivenStrategy.get(), reference.get() })
        {
            s->setCutoff(2000.0);
            s->setResonance(3.5);
            s->prepareToPlay(48000.0, 4800, 1);
        }
        drivenStrategy->setChoke(10.0);
        drivenStrategy->prepareToPlay(48000.0, 4800, 1);
        juce::AudioBuffer<double> x(1, 4800), y(1, 4800);
        // A 0.5-amplitude 200 Hz sine lies well below the 2 kHz cutoff. Driven ten times harder in
        // the reference, it pushes the tanh feedback far into saturation.
        for (int i = 0; i < 4800; ++i)
            x.setSample(0, i, 0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 200.0 * i / 48000.0));
        y.makeCopyOf(x);
        // The reference's input is scaled by the choke value 10 and its output divided by 10
        // below, which is the relation choked(x) = unchoked(10x)/10.
        y.applyGain(10.0);
        drivenStrategy->process(x);
        reference->process(y);
        for (int i = 0; i < 4800; ++i)
            ASSERT_NEAR(x.getSample(0, i), y.getSample(0, i) / 10.0, 1e-9) << (highpass ? "high-pass" : "low-pass");
    }
}
