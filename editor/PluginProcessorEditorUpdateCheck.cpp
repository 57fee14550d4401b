// The check for a newer version and its dialog.
#include "editor/PluginProcessorEditor.h"
#include "community/JsonAnswer.h"

#include "platform/Browser.h"

void PluginProcessorEditor::checkForUpdates()
{
    // A check still running is left alone, so repeated requests never start a second exchange.
    if (updateCheckThread != nullptr && updateCheckThread->isThreadRunning())
        return;

    // The dialog shows "Checking" at once; the result later fills this same dialog.
    showUpdateOverlay();
    const juce::String current(update_check::currentVersion);
    // The result is posted to the message thread and may arrive after the editor is gone; the
    // SafePointer then drops it.
    juce::Component::SafePointer<PluginProcessorEditor> safeEditor(this);
    auto thread = std::make_unique<update_check::UpdateCheckThread>(
        juce::URL(update_check::updateAddress()),
        [safeEditor, current](const juce::String& body)
        {
            if (auto* editor = safeEditor.getComponent())
                editor->handleUpdateCheckResult(body, current);
        });
    // Reached only when an earlier thread has finished, since a running one returned above; its
    // destructor waits for the thread to exit.
    if (updateCheckThread != nullptr)
        updateCheckThread->cancel();
    updateCheckThread = std::move(thread);
    updateCheckThread->startThread(juce::Thread::Priority::low);
}

void PluginProcessorEditor::showUpdateOverlay()
{
    auto overlay = std::make_unique<UpdateCheckOverlay>();
    overlay->setInterceptsMouseClicks(true, true);
    auto& dialog = overlay->getDialog();
    dialog.setVisible(true);
    dialog.setTitle("Update Check");
    dialog.setMessage("Checking for updates...");
    dialog.onClose = [this] { dismissUpdateOverlay(); };

    // Any earlier overlay is dismissed before the new one takes its place in the member.
    dismissUpdateOverlay();
    updateOverlay = std::move(overlay);
    updateOverlay->setVisible(true);
    addAndMakeVisible(*updateOverlay);
    updateOverlay->toFront(true);
    updateOverlay->setBounds(getLocalBounds());
}

void PluginProcessorEditor::dismissUpdateOverlay()
{
    if (updateOverlay == nullptr)
        return;
    // The dialog's own button click is still running: the overlay goes from a posted message.
    auto overlay = std::move(updateOverlay);
    removeChildComponent(overlay.get());
    overlay->setVisible(false);
    // The shared_ptr keeps the overlay alive inside the posted lambda; it is deleted once that
    // message has run and the lambda is destroyed.
    juce::MessageManager::callAsync([doomed = std::shared_ptr<UpdateCheckOverlay>(std::move(overlay))] {});
}

void PluginProcessorEditor::handleUpdateCheckResult(const juce::String& text, const juce::String& current)
{
    // A result that arrives after the dialog was closed is dropped.
    if (updateOverlay == nullptr)
        return;
    auto& dialog = updateOverlay->getDialog();

    // fetch gives empty text when the exchange never connected or the address was not http or
    // https.
    if (text.isEmpty())
    {
        dialog.setTitle("Update Check");
        dialog.setMessage("Unable to check for updates.\nPlease check your internet connection.");
        return;
    }

    // Read through the same bounded parser as every service answer: a body
    // nested thousands of levels deep must not take the host down.
    const auto answer = Service::JsonAnswer::parse(text).value;
    // An answer that is not an object or has no version, including the "{}" given for an oversized
    // body, ends in the parse error message.
    const auto latest = answer.isObject() ? answer.getProperty("version", {}).toString() : juce::String();
    if (latest.isEmpty())
    {
        dialog.setTitle("Update Check");
        dialog.setMessage("Unable to parse update information from server.");
        return;
    }

    const auto download = answer.getProperty("downloadWindows", {}).toString();
    juce::StringArray lines;
    if (const auto* changes = answer.getProperty("changes", {}).getArray())
        for (const auto& line : *changes)
            lines.add(line.toString());

    dialog.downloadUrl = download;
    dialog.getDownloadButton().setVisible(download.isNotEmpty());
    dialog.updateLayout();
    dialog.repaint();
    dialog.onDownload = [](const juce::String& address)
    {
        // Only a web page is opened: any other kind of address from the service is ignored.
        const juce::URL url(address);
        if (url.getScheme() == "http" || url.getScheme() == "https")
            platform::openInBrowser(url);
    };

    // A version starting with "dev-" always gets the development message with the latest release,
    // and no comparison is made.
    if (current.startsWith("dev-"))
    {
        dialog.changes = lines;
        dialog.setTitle("Development Build");
        dialog.setMessage("You are running a development build.\n\nLatest release: v" + latest);
    }
    else if (update_check::isNewerVersion(latest, current))
    {
        dialog.changes = lines;
        dialog.setTitle("Update Available");
        dialog.setMessage("A new version is available: v" + latest + "\nYou have: v" + current);
    }
    else
    {
        // Up to date shows no change list.
        dialog.changes.clear();
        dialog.setTitle("You're Up to Date");
        dialog.setMessage("You are running the latest version. (v" + current + ")");
    }
    // Lays the overlay out again after the dialog's text and button changed.
    updateOverlay->resized();
}
