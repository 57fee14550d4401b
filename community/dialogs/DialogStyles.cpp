/*
 * Applies the current theme's styles to the buttons and name field of the three community dialogs,
 * then repaints each dialog so the text and card it paints itself pick up the new colours.
 */
#include "community/dialogs/DialogStyles.h"

#include "community/dialogs/DeviceAuthDialog.h"
#include "community/dialogs/ManageAccountDialog.h"
#include "community/dialogs/UpdateCheckDialog.h"
#include "widgets/StyleMakers.h"
#include "widgets/Typography.h"

#include <initializer_list>

namespace
{
// Builds the button style once from the current theme and sets that same style on each listed
// button.
void styleButtons(std::initializer_list<ui_core::TextButton*> buttons)
{
    const auto style = ui_core::makeTextButtonStyle();
    for (auto* button : buttons)
        button->setStyle(style);
}
} // namespace

void applyDialogStyles(ManageAccountDialog& dialog)
{
    // The field keeps the theme's text editor style but takes the input typography's font.
    auto fieldStyle = ui_core::makeTextEditorStyle();
    fieldStyle.font = ui_core::makeTextStyle(ui_core::typeInput).font;
    dialog.getNameEditor().setStyle(fieldStyle);
    styleButtons({ &dialog.getSaveButton(), &dialog.getCloseButton(), &dialog.getAuthButton() });
    dialog.repaint();
}

void applyDialogStyles(UpdateCheckDialog& dialog)
{
    styleButtons({ &dialog.getCloseButton(), &dialog.getDownloadButton() });
    dialog.repaint();
}

void applyDialogStyles(Gui::DeviceAuthDialog& dialog)
{
    styleButtons({ &dialog.getCopyButton(), &dialog.getOpenButton(), &dialog.getCancelButton() });
    dialog.repaint();
}
