/*
 * Builds the two standalone widget-gallery pages and the factory that picks one by name.
 * GalleryPage hooks a vblank attachment that counts each display refresh and then calls the
 * virtual refresh(), which subclasses use to animate. CurveViewPage fills its sample buffers in
 * its constructor before its setup methods hand raw pointers to them to the visualizer, so those
 * buffers must keep their size and outlive the views. ThemeOverlayPage lays the colour overlay,
 * seeded from the shared themeSettings, over a tanh curve view. makePage returns null for any name
 * it does not know.
 */
#include "CurveViewPages.h"

#include "editor/EditorStyles.h"

#include "processor/ParameterLayout.h"
#include "tests/support/StubProcessor.h"
#include "widgets/MixerDisplay.h"
#include "widgets/MixerIndicatorPillbox.h"
#include "widgets/StyleMakers.h"
#include "widgets/TextLabel.h"
#include "widgets/ThemeOverlayPanel.h"
#include "widgets/ThemeSettings.h"
#include "widgets/TogglePillbox.h"
#include "widgets/Typography.h"
#include "widgets/WaveformVisualizer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace gallery
{
// The count rises before refresh() runs, so every frame is counted even when a page's refresh does
// nothing.
GalleryPage::GalleryPage()
    : vblank(this, [this] {
          ++refreshes;
          refresh();
      })
{
}

GalleryPage::~GalleryPage() = default;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Holds the parameter tree the mixer display listens to.
struct ParameterHost : test_support::StubProcessor
{
    // Built from the plugin's parameter layout with no undo manager; both mixer displays read this
    // tree.
    juce::AudioProcessorValueTreeState parameters { *this, nullptr, "PARAMETERS", ParameterLayout::create() };

    // Takes a value in the parameter's own units and converts it to the 0..1 form that
    // setValueNotifyingHost expects; the id must name a parameter in the layout.
    void set(const char* id, float raw)
    {
        auto* p = parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(raw));
    }
};

// Shared base for both pages' visualizers; the loop view copies it and turns the fine grid off
// again.
ui_core::WaveformVisualizer::Style curveStyle()
{
    auto style = ui_core::makeWaveformVisualizerStyle();
    style.glowEnabled = true;
    style.fineGridEnabled = true;
    style.innerShadowEnabled = true;
    style.cornerRadius = 8.0f;
    return style;
}

ui_core::MixerDisplay::Style mixerStyle()
{
    ui_core::MixerDisplay::Style s;
    s.valueFont = ui_core::makeMonoFont(13.0f);
    s.labelFont = ui_core::withKerning(ui_core::makeUiFont(ui_core::Medium, 10.0f), 0.1f);
    s.unitFont = ui_core::makeUiFont(ui_core::Regular, 10.0f);
    s.labelColour = ui_core::neutralShade(5);
    s.valueColour = ui_core::primaryShade(6);
    s.unitColour = ui_core::neutralShade(5);
    s.background = ui_core::neutralShade(1);
    s.hoverBackground = ui_core::neutralShade(2);
    s.pressedBackground = ui_core::neutralShade(3);
    s.outlineColour = ui_core::neutralShade(6);
    return s;
}

// When on, a pill is filled and bordered in primary shade 6 and its text switches to shade 0.
ui_core::TogglePillbox::Style pillStyle()
{
    ui_core::TogglePillbox::Style s;
    s.font = ui_core::makeUiFont(ui_core::SemiBold, 10.0f);
    s.textColour = ui_core::neutralShade(5);
    s.textOnColour = ui_core::neutralShade(0);
    s.borderColour = ui_core::neutralShade(4);
    s.borderOnColour = ui_core::primaryShade(6);
    s.fillOnColour = ui_core::primaryShade(6);
    s.dividerColour = ui_core::neutralShade(4);
    return s;
}

// The transfer curve, a selected lane, anchors, bias dot, input range, two
// overlays, fine grid and glow; a hysteresis view beside it; the mixer readout and pills.
class CurveViewPage : public GalleryPage
{
public:
    // The buffers are filled first because setupMainView passes pointers into them. The quadratic
    // term makes the table lopsided: at x = 1 it gives tanh(2.95)/tanh(2.6), about 1.006, and at x
    // = -1 it gives tanh(-2.25)/tanh(2.6), about -0.989.
    CurveViewPage()
    {
        for (int i = 0; i < 16384; ++i)
        {
            const double x = 2.0 * i / 16383.0 - 1.0;
            table[static_cast<size_t>(i)] = std::tanh(2.6 * x + 0.35 * x * x) / std::tanh(2.6);
        }
        for (int i = 0; i < 1024; ++i)
        {
            // A low-pass response on a log axis, in dB: falls out of the +/-24 dB band.
            const double f = 10.0 * std::pow(2000.0, i / 1023.0);
            // f runs from 10 at i = 0 to 20000 at i = 1023; at 1800 the roll-off gives about -3 dB
            // and the bump adds about 2.6 dB, while at 20000 the curve is near -42 dB.
            tone[static_cast<size_t>(i)] = -10.0 * std::log10(1.0 + std::pow(f / 1800.0, 4.0)) + 3.0 * std::exp(-std::pow(std::log(f / 1500.0), 2.0) * 4.0);
        }
        // One sine cycle across 256 samples, ranging from 0.18 to 0.82.
        for (int i = 0; i < 256; ++i)
            lfo[static_cast<size_t>(i)] = 0.5 + 0.32 * std::sin(2.0 * pi * i / 256.0);

        setupMainView();
        setupLoopView();
        setupMixer();
        // Called last, so the resize it triggers positions children that already exist.
        setSize(1000, 600);
    }

    void resized() override
    {
        title.setBounds(24, 10, 530, 24);
        view.setBounds(24, 40, 530, 530);
        loopTitle.setBounds(600, 10, 300, 24);
        loopView.setBounds(600, 40, 280, 280);
        mixerTitle.setBounds(600, 340, 300, 24);
        display.setBounds(600, 372, 152, 40);
        hovered.setBounds(768, 372, 152, 40);
        indicatorOff.setBounds(600, 432, indicatorOff.getPreferredWidth(), 14);
        indicatorN.setBounds(660, 432, indicatorN.getPreferredWidth(), 14);
        indicatorBoth.setBounds(720, 432, indicatorBoth.getPreferredWidth(), 14);
        dcOff.setBounds(600, 462, dcOff.getPreferredWidth(), 14);
        dcOn.setBounds(660, 462, dcOn.getPreferredWidth(), 14);
    }

    void paint(juce::Graphics& g) override { g.fillAll(ui_core::neutralShade(0)); }

    // A busy machine may push the view into its low-quality mode, or run its paints
    // past the glow's deadline; either way the glows only fade then.
    juce::String getStatus() const override
    {
        return juce::String("curve view quality: ") + (view.isLowQuality() ? "low" : "normal")
             + "; glow: " + (view.getMainGlowState().lastRenderTraced ? "traced" : "fading");
    }

protected:
    // At 0.004 a refresh a cycle takes 250 refreshes; from the starting 0.93 the marker wraps
    // after 18 of them, to 0.002. The view reads phase through the overlay's marker pointer, so it
    // is asked to repaint.
    void refresh() override
    {
        // The LFO's phase runs round, so the marker band moves and wraps.
        phase = std::fmod(phase + 0.004, 1.0);
        view.requestPaint();
    }

private:
    void setupMainView()
    {
        title.setStyle(ui_core::makeTextLabelStyle());
        title.setText("Curve view");
        addAndMakeVisible(title);

        view.setStyle(curveStyle());
        view.setupBiasDotCallbacks();
        view.setTableSource(table.data(), &version, 16384, 1024);
        // The lane is given in -1..1 coordinates; the anchors below use the same formula mapped
        // into 0..1 with (v + 1) / 2, so they sit on the lane. At x = 0.5, y = 0.85 * sin(pi/4) *
        // (0.7 + 0.3 * cos 1.5), about 0.434, giving the anchor (0.75, 0.717).
        std::vector<juce::Point<double>> lane;
        for (int i = 0; i < 256; ++i)
        {
            const double x = 2.0 * i / 255.0 - 1.0;
            lane.push_back({ x, 0.85 * std::sin(0.5 * pi * x) * (0.7 + 0.3 * std::cos(3.0 * x)) });
        }
        view.setLaneOverlayCurve(lane);
        view.setAnchorMode(1);
        std::vector<ui_core::WaveformVisualizer::AnchorState> anchors;
        const double xs[] = { -1.0, -0.55, 0.0, 0.5, 1.0 };
        for (int i = 0; i < 5; ++i)
        {
            const double x = xs[i];
            const double y = 0.85 * std::sin(0.5 * pi * x) * (0.7 + 0.3 * std::cos(3.0 * x));
            anchors.push_back({ i + 1, { (x + 1.0) / 2.0, (y + 1.0) / 2.0 }, i == 0 || i == 4, i == 1, false });
        }
        view.setSplineAnchors(anchors);
        // The anchors carry ids i + 1, so id 4 is the anchor at x = 0.5.
        view.getAnchorCollection()->setSelectedAnchors({ 4 });
        view.setAnchorHovered(3, true);
        view.setGridSize(0.125);
        view.setShowInputRange(true);
        view.setBiasEnabled(true);
        view.setBias(0.3);
        view.setInputLevel(0.45);

        ui_core::WaveformVisualizer::CurveOverlay toneOverlay;
        toneOverlay.samples = tone.data();
        toneOverlay.numSamples = 1024;
        // Only the tone overlay gets a change counter; the LFO overlay is given none.
        toneOverlay.changeCounter = &toneVersion;
        toneOverlay.xMode = 1;
        toneOverlay.yMode = 2;
        // Drawn plain here: on a machine as busy as the one the screenshots come from, a
        // third glowing layer pushes this view into its low-quality mode.
        toneOverlay.glow = false;
        toneOverlay.lineColour = ui_core::secondaryShade(6);
        toneOverlay.coreColour = ui_core::secondaryShade(9);
        view.setCurveOverlay(100, toneOverlay);

        ui_core::WaveformVisualizer::CurveOverlay lfoOverlay;
        lfoOverlay.samples = lfo.data();
        lfoOverlay.numSamples = 256;
        lfoOverlay.lineColour = ui_core::neutralShade(7);
        lfoOverlay.marker = &phase;
        lfoOverlay.markerColour = ui_core::primaryShade(8);
        view.setCurveOverlay(300, lfoOverlay);
        addAndMakeVisible(view);
    }

    void setupLoopView()
    {
        loopTitle.setStyle(ui_core::makeTextLabelStyle());
        loopTitle.setText("Hysteresis loop and bias bar");
        addAndMakeVisible(loopTitle);

        auto style = curveStyle();
        style.fineGridEnabled = false;
        style.gridEnabled = true;
        loopView.setStyle(style);
        loopView.setupBiasDotCallbacks();
        std::vector<juce::Point<double>> loop;
        // 201 points, so the last point (t = 2 pi) lands on the first and the loop closes. The
        // cosine term splits the branches: at t = 0 and t = pi x is 0, but y is about +0.609 and
        // -0.609.
        for (int i = 0; i <= 200; ++i)
        {
            const double t = 2.0 * pi * i / 200.0;
            const double x = 0.9 * std::sin(t);
            loop.push_back({ x, std::tanh(2.2 * x + 0.9 * std::cos(t)) * 0.85 });
        }
        loopView.setHysteresisLoop(loop);
        loopView.setShowInputRange(true);
        loopView.setBiasEnabled(true);
        loopView.setBias(-0.2);
        loopView.setBiasActive(true);
        loopView.setInputLevel(0.5);
        addAndMakeVisible(loopView);
    }

    void setupMixer()
    {
        mixerTitle.setStyle(ui_core::makeTextLabelStyle());
        mixerTitle.setText("Mixer display and pills");
        addAndMakeVisible(mixerTitle);

        // Values are in the parameters' own units and are set before the displays are first
        // painted.
        host.set("inputGain", -3.25f);
        host.set("outputGain", 1.5f);
        host.set("dry_wet_mix", 72.0f);
        for (auto* d : { &display, &hovered })
        {
            d->setStyle(mixerStyle());
            d->setTooltip("Input, output and mix");
            addAndMakeVisible(*d);
        }
        // Points the hover position at the display's own centre and forces the hover look, so it
        // shows without a real mouse.
        hovered.setPositionSource([this] { return hovered.getScreenBounds().getCentre().toFloat(); });
        hovered.setHovered(true);

        indicatorN.setNOn(true);
        indicatorBoth.setNOn(true);
        indicatorBoth.setLOn(true);
        for (auto* p : { &indicatorOff, &indicatorN, &indicatorBoth })
        {
            p->setStyle(pillStyle());
            p->setTooltip("Click N to toggle Auto-Normalize, L to toggle Gain Link.");
            // The callbacks feed each click back into the pill's own state, so clicking flips it.
            p->onNToggled = [p](bool on) { p->setNOn(on); };
            p->onLToggled = [p](bool on) { p->setLOn(on); };
            addAndMakeVisible(*p);
        }
        dcOn.setOn(true);
        for (auto* p : { &dcOff, &dcOn })
        {
            p->setStyle(pillStyle());
            p->onToggle = [p](bool on) { p->setOn(on); };
            addAndMakeVisible(*p);
        }
    }

    // Buffers and counters the views point into; declared before the views, so they are destroyed
    // after them.
    std::vector<double> table = std::vector<double>(16384);
    std::atomic<std::uint64_t> version { 1 };
    std::vector<double> tone = std::vector<double>(1024);
    std::uint64_t toneVersion = 1;
    std::vector<double> lfo = std::vector<double>(256);
    // Starts just short of 1 so the marker band is seen wrapping soon after the page opens.
    double phase = 0.93;

    // Must stay declared before display and hovered, whose initialisers take host.parameters.
    ParameterHost host;
    ui_core::TextLabel title, loopTitle, mixerTitle;
    ui_core::WaveformVisualizer view, loopView;
    ui_core::MixerDisplay display { host.parameters }, hovered { host.parameters };
    ui_core::MixerIndicatorPillbox indicatorOff, indicatorN, indicatorBoth;
    ui_core::TogglePillbox dcOff { "DC" }, dcOn { "DC" };
};

// The "Customize Colors" overlay over a curve view, as the editor shows it.
class ThemeOverlayPage : public GalleryPage
{
public:
    // The symmetric table is divided by tanh(3), so it reaches exactly -1 and 1 at its ends.
    ThemeOverlayPage()
    {
        for (int i = 0; i < 2048; ++i)
        {
            const double x = 2.0 * i / 2047.0 - 1.0;
            table[static_cast<size_t>(i)] = std::tanh(3.0 * x) / std::tanh(3.0);
        }
        view.setStyle(curveStyle());
        view.setTableSource(table.data(), &version, 2048, 1024);
        addAndMakeVisible(view);

        overlay.setStyle(makeThemeOverlayStyle());
        // Seeds the overlay's controls from the global themeSettings as they stand when the page
        // is built.
        overlay.setValues(themeSettings.primaryHue, themeSettings.secondaryHue, themeSettings.primarySaturationScale,
                          themeSettings.secondarySaturationScale, themeSettings.glowEnabled,
                          themeSettings.glowIntensity);
        addAndMakeVisible(overlay);
        setSize(720, 560);
    }

    void paint(juce::Graphics& g) override { g.fillAll(ui_core::neutralShade(0)); }

    // The view sits 40 px in from each edge while the overlay covers the whole page.
    void resized() override
    {
        view.setBounds(getLocalBounds().reduced(40));
        overlay.setBounds(getLocalBounds());
    }

private:
    std::vector<double> table = std::vector<double>(2048);
    std::atomic<std::uint64_t> version { 1 };
    ui_core::WaveformVisualizer view;
    ui_core::ThemeOverlayPanel overlay;
};
} // namespace

std::unique_ptr<GalleryPage> makePage(const juce::String& name)
{
    if (name == "curve-view")
        return std::make_unique<CurveViewPage>();
    if (name == "theme-overlay")
        return std::make_unique<ThemeOverlayPage>();
    return nullptr;
}
} // namespace gallery
