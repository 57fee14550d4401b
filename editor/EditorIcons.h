#pragma once

// The editor's own drawings: the top row's icons (24 by 24, black strokes tinted by the
// buttons) and the six layers of the logo (view box 0 0 6.35 6.35, black, tinted per layer).
namespace editor_icons
{
extern const char* const undoArrow;
extern const char* const redoArrow;
extern const char* const menuBars;
// Two interlocked links, view box 0 0 512 512.
extern const char* const chainLink;
extern const char* const logoLayers[6];
} // namespace editor_icons
