#include "ToolTestRig.h"

#include "curve_editor/PaintTool.h"
#include "engine/EventDrivenRenderer.h"
#include "engine/SeamlessTransferFunction.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tool_test;

// Strokes write lane samples on the message thread while the renderer mixes the
// same lanes on its own thread (run under ThreadSanitizer).
TEST(PaintConcurrency, StrokesWhileTheRendererMixes)
{
    ToolRig rig;
    dsp_core::SeamlessTransferFunction::LutState state;
    dsp_core::EventDrivenRenderer renderer(rig.mixer, &state);
    std::atomic<int> passes { 0 };
    renderer.setPassObserver([&](double, bool) { passes.fetch_add(1); });
    rig.mixer.setOnChange([&] { renderer.triggerRender(); });

    rig.drawnLane(2, [](double x) { return 0.5 * x; });
    rig.lane(2).oddSymmetryEnabled = true;
    rig.lane(2).amplitude = 1.0;
    auto& tool = *rig.coordinator->getPaintTool();
    auto& brush = rig.controller->getBrushSettings();

    int strokes = 0;
    for (const auto type : { transfer_function_editor::Services::BrushType::Standard, transfer_function_editor::Services::BrushType::Roller,
                             transfer_function_editor::Services::BrushType::Texture })
    {
        brush.setType(type);
        for (int s = 0; s < 4; ++s, ++strokes)
        {
            tool.beginStroke(0.1 + 0.05 * s, 0.7, false);
            for (int k = 1; k <= 24; ++k)
            {
                tool.continueStroke(0.1 + 0.05 * s + 0.01 * k, 0.3 + 0.02 * k);
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            }
            tool.endStroke();
        }
    }
    for (int i = 0; i < 500 && passes.load() < 3; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_GE(passes.load(), 3);
    EXPECT_EQ(rig.undoNames().size(), strokes);

    rig.mixer.setOnChange(nullptr);
    renderer.stop();
    rig.settle();
}
