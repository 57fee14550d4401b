/*
 * Computes the tone filter's magnitude response in dB at the tone stage's display frequencies and
 * publishes it as a curve overlay on the transfer function view. updateToneResponseCurve reads the
 * chosen side's parameters, with modulation applied to cutoff, resonance, gain and IR mix,
 * compares them with a cache, and recomputes only on a change, bumping toneResponseVersion, which
 * the overlay holds as its change counter. The overlay keeps a pointer into toneResponseDb, so
 * that buffer's address and size must stay fixed while it is registered.
 * updateToneOverlayVisibility registers the overlay when the view lacks it and shows it only while
 * the tone controls are in use and the type is not 0.
 */
#include "editor/PluginProcessorEditor.h"

#include "editor/ParameterReading.h"
#include "pipeline/LadderFilters.h"
#include "pipeline/ToneStage.h"
#include "processor/PluginAudioProcessor.h"
#include "widgets/ThemeSettings.h"

#include <juce_dsp/juce_dsp.h>

// The tone filter's magnitude response, drawn over the curve as overlay 100. Computed
// here from the values the audio path uses, only when one of them changed.

namespace
{
// 1/sqrt(2), the Q used for every shelf below.
constexpr double shelfQ = 0.70710678118654752;

// Clamped at 1e-9, so a zero magnitude gives -180 dB instead of minus infinity.
double toDb(double magnitude) { return 20.0 * std::log10(std::max(1.0e-9, magnitude)); }

// A NaN on either side counts as a change, so it always forces a recompute.
bool sameInput(double a, double b) { return ! std::isnan(a) && ! std::isnan(b) && a == b; }
} // namespace

PluginProcessorEditor::ToneSide PluginProcessorEditor::getToneResponseSide() const
{
    const bool dialsShown = toneControlsPanel != nullptr && toneControlsPanel->isVisible();
    // The dial side wins while the dials are shown or any page other than 2 is open; only options
    // page 2 with the dials hidden uses the options side.
    return dialsShown || openOptionsPage != 2 ? toneDialSide : toneOptionsSide;
}

bool PluginProcessorEditor::updateToneResponseCurve()
{
    const juce::String x = getToneResponseSide() == pre ? "tonePre" : "tonePost";
    auto& tree = audioProcessor.getValueTreeState();
    // For example, slot 1 and role "Cutoff" on the pre side give "modDepth_slot1_tonePreCutoff".
    auto depth = [&x](int slot, const char* role) { return "modDepth_slot" + juce::String(slot) + "_" + x + role; };
    // Passes the parameter id, both slots' depth ids and the range to the processor; log picks the
    // log-scaled reading, which only cutoff uses.
    auto modulated = [&](const char* role, double lo, double hi, bool log)
    {
        const auto id = x + role, d1 = depth(1, role), d2 = depth(2, role);
        return log ? audioProcessor.getModulatedParameterValueLog(id.toRawUTF8(), d1.toRawUTF8(), d2.toRawUTF8(), lo, hi)
                   : audioProcessor.getModulatedParameterValue(id.toRawUTF8(), d1.toRawUTF8(), d2.toRawUTF8(), lo, hi);
    };

    ToneResponseInputs in;
    in.type = currentIndex(tree, x + "Type");
    in.cutoff = modulated("Cutoff", 20.0, 20000.0, true);
    in.resonance = modulated("Resonance", 0.0, 1.0, false);
    in.gain = modulated("Gain", -24.0, 24.0, false);
    in.fat = currentPlainValue(tree, x + "Fat");
    in.shelfRatio = currentPlainValue(tree, x + "LowShelfRatio");
    in.q = currentPlainValue(tree, x + "Q");
    in.sampleRate = audioProcessor.getSampleRate();
    // Only type 10 reads the IR mix and the impulse response file.
    if (in.type == 10)
    {
        in.mix = modulated("IRMix", 0.0, 1.0, false);
        in.irPath = audioProcessor.getImpulseResponseFile().getFullPathName();
        // The IR magnitude is recomputed only for a new, non-empty path; an empty path leaves the
        // stored data untouched.
        if (in.irPath.isNotEmpty() && in.irPath != irMagnitudePath)
        {
            updateImpulseResponseCurve(in.irPath);
            irMagnitudePath = in.irPath;
        }
        // The IR curve is used only when it belongs to the current path and holds one value per
        // display point; otherwise it is null and computeToneResponse leaves the curve flat at 0
        // dB.
        in.irCurve = in.irPath.isNotEmpty() && irMagnitudePath == in.irPath && irMagnitudeDb.size() == toneResponseDb.size()
                         ? irMagnitudeDb.data()
                         : nullptr;
    }

    const auto& c = toneResponseCache;
    // When every input equals the cache the drawn curve is current: nothing is computed and false
    // is returned.
    if (in.type == c.type && sameInput(in.cutoff, c.cutoff) && sameInput(in.resonance, c.resonance)
        && sameInput(in.gain, c.gain) && sameInput(in.fat, c.fat) && sameInput(in.shelfRatio, c.shelfRatio)
        && sameInput(in.q, c.q) && sameInput(in.mix, c.mix) && sameInput(in.sampleRate, c.sampleRate)
        && in.irCurve == c.irCurve && in.irPath == c.irPath)
        return false;
    // The cache is stored before the stage check, so a missing stage is not tried again until some
    // input changes.
    toneResponseCache = in;

    auto* stage = audioProcessor.getStages().tone[1];
    if (stage == nullptr)
        return false;
    // The stage's display frequency array must hold at least toneResponseDb.size() points.
    computeToneResponse(in, stage->getDisplayFrequencies().data(), toneResponseDb.data(), (int) toneResponseDb.size());
    // The version bump is what marks the overlay's samples as new; the compute count only counts.
    ++toneResponseVersion;
    ++toneResponseComputeCount;
    if (transferFunctionPanel != nullptr)
        transferFunctionPanel->getCurveView()->requestPaint();
    return true;
}

void PluginProcessorEditor::computeToneResponse(const ToneResponseInputs& in, const double* frequencies, double* out,
                                                int count)
{
    // Types 0 and 7, and type 10 without a usable IR curve, stay flat at 0 dB.
    std::fill(out, out + count, 0.0);
    if (in.type == 0 || in.type == 7)
        return;
    if (in.type == 10)
    {
        if (in.irCurve == nullptr)
            return;
        // Blends linearly in amplitude: with m = 0.5 and an IR point at -6 dB (0.501), 0.5 + 0.25
        // = 0.75, about -2.5 dB.
        const double m = juce::jlimit(0.0, 1.0, in.mix);
        for (int i = 0; i < count; ++i)
            out[i] = toDb(1.0 - m + std::pow(10.0, in.irCurve[i] / 20.0) * m);
        return;
    }

    // A sample rate of 0 falls back to 48 kHz.
    const double fs = in.sampleRate > 0.0 ? in.sampleRate : 48000.0;
    // Below Nyquist, as the audio path limits it; the biquad makers need it there.
    const double fc = juce::jlimit(20.0, std::min(20000.0, 0.45 * fs), in.cutoff);
    // Gain in dB becomes a linear factor: +6 dB gives about 1.995.
    const double g = std::pow(10.0, juce::jlimit(-24.0, 24.0, in.gain) / 20.0);
    // Resonance 0..1 becomes ladder feedback k from 0 to 3.5.
    const double k = juce::jlimit(0.0, 1.0, in.resonance) * 3.5;
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    Coefficients::Ptr first, second;
    switch (in.type)
    {
        case 1:
        case 2:
            // Types 1 and 2 get a 200 Hz low shelf only when fat is above 0: fat 100 gives +6 dB,
            // fat 50 gives +3 dB.
            if (juce::jlimit(0.0, 100.0, in.fat) > 0.0)
                first = Coefficients::makeLowShelf(fs, 200.0, shelfQ,
                                                   std::pow(10.0, (juce::jlimit(0.0, 100.0, in.fat) / 100.0 * 6.0) / 20.0));
            break;
        case 3: first = Coefficients::makeLowShelf(fs, fc, shelfQ, g); break;
        case 4: first = Coefficients::makeHighShelf(fs, fc, shelfQ, g); break;
        // Type 5 pairs a high shelf at fc with a low shelf at fc times the ratio (0.015..0.5),
        // both with the same gain: fc 4000 Hz and ratio 0.25 put the low shelf at 1000 Hz, clamped
        // like fc.
        case 5:
            first = Coefficients::makeHighShelf(fs, fc, shelfQ, g);
            second = Coefficients::makeLowShelf(
                fs, juce::jlimit(20.0, std::min(20000.0, 0.45 * fs), fc * juce::jlimit(0.015, 0.5, in.shelfRatio)), shelfQ, g);
            break;
        case 6: first = Coefficients::makePeakFilter(fs, fc, juce::jlimit(0.1, 10.0, in.q), g); break;
        default: break;
    }

    // Starts at 0, so a point at or past Nyquist that comes before any point below it reads 0 dB.
    double last = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double f = frequencies[i];
        // Points at or past Nyquist hold the last value below it.
        if (f >= 0.5 * fs)
        {
            out[i] = last;
            continue;
        }
        double r = 0.0;
        switch (in.type)
        {
            case 1:
            case 2:
            {
                // Order 2 for type 1 and 4 for type 2; toDb(k + 1) adds 20·log10(k + 1) dB, about
                // 13.1 dB at full resonance (k = 3.5).
                double h = dsp_core::audio_pipeline::ladderLowpassMagnitude(f, fc, k, in.type == 1 ? 2 : 4);
                if (first != nullptr)
                    h *= first->getMagnitudeForFrequency(f, fs);
                r = toDb(h) + toDb(k + 1.0);
                break;
            }
            // Types 8 and 9 are the ladder highpass, orders 2 and 4, with the same k + 1 offset
            // and no fat shelf.
            case 8:
            case 9:
                r = toDb(dsp_core::audio_pipeline::ladderHighpassMagnitude(f, fc, k, in.type == 8 ? 2 : 4)) + toDb(k + 1.0);
                break;
            default:
            {
                // Shelf and peak types multiply up to two biquad magnitudes; with neither made,
                // the point stays at 1, which is 0 dB.
                double h = first != nullptr ? first->getMagnitudeForFrequency(f, fs) : 1.0;
                if (second != nullptr)
                    h *= second->getMagnitudeForFrequency(f, fs);
                r = toDb(h);
                break;
            }
        }
        out[i] = last = r;
    }
}

juce::Colour PluginProcessorEditor::toneOverlayColour() const
{
    const auto& theme = themeSettings;
    // Saturation is 0.027 times the theme's scale, clamped to 0..1 (a scale of 10 gives 0.27),
    // with value 0.94: a pale tint of the primary hue.
    return juce::Colour::fromHSV(theme.primaryHue, juce::jlimit(0.0f, 1.0f, 0.027f * theme.primarySaturationScale),
                                 0.94f, 1.0f);
}

void PluginProcessorEditor::registerToneOverlay()
{
    if (transferFunctionPanel == nullptr)
        return;
    ui_core::WaveformVisualizer::CurveOverlay overlay;
    overlay.samples = toneResponseDb.data();
    overlay.numSamples = (int) toneResponseDb.size();
    overlay.changeCounter = &toneResponseVersion;
    overlay.xMode = 1;
    overlay.yMode = 2;
    overlay.xMin = 10.0;
    overlay.xMax = 20000.0;
    overlay.yRange = 24.0;
    overlay.gain = 1.0f;
    overlay.lineColour = toneOverlayColour();
    overlay.lineWidth = 1.25f;
    overlay.lineAlpha = 0.65f;
    overlay.glow = false;
    // Registered hidden; each tick's updateToneOverlayVisibility decides whether it shows.
    overlay.visible = false;
    transferFunctionPanel->getCurveView()->setCurveOverlay(toneOverlayId, overlay);
}

void PluginProcessorEditor::updateToneOverlayVisibility()
{
    if (transferFunctionPanel == nullptr)
        return;
    auto* view = transferFunctionPanel->getCurveView();
    if (! view->hasCurveOverlay(toneOverlayId))
        registerToneOverlay();
    // Wanted on options page 2, while any chip is hovered, or while the dials are shown and either
    // hovered or one of them is busy.
    bool wanted = openOptionsPage == 2;
    for (auto* chip : toneChips)
        wanted = wanted || (chip != nullptr && pointerIsOver(*chip));
    if (toneControlsPanel != nullptr && toneControlsPanel->isVisible())
        wanted = wanted || pointerIsOver(*toneControlsPanel) || knobIsBusy(toneControlsPanel->getMainDial())
                 || knobIsBusy(toneControlsPanel->getSecondDial());
    // Type 0 hides the overlay whatever the pointer does.
    view->setCurveOverlayVisible(toneOverlayId, wanted && getToneType(getToneResponseSide()) != 0);
}
