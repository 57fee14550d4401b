#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace gallery
{
// Every widget of the kit in its states (normal, hover, pressed, on, disabled,
// editing), in two columns: the default theme on the left and a second theme
// on the right.
class GalleryComponent : public juce::Component
{
public:
    static constexpr int columnWidth = 640;
    static constexpr int galleryHeight = 850;

    GalleryComponent();
    ~GalleryComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Puts the widgets into their shown states; call once the window is up.
    void applyStates();

    // The card colour (palette entry 1) and accent colour (palette entry 45)
    // of each column's theme.
    juce::Colour getCardColour(int column) const { return cardColours[static_cast<size_t>(column)]; }
    juce::Colour getAccentColour(int column) const { return accentColours[static_cast<size_t>(column)]; }

private:
    struct Column;
    std::vector<std::unique_ptr<Column>> columns;
    std::array<juce::Colour, 2> cardColours;
    std::array<juce::Colour, 2> accentColours;
};
} // namespace gallery
