#pragma once

#include "widgets/ColourHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace ui_core
{
// A copy of a drawing with black replaced by the given colour, in fills and
// strokes alike.
std::unique_ptr<juce::Drawable> makeTintedCopy(const juce::Drawable& drawing, juce::Colour colour);

// Parses SVG text into a drawing; null when the text does not parse.
std::unique_ptr<juce::Drawable> parseSvg(const char* svgText);

// A button showing one SVG icon drawn in black, recoloured per state by
// tinted copies made once per style or icon change.
class IconButton : public juce::Button
{
public:
    struct Style
    {
        juce::Colour iconColour { colours::lightGrey };
        juce::Colour iconHoverColour { colours::white };
        juce::Colour iconDownColour { colours::grey };
        juce::Colour iconDisabledColour { colours::grey };
        juce::Colour backgroundColour { colours::transparent };
        juce::Colour backgroundHoverColour { colours::transparent };
        juce::Colour backgroundDownColour { colours::transparent };
        juce::Colour focusColour { colours::transparent };
        juce::Colour iconOnColour { colours::transparent };
        juce::Colour backgroundOnColour { colours::transparent }; // not read by the button
        juce::Colour onOutlineColour { colours::transparent };
        float hoverAlpha = 0.0f;
        float downAlpha = 0.0f;
        float onAlpha = 0.0f;          // not read by the button
        float onHoverAlpha = 0.0f;     // not read by the button
        float onDownAlpha = 0.0f;      // not read by the button
        float cornerRadius = 6.0f;
        int iconPadding = 6;
        int iconSize = 24;
        bool showFocusRing = false;
        int reserved = 0; // not read by the button

        bool operator==(const Style&) const = default;
    };

    explicit IconButton(const juce::String& name = {});
    ~IconButton() override;

    void resized() override;
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Parses the SVG text; a text that does not parse leaves the button without an icon.
    void setIcon(const char* svgText);
    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    bool hasIcon() const noexcept { return icon != nullptr; }
    // How many times the tinted copies were rebuilt (for tests).
    int getTintRebuildCount() const noexcept { return tintRebuilds; }

    enum TintState
    {
        normalTint,
        hoverTint,
        downTint,
        disabledTint,
        onTint,
        numTints
    };
    const juce::Drawable* getTintedCopy(TintState state) const noexcept { return tinted[static_cast<size_t>(state)].get(); }

private:
    void rebuildTints();
    void layoutTints();

    Style style;
    std::unique_ptr<juce::Drawable> icon;
    std::array<std::unique_ptr<juce::Drawable>, numTints> tinted;
    int tintRebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IconButton)
};
} // namespace ui_core
