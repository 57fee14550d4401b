/*
 * Each maker copies the shared rotary style and puts one theme palette entry, read at call time,
 * into both its value arc colour and its accent colour.
 */
#include "panels/KnobStyles.h"

#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

namespace ui_panels
{
namespace
{
ui_core::Rotary3DKnob::Style withArc(int paletteEntry)
{
    auto style = ui_core::makeRotary3DKnobStyle();
    const auto colour = ui_core::getThemePalette()[static_cast<std::size_t>(paletteEntry)];
    style.valueArcColour = colour;
    style.accentColour = colour;
    return style;
}
} // namespace

ui_core::Rotary3DKnob::Style makeBaseKnobStyle() { return withArc(45); }
ui_core::Rotary3DKnob::Style makeAccentKnobStyle() { return withArc(8); }
ui_core::Rotary3DKnob::Style makeDimmedKnobStyle() { return withArc(11); }
} // namespace ui_panels
