#pragma once

#include "widgets/ColourHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace ui_core
{
// The logo button: six single-colour SVG layers drawn in a 6.35-unit square,
// each recoloured from the theme for the normal and the hovered state.
class MultiLayerLogoButton : public juce::Button
{
public:
    static constexpr int numLayers = 6;
    static constexpr float layerUnits = 6.35f;

    struct Style
    {
        std::array<juce::Colour, numLayers> layerColours {};
        std::array<juce::Colour, numLayers> hoverLayerColours {};
        int logoSize = 30;
        int logoPadding = 3;
        float cornerRadius = 8.0f;
        juce::Colour reservedColour { colours::transparent }; // not read by the button
        juce::Colour hoverBackgroundColour { colours::transparent };
        float hoverBackgroundAlpha = 0.0f;

        bool operator==(const Style&) const = default;
    };

    explicit MultiLayerLogoButton(const juce::String& name = {});
    ~MultiLayerLogoButton() override;

    void resized() override;
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    // Drops the tinted copies and makes a normal and a hover copy of every
    // present layer, then lays them out.
    void rebuildTintedLayers();

    // The transform that places a layer drawn in the 6.35-unit square.
    juce::AffineTransform getLayerTransform() const;

    std::array<std::unique_ptr<juce::Drawable>, numLayers> layers;

private:
    void layoutLayers();

    Style style;
    std::array<std::unique_ptr<juce::Drawable>, numLayers> normalLayers;
    std::array<std::unique_ptr<juce::Drawable>, numLayers> hoverLayers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MultiLayerLogoButton)
};
} // namespace ui_core
