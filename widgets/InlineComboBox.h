#pragma once

#include "widgets/ComboBoxPopupLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace ui_core
{
// The system's choice widget: closed it shows an upper-case caption above the
// selected item's text; clicked it opens a pop-up menu of its items with a tick
// at the selected one. Items may be separators and toggle items (id 100) that
// report a click but leave the selection alone.
class InlineComboBox : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int toggleItemId = 100;

    struct Item
    {
        juce::String text;      // shown in the menu
        juce::String shortText; // shown in the closed box when not empty
        int id = 0;
        bool isSeparator = false;
        std::function<bool()> isTicked; // toggle items only
        bool menuHidden = false;        // shown when selected, never offered in the menu
    };

    struct Style
    {
        juce::Font textFont { 14.0f };
        juce::Font labelFont { 14.0f };
        int justification = juce::Justification::centred;
        juce::Colour labelColour { colours::grey };
        juce::Colour textColour { colours::white };
        int labelGap = 2;
        juce::Colour hoverFillColour { colours::transparent };
        float hoverFillAlpha = 0.05f;
        juce::Colour hoverOutlineColour { colours::lightGrey };
        float hoverOutlineAlpha = 0.8f;
        float hoverOutlineWidth = 1.0f;
        float cornerRadius = 4.0f;
        int paddingX = 6;
        int paddingY = 6;
        ComboBoxPopupLookAndFeel::Style popup {};

        bool operator==(const Style&) const = default;
    };

    explicit InlineComboBox(const juce::String& labelText = {});
    ~InlineComboBox() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    void addItem(const juce::String& text, int id, const juce::String& shortText = {});
    // An item the box can show (set from elsewhere) but the menu does not offer.
    void addShownOnlyItem(const juce::String& text, int id, const juce::String& shortText = {});
    void addToggleItem(const juce::String& text, std::function<bool()> isTicked);
    void addSeparator();

    void setSelectedId(int id);
    int getSelectedId() const noexcept { return selectedId; }

    const std::vector<Item>& getItems() const noexcept { return items; }
    const juce::String& getLabel() const noexcept { return label; }
    bool isHovered() const noexcept { return hovered; }
    bool isMenuOpen() const noexcept { return menuOpen; }

    // The menu of the current items, each entry with its own action. The
    // actions hold a safe pointer and do nothing once the box is gone.
    juce::PopupMenu buildPopupMenu();
    void showPopupMenu();

    // The text the closed box shows.
    virtual juce::String getShownText() const;

    ComboBoxPopupLookAndFeel& getPopupLookAndFeel() noexcept { return popupLookAndFeel; }

    std::function<void(int)> onChange;

protected:
    // 1 while the box and its ancestors are enabled, else 0.4.
    float enablementFactor() const;
    void paintHover(juce::Graphics& g) const;
    juce::Rectangle<int> innerArea() const;

    Style style;
    ComboBoxPopupLookAndFeel popupLookAndFeel;
    bool menuOpen = false;
    juce::String label;
    std::vector<Item> items;
    int selectedId = -1;
    bool hovered = false;

private:
    void itemPicked(int id, bool isToggle);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InlineComboBox)
};

// The same box drawn without the caption.
class CompactComboBox : public InlineComboBox
{
public:
    using InlineComboBox::InlineComboBox;

    void paint(juce::Graphics& g) override;
    juce::String getShownText() const override;
};
} // namespace ui_core
