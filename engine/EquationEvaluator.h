#pragma once

#include <memory>
#include <string>

namespace dsp_core
{

// One compiled expression over the variables x (input), n (harmonic number)
// and m (morph position), plus the constants pi, epsilon and inf. The
// expression library itself stays inside its own translation unit.
class EquationEvaluator
{
public:
    EquationEvaluator();
    ~EquationEvaluator();

    EquationEvaluator(const EquationEvaluator&) = delete;
    EquationEvaluator& operator=(const EquationEvaluator&) = delete;

    // Compiles the expression text (UTF-8); false when the library rejects it.
    bool compile(const std::string& expressionText);

    // Evaluates the compiled expression with the current x, n and m.
    double value() const;

    double x = 0.0;
    double n = 0.0;
    double m = 0.0;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled;
};

} // namespace dsp_core
