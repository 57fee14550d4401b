#pragma once

namespace plugin_core
{
// Why a snapshot is applied.
enum class ApplyReason : int
{
    undoRedo = 1, // undo, redo, a reverted gesture, a preset-snapshot command
    load = 2      // a transfer-function or preset load
};
} // namespace plugin_core
