// The panel's online handlers: switching to the catalogue, previews,
// downloads and the Retry of an unreachable catalogue.
#include "browser/views/PresetBrowserPanel.h"

#include "browser/PresetBrowserController.h"

namespace Gui
{
void PresetBrowserPanel::setOnlineMode(bool)
{
}

void PresetBrowserPanel::requestCatalogueRetry()
{
}

void PresetBrowserPanel::startPreview()
{
}

void PresetBrowserPanel::handleDownloadRequested()
{
}
} // namespace Gui
