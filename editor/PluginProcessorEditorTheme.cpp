#include "editor/PluginProcessorEditor.h"

void PluginProcessorEditor::applyThemeToEditor()
{
    restyleRows();
    restyleChipsAndPanels();
    restyleBrowsers();
    repaint();
}

void PluginProcessorEditor::restyleRows()
{
    // One list, filled as the themed parts are made, serves the first styling and every restyle.
    for (auto& part : themedParts)
        if (part.component != nullptr)
            part.restyle();
}

void PluginProcessorEditor::restyleChipsAndPanels()
{
    restyleSettingsPanel();
    updateModulatorShapeOverlay(); // its line takes the theme's hue
}

std::vector<std::pair<juce::Component*, bool>> PluginProcessorEditor::checkThemedStyles() const
{
    std::vector<std::pair<juce::Component*, bool>> result;
    for (const auto& part : themedParts)
        if (part.component != nullptr)
            result.emplace_back(part.component.getComponent(), part.matches());
    return result;
}
