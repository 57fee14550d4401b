/*
 * Defines the SVG markup for the editor's top-row icons and the six logo layers as constant
 * strings. Each string is a shared opening tag, supplied by a local macro, joined with a body
 * through adjacent raw string literals. The compiler concatenates the pieces, so each constant is
 * a single complete document. Both macros are undefined right after use so they reach no other
 * code.
 */
#include "editor/EditorIcons.h"

namespace editor_icons
{
// The shared opening tag carries the stroke colour, width, caps and joins, so each icon body gives
// only path data and closes the tag.
#define QVX_ICON_OPEN R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="#000000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"

const char* const undoArrow = QVX_ICON_OPEN
    R"(<path d="M9 14 L5 10 L9 6"/><path d="M5 10 H16 A4 4 0 0 1 16 18 H15"/></svg>)";

const char* const redoArrow = QVX_ICON_OPEN
    R"(<path d="M15 14 L19 10 L15 6"/><path d="M19 10 H8 A4 4 0 0 0 8 18 H9"/></svg>)";

const char* const menuBars = QVX_ICON_OPEN
    R"(<path d="M4 6 H20"/><path d="M4 12 H20"/><path d="M4 18 H20"/></svg>)";

// Spells out its own opening tag because its view box and stroke width differ from the 24 by 24
// icons.
const char* const chainLink =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512" fill="none" )"
    R"(stroke="black" stroke-width="48" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<path d="M216 296 L176 336 A64 64 0 0 1 86 246 L166 166 A64 64 0 0 1 256 166"/>)"
    R"(<path d="M296 216 L336 176 A64 64 0 0 1 426 266 L346 346 A64 64 0 0 1 256 346"/>)"
    R"(<path d="M206 306 L306 206"/></svg>)";

#undef QVX_ICON_OPEN

// This opening tag sets no stroke or fill, so each layer's element sets its own.
#define QVX_LOGO_OPEN R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 6.35 6.35">)"

// Back plate, rim, inner well, the transfer curve, its shadow and the bias dot.
const char* const logoLayers[6] = {
    QVX_LOGO_OPEN R"(<rect x="0.35" y="0.35" width="5.65" height="5.65" rx="1.2" fill="#000000" fill-opacity="0.18"/></svg>)",
    QVX_LOGO_OPEN R"(<rect x="0.5" y="0.5" width="5.35" height="5.35" rx="1.1" fill="none" stroke="#000000" stroke-width="0.22"/></svg>)",
    QVX_LOGO_OPEN R"(<rect x="0.85" y="0.85" width="4.65" height="4.65" rx="0.8" fill="#000000"/></svg>)",
    QVX_LOGO_OPEN R"(<path d="M1.2 4.6 C2.4 4.6 2.4 1.75 3.175 1.75 C3.95 1.75 3.95 4.6 5.15 4.6" fill="none" stroke="#000000" stroke-width="0.36" stroke-linecap="round"/></svg>)",
    QVX_LOGO_OPEN R"(<path d="M1.2 4.95 H5.15" fill="none" stroke="#000000" stroke-width="0.12"/></svg>)",
    QVX_LOGO_OPEN R"(<circle cx="3.175" cy="1.75" r="0.34" fill="#000000"/></svg>)",
};

#undef QVX_LOGO_OPEN
} // namespace editor_icons
