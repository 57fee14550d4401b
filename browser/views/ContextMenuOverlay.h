#pragma once

#include "widgets/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Gui
{
// The browser's themed right-click menu: a transparent cover of its parent
// with a small panel of text buttons at the pointer. Choosing an item runs its
// action and closes the menu; a click anywhere else closes it without one. The
// overlay removes itself from its parent and is deleted once a posted message
// has been delivered, so it may close from inside its own button's click.
class ContextMenuOverlay : public juce::Component
{
public:
    struct Item
    {
        juce::String label;
        std::function<void()> action; // must be set
    };

    static constexpr int menuWidth = 180;
    static constexpr int itemHeight = 28;
    static constexpr float outlineWidth = 1.0f;

    // The anchor is in screen coordinates. The caller adds the overlay to the
    // component it should cover and makes it visible; it does not own it.
    ContextMenuOverlay(std::vector<Item> items, juce::Point<int> anchorOnScreen);
    ~ContextMenuOverlay() override;

    juce::Component& getMenu() noexcept { return *menu; }
    static ui_core::TextButton::Style makeItemStyle();

    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    void place();
    void dismiss();

    std::unique_ptr<juce::Component> menu;
    std::vector<std::unique_ptr<ui_core::TextButton>> buttons;
    std::vector<Item> items;
    juce::Point<int> anchor;
    int menuW = menuWidth;
    int menuH = 0;
    juce::Colour fillColour, borderColour;
    float cornerRadius = 0.0f;
    juce::Component* placedIn = nullptr;
    bool dismissed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ContextMenuOverlay)
};
} // namespace Gui
