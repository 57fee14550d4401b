#include "curve_editor/PaintTool.h"

#include "editing/CurveEditorController.h"

#include <utility>

namespace transfer_function_editor
{
PaintTool::PaintTool(Controllers::CurveEditorController& c) : EditingToolBase(c)
{
    setInterceptsMouseClicks(false, false);
}

PaintTool::~PaintTool()
{
    // A stroke never outlives the tool: it ends as its step.
    endStroke();
}

void PaintTool::activate(const Snapshot&)
{
    // Showing a lane changes nothing saved: the verdict waits for the first stroke.
    symmetryUnjudged = true;
}

void PaintTool::deactivate()
{
    stopTimer();
}

void PaintTool::beginStroke(double x01, double y01, bool continued)
{
    auto& handler = controller.getPaintOperationHandler();
    if (!continued)
    {
        controller.beginGesture();
        // The stroke owns the gesture: a lane operation, a tool switch, undo or redo
        // ends it first, so the stroke is a step of its own and the rest of the
        // press paints nothing.
        controller.setGestureOwner([this] { endStroke(); }, "Paint Stroke");
        if (std::exchange(symmetryUnjudged, false))
            controller.detectOddSymmetry();
        handler.beginStroke();
        stroking = true;
        if (auto* strategy = controller.getBrushSettings().strategy.get())
        {
            strategy->beginStroke();
            if (strategy->repeatsWhileHeld())
                startTimer(repeatIntervalMs);
        }
    }
    lastX = x01;
    handler.paintAt(x01, y01, continued);
    controller.setLastPaintIndex(handler.getLastPaintedIndex());
}

void PaintTool::continueStroke(double x01, double y01)
{
    if (!stroking)
        return;
    auto& handler = controller.getPaintOperationHandler();
    lastX = x01;
    handler.paintAt(x01, y01, true);
    controller.setLastPaintIndex(handler.getLastPaintedIndex());
}

void PaintTool::endStroke()
{
    stopTimer();
    if (!stroking)
        return;
    stroking = false;
    auto& handler = controller.getPaintOperationHandler();
    handler.endStroke();

    auto& mixer = controller.getLaneMixer();
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
        const int lane = handler.targetLane();
        if (mixer.isValidLane(lane))
        {
            mixer.getLane(lane).contentType = dsp_core::LaneMixer::ContentType::Drawn;
            mixer.publishContentChange();
        }
    }
    controller.commitGesture("Paint Stroke");
}

void PaintTool::timerCallback()
{
    auto* strategy = controller.getBrushSettings().strategy.get();
    if (strategy == nullptr || !strategy->repeatsWhileHeld() || !stroking)
    {
        stopTimer();
        return;
    }
    if (controller.getLastPaintIndex() < 0)
        return;
    strategy->tick(0.05);
    auto& handler = controller.getPaintOperationHandler();
    handler.paintAt(lastX, 0.5, true);
    controller.setLastPaintIndex(handler.getLastPaintedIndex());
}
} // namespace transfer_function_editor
