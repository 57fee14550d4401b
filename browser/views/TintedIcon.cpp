#include "browser/views/TintedIcon.h"

namespace Gui
{
std::unique_ptr<juce::Drawable> makeTintedIcon(const char* svgText, juce::Colour colour)
{
    if (svgText == nullptr)
        return nullptr;
    juce::XmlDocument document(juce::String::fromUTF8(svgText));
    const auto svg = document.getDocumentElement();
    // The framework's reader accepts a cut-off document; an icon must be whole.
    if (svg == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;
    auto drawable = juce::Drawable::createFromSVG(*svg);
    if (drawable == nullptr)
        return nullptr;
    drawable->replaceColour(juce::Colour(0xff607d8b), colour);
    drawable->replaceColour(juce::Colour(0xff000000), colour);
    return drawable;
}
} // namespace Gui
