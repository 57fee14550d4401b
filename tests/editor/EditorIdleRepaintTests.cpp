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

// Waits (capped) until half a second goes by without a paint, then counts the paints
// of the next second. Only the order of events matters, not how fast this machine is:
// a loaded machine settles later, and a view that never settles shows its paints.
int paintsAtRest(ui_core::WaveformVisualizer& view)
{
    for (int waited = 0; waited < 20000; waited += 500)
        if (paintsDuring(view, 500) == 0)
            break;
    // Another test's window on the shared display may uncover this one now and
    // then (one paint); a view that does not rest paints in every second.
    int fewest = paintsDuring(view, 1000);
    for (int i = 0; i < 2 && fewest > 0; ++i)
        fewest = juce::jmin(fewest, paintsDuring(view, 1000));
    return fewest;
}
} // namespace

TEST(EditorIdleRepaint, CurveViewPaintsNothingAtRestInEveryState)
{
    QVX_REQUIRE_DISPLAY();
    widget_test::DefaultThemeGuard guard;
    setThemeSettings(themeSettings, 0.011f, 0.086f, 1.0f, 1.0f, true, 0.716f);
    EditorRig rig;
    auto& editor = rig.open();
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
    setThemeSettings(themeSettings, 0.011f, 0.086f, 1.0f, 1.0f, false, 0.716f);
    editor.applyThemeToEditor();
    ASSERT_FALSE(view.getStyle().glowEnabled);
    view.markCurvesChanged();
    EXPECT_EQ(paintsAtRest(view), 0) << "glow off";

    // Audio, then silence: the input range falls to exactly 0 and the view stops with it.
    setThemeSettings(themeSettings, 0.011f, 0.086f, 1.0f, 1.0f, true, 0.716f);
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

    editor.removeFromDesktop();
}
