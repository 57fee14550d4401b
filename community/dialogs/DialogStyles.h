#pragma once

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
