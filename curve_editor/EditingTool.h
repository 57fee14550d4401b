#pragma once

namespace transfer_function_editor
{
// Index of an editing tool of the curve editor.
enum class EditingTool : int
{
    paint = 0,
    harmonic = 1,
    spline = 2,
    equation = 3,
    preset = 4
};
} // namespace transfer_function_editor
