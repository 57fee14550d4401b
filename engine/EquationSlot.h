#pragma once

#include "engine/EquationEvaluator.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace dsp_core
{

class HarmonicBasis;

// An equation text split at ";" into its base part (a function of x) and its
// harmonic part (the amplitude of harmonic n).
struct ParsedEquation
{
    juce::String baseExpression;
    juce::String harmonicExpression;
    bool hasBaseExpression = false;
    bool hasHarmonicExpression = false;
};

ParsedEquation parseEquationText(const juce::String& text);

// One lane's compiled equation. Renders onto the 16384-point grid either per
// point (base mode) or as a sum of harmonics 1..40 (harmonic mode).
class EquationSlot
{
public:
    static constexpr int maxEquationHarmonic = 40;

    // Replaces whatever the slot held; on failure the slot is left empty.
    bool compile(const juce::String& text, bool normalize);

    // Fills out with 16384 values at the given morph position. False when
    // nothing is compiled or a value is not finite.
    bool render(double morph, const HarmonicBasis& basis, std::vector<double>& out);

    bool isCompiled() const { return evaluator != nullptr; }

    std::unique_ptr<EquationEvaluator> evaluator;
    juce::String text;
    bool normalize = true;
    bool harmonicMode = false;
};

} // namespace dsp_core
