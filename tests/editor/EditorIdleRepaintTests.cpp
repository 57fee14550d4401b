// The open window at rest: the curve view paints nothing once its glow has settled,
// whatever state the window is in.
#include "EditorWindowSupport.h"
#include "../widgets/WidgetTestSupport.h"
#include "pipeline/AudioInputFifo.h"
#include "support/SkipOrFail.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
// Paints of the view while the message loop runs for the given time.
int paintsDuring(ui_core::WaveformVisualizer& view, int ms)
{
    const int before = view.getPaintCount();
    pump(ms);
    return view.getPaintCount() - before;
}

// Whether the view has come to rest: no paint asked for, and its glow (when on) neither
// given up nor still building up. A glow given up while painting was slow (the audio
// a moment ago) comes back only after a rest, and then builds up over its transition
// frames: on a slow build on a loaded machine that paints about twice a second for
// many seconds, long after the view first went half a second without a paint.
bool settled(const ui_core::WaveformVisualizer& view)
{
    if (view.isPaintPending())
        return false;
    if (! view.getStyle().glowEnabled)
        return true;
    return ! view.isLowQuality() && view.getMainGlowState().transitionCounter == 0
           && view.getLaneGlowState().transitionCounter == 0;
}

// Waits (capped) until the view has settled and half a second goes by without a paint,
// then counts the paints of the next second. Only the order of events matters, not how
// fast this machine is: a loaded machine settles later, and a view that never settles
// shows its paints.
int paintsAtRest(ui_core::WaveformVisualizer& view)
{
    for (int waited = 0; waited < 40000; waited += 500)
        if (paintsDuring(view, 500) == 0 && settled(view))
            break;
    // Another test's window on the shared display may uncover this one now and
    // then (one paint); a view that does not rest paints in every second.
    int fewest = paintsDuring(view, 1000);
    for (int i = 0; i < 2 && fewest > 0; ++i)
        fewest = juce::jmin(fewest, paintsDuring(view, 1000));
    return fewest;
}
void setGlowTheme(bool glow)
{
    setThemeSettings(themeSettings, 0.011f, 0.086f, 1.0f, 1.0f, glow, 0.716f);
}

// A fresh instance's window opened with the glow on; the theme is restored afterwards.
struct GlowingWindow
{
    widget_test::DefaultThemeGuard guard;
    bool glowOn = (setGlowTheme(true), true);
    EditorRig rig;
    PluginProcessorEditor& editor = rig.open();
};
} // namespace

TEST(EditorIdleRepaint, CurveViewPaintsNothingAtRestInEveryState)
{
    QVX_REQUIRE_DISPLAY();
    GlowingWindow window;
    auto& rig = window.rig;
    auto& editor = window.editor;
    ASSERT_TRUE(showOnDesktop(editor));
    auto& view = *editor.getCurveArea()->getCurveView();
    auto& controller = *rig.processor->getController();

    // A fresh instance: no lane selected, glow on.
    ASSERT_TRUE(view.getStyle().glowEnabled);
    ASSERT_LT(controller.getSelectedLane(), 0);
    EXPECT_TRUE(pumpUntil([&] { return view.getPaintCount() > 0; }));
    EXPECT_EQ(paintsAtRest(view), 0) << "fresh, no lane selected";
    EXPECT_EQ(view.getLaneGlowState().transitionCounter, 0);

    // A lane selected: its curve glows under the main curve, then settles.
    controller.addLane(-1);
    controller.selectLane(0);
    ASSERT_GE(controller.getSelectedLane(), 0);
    EXPECT_EQ(paintsAtRest(view), 0) << "lane selected";

    // Glow off.
    setGlowTheme(false);
    editor.applyThemeToEditor();
    ASSERT_FALSE(view.getStyle().glowEnabled);
    view.markCurvesChanged();
    EXPECT_EQ(paintsAtRest(view), 0) << "glow off";

    // Audio, then silence: the input range falls to exactly 0 and the view stops with it.
    setGlowTheme(true);
    editor.applyThemeToEditor();
    auto& tap = rig.processor->getInputFifo();
    tap.prepare(2);
    juce::AudioBuffer<double> block(2, 256);
    block.clear();
    block.setSample(0, 100, 0.9);
    ASSERT_EQ(tap.write(block), 256);
    ASSERT_TRUE(pumpUntil([&] { return editor.getInputMeter().level > 0.5; }));
    ASSERT_TRUE(pumpUntil([&] { return editor.getInputMeter().level == 0.0; }, 20000))
        << "the meter never reached 0: " << editor.getInputMeter().level;
    EXPECT_EQ(view.getInputRange(), juce::Range<double>());
    EXPECT_EQ(paintsAtRest(view), 0) << "after silence following audio";

    // A hiss below -100 dBFS keeps arriving: too faint to show, so nothing is painted.
    juce::Random random(7);
    const auto paintsDuringHiss = [&](int ms)
    {
        const int before = view.getPaintCount();
        for (int elapsed = 0; elapsed < ms; elapsed += 20)
        {
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample(channel, i, (random.nextDouble() * 2.0 - 1.0) * 0.9e-5);
            tap.write(block);
            pump(20);
        }
        return view.getPaintCount() - before;
    };
    int fewest = paintsDuringHiss(1000);
    for (int i = 0; i < 2 && fewest > 0; ++i)
        fewest = juce::jmin(fewest, paintsDuringHiss(1000));
    EXPECT_EQ(fewest, 0) << "a hiss below the meter's floor";
    EXPECT_EQ(editor.getInputMeter().level, 0.0);

    editor.removeFromDesktop();
}

TEST(EditorIdleRepaint, ALargeViewOnASlowMachineKeepsItsGlowAndGetsItBackAtRest)
{
    QVX_REQUIRE_DISPLAY();
    GlowingWindow window;
    auto& rig = window.rig;
    auto& editor = window.editor;
    auto& view = *editor.getCurveArea()->getCurveView();
    // Every paint takes 15 ms more than it would, as on a busy machine.
    view.setPaintDelay(15);
    ASSERT_TRUE(showOnDesktop(editor, 1000, 1000));
    ASSERT_TRUE(view.getStyle().glowEnabled);
    ASSERT_GE(view.getWidth(), 800);
    const auto glowStands = [&] {
        const auto& glow = view.getMainGlowState();
        if (! glow.lastRenderTraced || ! glow.accumulation.isValid())
            return false;
        const juce::Image::BitmapData data(glow.accumulation, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                if (data.getPixelColour(x, y).getAlpha() > 0)
                    return true;
        return false;
    };

    // Opened: the glow builds up over slow paints of a curve at rest and stands.
    EXPECT_TRUE(pumpUntil([&] { return view.getPaintCount() > 0; }));
    EXPECT_EQ(paintsAtRest(view), 0);
    EXPECT_FALSE(view.isLowQuality()) << "the build-up cost the glow";
    EXPECT_TRUE(glowStands());

    // A stroke: the curve changes at every tick for a while; slow paints of a moving curve
    // give the glow up.
    auto& controller = *rig.processor->getController();
    controller.addLane(-1);
    controller.selectLane(0);
    bool gaveUp = false;
    for (int step = 0; step < 200 && ! gaveUp; ++step)
    {
        controller.setSelectedLaneHarmonic(step % 2 == 0 ? 2 : 3);
        pump(20);
        gaveUp = view.isLowQuality();
    }
    EXPECT_TRUE(gaveUp) << "slow paints of a moving curve kept the glow";

    // At rest the glow comes back, builds up and stands; the view then rests.
    EXPECT_TRUE(pumpUntil([&] { return ! view.isLowQuality(); }, 20000)) << "the glow never came back";
    EXPECT_EQ(paintsAtRest(view), 0);
    EXPECT_FALSE(view.isLowQuality());
    EXPECT_TRUE(glowStands()) << "the view rests without its glow";

    view.setPaintDelay(0);
    editor.removeFromDesktop();
}
