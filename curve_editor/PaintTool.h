#pragma once

#include "curve_editor/EditingToolBase.h"

namespace transfer_function_editor
{
// The editing tool of drawn lanes. Starts paint strokes (one gesture each) and
// repeats the dab every 50 ms while a brush that repeats is held still. The tool
// coordinator routes the curve view's mouse events here.
class PaintTool : public EditingToolBase, private juce::Timer
{
public:
    explicit PaintTool(Controllers::CurveEditorController& controller);
    ~PaintTool() override;

    void activate(const Snapshot& snapshot) override;
    void deactivate() override;

    // Opens the stroke's gesture (unless continued) and paints its first position.
    void beginStroke(double x01, double y01, bool continued);
    // Paints a further position of the stroke.
    void continueStroke(double x01, double y01);
    // Stops the repeat, marks the lane drawn, publishes and commits "Paint Stroke".
    void endStroke();

    bool isStroking() const noexcept { return stroking; }
    double getLastX() const noexcept { return lastX; }
    void setLastX(double x) noexcept { lastX = x; }
    void stopRepeat() { stopTimer(); }
    bool isRepeating() const { return isTimerRunning(); }

    // The repeat step, also callable from tests.
    void timerCallback() override;

    static constexpr int repeatIntervalMs = 50;

private:
    double lastX = 0.0;
    bool stroking = false;
    // The lane's odd symmetry is judged once the tool shows a lane, at the first
    // stroke, inside that stroke's step.
    bool symmetryUnjudged = false;
};
} // namespace transfer_function_editor
