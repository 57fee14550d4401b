// Preset files dropped on the window: curve presets load from where they lie, full
// patches are copied into the user folder under a free name and the last one loads.

#include "editor/PluginProcessorEditor.h"

#include "engine/TableGrid.h"
#include "presets/PluginPresetFile.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"
#include "processor/PluginAudioProcessor.h"

namespace
{
using Service::PresetFileIO::fileAtAbsolutePath;
// Highest suffix tried for a copy name: " 2" up to " 999".
constexpr int lastCopyNumber = 999;

// Checks the extension only; isValidDroppedPresetFile checks the contents.
bool isPresetFileName(const juce::File& file)
{
    return file.hasFileExtension("tfunc") || file.hasFileExtension("qvxpreset");
}

// Counts the folder itself as inside.
bool isInside(const juce::File& file, const juce::File& folder)
{
    return file == folder || file.isAChildOf(folder);
}

juce::String quoted(const juce::String& path)
{
    const auto file = fileAtAbsolutePath(path);
    // Falls back to the raw path text when it does not resolve to a file.
    return "\"" + (file != juce::File() ? file.getFileName() : path) + "\"";
}
} // namespace

bool isValidDroppedPresetFile(const juce::String& path)
{
    const auto file = fileAtAbsolutePath(path);
    juce::MemoryBlock bytes;
    // A file that cannot be read, or an empty file, is refused.
    if (file == juce::File() || ! Service::PresetFileIO::readWholeFile(file, bytes) || bytes.isEmpty())
        return false;
    const auto* data = bytes.getData();
    const int size = (int) bytes.getSize();
    // Read through, so a damaged file is refused here rather than half loaded later.
    if (file.hasFileExtension("tfunc"))
        return Service::PresetSerializer::peekFormatVersion(data, size) > 0
               && Service::PresetSerializer::decodeTransferFunction(data, size, dsp_core::transferTableSize).ok;
    if (file.hasFileExtension("qvxpreset"))
        return Service::PluginPresetFile::peekFormatVersion(data, size) > 0 && Service::PluginPresetFile::read(data, size).ok;
    return false;
}

juce::String browserUserSubfolder(Service::PresetManager& manager, const Service::PresetBrowserController* controller)
{
    // Only an open browser with a folder filter gives a target; otherwise the caller falls back to
    // the manager's user folder.
    if (controller == nullptr || ! controller->isOpen)
        return {};
    const auto& filter = controller->query.folder;
    if (filter.isEmpty())
        return {};
    // A folder filter of the other kind of preset names none of this manager's folders.
    const int kind = &manager == controller->fullPatchManager ? (int) Service::PresetType::plugin
                                                              : (int) Service::PresetType::transferFunction;
    if (controller->query.folderType != (int) Service::PresetType::any && controller->query.folderType != kind)
        return {};
    const auto& user = manager.userFolder;
    if (user.getFullPathName().isEmpty())
        return {};
    // "User" names the user folder itself. "User/Bass" names its child "Bass", and "Factory/..."
    // names nothing.
    if (filter == "User")
        return user.getFullPathName();
    if (! filter.startsWith("User/"))
        return {};
    const auto folder = user.getChildFile(filter.fromFirstOccurrenceOf("User/", false, false));
    // A filter that resolves outside the user folder, for instance through "..", yields an empty
    // result.
    return isInside(folder, user) ? folder.getFullPathName() : juce::String();
}

juce::String copyToUniqueFile(const juce::String& source, const juce::String& folder)
{
    const auto from = fileAtAbsolutePath(source);
    const auto into = fileAtAbsolutePath(folder);
    if (from == juce::File() || into == juce::File() || ! from.existsAsFile() || ! into.isDirectory())
        return {};
    auto target = into.getChildFile(from.getFileName());
    // For example, if "Lead.qvxpreset" is taken, the loop tries "Lead 2.qvxpreset", "Lead
    // 3.qvxpreset" and so on. When all are taken up to 999, the copy fails.
    if (target.exists())
    {
        // A candidate is free only when nothing at all, not even a folder, is at its path.
        const auto name = from.getFileNameWithoutExtension(), extension = from.getFileExtension();
        target = juce::File();
        for (int number = 2; number <= lastCopyNumber; ++number)
            if (const auto candidate = into.getChildFile(name + " " + juce::String(number) + extension); ! candidate.exists())
            {
                target = candidate;
                break;
            }
        if (target == juce::File())
            return {};
    }
    // The copy must land directly in the target folder.
    if (target.getParentDirectory() != into || ! from.copyFileTo(target))
        return {};
    return target.getFullPathName();
}

//==============================================================================
bool PluginProcessorEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    // The window accepts a drag only if it holds at least one file and every file has a preset
    // extension; one other file refuses the whole drag.
    if (files.isEmpty())
        return false;
    for (const auto& path : files)
        if (! isPresetFileName(fileAtAbsolutePath(path)))
            return false;
    return true;
}

void PluginProcessorEditor::fileDragEnter(const juce::StringArray&, int, int)
{
    fileDragHover = true;
    // Repaints so the changed fileDragHover is drawn.
    repaint();
}

void PluginProcessorEditor::fileDragExit(const juce::StringArray&)
{
    fileDragHover = false;
    repaint();
}

void PluginProcessorEditor::filesDropped(const juce::StringArray& files, int, int)
{
    fileDragHover = false;
    juce::Array<juce::File> curves;
    juce::StringArray patches, problems;
    for (const auto& path : files)
    {
        // Invalid files are reported and skipped; the rest of the drop still goes ahead.
        if (! isValidDroppedPresetFile(path))
        {
            problems.add(quoted(path) + " is not a readable preset and was skipped");
            continue;
        }
        const auto file = fileAtAbsolutePath(path);
        if (file.hasFileExtension("tfunc"))
            curves.add(file);
        else if (file.hasFileExtension("qvxpreset"))
            patches.add(path);
    }

    if (! curves.isEmpty())
    {
        // Two or more curves go to the multi-file loader in one call, and a single curve goes to
        // the single-file loader.
        const bool loaded = curves.size() >= 2 ? audioProcessor.loadTransferFunctionFiles(curves)
                                               : audioProcessor.loadTransferFunctionFile(curves.getFirst());
        if (! loaded)
            problems.add(curves.size() >= 2 ? "The dropped curve presets could not be loaded"
                                            : quoted(curves.getFirst().getFullPathName()) + " could not be loaded");
        refreshPresetBar();
    }
    // Patches are imported after the curves, and every problem from both is shown in one notice,
    // joined with "; ".
    problems.addArray(importDroppedPresets(patches));
    if (! problems.isEmpty())
        showStatusNotice(problems.joinIntoString("; "));
    repaint();
}

juce::String PluginProcessorEditor::getDropImportFolder(const juce::String& path)
{
    const auto file = fileAtAbsolutePath(path);
    Service::PresetManager* manager = nullptr;
    if (file.hasFileExtension("qvxpreset"))
        manager = &audioProcessor.getPluginPresetManager();
    else if (file.hasFileExtension("tfunc"))
        manager = &audioProcessor.getTransferFunctionPresetManager();
    if (manager == nullptr)
        return {};

    // Priority: the top-level browser's user subfolder, then the lane browser's, then the
    // manager's user folder.
    auto folder = browserUserSubfolder(*manager, topLevelBrowserController.get());
    if (folder.isEmpty())
        folder = browserUserSubfolder(*manager, laneBrowserController.get());
    if (folder.isEmpty())
        folder = manager->userFolder.getFullPathName();
    const auto target = fileAtAbsolutePath(folder);
    if (target == juce::File())
        return {};
    // The result of createDirectory is not checked here; importDroppedPresets checks isDirectory
    // before copying.
    target.createDirectory();
    return target.getFullPathName();
}

juce::StringArray PluginProcessorEditor::importDroppedPresets(const juce::StringArray& paths)
{
    juce::StringArray problems;
    juce::File last;
    for (const auto& path : paths)
    {
        const auto folder = fileAtAbsolutePath(getDropImportFolder(path));
        const auto copy = folder.isDirectory() ? copyToUniqueFile(path, folder.getFullPathName()) : juce::String();
        if (copy.isEmpty())
        {
            problems.add(quoted(path) + " could not be copied into the user preset folder");
            continue;
        }
        last = fileAtAbsolutePath(copy);
        // Each copy is added to the library as soon as it exists, even when a later copy fails.
        if (presetLibrary != nullptr)
            presetLibrary->updateFile(last);
    }
    // Only the last successful copy is loaded; if none succeeded, only the problems are returned.
    if (last == juce::File())
        return problems;

    // The top-level browser lists the copy and loads it. The lane browser lists curves
    // only, so with just that one open the copy loads as when no browser is open.
    auto* browser = topLevelBrowserController.get();
    if (browser != nullptr && browser->isOpen && last.existsAsFile() && browser->revealFile(last))
    {
        if (topLevelBrowserPanel != nullptr)
            topLevelBrowserPanel->scrollToSelection();
        // Loading goes through the browser, so its selection matches the loaded preset.
        // lastTopLevelLoadSucceeded tells whether the load itself worked.
        if (! browser->loadSelected() || ! lastTopLevelLoadSucceeded)
            problems.add(quoted(last.getFullPathName()) + " was copied but could not be loaded");
        return problems;
    }
    // With no top-level browser open, or when it cannot show the copy, the plugin preset manager
    // loads the copy directly.
    if (! audioProcessor.getPluginPresetManager().loadPreset(last))
        problems.add(quoted(last.getFullPathName()) + " was copied but could not be loaded");
    refreshPresetBar();
    return problems;
}
