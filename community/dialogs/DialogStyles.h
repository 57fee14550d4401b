#pragma once

#include <cmath>

// The community dialogs' shared measures: the inset around their content, the
// height of their buttons and fields.
namespace dialog_layout
{
constexpr int contentInset = 24;
constexpr int buttonHeight = 28;
constexpr int fieldHeight = buttonHeight;

inline int ceilInt(float value)
{
    return static_cast<int>(std::ceil(value));
}
} // namespace dialog_layout

class ManageAccountDialog;
class UpdateCheckDialog;
namespace Gui
{
class DeviceAuthDialog;
}

// The community dialogs' buttons and fields in the styles of the current theme:
// applied when a dialog is made, and again to an open dialog after a theme change.
void applyDialogStyles(ManageAccountDialog& dialog);
void applyDialogStyles(UpdateCheckDialog& dialog);
void applyDialogStyles(Gui::DeviceAuthDialog& dialog);
