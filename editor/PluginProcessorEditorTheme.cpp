/*
 * Reapplies the current theme across the editor: each part registered through addThemedPart is
 * restyled from one stored list, then the settings panel, the shape overlay and any open dialogs,
 * and a repaint follows. Each part carries a restyle action, run once when it is registered and
 * again on every theme change, plus a check that reports whether the part still shows the theme's
 * style, which checkThemedStyles gathers per live component.
 */
#include "editor/PluginProcessorEditor.h"

#include "community/dialogs/DialogStyles.h"
#include "widgets/StyleMakers.h"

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
    // The dialogs that are open now; the others take the theme when they are made.
    if (manageAccountOverlay != nullptr)
        applyDialogStyles(manageAccountOverlay->getDialog());
    if (updateOverlay != nullptr)
        applyDialogStyles(updateOverlay->getDialog());
    if (deviceAuthOverlay != nullptr)
        applyDialogStyles(deviceAuthOverlay->getDialog());
}

void PluginProcessorEditor::addThemedPart(juce::Component& component, std::function<void()> restyle,
                                          std::function<bool()> matches)
{
    // Entries whose components have been deleted are pruned on each registration, so the list does
    // not keep growing as parts are made and destroyed.
    std::erase_if(themedParts, [](const ThemedPart& part) { return part.component == nullptr; });
    // Runs before the entry is stored, so a new part starts out in the current theme.
    restyle();
    themedParts.push_back({ &component, std::move(restyle), std::move(matches) });
}

void PluginProcessorEditor::themedRing(ui_core::Rotary3DKnob& knob)
{
    // Both actions hold a SafePointer: once the knob is deleted, the restyle does nothing and the
    // check reports false.
    juce::Component::SafePointer<ui_core::Rotary3DKnob> safe(&knob);
    addThemedPart(
        knob,
        [safe]
        {
            if (safe != nullptr)
                safe->setDepthRingStyle(ui_core::makeModDepthRingStyle());
        },
        [safe]
        {
            return safe != nullptr && safe->getDepthRing() != nullptr
                   && safe->getDepthRing()->style == ui_core::makeModDepthRingStyle();
        });
}

std::vector<std::pair<juce::Component*, bool>> PluginProcessorEditor::checkThemedStyles() const
{
    std::vector<std::pair<juce::Component*, bool>> result;
    // Deleted components are skipped, so the result lists only live parts, each paired with
    // whether its style still matches.
    for (const auto& part : themedParts)
        if (part.component != nullptr)
            result.emplace_back(part.component.getComponent(), part.matches());
    return result;
}
