#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Gui
{
// Asks the user for a folder with the platform's chooser (zenity or kdialog
// when installed, the framework's own dialog otherwise), asynchronously. The
// chooser is kept in the holder, replacing the previous one, so it lives while
// it is open. The answer comes on the message thread; a cancelled chooser
// gives no answer. Tests answer through ScopedFolderChooserOverride.
void chooseFolder(std::unique_ptr<juce::FileChooser>& holder,
                  const juce::String& title,
                  std::function<void(const juce::File&)> onChosen);

// While it lives, chooseFolder hands the title and the answer callback to the
// given function instead of opening a chooser. Message thread only.
class ScopedFolderChooserOverride
{
public:
    using Handler = std::function<void(const juce::String& title, std::function<void(const juce::File&)> answer)>;

    explicit ScopedFolderChooserOverride(Handler handler);
    ~ScopedFolderChooserOverride();

private:
    Handler previous;

    JUCE_DECLARE_NON_COPYABLE(ScopedFolderChooserOverride)
};
} // namespace Gui
