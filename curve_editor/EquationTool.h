#pragma once

#include "curve_editor/EditingToolBase.h"
#include "editing/EventEmitter.h"
#include "widgets/ErrorOverlayPanel.h"
#include "widgets/InlineToggleButton.h"
#include "widgets/TextEditor.h"

#include <memory>

namespace transfer_function_editor
{
// The editing tool of equation lanes: an expression field and a "norm" toggle.
// Return applies the expression to the selected lane as one step; an invalid
// expression raises the full-window error overlay. Message thread.
class EquationTool : public EditingToolBase
{
public:
    explicit EquationTool(Controllers::CurveEditorController& controller);
    ~EquationTool() override;

    void activate(const Snapshot& snapshot) override;
    void deactivate() override;
    void resized() override;

    ui_core::TextEditor& getExpressionField() noexcept { return expressionField; }
    ui_core::InlineToggleButton& getNormalizeToggle() noexcept { return normalizeToggle; }
    ui_core::ErrorOverlayPanel* getErrorOverlay() const noexcept { return errorOverlay.get(); }

    // What Return in the field does.
    void applyExpression();

    static constexpr const char* defaultExpression = "tanh(2x)";

private:
    void showError(const juce::String& message);
    void dismissErrorOverlay();

    ui_core::TextEditor expressionField { "TextEditor" };
    ui_core::InlineToggleButton normalizeToggle { "norm" };
    tfe::SubscriptionToken equationTextToken;
    std::unique_ptr<ui_core::ErrorOverlayPanel> errorOverlay;

    JUCE_DECLARE_WEAK_REFERENCEABLE(EquationTool)
};
} // namespace transfer_function_editor
