#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace ui_panels
{
// A row container: items are gathered into groups, groups into a left, a
// centre and a right section, with separators between groups. The strip owns
// its items.
class HorizontalStrip : public juce::Component
{
public:
    struct Style
    {
        juce::Colour fillColour { 0xff000000 };
        float fillAlpha = 1.0f;
        juce::Colour borderColour { 0xffffffff };
        float borderAlpha = 0.0f;
        float borderWidth = 1.0f;
        float cornerRadius = 8.0f;
        float shadowAlpha = 0.08f;
        int shadowOffsetY = 1;
        int shadowRadius = 2;
        int itemGap = 16;
        int paddingX = 12;
        int paddingY = 0;
        juce::Colour separatorColour { 0xffffffff };
        float separatorAlpha = 0.0f;
        float separatorWidth = 1.0f;
        float separatorInset = 0.25f;

        bool operator==(const Style&) const = default;
    };

    enum Section : juce::uint8
    {
        left = 0,
        centre = 1,
        right = 2
    };

    struct Item
    {
        std::unique_ptr<juce::Component> component;
        juce::uint8 stretch = 0;
        juce::uint8 startsGroup = 0;
        juce::uint8 section = centre;
        juce::uint8 joinedToPrevious = 0;
    };

    HorizontalStrip();
    ~HorizontalStrip() override;

    // Takes the component over, shows it and lays the row out again.
    juce::Component* addItem(std::unique_ptr<juce::Component> component, bool stretch, bool startsGroup,
                             int section, bool joinedToPrevious);

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    void setCentreOffset(int offset);
    int getCentreOffset() const noexcept { return centreOffset; }

    void layoutItems();
    const std::vector<float>& getSeparators() const noexcept { return separators; }
    const std::vector<Item>& getItems() const noexcept { return items; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    Style style;
    std::vector<Item> items;
    std::vector<float> separators;
    int centreOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HorizontalStrip)
};
} // namespace ui_panels
