#pragma once

#include "widgets/TogglePillbox.h"

namespace ui_core
{
// A small pill split into "N" and "L" halves, each lit while its switch is on. A
// click on a half asks the owner to toggle that switch; the owner writes the state.
class MixerIndicatorPillbox : public juce::Component, public juce::SettableTooltipClient
{
public:
    MixerIndicatorPillbox() = default;

    std::function<void(bool)> onNToggled;
    std::function<void(bool)> onLToggled;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

    void setStyle(const TogglePillbox::Style& newStyle);
    const TogglePillbox::Style& getStyle() const noexcept { return style; }
    int getPreferredWidth() const;

    void setNOn(bool on);
    void setLOn(bool on);
    bool isNOn() const noexcept { return nOn; }
    bool isLOn() const noexcept { return lOn; }

    void paint(juce::Graphics&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

private:
    TogglePillbox::Style style;
    bool nOn = false, lOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MixerIndicatorPillbox)
};
} // namespace ui_core
