// Preset stepping from the preset bar and the curve preset tool, the curve preset
// save, and bringing the controls back in line after preset loads, undo and redo.

#include "editor/PluginProcessorEditor.h"

#include "curve_editor/PresetTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "editing/CurveEditorController.h"
#include "presets/ArtistSettings.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"
#include "processor/PluginAudioProcessor.h"

#include <utility>

namespace
{
using Service::PresetFileIO::fileAtAbsolutePath;
constexpr int statusNoticeMs = 6000;

// The next position in a list of count entries, both directions wrapping; -1 stands for "none".
int wrapStep(int position, int delta, int count)
{
    int next = position + delta < count ? position + delta : 0;
    if (next < 0)
        next = count - 1;
    return next;
}

void scrollPanel(Gui::PresetBrowserPanel* panel)
{
    if (panel != nullptr)
        panel->scrollToSelection();
}

// The id of the lane at an index in use, or -1.
int laneIdAt(dsp_core::LaneMixer& mixer, int lane)
{
    const dsp_core::LaneMixer::ScopedLaneLock lock(mixer);
    return mixer.isValidLane(lane) ? mixer.getLane(lane).laneId : -1;
}
} // namespace

//==============================================================================
void PluginProcessorEditor::showStatusNotice(const juce::String& text)
{
    statusNotice = text;
    statusNoticeUntil = juce::Time::getMillisecondCounter() + statusNoticeMs;
    if (tooltipPanel != nullptr)
        tooltipPanel->tick();
}

juce::String PluginProcessorEditor::getStatusNotice() const
{
    if (statusNotice.isEmpty() || (juce::int32) (statusNoticeUntil - juce::Time::getMillisecondCounter()) <= 0)
        return {};
    return statusNotice;
}

//==============================================================================
void PluginProcessorEditor::wirePresetPanelNavCallbacks(Gui::PresetPanel& bar)
{
    // The name button is wired with the browser openers.
    juce::WeakReference<PluginProcessorEditor> weak(this);
    auto step = [weak](int delta)
    {
        if (weak == nullptr)
            return false;
        if (weak->stepTopLevelBrowser(delta))
            return true;
        if (weak->presetPanel == nullptr)
            return false;
        weak->stepThroughAllPresets(delta);
        return true;
    };
    bar.onNext = [step] { return step(1); };
    bar.onPrevious = [step] { return step(-1); };
    bar.onPresetSaved = [weak](const juce::File& file)
    {
        if (weak == nullptr)
            return;
        auto* browser = weak->topLevelBrowserController.get();
        if (browser != nullptr && browser->isOpen && browser->revealFile(file))
            scrollPanel(weak->topLevelBrowserPanel.get());
    };
}

bool PluginProcessorEditor::stepTopLevelBrowser(int delta)
{
    auto* browser = topLevelBrowserController.get();
    if (browser == nullptr || ! browser->isOpen)
        return false;
    const int count = (int) browser->results.size();
    if (count == 0)
        return true; // an open, empty browser uses the arrow up
    const int index = wrapStep(browser->selectedIndex, delta, count);
    browser->setSelectedIndex(index);
    browser->loadSelected();
    scrollPanel(topLevelBrowserPanel.get());
    refreshPresetBar();
    return true;
}

void PluginProcessorEditor::stepThroughAllPresets(int delta)
{
    auto& patches = audioProcessor.getPluginPresetManager();
    auto& curves = audioProcessor.getTransferFunctionPresetManager();
    // Lists never filled are the library's first scan to fill, on its worker:
    // the step is taken once they hold it. Every press made before then counts.
    // Such a press is bound to no lane: a patch or a curve file loaded from here
    // replaces the whole curve state, whichever lane is selected when it runs.
    if (presetLibrary != nullptr && presetLibrary->scansInBackground() && ! presetLibrary->hasIndex()
        && (! patches.hasList() || ! curves.hasList()))
    {
        if (! presetLibrary->isScanning())
            presetLibrary->reindex();
        juce::WeakReference<PluginProcessorEditor> weak(this);
        presetLibrary->runWhenIndexed([weak, delta]
        {
            if (weak != nullptr)
                weak->stepThroughAllPresets(delta);
        });
        return;
    }
    auto list = patches.getPresetList();
    list.addArray(curves.getPresetList());
    const int count = list.size();
    if (count == 0)
        return;

    int position = -1;
    const auto current = patches.getCurrentPresetFile();
    if (current != juce::File())
        for (int i = 0; i < count; ++i)
            if (list.getReference(i).file.getFullPathName().equalsIgnoreCase(current.getFullPathName()))
            {
                position = i;
                break;
            }

    // A file that no longer loads is passed over, so the arrows never stick on it.
    const int direction = delta < 0 ? -1 : 1;
    int next = wrapStep(position, delta, count);
    for (int tried = 0; tried < count; ++tried, next = wrapStep(next, direction, count))
    {
        const auto& file = list.getReference(next).file;
        const bool loaded = file.hasFileExtension("tfunc") ? audioProcessor.loadTransferFunctionFile(file)
                                                           : patches.loadPreset(file);
        if (loaded)
            break;
    }
    refreshPresetBar();
}

void PluginProcessorEditor::stepLanePreset(int direction)
{
    auto* browser = laneBrowserController.get();
    auto& mixer = audioProcessor.getEngine().getMixer();
    const int lane = controller.getSelectedLane();
    if (browser == nullptr || lane < 0 || lane >= mixer.getNumLanes())
        return;
    if (browser->results.empty())
    {
        // A library never indexed is scanned on its worker, never here: the
        // step is taken once the scan has listed the rows, and every press
        // made before then is taken, in order.
        if (presetLibrary != nullptr && ! presetLibrary->hasIndex())
        {
            if (! presetLibrary->isScanning())
                presetLibrary->reindex();
            // The press belongs to the lane it was made on, known by its id (lanes
            // move when others are removed): when the scan ends it steps that lane,
            // and only while it is still the selected one. A lane removed or another
            // one selected meanwhile drops the press: the browser loads into the
            // selected lane, which is not the one the user meant.
            juce::WeakReference<PluginProcessorEditor> weak(this);
            presetLibrary->runWhenIndexed([weak, direction, laneId = laneIdAt(mixer, lane)]
            {
                if (weak == nullptr)
                    return;
                auto& mixerNow = weak->audioProcessor.getEngine().getMixer();
                if (laneId >= 0 && laneIdAt(mixerNow, weak->controller.getSelectedLane()) == laneId)
                    weak->stepLanePreset(direction);
            });
            return;
        }
        // Fills the results without showing the browser: an overlay shown and hidden in
        // the same moment would only set the curve area's layout moving.
        auto show = std::exchange(browser->onOpen, nullptr);
        browser->open();
        browser->onOpen = std::move(show);
        browser->isOpen = false;
    }

    juce::String sourcePath;
    {
        const dsp_core::LaneMixer::ScopedLaneLock lock(mixer);
        if (mixer.isValidLane(lane))
            sourcePath = mixer.getLane(lane).presetSourcePath;
    }
    const auto source = fileAtAbsolutePath(sourcePath);
    if (source.existsAsFile())
    {
        const int index = browser->indexOfFile(source.getFullPathName());
        if (index >= 0 && index != browser->selectedIndex)
            browser->setSelectedIndex(index);
    }

    const int count = (int) browser->results.size();
    if (count == 0)
        return;
    int selected = browser->selectedIndex;
    if (direction >= 0)
        selected = selected + 1 < count ? selected + 1 : 0;
    else
        selected = selected > 0 ? selected - 1 : count - 1;
    browser->setSelectedIndex(selected);
    browser->loadSelected();
    scrollPanel(laneBrowserPanel.get());
}

//==============================================================================
void PluginProcessorEditor::wirePresetToolCallbacks()
{
    auto* tool = getActivePresetTool();
    if (tool == nullptr)
        return;
    juce::WeakReference<PluginProcessorEditor> weak(this);
    tool->onPreviousPreset = [weak]
    {
        if (weak != nullptr)
            weak->stepLanePreset(-1);
    };
    tool->onNextPreset = [weak]
    {
        if (weak != nullptr)
            weak->stepLanePreset(1);
    };
    tool->onBrowsePresets = [weak]
    {
        if (weak != nullptr)
            weak->toggleBrowser(true);
    };
    wirePresetToolSaveCallback(*tool);
}

void PluginProcessorEditor::wirePresetToolSaveCallback(transfer_function_editor::PresetTool& tool)
{
    juce::WeakReference<PluginProcessorEditor> weak(this);
    tool.onSaveCurve = [weak]
    {
        if (weak == nullptr)
            return;
        auto& editor = *weak;
        auto& mixer = editor.audioProcessor.getEngine().getMixer();
        const int lane = editor.controller.getSelectedLane();
        if (lane < 0 || lane >= mixer.getNumLanes())
            return;
        int laneId = 0;
        {
            const dsp_core::LaneMixer::ScopedLaneLock lock(mixer);
            if (mixer.getLane(lane).curve.empty())
                return;
            laneId = mixer.getLane(lane).laneId;
        }

        // The lane is found again by its id when the answer comes: lanes may be removed
        // or moved while the dialog is open.
        auto& curves = editor.audioProcessor.getTransferFunctionPresetManager();
        curves.userFolder.createDirectory();
        const Gui::PresetPanel::SaveDialogRequest request { "Save Curve Preset", curves.userFolder, "*.tfunc" };
        auto answer = [weak, laneId](const juce::File& chosen)
        {
            if (weak == nullptr || chosen == juce::File())
                return;
            auto& mixerNow = weak->audioProcessor.getEngine().getMixer();
            int index = -1;
            for (int i = 0; i < mixerNow.getNumLanes(); ++i)
                if (mixerNow.getLane(i).laneId == laneId)
                    index = i;
            if (index < 0)
            {
                weak->showStatusNotice("The lane was removed while the dialog was open; nothing was saved");
                return;
            }
            auto target = chosen;
            if (! target.hasFileExtension("tfunc"))
            {
                // Appended, so a name with dots of its own keeps them.
                target = chosen.getSiblingFile(chosen.getFileName() + ".tfunc");
                if (target.exists())
                {
                    weak->showStatusNotice("\"" + target.getFileName() + "\" already exists; nothing was saved");
                    return;
                }
            }
            weak->saveLaneCurveToFile(index, target);
        };
        if (editor.curveSaveDialogLauncher)
            editor.curveSaveDialogLauncher(request, std::move(answer));
        else
            Gui::launchSystemSaveDialog(editor.curveSaveChooser, &editor, request, std::move(answer));
    };
}

bool PluginProcessorEditor::saveLaneCurveToFile(int laneIndex, const juce::File& chosen)
{
    auto& mixer = audioProcessor.getEngine().getMixer();
    if (laneIndex < 0 || laneIndex >= mixer.getNumLanes() || chosen.getFullPathName().isEmpty())
        return false;
    // Like the preset bar's saves: never into the factory folder, and listed at once.
    auto& curves = audioProcessor.getTransferFunctionPresetManager();
    const auto file = curves.writableTarget(chosen);
    if (file.getFullPathName().isEmpty())
    {
        showStatusNotice("\"" + chosen.getFileName() + "\" could not be written; nothing changed");
        return false;
    }
    std::vector<double> curve;
    {
        const dsp_core::LaneMixer::ScopedLaneLock lock(mixer);
        curve = mixer.getLane(laneIndex).curve;
    }
    const auto artist = Service::ArtistSettings::getArtistName();
    const auto encoded = Service::PresetSerializer::encodeTransferFunction(curve, artist);
    if (! encoded.ok)
    {
        showStatusNotice("The lane's curve could not be encoded; nothing was saved");
        return false;
    }
    if (! Service::PresetFileIO::replaceFile(file, encoded.data.getData(), encoded.data.getSize()))
    {
        showStatusNotice("\"" + file.getFileName() + "\" could not be written; nothing changed");
        return false;
    }
    {
        const dsp_core::LaneMixer::ScopedLaneLock lock(mixer);
        mixer.getLane(laneIndex).presetSourcePath = file.getFullPathName();
    }
    curves.fileWritten(file);
    if (auto* tool = getActivePresetTool())
    {
        tool->setPresetName(file.getFileNameWithoutExtension());
        tool->setPresetAuthor(artist);
        tool->updatePresetTooltip();
    }
    showStatusNotice("Saved \"" + file.getFileName() + "\"");
    return true;
}

void PluginProcessorEditor::refreshPresetToolName()
{
    auto* tool = getActivePresetTool();
    if (tool == nullptr)
        return;
    const auto current = audioProcessor.getTransferFunctionPresetManager().getCurrentPresetFile();
    tool->setPresetName(current.existsAsFile() ? current.getFileNameWithoutExtension() : juce::String());
}

//==============================================================================
void PluginProcessorEditor::resyncPresetState()
{
    // Everything here mirrors state; nothing may record an undo step.
    if (transferFunctionPanel != nullptr)
    {
        // Through the controller, which announces the spline tool to the panel.
        const auto mode = (transfer_function_editor::EditingTool) juce::jlimit(0, 4, audioProcessor.editingMode.load());
        controller.switchTool(mode);
        transferFunctionPanel->updateEditingToolButtons();
        refreshPresetToolName();
    }
    refreshSlotChip(0);
    refreshSlotChip(1);
    refreshPresetBar();
    refreshUndoButtons();

    auto* browser = topLevelBrowserController.get();
    if (browser == nullptr || ! browser->isOpen)
        return;
    const auto current = audioProcessor.getPluginPresetManager().getCurrentPresetFile();
    if (! current.existsAsFile())
        browser->setSelectedIndex(-1);
    else if (const int index = browser->indexOfFile(current.getFullPathName()); index >= 0)
        browser->setSelectedIndex(index);
    scrollPanel(topLevelBrowserPanel.get());
}
