/*
 * Parses an SVG icon once and keeps five recoloured copies of it, one per button state. The copies
 * are rebuilt when the icon or the style changes, and refitted to a centred square when the button
 * is resized. rebuildTints must run before layoutTints, because layout sets transforms on the
 * copies that rebuild has just made. paintButton draws the background for enabled buttons, then
 * the copy chosen for the current state, then the focus ring and the toggle outline.
 */
#include "widgets/IconButton.h"

namespace ui_core
{
std::unique_ptr<juce::Drawable> makeTintedCopy(const juce::Drawable& drawing, juce::Colour colour)
{
    auto copy = drawing.createCopy();
    copy->replaceColour(juce::Colours::black, colour);
    return copy;
}

std::unique_ptr<juce::Drawable> parseSvg(const char* svgText)
{
    if (svgText == nullptr)
        return {};
    auto xml = juce::parseXML(juce::String::fromUTF8(svgText));
    if (xml == nullptr || !xml->hasTagName("svg"))
        return {};
    return juce::Drawable::createFromSVG(*xml);
}

IconButton::IconButton(const juce::String& name) : juce::Button(name)
{
    setWantsKeyboardFocus(true);
}

IconButton::~IconButton() = default;

void IconButton::setIcon(const char* svgText)
{
    icon = parseSvg(svgText);
    rebuildTints();
    layoutTints();
    repaint();
}

void IconButton::setStyle(const Style& newStyle)
{
    // Setting an equal style again makes no copies and leaves the rebuild count unchanged.
    if (newStyle == style)
        return;
    style = newStyle;
    rebuildTints();
    layoutTints();
    repaint();
}

void IconButton::rebuildTints()
{
    // Clearing first means that an icon which failed to parse leaves no copies from the old icon
    // to be drawn.
    for (auto& t : tinted)
        t.reset();
    if (icon == nullptr)
        return;
    ++tintRebuilds;
    tinted[normalTint] = makeTintedCopy(*icon, style.iconColour);
    tinted[hoverTint] = makeTintedCopy(*icon, style.iconHoverColour);
    tinted[downTint] = makeTintedCopy(*icon, style.iconDownColour);
    tinted[disabledTint] = makeTintedCopy(*icon, style.iconDisabledColour);
    tinted[onTint] = makeTintedCopy(*icon, style.iconOnColour);
}

void IconButton::layoutTints()
{
    if (icon == nullptr)
        return;
    const float p = static_cast<float>(style.iconPadding);
    const float s = static_cast<float>(style.iconSize);
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // The square is centred in the padded area. For example, with w=40, h=30, p=6 and s=24:
    // x=(40-12)/2+6-12=8 and y=(30-12)/2+6-12=3. When the padding exceeds half the size, max
    // clamps the area to 0 and the square sits at p-s/2.
    const juce::Rectangle<float> square(std::max(0.0f, w - 2.0f * p) / 2.0f + p - s / 2.0f,
                                        std::max(0.0f, h - 2.0f * p) / 2.0f + p - s / 2.0f, s, s);
    // A zero or negative icon size leaves every copy with the transform it already had.
    if (s <= 0.0f)
        return;
    for (auto& t : tinted)
        if (t != nullptr)
            t->setTransformToFit(square, juce::RectanglePlacement::centred);
}

void IconButton::resized()
{
    layoutTints();
}

void IconButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const bool enabled = isEnabled();

    // A disabled button gets no background at all. When the button is enabled, the down state
    // takes precedence over hover.
    if (enabled)
    {
        juce::Colour background;
        if (down)
            background = withAlpha(style.backgroundDownColour, style.downAlpha);
        else if (highlighted)
            background = withAlpha(style.backgroundHoverColour, style.hoverAlpha);
        else
            background = style.backgroundColour;
        if (isColourVisible(background))
        {
            g.setColour(background);
            g.fillRoundedRectangle(bounds, style.cornerRadius);
        }
    }

    // Precedence is disabled, then toggled on, then down, then hover, so a toggled button keeps
    // its on colour while it is pressed.
    TintState state = normalTint;
    if (!enabled)
        state = disabledTint;
    else if (getToggleState())
        state = onTint;
    else if (down)
        state = downTint;
    else if (highlighted)
        state = hoverTint;
    if (auto* drawing = tinted[state].get())
        drawing->draw(g, 1.0f);

    // The outline is inset by half a pixel, so a 1-pixel stroke falls on whole pixels inside the
    // bounds. The width and height are clamped at 0 for tiny buttons.
    const juce::Rectangle<float> outline(0.5f, 0.5f, std::max(0.0f, bounds.getWidth() - 1.0f),
                                         std::max(0.0f, bounds.getHeight() - 1.0f));
    if (style.showFocusRing && hasKeyboardFocus(true))
    {
        g.setColour(style.focusColour);
        g.drawRoundedRectangle(outline, style.cornerRadius, 1.0f);
    }
    // The toggle outline is drawn after the focus ring, so it covers the ring when both are shown.
    if (getToggleState())
    {
        g.setColour(style.onOutlineColour);
        g.drawRoundedRectangle(outline, style.cornerRadius, 1.0f);
    }
}
} // namespace ui_core
