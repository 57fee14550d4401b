#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace gallery
{
// Every widget of the kit in its states, in two columns: the default theme on
// the left, a second theme on the right.
class GalleryComponent : public juce::Component
{
public:
    GalleryComponent();
    ~GalleryComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The card colour of each column's theme (neutral shade 1), for checks.
    juce::Colour getCardColour(int column) const { return cardColours[static_cast<size_t>(column)]; }
    juce::Colour getAccentColour(int column) const { return accentColours[static_cast<size_t>(column)]; }

private:
    struct Column;
    std::vector<std::unique_ptr<Column>> columns;
    std::array<juce::Colour, 2> cardColours;
    std::array<juce::Colour, 2> accentColours;
};
} // namespace gallery
