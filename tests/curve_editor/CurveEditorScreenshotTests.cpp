// Real windows under Xvfb: the curve editor panel with the paint tool and
// with the spline tool, the lane mixer in Scan mode and the lane value card,
// saved as PNGs for a look.
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/LaneValueEditCard.h"
#include "support/ScreenshotBackdrop.h"
#include "support/WindowScreenshot.h"
#include "tests/curve_editor/TransferFunctionPanelRig.h"
#include "widgets/InlineComboBox.h"
#include "widgets/Rotary3DKnob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace curve_editor_test;

namespace
{
// The editor's background with a transfer-function panel on it, the curve
// view fed with the mixed table as the editor shell would.
struct PanelWindow : juce::Component
{
    // Sizes the window to 940 by 640 and mixes once at construction, so the curve view has a table
    // before the first paint.
    explicit PanelWindow(editing_test::ControllerRig& r) : rig(r)
    {
        setOpaque(true);
        panel = std::make_unique<transfer_function_editor::TransferFunctionPanel>(*rig.controller);
        addAndMakeVisible(*panel);
        setSize(940, 640);
        remix();
    }

    // remix hands the view raw pointers to table and version. Members are destroyed in reverse
    // order, which would free those two before the panel, so the panel is reset first.
    ~PanelWindow() override { panel.reset(); }

    void remix()
    {
        // The table is rebuilt at 16384 samples and mixed into from the lanes, and the version is
        // bumped so the view sees new data.
        table.assign(16384, 0.0);
        rig.mixer.mix(table.data());
        version.store(version.load() + 1);
        auto* view = panel->getCurveView();
        view->setTableSource(table.data(), &version, 16384, 1024);
        // What the editor shell does on each display refresh: the selected
        // lane's curve and the spline anchors.
        std::vector<juce::Point<double>> lane;
        const int selected = rig.controller->getSelectedLane();
        // The overlay takes every 32nd sample of the selected lane, 512 points, and maps index i
        // to 2 i / 16383 - 1. Index 0 lands at -1 and the last one taken, 16352, just short of 1.
        // With no valid selection the overlay is empty.
        if (rig.mixer.isValidLane(selected))
            for (int i = 0; i < 16384; i += 32)
                lane.push_back({ 2.0 * i / 16383.0 - 1.0, rig.mixer.getLane(selected).curve[(size_t) i] });
        panel->setLaneOverlayCurve(lane);
        view->setSplineAnchors(panel->getToolCoordinator().getSplineAnchorMarkers());
    }

    void paint(juce::Graphics& g) override { g.fillAll(ui_core::getThemePalette()[5]); }
    void resized() override { panel->setBounds(getLocalBounds().reduced(20)); }

    editing_test::ControllerRig& rig;
    std::unique_ptr<transfer_function_editor::TransferFunctionPanel> panel;
    std::vector<double> table;
    std::atomic<std::uint64_t> version { 1 };
};

// Loads the saved file and counts distinct colours on a 7-pixel grid. More than 20 counts as a
// drawn window, and an unreadable file counts as not drawn.
bool looksDrawn(const juce::File& file)
{
    const auto image = juce::ImageFileFormat::loadFrom(file);
    if (image.isNull())
        return false;
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return colours.size() > 20;
}
} // namespace

TEST(CurveEditorScreenshots, PaintAndSplineTools)
{
    widget_test::DefaultThemeGuard theme;
    editing_test::ControllerRig rig;
    for (int i = 0; i < rig.mixer.getNumLanes(); ++i)
        rig.mixer.setLaneAmplitude(i, i < 3 ? 0.8 - 0.2 * i : 0.05 * (i % 4));
    rig.mixer.setLaneCurve(0, editing_test::tabulate([](double x) { return std::tanh(3.0 * x) * 0.9; }));
    rig.mixer.getLane(0).contentType = dsp_core::LaneMixer::ContentType::Drawn;
    rig.mixer.getLane(0).customName = "Drive";
    // The selection is cleared before the window exists and lane 0 is selected after, so the panel
    // receives the change. pumpUntil then waits out the layout animation.
    rig.controller->selectLane(-1);

    PanelWindow window(rig);
    rig.controller->selectLane(0);
    pumpUntil([&] { return !window.panel->isLayoutAnimating(); });
    window.panel->handleBrushMenuResult(2);
    window.panel->setGridStrength(transfer_function_editor::TransferFunctionPanel::GridStrength::Medium);
    // Remixing after the brush and grid changes makes the shot show the current state.
    window.remix();
    const auto paintShot = test_support::saveWindowScreenshot(window, "Curve editor - paint", "curve-panel-paint.png");
    EXPECT_TRUE(looksDrawn(paintShot));

    rig.controller->enterSplineTool("Enter Spline Mode");
    pumpUntil([&] { return !window.panel->isLayoutAnimating(); });
    window.remix();
    const auto splineShot = test_support::saveWindowScreenshot(window, "Curve editor - spline", "curve-panel-spline.png");
    EXPECT_TRUE(looksDrawn(splineShot));
}

TEST(CurveEditorScreenshots, LaneMixerInScanModeAndTheValueCard)
{
    widget_test::DefaultThemeGuard theme;
    editing_test::ControllerRig rig;
    setLaneCount(rig, 8);
    for (int i = 0; i < 8; ++i)
        rig.mixer.setLaneAmplitude(i, 0.15 + 0.1 * i);
    rig.mixer.getLane(2).customName = "Warm";

    struct MixerWindow : juce::Component
    {
        explicit MixerWindow(editing_test::ControllerRig& r) : panel(*r.controller)
        {
            setOpaque(true);
            addAndMakeVisible(panel);
            setSize(720, 200);
        }
        void paint(juce::Graphics& g) override { g.fillAll(ui_core::getThemePalette()[5]); }
        void resized() override { panel.setBounds(getLocalBounds().reduced(16)); }
        transfer_function_editor::LaneMixerPanel panel;
    };

    {
        // Each window lives in its own block, so the first is gone before the second is built on
        // the same rig.
        MixerWindow window(rig);
        window.panel.activate(rig.controller->captureSnapshot());
        // Synchronous notification lets the morph listeners update before the shot; mode 1 is
        // Scan.
        window.panel.getMorphKnob().setValue(0.4, juce::sendNotificationSync);
        window.panel.setMixerModeDisplay(1);
        const auto shot = test_support::saveWindowScreenshot(window, "Lane mixer - Scan", "lane-mixer-scan.png");
        EXPECT_TRUE(looksDrawn(shot));
        // The panel is deactivated while the window and its panel still exist.
        window.panel.deactivate();
    }
    {
        MixerWindow window(rig);
        window.setSize(720, 300);
        window.panel.activate(rig.controller->captureSnapshot());
        // The taller window with the panel at its foot leaves room above for the value card. The
        // lane 3 depth is changed through the mixer, so refresh is needed for the panel to show
        // it.
        window.panel.setBounds(16, 150, 688, 134);
        rig.mixer.setLaneBlendDepth(3, -0.35);
        window.panel.refresh();
        // Open after the window is up, so that the card covers the window's content.
        juce::Component::SafePointer<transfer_function_editor::LaneMixerPanel> panel(&window.panel);
        // The SafePointer turns the posted call into a no-op if the window is gone before it runs.
        juce::MessageManager::callAsync([panel] {
            if (panel != nullptr)
                panel->showValueCard(3, false);
        });
        const auto shot = test_support::saveWindowScreenshot(window, "Lane value card", "value-card.png");
        EXPECT_TRUE(looksDrawn(shot));
        window.panel.deactivate();
    }
}
