#pragma once

#include "widgets/ComboBoxPopupLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Service
{
class PresetBrowserController;
}

namespace Gui
{
// A plain browser button that reports clicks: "Init" or "OK".
class PresetBrowserTextButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PresetBrowserTextButton(const juce::String& text);
    ~PresetBrowserTextButton() override;

    std::function<void()> onClick;

    const juce::String& getText() const noexcept { return text; }

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserTextButton)
};

class PresetBrowserInitButton : public PresetBrowserTextButton
{
public:
    PresetBrowserInitButton() : PresetBrowserTextButton("Init") {}
};

class PresetBrowserOkButton : public PresetBrowserTextButton
{
public:
    PresetBrowserOkButton() : PresetBrowserTextButton("OK") {}
};

// Shows the query's sort order and opens a menu of the five orders.
class PresetBrowserSortButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PresetBrowserSortButton(Service::PresetBrowserController& controller);
    ~PresetBrowserSortButton() override;

    std::function<void()> onSortChanged;

    // The label of a sort order; "A-Z" for values outside the five orders.
    static juce::String labelFor(int sortMode);
    // The order of menu item 1 to 5; -1 for any other id.
    static int orderForMenuId(int id);
    // The button's width for the current order: 100, or wider when the label
    // would be cut ("Most Downloaded").
    int preferredWidth() const;

    // The menu as it opens now: five items, the current order ticked.
    juce::PopupMenu buildMenu() const;
    // The answer of the menu: id 0 (dismissed) does nothing.
    void applyMenuChoice(int id);

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    Service::PresetBrowserController& controller;
    ui_core::ComboBoxPopupLookAndFeel menuLook;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PresetBrowserSortButton)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserSortButton)
};

// One removable pill per tag of the query and a "Clear all" link.
class PresetBrowserActiveTagPills : public juce::Component
{
public:
    struct Pill
    {
        juce::String tag;
        juce::Rectangle<int> bounds;
    };

    static constexpr int pillHeight = 22;

    explicit PresetBrowserActiveTagPills(Service::PresetBrowserController& controller);
    ~PresetBrowserActiveTagPills() override;

    std::function<void()> onChanged;

    // Rebuilds the pills from the query; hides the row when it holds no tags.
    void layoutPills();

    const std::vector<Pill>& getPills() const noexcept { return pills; }
    juce::Rectangle<int> getClearAllBounds() const noexcept { return clearAllBounds; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    Service::PresetBrowserController& controller;
    std::vector<Pill> pills;
    juce::Rectangle<int> clearAllBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserActiveTagPills)
};
} // namespace Gui
