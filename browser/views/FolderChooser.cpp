/*
 * Opens an asynchronous folder chooser. While a ScopedFolderChooserOverride lives, the request
 * goes instead to the handler kept in one function-local static.
 */
#include "browser/views/FolderChooser.h"

#include <utility>

namespace Gui
{
namespace
{
ScopedFolderChooserOverride::Handler& chooserOverride()
{
    static ScopedFolderChooserOverride::Handler handler;
    return handler;
}
} // namespace

void chooseFolder(std::unique_ptr<juce::FileChooser>& holder,
                  const juce::String& title,
                  std::function<void(const juce::File&)> onChosen)
{
    // A set handler gets the title and the callback, and no chooser is made.
    if (auto& handler = chooserOverride())
    {
        handler(title, std::move(onChosen));
        return;
    }
    // Assigning the holder destroys any chooser it held before.
    holder = std::make_unique<juce::FileChooser>(title, juce::File(), juce::String());
    holder->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                        [callback = std::move(onChosen)](const juce::FileChooser& chooser) {
                            const auto chosen = chooser.getResult();
                            // A cancelled chooser returns an empty File, which is not passed on.
                            if (chosen != juce::File() && callback)
                                callback(chosen);
                        });
}

// Swapping the new handler in and keeping the old one lets overrides nest; each destructor puts
// back the one it replaced.
ScopedFolderChooserOverride::ScopedFolderChooserOverride(Handler handler)
    : previous(std::exchange(chooserOverride(), std::move(handler)))
{
}

ScopedFolderChooserOverride::~ScopedFolderChooserOverride()
{
    chooserOverride() = std::move(previous);
}
} // namespace Gui
