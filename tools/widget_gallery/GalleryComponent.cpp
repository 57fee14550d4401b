#include "GalleryComponent.h"

#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

namespace gallery
{
namespace
{
constexpr int columnWidth = 620;
constexpr int rowHeight = 44;
} // namespace

struct GalleryComponent::Column
{
    explicit Column(juce::Component& parent)
    {
        title.setStyle(ui_core::makeTextLabelStyle());
        parent.addAndMakeVisible(title);

        const char* names[] = { "Normal", "Hover", "Pressed", "On", "Disabled" };
        for (int i = 0; i < 5; ++i)
        {
            auto b = std::make_unique<ui_core::TextButton>(names[i]);
            b->setStyle(ui_core::makeTextButtonStyle());
            b->setText(names[i]);
            parent.addAndMakeVisible(*b);
            textButtons.push_back(std::move(b));
        }
        textButtons[1]->setState(juce::Button::buttonOver);
        textButtons[2]->setState(juce::Button::buttonDown);
        textButtons[3]->setToggleState(true, juce::dontSendNotification);
        textButtons[4]->setEnabled(false);
    }

    void layout(juce::Rectangle<int> area)
    {
        title.setBounds(area.removeFromTop(24));
        auto row = area.removeFromTop(rowHeight);
        for (auto& b : textButtons)
            b->setBounds(row.removeFromLeft(112).reduced(4));
    }

    ui_core::TextLabel title;
    std::vector<std::unique_ptr<ui_core::TextButton>> textButtons;
};

GalleryComponent::GalleryComponent()
{
    const ThemeSettings saved;
    for (int column = 0; column < 2; ++column)
    {
        if (column == 1)
            setThemeSettings(themeSettings, 0.58f, 0.33f, 1.2f, 0.9f, true, 0.5f);
        cardColours[static_cast<size_t>(column)] = ui_core::getThemePalette()[1];
        accentColours[static_cast<size_t>(column)] = ui_core::getThemePalette()[45];
        columns.push_back(std::make_unique<Column>(*this));
        columns.back()->title.setText(column == 0 ? "Default theme" : "Blue theme");
    }
    setThemeSettings(themeSettings, saved.primaryHue, saved.secondaryHue, saved.primarySaturationScale,
                     saved.secondarySaturationScale, saved.glowEnabled, saved.glowIntensity);
    setSize(2 * columnWidth, 820);
}

GalleryComponent::~GalleryComponent() = default;

void GalleryComponent::paint(juce::Graphics& g)
{
    for (int column = 0; column < 2; ++column)
    {
        g.setColour(cardColours[static_cast<size_t>(column)]);
        g.fillRect(column * columnWidth, 0, columnWidth, getHeight());
    }
}

void GalleryComponent::resized()
{
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i]->layout(juce::Rectangle<int>(static_cast<int>(i) * columnWidth, 0, columnWidth, getHeight()).reduced(16));
}
} // namespace gallery
