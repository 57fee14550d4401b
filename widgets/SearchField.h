#pragma once

#include "widgets/StyleMakers.h"
#include "widgets/TextEditor.h"
#include "widgets/ThemeSettings.h"

namespace ui_core
{
// A preset search field's look from the current theme: the text-editor style and
// its hint in palette entry 11. Applied when the field is made and after every
// theme change.
inline void styleSearchField(TextEditor& field)
{
    field.setStyle(makeTextEditorStyle());
    field.setTextToShowWhenEmpty("Search name, author, tag...", getThemePalette()[11]);
}
} // namespace ui_core
