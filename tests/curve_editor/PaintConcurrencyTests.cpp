#include "ToolTestRig.h"

#include "curve_editor/PaintTool.h"
#include "engine/EventDrivenRenderer.h"
#include "engine/SeamlessTransferFunction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace tool_test;

// Strokes write lane samples on the message thread while the renderer mixes the
// same lanes on its own thread (run under ThreadSanitizer). The strokes go on until
// the renderer has been seen mixing while a stroke was under way, so the two really
// overlap however the threads are scheduled.
TEST(PaintConcurrency, StrokesWhileTheRendererMixes)
{
    ToolRig rig;
    dsp_core::SeamlessTransferFunction::LutState state;
    dsp_core::EventDrivenRenderer renderer(rig.mixer, &state);
    std::atomic<bool> stroking { false };
    std::atomic<int> passes { 0 }, passesDuringStrokes { 0 };
    renderer.setPassObserver([&](double, bool)
    {
        passes.fetch_add(1);
        if (stroking.load())
            passesDuringStrokes.fetch_add(1);
    });
    rig.mixer.setOnChange([&] { renderer.triggerRender(); });

    rig.drawnLane(2, [](double x) { return 0.5 * x; });
    rig.lane(2).oddSymmetryEnabled = true;
    rig.lane(2).amplitude = 1.0;
    auto& tool = *rig.coordinator->getPaintTool();
    auto& brush = rig.controller->getBrushSettings();
    const transfer_function_editor::Services::BrushType types[] = { transfer_function_editor::Services::BrushType::Standard,
                                                                    transfer_function_editor::Services::BrushType::Roller,
                                                                    transfer_function_editor::Services::BrushType::Texture };

    int strokes = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (strokes < 12 || (passesDuringStrokes.load() < 3 && juce::Time::getMillisecondCounter() < deadline))
    {
        brush.setType(types[(strokes / 4) % 3]);
        const double x0 = 0.1 + 0.05 * (strokes % 8);
        stroking.store(true);
        tool.beginStroke(x0, 0.7, false);
        for (int k = 1; k <= 24; ++k)
        {
            tool.continueStroke(x0 + 0.01 * k, 0.3 + 0.02 * k);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
        tool.endStroke();
        stroking.store(false);
        ++strokes;
    }
    EXPECT_GE(passesDuringStrokes.load(), 3) << "the renderer never mixed while a stroke was painted";
    EXPECT_GE(passes.load(), 3);
    EXPECT_EQ(rig.undoNames().size(), std::min(strokes, 50)) << "one step per stroke (the history keeps 50)";

    rig.mixer.setOnChange(nullptr);
    renderer.stop();
    rig.settle();
}
