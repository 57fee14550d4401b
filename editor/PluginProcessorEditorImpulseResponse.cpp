#include "editor/PluginProcessorEditor.h"

#include "editor/ImpulseResponseCurve.h"
#include "platform/DetachedWork.h"
#include "pipeline/ToneStage.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/PluginPreferences.h"
#include "widgets/StyleMakers.h"

// Impulse responses from the window: the pillbox on the tone options page chooses,
// steps through and takes dropped files; the loaded file's magnitude curve for the
// tone response is read and transformed on a worker, never inside a timer tick.

namespace
{
// Reads one file's curve on a thread of its own and hands it to the window, if it is
// still open. The read owns all it uses, so neither a newer request nor a closing window
// waits for it: they raise its flag, and a read under way stops at its next access to
// the file.
void startImpulseResponseCurveRead(juce::String path, std::vector<double> frequencies,
                                   std::shared_ptr<const std::atomic<bool>> cancelled,
                                   std::function<void(std::vector<double>)> deliver)
{
    platform::runDetached([path = std::move(path), frequencies = std::move(frequencies), cancelled = std::move(cancelled),
                           deliver = std::move(deliver)]
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::vector<double> curve(frequencies.size(), 0.0);
        impulse_response_curve::readCurve(formats, path, frequencies.data(), curve.data(), (int) curve.size(),
                                          cancelled.get());
        if (! cancelled->load())
            deliver(std::move(curve));
    });
}
} // namespace

void PluginProcessorEditor::wireIRPillbox()
{
    if (toneOptionsPanel != nullptr && toneOptionsPanel->getImpulseResponseControl() == irPillbox.get())
        toneOptionsPanel->setImpulseResponseControl(nullptr);
    irPillbox = std::make_unique<QVX::IR::IRPresetPillbox>();
    irPillbox->onClick = [this] { openIRFileChooser(); };
    irPillbox->onPrevious = [this] { stepFactoryImpulseResponse(-1); };
    irPillbox->onNext = [this] { stepFactoryImpulseResponse(1); };
    irPillbox->onFileDropped = [this](const juce::File& file) { loadImpulseResponse(file); };
    themed(&irPillbox->getPreviousButton(), ui_core::makeSubtleIconButtonStyle);
    themed(&irPillbox->getNextButton(), ui_core::makeSubtleIconButtonStyle);
    themed(&irPillbox->getNameButton(), ui_core::makeTextButtonStyle);

    // The page shows it only for the impulse-response type and lays itself out again.
    if (toneOptionsPanel != nullptr && toneOptionsPanel->getImpulseResponseControl() != irPillbox.get())
        toneOptionsPanel->setImpulseResponseControl(irPillbox.get());
    refreshIRPillboxText();
}

void PluginProcessorEditor::openIRFileChooser()
{
    IRChooserRequest request { "Choose an impulse response", PluginPreferences::getFactoryImpulseResponseFolder(),
                               "*.wav" };
    juce::Component::SafePointer<PluginProcessorEditor> safeThis(this);
    auto onChosen = [safeThis](const juce::File& file)
    {
        // A cancelled chooser answers with no file; a folder or a vanished file is ignored too.
        if (safeThis != nullptr && file.existsAsFile())
            safeThis->loadImpulseResponse(file);
    };
    if (irChooserLauncher)
    {
        irChooserLauncher(request, std::move(onChosen));
        return;
    }
    irFileChooser = std::make_unique<juce::FileChooser>(request.title, request.startFolder, request.filePattern, true);
    irFileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                               [onChosen](const juce::FileChooser& chooser) { onChosen(chooser.getResult()); });
}

void PluginProcessorEditor::stepFactoryImpulseResponse(int direction)
{
    const auto list = PluginPreferences::getFactoryImpulseResponseFiles();
    const int n = list.size();
    if (n == 0)
        return;
    const auto currentPath = audioProcessor.getImpulseResponseFile().getFullPathName();
    int current = -1;
    for (int i = 0; i < n && current < 0; ++i)
        if (list.getReference(i).getFullPathName() == currentPath)
            current = i;
    const int step = direction <= 0 ? -1 : 1;
    int next = current >= 0 ? (n + (direction + current) % n) % n : (step < 0 ? n - 1 : 0);
    // A file that does not load is passed over, so one bad file never blocks the others.
    const int first = next;
    if (first == current)
        return; // the only response is loaded already
    for (int tried = 0; tried < n && next != current; ++tried, next = (next + step + n) % n)
        if (loadImpulseResponse(list.getReference(next), false))
            return;
    if (irPillbox != nullptr)
        irPillbox->showError("Could not load " + list.getReference(first).getFileName());
}

bool PluginProcessorEditor::loadImpulseResponse(const juce::File& file, bool reportFailure)
{
    audioProcessor.setImpulseResponseFileWithUndo(file);
    const bool loaded = audioProcessor.getImpulseResponseFile() == file;
    refreshIRPillboxText();
    if (! loaded && reportFailure && irPillbox != nullptr)
        irPillbox->showError("Could not load " + file.getFileName());
    return loaded;
}

void PluginProcessorEditor::refreshIRPillboxText()
{
    if (irPillbox == nullptr)
        return;
    // The file's own name without its folder or extension, whatever the platform's separator.
    const auto file = audioProcessor.getImpulseResponseFile();
    irPillbox->setIrName(file == juce::File() ? juce::String() : file.getFileNameWithoutExtension());
}

void PluginProcessorEditor::updateImpulseResponseCurve(const juce::String& path)
{
    // Flat until the worker has the file's curve; an older request still running is outdated.
    const int request = ++irCurveRequest;
    irMagnitudeDb.assign(toneResponseDb.size(), 0.0);
    cancelImpulseResponseCurveRead();
    irCurvePending = false;
    auto* stage = audioProcessor.getStages().tone[1];
    if (path.isEmpty() || stage == nullptr)
        return;

    const auto& grid = stage->getDisplayFrequencies();
    juce::WeakReference<PluginProcessorEditor> weakThis(this);
    irCurvePending = true;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    irCurveCancel = cancelled;
    startImpulseResponseCurveRead(path, { grid.begin(), grid.end() }, std::move(cancelled),
                                  [weakThis, request](std::vector<double> curve)
                                  {
                                      juce::MessageManager::callAsync(
                                          [weakThis, request, curve = std::move(curve)]() mutable
                                          {
                                              if (auto* editor = weakThis.get())
                                                  editor->takeImpulseResponseCurve(request, std::move(curve));
                                          });
                                  });
}

void PluginProcessorEditor::cancelImpulseResponseCurveRead()
{
    if (irCurveCancel != nullptr)
        irCurveCancel->store(true);
    irCurveCancel.reset();
}

void PluginProcessorEditor::takeImpulseResponseCurve(int request, std::vector<double> curve)
{
    if (request != irCurveRequest || curve.size() != toneResponseDb.size())
        return;
    irCurvePending = false;
    irMagnitudeDb = std::move(curve);
    // The tone response reads the curve through the same pointer: make it look again.
    toneResponseCache.irCurve = nullptr;
    updateToneResponseCurve();
}
