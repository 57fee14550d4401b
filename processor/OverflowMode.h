#pragma once

// What happens to the waveshaper's input outside [-1, 1].
enum OverflowMode : int
{
    Hard = 0, // clamp
    Soft = 1, // soft clip, then clamp
    Lin = 2,  // extend with the end slopes
    Mir = 3,  // mirror
    Sur = 4   // extend, with the surge stage on
};

namespace overflow
{
inline constexpr int numModes = 5;

inline int clampMode(int mode) noexcept
{
    return mode < Hard ? Hard : (mode > Sur ? Sur : mode);
}

// The lane mixer's edge mode: 0 clamp, 1 linear, 2 mirror. Unknown modes clamp.
inline int edgeModeFor(int mode) noexcept
{
    return (mode == Lin || mode == Sur) ? 1 : (mode == Mir ? 2 : 0);
}

inline bool softClipFor(int mode) noexcept { return mode == Soft; }
inline bool surgeFor(int mode) noexcept { return mode == Sur; }
} // namespace overflow
