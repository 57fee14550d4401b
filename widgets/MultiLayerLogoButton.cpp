/*
 * Draws a logo from up to six Drawable layers, each kept as a normal copy and a hover copy tinted
 * from the style. The copies are rebuilt when the style changes and re-placed when the size
 * changes. paintButton draws the set for the highlight state, over an optional hover background.
 */
#include "widgets/MultiLayerLogoButton.h"

#include "widgets/IconButton.h"

namespace ui_core
{
MultiLayerLogoButton::MultiLayerLogoButton(const juce::String& name) : juce::Button(name)
{
    setWantsKeyboardFocus(false);
}

MultiLayerLogoButton::~MultiLayerLogoButton() = default;

void MultiLayerLogoButton::setStyle(const Style& newStyle)
{
    // Equal styles skip the rebuild, which copies every layer twice.
    if (newStyle == style)
        return;
    style = newStyle;
    rebuildTintedLayers();
    repaint();
}

void MultiLayerLogoButton::rebuildTintedLayers()
{
    for (int i = 0; i < numLayers; ++i)
    {
        const auto index = static_cast<size_t>(i);
        // Both copies are dropped before the null check, so a layer removed since the last rebuild
        // stops drawing.
        normalLayers[index].reset();
        hoverLayers[index].reset();
        if (layers[index] == nullptr)
            continue;
        normalLayers[index] = makeTintedCopy(*layers[index], style.layerColours[index]);
        hoverLayers[index] = makeTintedCopy(*layers[index], style.hoverLayerColours[index]);
    }
    layoutLayers();
}

juce::AffineTransform MultiLayerLogoButton::getLayerTransform() const
{
    const float size = static_cast<float>(style.logoSize);
    const float pad = static_cast<float>(style.logoPadding);
    const float k = size / layerUnits;
    // Centres the logo in the padded area. Example: width 36, padding 3 and logoSize 30 give
    // (36-6)/2 + 3 - 15 = 3, with scale 30 / 6.35.
    const float ox = std::max(0.0f, static_cast<float>(getWidth()) - 2.0f * pad) / 2.0f + pad - size / 2.0f;
    const float oy = std::max(0.0f, static_cast<float>(getHeight()) - 2.0f * pad) / 2.0f + pad - size / 2.0f;
    return juce::AffineTransform::scale(k).translated(ox, oy);
}

void MultiLayerLogoButton::layoutLayers()
{
    const auto transform = getLayerTransform();
    for (auto* set : { &normalLayers, &hoverLayers })
        for (auto& layer : *set)
            if (layer != nullptr)
                layer->setTransform(transform);
}

void MultiLayerLogoButton::resized()
{
    layoutLayers();
}

void MultiLayerLogoButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    if (highlighted && style.hoverBackgroundAlpha > 0.0f)
    {
        g.setColour(withAlpha(style.hoverBackgroundColour, style.hoverBackgroundAlpha));
        g.fillRoundedRectangle(getLocalBounds().toFloat(), style.cornerRadius);
    }
    const auto& set = highlighted ? hoverLayers : normalLayers;
    for (const auto& layer : set)
        if (layer != nullptr)
            layer->draw(g, 1.0f);
}
} // namespace ui_core
