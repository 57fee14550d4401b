#pragma once

#include "curve_editor/MorphEditTool.h"
#include "curve_editor/TransferFunctionPanel.h"

#include <functional>
#include <memory>

namespace transfer_function_editor
{
// What the magic commands are run with.
struct MagicCommandContext
{
    Controllers::CurveEditorController* controller = nullptr;
};

// The panel's parts that need the tools' own headers.
struct TransferFunctionPanel::ToolParts
{
    std::unique_ptr<MorphEditTool> morphEditTool;
    MagicCommandContext magicContext;
    // True from a right-button press on the curve view until its release.
    bool rightButtonSequence = false;
};

// The 6 px bar between the tool area and the curve view: dragging it resizes
// the lane mixer (or, beside the lane preset browser, the tool area).
class TransferFunctionPanel::ResizeHandle : public juce::Component
{
public:
    ResizeHandle() { setMouseCursor(juce::MouseCursor::UpDownResizeCursor); }

    std::function<void()> onDragStart;
    std::function<void(int)> onDrag;

    void mouseDown(const juce::MouseEvent&) override
    {
        if (onDragStart)
            onDragStart();
    }

    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (onDrag)
            onDrag(juce::roundToInt(e.position.y - e.mouseDownPosition.y));
    }

    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

    void paint(juce::Graphics& g) override
    {
        const float w = getWidth() * 0.15f;
        const juce::Rectangle<float> pill((getWidth() - w) * 0.5f, getHeight() * 0.5f - 1.0f, w, 2.0f);
        g.setColour(juce::Colours::white.withAlpha(isMouseOver() ? 0.4f : 0.15f));
        g.fillRoundedRectangle(pill, 1.0f);
    }
};
} // namespace transfer_function_editor
