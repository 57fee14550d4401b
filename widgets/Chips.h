/*
 * Declares two two-line chip buttons, ToneChip and ModSourceChip, on a shared ChipButton base that
 * sends a right press to onRightClick rather than clicking. Each chip keeps two Style records with
 * setters and getters: ToneChip a normal and a highlight style, ModSourceChip a normal and an
 * active style. Each Style has a defaulted ==, so two records can be compared field by field,
 * fonts and colours included. Both chips start with the value text "Off" and all state flags
 * false. ModSourceChip also keeps a level for its bar.
 */
#pragma once

#include "widgets/ColourHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
// The button under both chips: a right press calls onRightClick and never
// clicks the chip, however the pointer moves or the focus changes before the
// release.
class ChipButton : public juce::Button
{
public:
    using juce::Button::Button;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void focusGained(FocusChangeType cause) override;

    // Called with the mouse event of the right press.
    std::function<void(const juce::MouseEvent&)> onRightClick;

private:
    // Private per-chip flag, kept across the press, drag, focus and release overrides that the
    // right-press rule above spans.
    bool rightPress = false;
};

// A two-line chip with a caption and a value text; right-click calls
// onRightClick and never clicks the chip.
class ToneChip : public ChipButton
{
public:
    // Defaults are written in the shared colour constants; backgroundColour starts transparent,
    // whose alpha byte of 0 the colour helpers count as not set.
    struct Style
    {
        juce::Colour textColour { colours::grey };
        juce::Colour valueColour { colours::grey };
        juce::Colour activeValueColour { colours::white };
        int rowGap = 2;
        juce::Colour backgroundColour { colours::transparent };
        juce::Colour hoverFillColour { colours::white };
        // A fraction, not a byte; hoverOutlineAlpha below is likewise a fraction.
        float hoverFillAlpha = 0.1f;
        juce::Colour hoverOutlineColour { colours::white };
        float hoverOutlineAlpha = 0.3f;
        float hoverOutlineWidth = 1.0f;
        float cornerRadius = 4.0f;
        juce::Font valueFont { 12.0f };
        juce::Font labelFont { 12.0f };
        int paddingX = 6;
        int paddingY = 4;

        // Member-wise comparison; any single differing field, a font included, makes two records
        // unequal.
        bool operator==(const Style&) const = default;
    };

    // The default argument also makes this the default constructor, with an empty caption.
    explicit ToneChip(const juce::String& caption = {});
    ~ToneChip() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void setStyle(const Style& newStyle);
    void setHighlightStyle(const Style& newStyle);
    void setValueText(const juce::String& text);
    void setActive(bool shouldBeActive);

    const Style& getStyle() const noexcept { return style; }
    const Style& getHighlightStyle() const noexcept { return highlightStyle; }
    const juce::String& getValueText() const noexcept { return valueText; }
    bool isActive() const noexcept { return active; }
    bool isHovered() const noexcept { return hovered; }

    // Plain public field: assigning it runs no code, so nothing repaints until the caller asks for
    // it.
    bool selected = false;
    // Also a plain field; setting it alone is enough to make usesHighlight true, even with the
    // chip neither hovered nor selected.
    bool linkedHighlight = false;

private:
    // True when any one of the three flags is set; for example, selected with no hover still
    // counts.
    bool usesHighlight() const noexcept { return hovered || selected || linkedHighlight; }

    Style style;
    Style highlightStyle;
    juce::String label;
    // The chip reads "Off" until setValueText is called.
    juce::String valueText { "Off" };
    bool active = false;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToneChip)
};

// A two-line chip for a modulation source slot: a caption and either a value
// text or a live level bar.
class ModSourceChip : public ChipButton
{
public:
    struct Style
    {
        juce::Colour textColour { colours::grey };
        juce::Colour valueColour { colours::grey };
        juce::Colour activeValueColour { colours::white };
        int rowGap = 2;
        juce::Colour backgroundColour { colours::transparent };
        juce::Colour hoverFillColour { colours::white };
        float hoverFillAlpha = 0.1f;
        juce::Colour hoverOutlineColour { colours::white };
        float hoverOutlineAlpha = 0.3f;
        float hoverOutlineWidth = 1.0f;
        float cornerRadius = 4.0f;
        juce::Font valueFont { 12.0f };
        juce::Font labelFont { 12.0f };
        int paddingX = 6;
        int paddingY = 4;
        // Chooses between the two forms of the second line: a value text or a live level bar.
        bool showBar = false;
        float barHeight = 10.0f;
        float barOutlineWidth = 1.0f;
        float barInset = 2.0f;
        float barCornerRadius = 4.0f;
        juce::Colour barColour { colours::grey };
        juce::Colour barOnColour { colours::white }; // not used by the chip
        juce::Colour barOutlineColour { colours::grey };
        juce::Colour barOutlineOnColour { colours::white }; // not used by the chip
        juce::Colour barTrackColour { colours::transparent };

        bool operator==(const Style&) const = default;
    };

    // Also the default constructor, with an empty name.
    explicit ModSourceChip(const juce::String& name = {});
    ~ModSourceChip() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void setStyle(const Style& newStyle);
    void setActiveStyle(const Style& newStyle);
    void setSelected(bool shouldBeSelected);
    void setActive(bool shouldBeActive);
    // Clamped to [0, 1]; stored and repainted only when it moves by 0.0001 or more.
    void setLevel(double newLevel);
    void setValueText(const juce::String& text);

    const Style& getStyle() const noexcept { return style; }
    const Style& getActiveStyle() const noexcept { return activeStyle; }
    float getLevel() const noexcept { return level; }
    bool isSelected() const noexcept { return selected; }
    bool isActive() const noexcept { return active; }
    bool isHovered() const noexcept { return hovered; }

private:
    Style style;
    Style activeStyle;
    juce::String valueText { "Off" };
    bool selected = false;
    bool active = false;
    bool hovered = false;
    // Kept as a float although setLevel takes a double; getLevel returns this stored value, not
    // the value passed in.
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModSourceChip)
};
} // namespace ui_core
