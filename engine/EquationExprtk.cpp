#include "engine/EquationEvaluator.h"

#include <mrpt/3rdparty/exprtk.hpp>

#include <limits>

namespace dsp_core
{

struct EquationEvaluator::Compiled
{
    exprtk::symbol_table<double> symbols;
    exprtk::expression<double> expression;
    exprtk::parser<double> parser;
};

EquationEvaluator::EquationEvaluator()
    : compiled(std::make_unique<Compiled>())
{
    compiled->symbols.add_variable("x", x);
    compiled->symbols.add_variable("n", n);
    compiled->symbols.add_variable("m", m);
    compiled->symbols.add_constants();
    compiled->expression.register_symbol_table(compiled->symbols);

    // Curves are plain functions of x. Loops and local variables (which can
    // declare vectors of any size) only let an equation from a file hang or
    // exhaust memory, so the parser refuses them.
    using settings = exprtk::parser<double>::settings_store;
    compiled->parser.settings()
        .disable_control_structure(settings::e_ctrl_for_loop)
        .disable_control_structure(settings::e_ctrl_while_loop)
        .disable_control_structure(settings::e_ctrl_repeat_loop)
        .disable_local_vardef();
}

EquationEvaluator::~EquationEvaluator() = default;

bool EquationEvaluator::compile(const std::string& expressionText)
{
    try
    {
        return compiled->parser.compile(expressionText, compiled->expression);
    }
    catch (...)
    {
        return false;
    }
}

double EquationEvaluator::value() const
{
    try
    {
        return compiled->expression.value();
    }
    catch (...)
    {
        return std::numeric_limits<double>::quiet_NaN(); // reported as a failed render
    }
}

} // namespace dsp_core
