#pragma once

#include "engine/EquationSlot.h"
#include "engine/HarmonicBasis.h"
#include "engine/LaneMixer.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace transfer_function_editor
{
// The answer to applying an expression: the error text is empty on success.
struct UnifiedExpressionResult
{
    bool success = false;
    juce::String error;
};

// Compiles, validates and renders the equation lanes of the lane mixer. Keeps
// one compiled slot per lane index so a morph change re-renders without
// compiling. Message thread only.
class EquationLaneRenderer
{
public:
    static constexpr int numSlots = 100;
    static constexpr int basisHarmonics = 40;

    explicit EquationLaneRenderer(dsp_core::LaneMixer& mixer);
    ~EquationLaneRenderer();

    // Validates text and, on success, makes the selected lane an equation lane
    // rendered from it.
    UnifiedExpressionResult applyExpression(const juce::String& text, bool normalize);

    // Renders every equation lane at the morph position.
    void renderEquationLanes(double morph);

    // How many lanes the last renderEquationLanes call wrote.
    int getLastRenderedLaneCount() const noexcept { return lastRenderedLaneCount; }

    std::function<int()> getSelectedLane;
    std::function<double()> getMorphPosition;

private:
    dsp_core::LaneMixer& mixer;
    std::array<std::unique_ptr<dsp_core::EquationSlot>, numSlots> slots;
    std::shared_ptr<const dsp_core::HarmonicBasis> basis;
    std::vector<double> scratch;
    int lastRenderedLaneCount = 0;
};
} // namespace transfer_function_editor
