/*
 * Builds a TransferFunctionPanel over an editing_test::ControllerRig inside a plain parent
 * component, and replaces the panel's menu presenter so each menu is stored in lastMenu, its
 * result callback in pick and the count in menusShown, instead of a popup being shown. Tests drive
 * the panel, inspect lastMenu with the text, tick and lookup helpers, then call pick with an item
 * id to play the user's answer. steps() reads the undo names from the rig's undo manager.
 */
#pragma once

#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/ToolCoordinator.h"
#include "curve_editor/TransferFunctionPanel.h"
#include "panels/EditorPanel.h"
#include "tests/curve_editor/CurveEditorTestSupport.h"
#include "widgets/IconButton.h"
#include "widgets/WaveformVisualizer.h"

namespace curve_editor_test
{
using transfer_function_editor::TransferFunctionPanel;

// A controller over the default lanes and a transfer-function panel on a
// stand-in window content. Menus are captured instead of shown.
struct PanelRig
{
    // The window is 40 px larger each way so the panel sits at (20, 20) inside it; selecting lane
    // -1 starts the rig with no lane selected.
    explicit PanelRig(int width = 900, int height = 600)
    {
        window.setBounds(0, 0, width + 40, height + 40);
        rig.controller->selectLane(-1);
        panel = std::make_unique<TransferFunctionPanel>(*rig.controller);
        // Each new menu replaces the stored callback, so only the latest menu can be answered
        // through pick unless a test copied it first.
        panel->menuPresenterForTests = [this](const juce::PopupMenu& menu, std::function<void(int)> onResult)
        {
            lastMenu = menu;
            pick = std::move(onResult);
            ++menusShown;
        };
        window.addAndMakeVisible(*panel);
        panel->setBounds(20, 20, width, height);
    }

    ~PanelRig()
    {
        // The panel is deleted first, then queued messages run while rig, declared first and so
        // destroyed last, still exists.
        panel.reset();
        widget_test::pumpMessages();
    }

    // Selects a lane of the given content type through the controller.
    void selectLaneOfType(int lane, int contentType)
    {
        // The type is a raw int; the option-button test pairs 0 with the harmonic tool, 1 paint, 2
        // spline, 3 equation and 4 preset.
        rig.mixer.getLane(lane).contentType = static_cast<dsp_core::LaneMixer::ContentType>(contentType);
        rig.controller->selectLane(lane);
        // A spline lane holds its anchors, fitted to its curve when it became one.
        if (contentType == 2 && rig.mixer.getLane(lane).splineAnchors.empty())
            rig.controller->fitSplineToSelectedLane({});
    }

    void settleLayout()
    {
        // Runs messages until the panel's layout animation stops, so later checks see the final
        // geometry.
        pumpUntil([this] { return !panel->isLayoutAnimating(); });
    }

    // Separators are skipped; submenus are searched by default.
    juce::StringArray menuTexts(bool includeSubMenus = true) const
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it(lastMenu, includeSubMenus); it.next();)
            if (!it.getItem().isSeparator)
                texts.add(it.getItem().text);
        return texts;
    }

    juce::StringArray tickedItems() const
    {
        juce::StringArray ticked;
        for (juce::PopupMenu::MenuItemIterator it(lastMenu, true); it.next();)
            if (it.getItem().isTicked)
                ticked.add(it.getItem().text);
        return ticked;
    }

    // The pointer refers into lastMenu and is only valid until the next menu replaces it.
    const juce::PopupMenu::Item* findItem(const juce::String& text) const
    {
        for (juce::PopupMenu::MenuItemIterator it(lastMenu, true); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    ui_core::IconButton& button(const char* id) const { return *panel->getButton(id); }
    ui_core::WaveformVisualizer& view() const { return *panel->getCurveView(); }
    juce::StringArray steps() { return undoSteps(rig.undoManager); }

    editing_test::ControllerRig rig;
    juce::Component window;
    std::unique_ptr<TransferFunctionPanel> panel;
    juce::PopupMenu lastMenu;
    std::function<void(int)> pick;
    int menusShown = 0;
};
} // namespace curve_editor_test
