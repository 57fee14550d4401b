#pragma once

// The curve editor's button pictures: SVG drawings in black on a 24-unit view
// box, recoloured by the icon buttons.
namespace transfer_function_editor::icons
{
extern const char* const drawPen;
extern const char* const splineCurve;
extern const char* const equation;
extern const char* const folder;
extern const char* const sineWave;
extern const char* const morphRing;
extern const char* const magnet;
extern const char* const mirror;
extern const char* const magicWand;
// Brush types 0..4: brush, roller, spray can, smudge, texture.
extern const char* const brushTypes[5];
// Brush sizes 0..2: thin, medium and thick marks.
extern const char* const brushSizes[3];
} // namespace transfer_function_editor::icons
