/*
 * Defines the icon strings declared in the header, each built at compile time by joining string
 * literals: a shared opening svg tag, the icon's own shape elements, and a shared closing tag. Two
 * local macros hold the shared tags. They are undefined at the end of the namespace so they cannot
 * leak into any file that includes this one.
 */
#include "curve_editor/CurveEditorIcons.h"

namespace transfer_function_editor::icons
{
// The opening tag gives every icon the same 24-unit view box, no fill, and a black rounded stroke
// 1.5 wide. Shapes that need a solid area set fill to the same black themselves, so every drawn
// part of an icon is one colour.
#define QVX_ICON_OPEN R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#000000" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round">)svg"
#define QVX_ICON_CLOSE "</svg>"

// Adjacent literals merge into one static null-terminated string, so each pointer needs no work at
// run time and nothing to free.
const char* const drawPen = QVX_ICON_OPEN
    R"svg(<path d="M4 20 L5 15 L16 4 L20 8 L9 19 Z"/><path d="M14 6 L18 10"/><path d="M4 20 L9 19"/>)svg" QVX_ICON_CLOSE;

const char* const splineCurve = QVX_ICON_OPEN
    R"svg(<path d="M5 18 C9 4 15 20 19 6"/><circle cx="5" cy="18" r="2" fill="#000000"/><circle cx="19" cy="6" r="2" fill="#000000"/>)svg" QVX_ICON_CLOSE;

const char* const equation = QVX_ICON_OPEN
    R"svg(<path d="M11 4 Q8 4 8 8 V18 Q8 21 5 21"/><path d="M5 10 H11"/><path d="M13 11 L19 19 M19 11 L13 19"/>)svg" QVX_ICON_CLOSE;

const char* const folder = QVX_ICON_OPEN
    R"svg(<path d="M3 7 V18 A1 1 0 0 0 4 19 H20 A1 1 0 0 0 21 18 V9 A1 1 0 0 0 20 8 H12 L10 5 H4 A1 1 0 0 0 3 6 Z"/>)svg" QVX_ICON_CLOSE;

const char* const sineWave = QVX_ICON_OPEN
    R"svg(<path d="M2 12 C5 3 8 3 12 12 C16 21 19 21 22 12"/>)svg" QVX_ICON_CLOSE;

const char* const morphRing = QVX_ICON_OPEN
    R"svg(<circle cx="12" cy="12" r="8"/><path d="M12 4 V12"/>)svg" QVX_ICON_CLOSE;

const char* const magnet = QVX_ICON_OPEN
    R"svg(<path d="M6 4 V12 A6 6 0 0 0 18 12 V4"/><path d="M6 8 H10 M14 8 H18"/><path d="M10 4 V12 A2 2 0 0 0 14 12 V4"/>)svg" QVX_ICON_CLOSE;

const char* const mirror = QVX_ICON_OPEN
    R"svg(<path d="M12 3 V21" stroke-dasharray="2 2"/><path d="M9 7 L4 17 H9 Z"/><path d="M15 7 L20 17 H15 Z" fill="#000000"/>)svg" QVX_ICON_CLOSE;

const char* const magicWand = QVX_ICON_OPEN
    R"svg(<path d="M4 20 L15 9"/><path d="M13 7 L17 11"/><path d="M18 3 V6 M16.5 4.5 H19.5"/><path d="M20 9 V11 M19 10 H21"/><path d="M10 3 V5 M9 4 H11"/>)svg" QVX_ICON_CLOSE;

// The size of 5 must match the extern declaration in the header. No bounds check is made here, so
// callers must keep the index within 0..4.
const char* const brushTypes[5] = {
    QVX_ICON_OPEN R"svg(<path d="M19 3 L11 13"/><path d="M11 13 C8 12 6 14 6 16 C6 18 5 20 3 21 C8 21 12 19 12 16 Z"/>)svg" QVX_ICON_CLOSE,
    QVX_ICON_OPEN R"svg(<rect x="3" y="4" width="15" height="6" rx="1.5"/><path d="M18 7 H20 V13 H12 V16"/><rect x="10.5" y="16" width="3" height="5" rx="1"/>)svg" QVX_ICON_CLOSE,
    QVX_ICON_OPEN R"svg(<rect x="8" y="9" width="8" height="12" rx="1.5"/><path d="M10 9 V6 H14 V9"/><path d="M12 6 V4 H15"/><circle cx="19" cy="3" r="0.6" fill="#000000"/><circle cx="20" cy="6" r="0.6" fill="#000000"/><circle cx="18" cy="5" r="0.6" fill="#000000"/>)svg" QVX_ICON_CLOSE,
    QVX_ICON_OPEN R"svg(<path d="M4 16 C8 10 12 18 20 12"/><path d="M4 20 C8 14 12 22 20 16" opacity="0.5"/><path d="M12 4 A3 3 0 0 1 15 7 V10 H9 V7 A3 3 0 0 1 12 4 Z"/>)svg" QVX_ICON_CLOSE,
    QVX_ICON_OPEN R"svg(<rect x="4" y="4" width="16" height="16" rx="2"/><circle cx="8" cy="8" r="1" fill="#000000"/><circle cx="14" cy="9" r="1" fill="#000000"/><circle cx="10" cy="14" r="1" fill="#000000"/><circle cx="16" cy="16" r="1" fill="#000000"/><circle cx="7" cy="17" r="1" fill="#000000"/>)svg" QVX_ICON_CLOSE,
};

// The three sizes share one path. Only the stroke-width attribute differs (1.5, 3.5 and 6), and it
// overrides the tag's default, so the thin entry draws just like the default stroke.
const char* const brushSizes[3] = {
    QVX_ICON_OPEN R"svg(<path d="M5 17 C9 9 15 15 19 7" stroke-width="1.5"/>)svg" QVX_ICON_CLOSE,
    QVX_ICON_OPEN R"svg(<path d="M5 17 C9 9 15 15 19 7" stroke-width="3.5"/>)svg" QVX_ICON_CLOSE,
    QVX_ICON_OPEN R"svg(<path d="M5 17 C9 9 15 15 19 7" stroke-width="6"/>)svg" QVX_ICON_CLOSE,
};

#undef QVX_ICON_OPEN
#undef QVX_ICON_CLOSE
} // namespace transfer_function_editor::icons
