/*
 * Shows an expression text field and a "norm" toggle side by side. Pressing Return sends the field
 * text and the toggle state to the controller's applyUnifiedExpression. On success the field
 * tooltip is cleared; on failure the message goes into the tooltip and an error panel is attached
 * to the topmost ancestor component. While the tool is active, a subscription keeps the field in
 * step with equation-text events. The panel is owned here but parented elsewhere, so every
 * teardown path detaches it from its parent before it is freed.
 */
#include "curve_editor/EquationTool.h"

#include "editing/CurveEditorController.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

#include <algorithm>

namespace transfer_function_editor
{
EquationTool::EquationTool(Controllers::CurveEditorController& c) : EditingToolBase(c)
{
    const auto& palette = ui_core::getThemePalette();
    auto fieldStyle = ui_core::makeTextEditorStyle();
    fieldStyle.highlightColour = palette[49];
    fieldStyle.focusedOutlineColour = palette[25];
    expressionField.setStyle(fieldStyle);
    expressionField.setTextToShowWhenEmpty("Enter f(x) or f(n)", palette[11]);
    expressionField.onReturnPressed = [this] { applyExpression(); };
    addAndMakeVisible(expressionField);

    normalizeToggle.setStyle(ui_core::makeInlineToggleButtonStyle());
    normalizeToggle.setButtonText("norm");
    normalizeToggle.setToggleState(true, juce::dontSendNotification);
    normalizeToggle.setTooltip("Normalize equation output to [-1, 1]");
    addAndMakeVisible(normalizeToggle);
}

EquationTool::~EquationTool()
{
    // The panel's parent is the root component, not this tool, so it must be removed there before
    // the unique_ptr deletes it; otherwise the root would keep a pointer to a destroyed child.
    if (errorOverlay != nullptr && errorOverlay->getParentComponent() != nullptr)
        errorOverlay->getParentComponent()->removeChildComponent(errorOverlay.get());
}

void EquationTool::resized()
{
    // The tool keeps a 4-pixel margin on each side, and any width below 9 leaves nothing usable.
    // For example, a width of 200 gives usable 192, a 48-wide toggle at x 148, and a field at x 4
    // with width 140.
    const int usable = getWidth() >= 9 ? getWidth() - 8 : 0;
    const int toggleWidth = std::min(usable, 48);
    const int fieldPart = usable - toggleWidth;
    const int height = std::max(getHeight(), 0);
    normalizeToggle.setBounds(4 + fieldPart, 0, toggleWidth, height);
    expressionField.setBounds(4, 0, std::max(fieldPart - 4, 0), height);
}

void EquationTool::activate(const Snapshot& snapshot)
{
    // Snapshot text takes priority. The default is used only when the field is empty, so text left
    // from an earlier activation survives when the snapshot carries none.
    if (snapshot.equationText.isNotEmpty())
        expressionField.setText(snapshot.equationText, juce::dontSendNotification);
    else if (expressionField.isEmpty())
        expressionField.setText(defaultExpression, juce::dontSendNotification);
    expressionField.setEnabled(true);
    equationTextToken = controller.subscribe<tfe::events::EquationTextChanged>([this](const tfe::events::EquationTextChanged& e)
    {
        // Empty event text is ignored, so an event can never blank the field.
        if (e.equationText.isNotEmpty())
            expressionField.setText(e.equationText, juce::dontSendNotification);
    });
}

void EquationTool::deactivate()
{
    equationTextToken.reset();
    expressionField.setEnabled(false);
}

void EquationTool::applyExpression()
{
    const auto result = controller.applyUnifiedExpression(expressionField.getText(), normalizeToggle.getToggleState());
    if (result.success)
        expressionField.setTooltip({});
    else
        showError(result.error);
}

void EquationTool::showError(const juce::String& message)
{
    expressionField.setTooltip(message);
    // Any earlier panel is detached before it is replaced, so repeated errors swap one panel for
    // another instead of stacking them.
    if (errorOverlay != nullptr && errorOverlay->getParentComponent() != nullptr)
        errorOverlay->getParentComponent()->removeChildComponent(errorOverlay.get());
    errorOverlay = std::make_unique<ui_core::ErrorOverlayPanel>();
    errorOverlay->setStyle(ui_core::makeErrorOverlayStyle());
    errorOverlay->setTitle("Invalid Expression");
    errorOverlay->setMessage(message);
    errorOverlay->onDismiss = [this] { dismissErrorOverlay(); };

    // The loop climbs to the topmost ancestor so the panel can cover the whole window. If the tool
    // has no parent, root stays as this and the panel is made visible but never added to any
    // component.
    juce::Component* root = this;
    while (root->getParentComponent() != nullptr)
        root = root->getParentComponent();
    errorOverlay->setVisible(true);
    if (root != this)
    {
        root->addChildComponent(errorOverlay.get());
        errorOverlay->setBounds(root->getLocalBounds());
        errorOverlay->toFront(false);
    }
}

void EquationTool::dismissErrorOverlay()
{
    // Removal is queued with callAsync because onDismiss may be running inside the overlay itself,
    // and deleting it synchronously could free that code mid-call. The weak reference turns the
    // queued call into a no-op if the tool has been destroyed in the meantime.
    juce::WeakReference<EquationTool> weakThis(this);
    juce::MessageManager::callAsync([weakThis]
    {
        if (auto* self = weakThis.get())
        {
            if (self->errorOverlay != nullptr && self->errorOverlay->getParentComponent() != nullptr)
                self->errorOverlay->getParentComponent()->removeChildComponent(self->errorOverlay.get());
            self->errorOverlay.reset();
        }
    });
}
} // namespace transfer_function_editor
