#pragma once

#include "browser/PresetBrowserController.h"
#include "browser/views/PresetBrowserPanel.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace browser_test
{
// The window content the panel sits in: overlays and menus land here.
struct PanelHost : juce::Component
{
    PanelHost() { setSize(900, 640); }
};

// A fixture library, both controllers opened over it, and a panel over one
// of them inside a host the size of an editor window.
struct PanelRig
{
    explicit PanelRig(int kind = 0, juce::Rectangle<int> panelBounds = { 0, 0, 900, 640 }) : kindUsed(kind)
    {
        top.onLoadFile = [this](const juce::File& f) { loaded.add(f); };
        lane.onLoadLaneFile = [this](const juce::File& f) { loaded.add(f); };
        top.onClose = [this] { ++closes; };
        lane.onClose = [this] { ++closes; };
        controller().open();
        panel = std::make_unique<Gui::PresetBrowserPanel>(controller());
        host.addAndMakeVisible(*panel);
        panel->setBounds(panelBounds);
        panel->resetView();  // as the host does each time it shows the browser
    }

    ~PanelRig()
    {
        panel.reset();
        widget_test::pumpMessages(5);
    }

    Service::PresetBrowserController& controller() { return kindUsed == 1 ? lane : top; }

    int indexOf(const juce::String& name)
    {
        const auto& rows = controller().results;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name)
                return int(i);
        return -1;
    }

    Gui::PresetBrowserListView::Content& content() { return panel->getListView().getContent(); }

    // A press on the list content at a row and an x measured from the content's right edge.
    void clickRow(int row, int fromRight, juce::ModifierKeys mods = widget_test::leftButton)
    {
        auto& c = content();
        c.mouseDown(widget_test::mouseAt(c, float(c.getWidth() - fromRight), float(row * 32 + 16), mods));
    }

    void clickRowText(int row) { clickRow(row, content().getWidth() - 20); }

    void doubleClickRow(int row)
    {
        auto& c = content();
        c.mouseDoubleClick(widget_test::mouseAt(c, 20.0f, float(row * 32 + 16)));
    }

    bool press(int keyCode, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0)
    {
        return panel->keyPressed(juce::KeyPress(keyCode, mods, text));
    }

    // The context menu open over the host, if any.
    Gui::ContextMenuOverlay* menu()
    {
        for (auto* child : host.getChildren())
            if (auto* overlay = dynamic_cast<Gui::ContextMenuOverlay*>(child))
                return overlay;
        return nullptr;
    }

    // The labels of the open menu, "|"-joined; empty without a menu.
    juce::String menuLabels()
    {
        juce::StringArray labels;
        if (auto* overlay = menu())
            for (auto* child : overlay->getMenu().getChildren())
                if (auto* button = dynamic_cast<ui_core::TextButton*>(child))
                    labels.add(button->getText());
        return labels.joinIntoString("|");
    }

    // Chooses an item of the open menu and lets the menu go.
    void chooseMenuItem(const juce::String& label)
    {
        auto* overlay = menu();
        ASSERT_NE(overlay, nullptr);
        for (auto* child : overlay->getMenu().getChildren())
            if (auto* button = dynamic_cast<ui_core::TextButton*>(child); button != nullptr && button->getText() == label)
            {
                // The click arrives as a posted message, late on a loaded
                // machine: wait until the menu has acted and gone.
                button->triggerClick();
                const auto deadline = juce::Time::getMillisecondCounter() + 20000;
                while (menu() != nullptr && juce::Time::getMillisecondCounter() < deadline)
                    widget_test::pumpMessages(5);
                widget_test::pumpMessages(5);
                return;
            }
        FAIL() << "no item " << label;
    }

    void closeMenu()
    {
        // Clicks outside the menu until no menu is left: on a loaded machine a
        // menu can still be on its way when the first click is sent.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        for (;;)
        {
            if (auto* overlay = menu())
            {
                const auto inside = overlay->getMenu().getBounds();
                const juce::Point<int> corner(overlay->getWidth() - 1, overlay->getHeight() - 1);
                const auto at = inside.contains(corner) ? juce::Point<int>(0, 0) : corner;
                overlay->mouseDown(widget_test::mouseAt(*overlay, (float) at.x, (float) at.y));
            }
            widget_test::pumpMessages(5);
            if (menu() == nullptr || juce::Time::getMillisecondCounter() >= deadline)
                break;
        }
    }

    int treeRow(const juce::String& label, Service::PresetType type)
    {
        const auto& rows = panel->getTreeView().getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].label == label && rows[i].type == type)
                return int(i);
        return -1;
    }

    FixtureTree tree;
    int kindUsed = 0;
    Service::PresetBrowserController top { &tree.library, &tree.patches, &tree.curves, 0 };
    Service::PresetBrowserController lane { &tree.library, &tree.patches, &tree.curves, 1 };
    juce::Array<juce::File> loaded;
    int closes = 0;
    PanelHost host;
    std::unique_ptr<Gui::PresetBrowserPanel> panel;
};

// An online row of the catalogue mirror as the community source gives it.
inline Service::BrowserItem onlineRow(const juce::String& name, const juce::String& slug,
                                      Service::PresetType type = Service::PresetType::plugin)
{
    Service::BrowserItem item;
    item.isOnline = true;
    item.name = name;
    item.remoteSlug = slug;
    item.type = type;
    item.artist = "Someone";
    return item;
}
} // namespace browser_test
