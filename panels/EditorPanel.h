#pragma once

#include "widgets/EditorPanelStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace ui_panels
{
// The framed header of the curve editor: a title row (title items centred,
// action items at the right) above a toolbar row (toolbar buttons, and the
// active tool's content beside them), and a body filling what is left. It
// owns none of the components it places; null entries are skipped.
class EditorPanel : public juce::Component
{
public:
    using Style = EditorPanelStyle;

    EditorPanel();
    ~EditorPanel() override;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    void setTitleItems(std::vector<juce::Component*> items);
    void setToolbarButtons(std::vector<juce::Component*> buttons);
    void setActionItems(std::vector<juce::Component*> items);
    void setToolbarContent(juce::Component* content);
    void setBody(juce::Component* newBody);

    const std::vector<juce::Component*>& getTitleItems() const noexcept { return titleItems; }
    const std::vector<juce::Component*>& getToolbarButtons() const noexcept { return toolbarButtons; }
    const std::vector<juce::Component*>& getActionItems() const noexcept { return actionItems; }
    juce::Component* getToolbarContent() const noexcept { return toolbarContent; }
    juce::Component* getBody() const noexcept { return body; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void adoptAll(const std::vector<juce::Component*>& list);
    void layoutTitleRow(juce::Rectangle<int> row);
    void layoutToolbarRow(juce::Rectangle<int> row);

    Style style;
    std::vector<juce::Component*> titleItems;
    std::vector<juce::Component*> toolbarButtons;
    std::vector<juce::Component*> actionItems;
    juce::Component* toolbarContent = nullptr;
    juce::Component* body = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorPanel)
};
} // namespace ui_panels
