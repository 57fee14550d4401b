/*
 * Compiles equation text into an evaluator and renders it onto the transfer table grid.
 * parseEquationText splits the text into base and harmonic parts; compile keeps the base part when
 * present, else the harmonic one, and records which. render, which returns false until a compile
 * has succeeded, then evaluates the expression in x at every grid point or in n for each harmonic,
 * sums the harmonic shapes through HarmonicBasis, and can scale the result to peak 1.
 */
#include "engine/EquationSlot.h"

#include "engine/HarmonicBasis.h"
#include "engine/TableGrid.h"

#include <cmath>

namespace dsp_core
{

ParsedEquation parseEquationText(const juce::String& text)
{
    ParsedEquation result;
    if (text.trim().isEmpty())
        return result;

    juce::StringArray tokens;
    tokens.addTokens(text, ";", {});

    // A single part is judged by whether it contains an x or X anywhere, even inside a function
    // name: "sin(x)" is a base expression, "1/n" a harmonic one.
    if (tokens.size() == 1)
    {
        const auto token = tokens[0].trim();
        if (token.containsAnyOf("xX"))
        {
            result.baseExpression = token;
            result.hasBaseExpression = true;
        }
        else
        {
            result.harmonicExpression = token;
            result.hasHarmonicExpression = true;
        }
        return result;
    }

    // Parts past the second are ignored; an empty part stays unset, so "; 1/n" holds only a
    // harmonic expression.
    const auto base = tokens[0].trim();
    const auto harmonic = tokens[1].trim();
    if (base.isNotEmpty())
    {
        result.baseExpression = base;
        result.hasBaseExpression = true;
    }
    if (harmonic.isNotEmpty())
    {
        result.harmonicExpression = harmonic;
        result.hasHarmonicExpression = true;
    }
    return result;
}

bool EquationSlot::compile(const juce::String& newText, bool shouldNormalize)
{
    // Cleared first so that every failing return below leaves the slot empty.
    evaluator.reset();
    text.clear();
    normalize = shouldNormalize;
    harmonicMode = false;

    const auto parsed = parseEquationText(newText);
    juce::String expression;
    bool harmonic = false;
    // When both parts are present the base part wins and the harmonic part is not rendered.
    if (parsed.hasBaseExpression)
        expression = parsed.baseExpression;
    else if (parsed.hasHarmonicExpression)
    {
        expression = parsed.harmonicExpression;
        harmonic = true;
    }
    else
        return false;

    // Built in a fresh evaluator and moved in only once it compiles.
    auto candidate = std::make_unique<EquationEvaluator>();
    if (!candidate->compile(expression.toStdString()))
        return false;

    evaluator = std::move(candidate);
    text = newText;
    harmonicMode = harmonic;
    return true;
}

bool EquationSlot::render(double morph, const HarmonicBasis& basis, std::vector<double>& out)
{
    if (evaluator == nullptr)
        return false;

    auto& e = *evaluator;
    e.m = morph;
    out.assign(transferTableSize, 0.0);

    if (!harmonicMode)
    {
        for (int i = 0; i < transferTableSize; ++i)
        {
            e.x = gridX(i);
            const double v = e.value();
            if (!std::isfinite(v))
                return false;
            out[(size_t) i] = v;
        }
    }
    else
    {
        const int harmonics = basis.maxHarmonic;
        // Sized maxHarmonic + 1 because basis.evaluate returns 0 for fewer coefficients; index 0
        // and harmonics above 40 stay 0.
        std::vector<double> coefficients((size_t) std::max(harmonics, 0) + 1, 0.0);
        for (int k = 1; k <= std::min(harmonics, maxEquationHarmonic); ++k)
        {
            e.n = k;
            const double v = e.value();
            if (!std::isfinite(v))
                return false;
            coefficients[(size_t) k] = v;
        }
        for (int i = 0; i < transferTableSize; ++i)
        {
            const double v = basis.evaluate(gridX(i), coefficients);
            // Large finite amplitudes can still overflow when summed.
            if (!std::isfinite(v))
            {
                // The whole table is zeroed so that no partial sum is left behind.
                std::fill(out.begin(), out.end(), 0.0);
                return false;
            }
            out[(size_t) i] = v;
        }
    }

    if (normalize && !out.empty())
    {
        double peak = 0.0;
        for (double v : out)
            peak = std::max(peak, std::abs(v));
        // An all-zero table is left unscaled rather than divided by zero.
        if (peak > 1e-12)
        {
            const double scale = 1.0 / peak;
            for (auto& v : out)
                v *= scale;
        }
    }
    return true;
}

} // namespace dsp_core
