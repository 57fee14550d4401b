/*
 * Turns equation text into lane curves. applyExpression parses and checks the text and the
 * selected lane, compiles a new slot and renders it at the current morph into the scratch buffer,
 * then writes the curve, the equation content type and the text under the lane lock, and only then
 * keeps the slot. renderEquationLanes reuses those slots under the same lock, recompiling one
 * whenever its text no longer matches its lane's, and counts the lanes it writes.
 */
#include "editing/EquationLaneRenderer.h"

namespace transfer_function_editor
{
namespace
{
// The content type value that marks a lane as an equation lane, both when set and when tested.
constexpr int contentEquation = 3;
}

EquationLaneRenderer::EquationLaneRenderer(dsp_core::LaneMixer& m)
    : mixer(m), basis(dsp_core::HarmonicBasis::onGrid(basisHarmonics))
{
    scratch.reserve(16384);
}

EquationLaneRenderer::~EquationLaneRenderer() = default;

UnifiedExpressionResult EquationLaneRenderer::applyExpression(const juce::String& text, bool normalize)
{
    const auto parsed = dsp_core::parseEquationText(text);
    if (parsed.hasBaseExpression && parsed.hasHarmonicExpression)
        return { false, "Combined f(x); f(n) is no longer supported. Use one expression per lane." };
    if (!parsed.hasBaseExpression && !parsed.hasHarmonicExpression)
        return { false, "Expression cannot be empty" };

    // Without an installed callback the lane is -1, which the range check rejects.
    const int lane = getSelectedLane ? getSelectedLane() : -1;
    if (lane < 0 || lane >= mixer.getNumLanes())
        return { false, "No lane selected" };

    // The slot is compiled and rendered before the lane is touched, so rejected text leaves the
    // lane and its old slot unchanged.
    auto slot = std::make_unique<dsp_core::EquationSlot>();
    if (!slot->compile(text, normalize))
    {
        if (parsed.hasBaseExpression)
            return { false, "Invalid base expression: " + parsed.baseExpression.trim() };
        return { false, "Invalid harmonic expression: " + parsed.harmonicExpression.trim() };
    }

    const double morph = getMorphPosition ? getMorphPosition() : 0.0;
    if (!slot->render(morph, *basis, scratch))
    {
        if (parsed.hasBaseExpression)
            return { false, "Base expression produces invalid values (NaN or infinity) in the input range [-1, 1]" };
        return { false, "Harmonic expression produces invalid values (NaN or infinity)" };
    }

    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
        // Checked again because the lane lock was not held while compiling and rendering.
        if (lane >= mixer.getNumLanes())
            return { false, "No lane selected" }; // a host restore removed it meanwhile
        mixer.setLaneCurve(lane, scratch);
        mixer.getLane(lane).contentType = static_cast<dsp_core::LaneMixer::ContentType>(contentEquation);
        mixer.publishContentChange();
        mixer.getLane(lane).equationText = text;
    }

    slots[static_cast<size_t>(lane)] = std::move(slot);
    return { true, {} };
}

void EquationLaneRenderer::renderEquationLanes(double morph)
{
    // A host may restore a state on its own thread meanwhile; it rewrites the
    // lanes under the lane lock.
    const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
    lastRenderedLaneCount = 0;
    // Lanes at index numSlots or above are never re-rendered.
    const int count = std::min(mixer.getNumLanes(), numSlots);
    for (int i = 0; i < count; ++i)
    {
        auto& lane = mixer.getLane(i);
        if (static_cast<int>(lane.contentType) != contentEquation)
            continue;

        auto& slot = slots[static_cast<size_t>(i)];
        // A restore may have rewritten the lane's text, so a stale slot is rebuilt, always
        // normalized.
        if (slot == nullptr || !slot->isCompiled() || slot->text != lane.equationText)
        {
            auto fresh = std::make_unique<dsp_core::EquationSlot>();
            // A lane whose text fails to compile or render keeps its previous curve and is not
            // counted.
            if (!fresh->compile(lane.equationText, true))
                continue;
            slot = std::move(fresh);
        }

        if (!slot->render(morph, *basis, scratch))
            continue;
        mixer.setLaneCurve(i, scratch);
        ++lastRenderedLaneCount;
    }
}
} // namespace transfer_function_editor
