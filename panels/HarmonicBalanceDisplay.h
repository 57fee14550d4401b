#pragma once

#include "widgets/TextLabel.h"

namespace ui_components
{
// The read-out above the lane mixer's sliders: "Harmonic Balance" at rest,
// the mix of the lane under the pointer, highlighted, while one is hovered.
class HarmonicBalanceDisplay : public juce::Component
{
public:
    HarmonicBalanceDisplay();
    ~HarmonicBalanceDisplay() override;

    // Lane index under the pointer, negative for none.
    void setHoveredLane(int lane);

    const ui_core::DynamicLabel& getLabel() const noexcept { return label; }

    void resized() override;

private:
    ui_core::DynamicLabel label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HarmonicBalanceDisplay)
};
} // namespace ui_components
