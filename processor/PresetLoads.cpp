// Curve and whole-plug-in preset loads, saves and initialisation.

#include "processor/PluginAudioProcessor.h"

#include "platform/Folders.h"
#include "presets/ArtistSettings.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"
#include "processor/OverflowMode.h"
#include "processor/PluginPreferences.h"
#include "processor/PluginSettings.h"
#include "processor/PluginStateBlob.h"
#include "processor/commands/CompositeSnapshotCommand.h"
#include "processor/commands/PresetSnapshotCommand.h"

#include <xxhash.h>

#include <cmath>
#include <memory>
#include <utility>

namespace
{
// Every curve table is decoded or encoded at this many points, and encodeCurrentTransferFunction
// sizes its mix buffer with it.
constexpr int tablePoints = 16384;
// Upper limit on the number of files loadTransferFunctionFiles takes. Files past it are ignored
// rather than refused, so 120 files load as 100 lanes.
constexpr int maxLanes = 100;
using ContentType = dsp_core::LaneMixer::ContentType;
using Mode = dsp_core::LaneMixer::MixerMode;

// Turns the XXH3 64-bit hash into hex text through a signed 64-bit cast. The cache folder name and
// the check of a stored hash both use this function, so the two always produce the same text for
// the same bytes.
juce::String hashText(const void* data, size_t size)
{
    return juce::String::toHexString((juce::int64) XXH3_64bits(data, size));
}

// Picks the first non-empty name: the tree's "presetName" property, then the file name without its
// extension, then "Preset". For example, a tree with no name and the path "/x/Warm.tfunc" gives
// "Warm".
juce::String presetNameFrom(const juce::ValueTree& tree, const juce::String& path)
{
    if (tree.isValid())
        if (const auto name = tree.getProperty("presetName").toString(); name.isNotEmpty())
            return name;
    if (path.isNotEmpty())
        return juce::File(path).getFileNameWithoutExtension();
    return "Preset";
}
} // namespace

//==============================================================================
juce::File PluginAudioProcessor::getImpulseResponseCacheFolder()
{
    // Embedded impulse responses are written here by applyPresetImpulseResponse, one subfolder per
    // content hash.
    return platform::getMakerFolder(platform::Scope::user).getChildFile("Impulse Responses").getChildFile("Cache");
}

// The curve preset manager encodes the current mix and restores through the undo-aware path. Its
// "current path" is the controller's curve path, which reads as empty while there is no
// controller.
void PluginAudioProcessor::setupTransferFunctionManagers()
{
    const juce::String folder = "Transfer Functions";
    transferFunctionPresetManager = std::make_unique<Service::PresetManager>(
        [this](juce::MemoryBlock& out, const juce::File& target) { encodeCurrentTransferFunction(out, target); },
        [this](const void* data, int size, const juce::File& file) { return restoreTransferFunctionWithUndo(data, size, file); },
        [this] { return controller != nullptr ? controller->getCurrentPresetPath() : juce::String(); },
        [this](const juce::String& path)
        {
            // With no controller the new path is dropped, matching the getter above.
            if (controller != nullptr)
                controller->setCurrentPresetPath(path);
        },
        "tfunc",
        platform::getMakerFolder(platform::Scope::machine).getChildFile(folder),
        platform::getMakerFolder(platform::Scope::user).getChildFile(folder));
}

// Unlike the curve manager, this manager's current path is the processor's pluginPresetPath. Loads
// made through it pass an empty name, so the undo step is named after the file.
void PluginAudioProcessor::setupPluginPresetManager()
{
    const juce::String folder = "Quorvex";
    pluginPresetManager = std::make_unique<Service::PresetManager>(
        [this](juce::MemoryBlock& out, const juce::File& target) { savePluginPresetData(out, target); },
        [this](const void* data, int size, const juce::File& file) { return loadPluginPresetData(data, size, file, {}); },
        [this] { return pluginPresetPath.get(); },
        [this](const juce::String& path) { pluginPresetPath = path; },
        "qvxpreset",
        platform::getMakerFolder(platform::Scope::machine).getChildFile(folder),
        platform::getMakerFolder(platform::Scope::user).getChildFile(folder));
    // Lets the manager show artist and description from the bytes without loading anything.
    pluginPresetManager->loadMetadataHook = [](const void* data, int size)
    {
        const auto metadata = Service::PluginPresetFile::readMetadata(data, size);
        return Service::PresetManager::LoadMetadata { metadata.artist, metadata.description };
    };
}

//==============================================================================
void PluginAudioProcessor::applyCommonPresetReset()
{
    // Shared tail of every preset load and initialise: parameters go to defaults, overflow mode 0,
    // DC blocking on, and oversampling index 0 unless preferences lock it. Listeners get a second
    // change message when oversampling changed.
    resetParametersToDefaults();
    setOverflowMode(0);
    if (!PluginPreferences::isOversamplingLocked())
    {
        oversampling = 0;
        applyOversamplingIndex();
        settingsBroadcaster.sendChangeMessage();
    }
    dcBlocking = true;
    settingsBroadcaster.sendChangeMessage();
}

void PluginAudioProcessor::notifyLoadFinished()
{
    // Runs after the lanes and parameters are final, so that the gain-link offset, the morph
    // applied to the mixer and the slot values sent to the host all reflect the loaded state
    // before the callbacks fire.
    updateGainLinkOffset();
    applyMorphToLaneMixer();
    announceSlotValuesToHost();
    if (onMixerModeChanged)
        onMixerModeChanged(engine.getMixer().getMixerMode());
    if (onPresetStateChanged)
        onPresetStateChanged();
}

void PluginAudioProcessor::enterScanMode()
{
    // The morph is applied again once the mode is Scan, so the mixer follows the new mode before
    // listeners hear of it.
    engine.getMixer().setMixerMode(Mode::Scan);
    applyMorphToLaneMixer();
    if (onMixerModeChanged)
        onMixerModeChanged(Mode::Scan);
}

// The controller takes the new lanes as its own state: no lane selected, the given curve path.
namespace
{
// Loaded curves show with the preset tool. An open window takes it at once, so that
// the load's step holds it and its redo gives back the tool the load showed.
void showLoadedCurvesTool(PluginAudioProcessor& processor)
{
    // The mode is stored even when no window is open, so a window opened later finds the preset
    // tool.
    processor.editingMode = (int) transfer_function_editor::EditingTool::preset;
    if (auto* controller = processor.getController())
        controller->switchTool(transfer_function_editor::EditingTool::preset);
}
} // namespace

// Needs a controller: it is used without a check. Restoring the controller's own snapshot with
// ApplyReason::load makes it treat the lane state built in the mixer as a load named after the
// step.
void PluginAudioProcessor::adoptLoadedLanes(const juce::String& curvePath, const juce::String& stepName)
{
    controller->selectLane(-1);
    controller->setCurrentPresetPath(curvePath);
    auto mid = controller->captureSnapshot();
    mid.description = stepName;
    controller->restoreSnapshot(mid, plugin_core::ApplyReason::load);
}

//==============================================================================
bool PluginAudioProcessor::loadTransferFunctionFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    // An empty path or an unreadable file fails before any state changes.
    if (file.getFullPathName().isEmpty() || !Service::PresetFileIO::readWholeFile(file, bytes))
        return false;
    return loadTransferFunctionData(bytes.getData(), (int) bytes.getSize(), file, file.getFileNameWithoutExtension());
}

bool PluginAudioProcessor::loadTransferFunctionData(const void* data, int size, const juce::File& file, const juce::String& name)
{
    // Null or empty data is refused before decoding.
    if (data == nullptr || size <= 0)
        return false;
    // A failed decode returns before the undo step opens, so a bad file leaves neither changes nor
    // a step.
    const auto decoded = Service::PresetSerializer::decodeTransferFunction(data, size, tablePoints);
    if (!decoded.ok)
        return false;

    const juce::String stepName = "Load Transfer Function: " + name;
    const juce::String path = file.getFullPathName();
    // The step opens and the "before" picture is taken while the mixer still holds the old lanes.
    // captureForUndo first ends any open edits, so they become their own steps.
    beginUndoStep(stepName);
    auto before = captureForUndo("Before Load Transfer Function", pluginPresetPath);

    auto& mixer = engine.getMixer();
    {
        // Lane fields are written directly: a host restoring or saving on its own
        // thread waits meanwhile.
        const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
        // The mixer is cut down to a single lane, removing from the end. Lane 0 is then marked
        // Preset with the file as its source, and takes the decoded curve at amplitude 1.
        mixer.reset();
        while (mixer.getNumLanes() > 1)
            mixer.removeLane(mixer.getNumLanes() - 1);
        auto& lane = mixer.getLane(0);
        lane.contentType = ContentType::Preset;
        lane.presetSourcePath = path;
        mixer.setLaneCurve(0, decoded.table);
        mixer.setLaneAmplitude(0, 1.0);
    }
    // Order matters: Scan mode, then the controller adopts the lanes, then the common reset, then
    // an immediate render so audio uses the new table.
    enterScanMode();
    adoptLoadedLanes(path, stepName);
    applyCommonPresetReset();
    engine.renderNow();
    pluginPresetPath = path;

    // The curve file's artist and description are shown as the plug-in preset's metadata.
    const auto metadata = Service::PresetSerializer::readMetadata(data, size);
    pluginPresetManager->currentArtist = metadata.artist;
    pluginPresetManager->currentDescription = metadata.description;
    showLoadedCurvesTool(*this);
    syncAutomationSlots();

    // The step is recorded only when the after picture differs from before; the command skips its
    // first perform because the state is already applied.
    recordCompositeStep(std::move(before), stepName, path);
    notifyLoadFinished();
    return true;
}

bool PluginAudioProcessor::loadTransferFunctionFiles(const juce::Array<juce::File>& files)
{
    struct Entry
    {
        std::vector<double> table;
        juce::String path, name;
    };
    // An empty list fails at once.
    const int count = juce::jmin(files.size(), maxLanes);
    if (count <= 0)
        return false;

    std::vector<Entry> entries;
    entries.reserve((size_t) count);
    // Every file is read and decoded before the mixer is touched. Any unreadable, empty or
    // undecodable file makes the whole load fail with nothing changed.
    for (int i = 0; i < count; ++i)
    {
        juce::MemoryBlock bytes;
        if (!Service::PresetFileIO::readWholeFile(files[i], bytes) || bytes.isEmpty())
            return false;
        auto decoded = Service::PresetSerializer::decodeTransferFunction(bytes.getData(), (int) bytes.getSize(), tablePoints);
        if (!decoded.ok)
            return false;
        entries.push_back({ std::move(decoded.table), files[i].getFullPathName(), files[i].getFileNameWithoutExtension() });
    }

    // For example, "Load 3 Transfer Functions".
    const juce::String stepName = "Load " + juce::String(count) + " Transfer Functions";
    beginUndoStep(stepName);
    auto before = captureForUndo("Before " + stepName, pluginPresetPath);

    auto& mixer = engine.getMixer();
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
        // The batch groups the lane changes below under the lane lock.
        const dsp_core::LaneMixer::ScopedBatch batch(mixer);
        mixer.resetToDefaults();
        mixer.publishContentChange();
        while (mixer.getNumLanes() > 1)
            mixer.removeLane(mixer.getNumLanes() - 1);
        // Growth stops when addLane refuses. The loop below takes the smaller of lane and entry
        // counts, so entries without a lane are dropped.
        while (mixer.getNumLanes() < count)
            if (mixer.addLane() < 0)
                break;
        for (int i = 0; i < juce::jmin(mixer.getNumLanes(), count); ++i)
        {
            auto& lane = mixer.getLane(i);
            lane.contentType = ContentType::Preset;
            lane.presetSourcePath = entries[(size_t) i].path;
            lane.customName = entries[(size_t) i].name;
            mixer.setLaneCurve(i, entries[(size_t) i].table);
            mixer.setLaneAmplitude(i, 1.0);
        }
    }
    enterScanMode();
    // Several files have no single path, so the curve path, the plug-in preset path and the
    // metadata are all cleared.
    adoptLoadedLanes({}, stepName);
    applyCommonPresetReset();
    pluginPresetPath = juce::String();
    pluginPresetManager->currentArtist = {};
    pluginPresetManager->currentDescription = {};
    showLoadedCurvesTool(*this);
    syncAutomationSlots();

    recordCompositeStep(std::move(before), stepName, {});
    // Only the slot values and the preset-state callback are announced here, not the full
    // notifyLoadFinished sequence.
    announceSlotValuesToHost();
    if (onPresetStateChanged)
        onPresetStateChanged();
    return true;
}

void PluginAudioProcessor::setCurrentPresetPath(const juce::File& file)
{
    // Only an existing file is accepted. Its path goes into lane 0 under the lane lock, then to
    // the controller, which must exist, and to pluginPresetPath.
    const auto path = file.getFullPathName();
    if (path.isEmpty() || !file.existsAsFile())
        return;
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(engine.getMixer());
        if (engine.getMixer().getNumLanes() > 0)
            engine.getMixer().getLane(0).presetSourcePath = path;
    }
    controller->setCurrentPresetPath(path);
    pluginPresetPath = path;
}

//==============================================================================
void PluginAudioProcessor::encodeCurrentTransferFunction(juce::MemoryBlock& out, const juce::File&)
{
    // The output is emptied first, so an encode failure yields an empty block. The mix follows the
    // mixer mode: Scan, Series, or Blend for any other mode.
    out.reset();
    std::vector<double> mix((size_t) tablePoints);
    auto& mixer = engine.getMixer();
    switch (mixer.getMixerMode())
    {
        case Mode::Scan: mixer.mixScan(mix.data()); break;
        case Mode::Series: mixer.mixSeries(mix.data()); break;
        default: mixer.mixBlend(mix.data()); break;
    }
    const auto result = Service::PresetSerializer::encodeTransferFunction(mix, Service::ArtistSettings::getArtistName());
    if (result.ok)
        out = result.data;
}

bool PluginAudioProcessor::restoreTransferFunctionWithUndo(const void* data, int size, const juce::File& file)
{
    if (data == nullptr || size <= 0)
        return false;
    // The bytes are copied because the load runs later on the message thread. They are also
    // validated here, so the caller learns of bad data synchronously.
    juce::MemoryBlock bytes(data, (size_t) size);
    auto tree = Service::PresetSerializer::parseTree(bytes.getData(), size);
    // Bytes that do not decode fail here, so the caller can say so; the load itself follows on the message thread.
    if (!tree.isValid() || !tree.hasType("Preset") || !Service::PresetSerializer::readTransferFunction(tree, tablePoints).ok)
        return false;
    // The weak reference lets the queued load do nothing if the processor is gone by then.
    juce::MessageManager::callAsync([weak = selfReference, tree, bytes = std::move(bytes), path = file.getFullPathName(), prevPath = pluginPresetPath.get()]
    {
        auto* self = weak.get();
        if (self == nullptr)
            return;
        auto& controller = *self->getController();
        // Open edits end first so they become their own steps, and "before" includes slot bindings
        // so undo restores them too.
        self->undoCoordinator.endOpenEdits();
        auto before = controller.captureSnapshotWithSlotBindings();
        before.description = "Before Preset Load";
        // Undo gives the curve editor its own path back; the plug-in preset path
        // goes back to what it was separately.
        const auto prevCurvePath = before.currentPresetPath;
        // The editing mode, which mirrors the tool the window shows, goes back with
        // undo and forward with redo as the load first left it.
        const int prevMode = self->editingMode.load();
        // A failed restore applies nothing and records no step.
        if (!self->restoreTransferFunctionData(bytes.getData(), (int) bytes.getSize()))
            return; // nothing applied: no step
        // The loaded lanes are deselected and have odd symmetry turned off on every lane, then are
        // restored as a load under the step's name.
        controller.selectLane(-1);
        auto after = controller.captureSnapshot();
        for (auto& lane : after.lanes)
            lane.oddSymmetryEnabled = false;
        const auto stepName = "Load Preset: " + presetNameFrom(tree, path);
        after.description = stepName;
        controller.restoreSnapshot(after, plugin_core::ApplyReason::load);
        self->syncAutomationSlots();
        self->announceSlotValuesToHost();
        // The step gives back the slots as the load left them, and those before it.
        after = controller.captureSnapshotWithSlotBindings();
        after.description = stepName;

        // An editing mode of 4 is kept; any other becomes 1.
        const int loadedMode = self->editingMode != 4 ? 1 : 4;
        // Called by the command on undo and redo with the controller's curve path. A path equal to
        // the loaded one means the loaded state is showing, so the loaded plug-in path and mode
        // are set; any other path brings back the previous ones.
        auto notify = [weak, path, prevPath, prevMode, loadedMode](const juce::String& current)
        {
            if (auto* p = weak.get())
            {
                p->syncAutomationSlots();
                p->announceSlotValuesToHost();
                const bool loaded = current == path;
                p->pluginPresetPath = loaded ? path : prevPath;
                p->editingMode = loaded ? loadedMode : prevMode;
                if (p->onPresetStateChanged)
                    p->onPresetStateChanged();
            }
        };
        auto& undo = self->beginUndoStep(stepName);
        auto command = std::make_unique<Commands::PresetSnapshotCommand>(&controller, before, after, prevCurvePath, path, notify);
        // The state is already applied, so performing the command only records it.
        command->skipFirstPerform = true;
        undo.perform(command.release());
    });
    return true;
}

bool PluginAudioProcessor::restoreTransferFunctionData(const void* data, int size)
{
    // Parse, type check and apply must all succeed before listeners are notified.
    const auto tree = Service::PresetSerializer::parseTree(data, size);
    if (!tree.isValid() || !tree.hasType("Preset"))
        return false;
    if (!applyTransferFunctionTree(tree))
        return false;
    notifyTransferFunctionRestored();
    return true;
}

bool PluginAudioProcessor::applyTransferFunctionTree(const juce::ValueTree& tree)
{
    // A failed read changes nothing. A mixer with no lanes is accepted as a success with nothing
    // applied.
    const auto decoded = Service::PresetSerializer::readTransferFunction(tree, tablePoints);
    if (!decoded.ok)
        return false;
    auto& mixer = engine.getMixer();
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
        if (mixer.getNumLanes() <= 0)
            return true;
        const dsp_core::LaneMixer::ScopedBatch batch(mixer);
        // A stored curve, so that it is saved with the plug-in state rather than regenerated.
        mixer.getLane(0).contentType = ContentType::Preset;
        mixer.setLaneCurve(0, decoded.table);
        // The stored curve is already a mix: it sounds as saved only when it is the
        // one lane heard. Depths would bring the silent lanes back (or silence the
        // first one) as Morph or a modulator moves.
        for (int i = 0; i < mixer.getNumLanes(); ++i)
        {
            // Lane 0 plays at full amplitude and every other lane at 0. All blend depths and both
            // modulation depths (index 0 and 1) are zeroed.
            mixer.setLaneAmplitude(i, i == 0 ? 1.0 : 0.0);
            mixer.setLaneBlendDepth(i, 0.0);
            mixer.setLaneModulationDepth(i, 0, 0.0);
            mixer.setLaneModulationDepth(i, 1, 0.0);
        }
    }
    // Scan would play whichever lanes lie at the scan position and Series chains
    // every lane, silent or not; in Blend the silent lanes are silent. The step's
    // snapshots hold the mode, so undo brings the old one back.
    if (mixer.getMixerMode() != dsp_core::LaneMixer::MixerMode::Blend)
        setMixerMode(dsp_core::LaneMixer::MixerMode::Blend);
    return true;
}

void PluginAudioProcessor::notifyTransferFunctionRestored()
{
    // The callback is checked again inside the queued call, since the processor or the callback
    // may change before it runs.
    if (onPresetStateChanged)
        juce::MessageManager::callAsync([weak = selfReference]
        {
            if (auto* p = weak.get(); p != nullptr && p->onPresetStateChanged)
                p->onPresetStateChanged();
        });
}

//==============================================================================
void PluginAudioProcessor::initializePreset()
{
    // Follows the load pattern: step, before picture, changes, then a step recorded only when
    // something changed.
    const juce::String stepName = "Initialize Preset";
    beginUndoStep(stepName);
    auto before = captureForUndo("Before Initialize Preset", pluginPresetPath);

    pluginPresetPath = juce::String();
    pluginPresetManager->currentArtist = {};
    pluginPresetManager->currentDescription = {};
    controller->initializePreset();
    applyCommonPresetReset();
    editingMode = 1;
    syncAutomationSlots();

    recordCompositeStep(std::move(before), stepName, {});
    announceSlotValuesToHost();
    if (onPresetStateChanged)
        onPresetStateChanged();
}

bool PluginAudioProcessor::loadPluginPresetData(const void* data, int size, const juce::File& file, const juce::String& name)
{
    // A file that does not parse fails before any capture or change.
    const auto r = Service::PluginPresetFile::read(data, size);
    if (!r.ok)
        return false;

    const juce::String path = file.getFullPathName();
    // No undo transaction opens until after the changes; the "before" picture is taken now, while
    // the old state is still live.
    auto before = captureForUndo("Before Plugin Preset Load", pluginPresetPath);

    auto& mixer = engine.getMixer();
    {
        // Lanes and bindings change together (a host may save or restore meanwhile).
        const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
        // Amplitude slots (kind 0) are unbound and syncAutomationSlots then binds slots afresh.
        // All of this happens under the same lane lock as the mixer restore.
        mixer.fromValueTree(r.laneMixer);
        // Amplitude slots are handed out afresh in lane order; the other kinds keep their lanes by id.
        for (auto* slot : automationSlots->getSlots(0))
            if (slot != nullptr && slot->isBound())
                slot->unbind();
        syncAutomationSlots();
    }

    // The reset comes first because addMissingParameterNodes reads each parameter's current value.
    // Parameters absent from the file therefore get their defaults.
    resetParametersToDefaults();
    // Only well-formed parameter nodes reach the live tree: a new tree, swapped in
    // under the tree's own lock, so a host saving on its own thread never copies a
    // half-written one.
    auto parameters = PluginStateBlob::sanitiseParameters(r.parameters, parameterTreeType());
    // A stored tree of the wrong type gives an empty tree of the expected type, which is then
    // filled entirely with defaults.
    if (! parameters.isValid())
        parameters = juce::ValueTree(parameterTreeType());
    addMissingParameterNodes(parameters);
    apvts.replaceState(parameters);

    // Without stored settings, all current settings stay as they were.
    if (r.pluginSettings.isValid())
    {
        const auto& s = r.pluginSettings;
        if (!PluginPreferences::isOversamplingLocked())
            oversampling = juce::jlimit(0, 4, settings_io::readInt(s, "oversampling", 0));
        dcBlocking = settings_io::readBool(s, "dcBlocking", true);
        // Files without overflowMode derive it from softClipping: true or missing gives 1, false
        // gives 0.
        if (s.hasProperty("overflowMode"))
            overflowMode = overflow::clampMode(settings_io::readInt(s, "overflowMode", 0));
        else
            overflowMode = settings_io::readBool(s, "softClipping", true) ? 1 : 0;
        gainLink = settings_io::readBool(s, "gainLink", false);
        // The migration sees the raw stored parameters, not the sanitised copy.
        migrateLegacyHysteresisState(s, r.parameters);
        autoNormalize = settings_io::readBool(s, "autoNormalize", false);
        autoNormalizeState.enabled = autoNormalize.load();
        applyOversamplingIndex();
        // Edge mode and soft clipping are both derived from the single overflow mode just read.
        mixer.setEdgeMode(static_cast<dsp_core::LaneMixer::EdgeMode>(overflow::edgeModeFor(overflowMode.load())));
        mixer.setSoftClipEnabled(overflow::softClipFor(overflowMode.load()));
        settingsBroadcaster.sendChangeMessage();
    }

    applyPresetImpulseResponse(r);

    double morph = 0.0;
    // Morph comes from the raw stored parameters; the last "morph" node wins and its value is
    // clamped to 0..1. For example, 1.7 becomes 1.0, and no node gives 0.
    for (const auto& child : r.parameters)
        if (child.getProperty("id").toString() == "morph")
            morph = juce::jlimit(0.0, 1.0, settings_io::readDouble(child, "value", 0.0));
    {
        // Curves are rewritten: a host restoring on its own thread waits meanwhile.
        const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
        // Procedural lanes are rendered at the preset's morph before the engine renders.
        mixer.renderProceduralLanes(morph);
    }
    applyMorphToLaneMixer(); // so the table rendered now already has the preset's morph
    engine.renderNow();

    pluginPresetPath = path;
    controller->selectLane(-1);

    // An empty name falls back to the file name.
    const auto stepName = "Load Plugin Preset: " + (name.isNotEmpty() ? name : file.getFileNameWithoutExtension());
    beginUndoStep(stepName);
    recordCompositeStep(std::move(before), stepName, path);
    notifyLoadFinished();
    return true;
}

//==============================================================================
void PluginAudioProcessor::savePluginPresetData(juce::MemoryBlock& out, const juce::File& target, const juce::String& newCreatedAt)
{
    // Description and tags come from the currently loaded preset file on disk. createdAt is taken
    // from the target file when it has one, otherwise from newCreatedAt.
    const auto artist = Service::ArtistSettings::getArtistName();

    juce::String description, tags, createdAt = newCreatedAt;
    juce::MemoryBlock bytes;
    if (const auto presetPath = pluginPresetPath.get(); presetPath.isNotEmpty() && Service::PresetFileIO::readWholeFile(juce::File(presetPath), bytes))
    {
        const auto loaded = Service::PluginPresetFile::readMetadata(bytes.getData(), (int) bytes.getSize());
        description = loaded.description;
        tags = loaded.tags;
    }
    // The same buffer is reused; a failed read of the target keeps the given createdAt.
    if (target.getFullPathName().isNotEmpty() && Service::PresetFileIO::readWholeFile(target, bytes))
        if (const auto kept = Service::PluginPresetFile::readMetadata(bytes.getData(), (int) bytes.getSize()).createdAt; kept.isNotEmpty())
            createdAt = kept;

    Service::PluginPresetFile::Settings settings;
    settings.oversampling = oversampling.load();
    settings.dcBlocking = dcBlocking.load();
    settings.overflowMode = overflowMode.load();
    settings.gainLink = gainLink.load();
    settings.autoNormalize = autoNormalize.load();

    // Parameters are stored as played under the current gain-link setting. The write result
    // replaces out only on success.
    const auto result = Service::PluginPresetFile::write(engine.getMixer(), copyParameterStateAsPlayed(settings.gainLink), settings, artist, description, tags, createdAt,
                                                         makePresetImpulseResponse(irPath.get()));
    if (result.ok)
        out = result.data;
}

Service::PluginPresetFile::ImpulseResponseInfo PluginAudioProcessor::makePresetImpulseResponse(const juce::String& path) const
{
    Service::PluginPresetFile::ImpulseResponseInfo info;
    // An empty path or a missing file gives an empty info, meaning no impulse response.
    if (path.isEmpty())
        return info;
    const juce::File file(path);
    if (!file.existsAsFile())
        return info;

    const auto factory = PluginPreferences::getFactoryImpulseResponseFolder();
    // A file inside the factory folder is stored by reference only: its relative path, with
    // forward slashes whatever the platform, plus its name.
    if (factory.getFullPathName().isNotEmpty() && file.isAChildOf(factory))
    {
        info.factoryKey = file.getRelativePathFrom(factory).replaceCharacter('\\', '/');
        info.fileName = file.getFileName();
        return info;
    }

    // Any other file is embedded with its bytes and hash. An unreadable or empty file gives an
    // empty info.
    if (!Service::PresetFileIO::readWholeFile(file, info.data) || info.data.isEmpty())
        return {};
    info.fileName = file.getFileName();
    info.contentHash = hashText(info.data.getData(), info.data.getSize());
    return info;
}

void PluginAudioProcessor::applyPresetImpulseResponse(const Service::PluginPresetFile::ReadResult& r)
{
    // Files of format 3 or earlier leave the current impulse response untouched.
    if (r.formatVersion <= 3)
        return;

    const auto current = getImpulseResponseFile().getFullPathName();
    // Both helpers act only on a real change, so reloading the same file is avoided.
    auto select = [this, &current](const juce::File& f)
    {
        if (f.getFullPathName() != current)
            setImpulseResponseFile(f);
    };
    auto clear = [this, &current]
    {
        if (current.isNotEmpty())
            setImpulseResponseFile({});
    };

    // A preset that carries no impulse response clears the current one.
    if (!r.hasImpulseResponse)
    {
        clear();
        return;
    }

    const auto& ir = r.impulseResponse;
    if (ir.factoryKey.isNotEmpty())
    {
        // The key comes from the file: it must stay inside the factory folder.
        const auto factory = PluginPreferences::getFactoryImpulseResponseFolder();
        const auto f = factory.getChildFile(ir.factoryKey);
        // An empty factory folder, a key that leaves the folder, or a missing file clears the
        // response rather than keeping the old one.
        if (factory.getFullPathName().isNotEmpty() && f.isAChildOf(factory) && f.existsAsFile())
            select(f);
        else
            clear();
        return;
    }
    // A response with neither key nor bytes leaves the current one in place.
    if (ir.data.isEmpty())
        return;

    // The folder is named by the hash of the bytes themselves; a stated hash that
    // disagrees marks damaged data, which is not used.
    const auto hash = hashText(ir.data.getData(), ir.data.getSize());
    if (ir.contentHash.isNotEmpty() && !ir.contentHash.equalsIgnoreCase(hash))
        return;

    // The name is made legal, and one that comes out empty or only dots (such as "..") becomes the
    // default name.
    auto name = juce::File::createLegalFileName(ir.fileName.isNotEmpty() ? ir.fileName : juce::String("Impulse Response.wav"));
    if (name.isEmpty() || name.containsOnly("."))
        name = "Impulse Response.wav";
    const auto folder = getImpulseResponseCacheFolder().getChildFile(hash);
    const auto target = folder.getChildFile(name);
    // A name that would resolve outside the hash folder is not written.
    if (!target.isAChildOf(folder))
        return;

    // An existing file of the same size is reused. Otherwise the folder is created and the file
    // written, and either failure leaves the current response selected.
    if (!(target.existsAsFile() && target.getSize() == (juce::int64) ir.data.getSize()))
    {
        if (!folder.createDirectory() || !Service::PresetFileIO::replaceFile(target, ir.data.getData(), ir.data.getSize()))
            return;
    }
    select(target);
}

//==============================================================================
CompositeSnapshot PluginAudioProcessor::captureForUndo(const juce::String& description, const juce::String& presetPath)
{
    // Every open edit becomes its own step before the picture is taken.
    undoCoordinator.endOpenEdits();
    // The snapshot describes the whole plug-in, carrying the given preset path so undo can restore
    // it.
    CompositeSnapshot snapshot;
    undoCoordinator.capture(snapshot);
    snapshot.description = description;
    snapshot.pluginPresetPath = presetPath;
    return snapshot;
}

void PluginAudioProcessor::recordCompositeStep(CompositeSnapshot before, const juce::String& stepName, const juce::String& presetPath)
{
    // Identical pictures record no step, so a load that changes nothing adds no undo entry.
    auto after = captureForUndo(stepName, presetPath);
    if (UndoCoordinator::snapshotsEqual(before, after))
        return;
    auto command = std::make_unique<plugin_undo::CompositeSnapshotCommand>(&undoCoordinator, std::move(before), std::move(after), stepName);
    command->skipFirstPerform = true;
    getUndoManager().perform(command.release());
}
