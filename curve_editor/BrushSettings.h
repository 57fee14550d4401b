#pragma once

#include "curve_editor/BrushStrategy.h"

#include <cstdint>
#include <memory>

namespace transfer_function_editor::Services
{
enum class BrushType : std::uint8_t
{
    Standard = 0,
    Roller = 1,
    Spray = 2,
    Smudge = 3,
    Texture = 4
};

enum class BrushSize : std::uint8_t
{
    Small = 0,
    Medium = 1,
    Large = 2
};

// The brush the curve editor paints with: its type and size, the live strategy
// and the parameters the strategy reads. The controller owns one; snapshots
// copy type, size and parameters. Message thread.
struct BrushSettings
{
    BrushType type = BrushType::Standard;
    BrushSize size = BrushSize::Medium;
    std::unique_ptr<IBrushStrategy> strategy = std::make_unique<StandardBrushStrategy>();
    BrushParams params;

    // Stores the size and applies that size's preset of the current type; a size
    // outside Small..Large changes nothing else.
    void setSize(BrushSize newSize);

    // Replaces the strategy by a fresh one for the current type; an unknown type
    // keeps the old strategy.
    void createStrategy();

    // The menu path: type, fresh strategy, then the size preset of the new type.
    void setType(BrushType newType);
};

// A new strategy for a type, null for an unknown type.
std::unique_ptr<IBrushStrategy> makeBrushStrategy(BrushType type);
} // namespace transfer_function_editor::Services
