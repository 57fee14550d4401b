#include "engine/EquationEvaluator.h"

#include <mrpt/3rdparty/exprtk.hpp>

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
}

EquationEvaluator::~EquationEvaluator() = default;

bool EquationEvaluator::compile(const std::string& expressionText)
{
    return compiled->parser.compile(expressionText, compiled->expression);
}

double EquationEvaluator::value() const
{
    return compiled->expression.value();
}

} // namespace dsp_core
