/*
 * Generates the factory library by driving a real PluginAudioProcessor and saving through its own
 * save hooks. writeLibrary first writes each synthesised impulse response as a WAV file. It then
 * walks the curve recipes and the patch recipes with one reused processor: startPreset resets it,
 * buildLanes fills the lane mixer, and writeCurve or writePatch asks for the file bytes and adds
 * the browser metadata. Creation times come from each file's index within its kind, so repeated
 * runs give identical bytes. The folder roots point at machineRoot and a scratch user folder for
 * the whole run, and the first failure ends it with the file's path and reason.
 */
#include "tools/factory_library/FactoryLibrary.h"

#include "tools/factory_library/ImpulseResponses.h"

#include "platform/Folders.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetSerializer.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/PluginPreferences.h"

namespace factory_library
{
namespace
{
using Mode = dsp_core::LaneMixer::MixerMode;
// Samples per painted stroke: index p maps to x = 2p/(N-1) - 1, so p = 0 gives -1 and p = 16383
// gives +1.
constexpr int tablePoints = 16384;

// The lanes of a recipe in the processor's lane mixer, rendered at the morph position.
void buildLanes(PluginAudioProcessor& processor, const std::vector<LaneRecipe>& recipe, Mode mode, double morph)
{
    auto& mixer = processor.getEngine().getMixer();
    {
        // Both guards cover every lane-count change and content edit, including
        // publishContentChange, and are released at the closing brace before the mode and morph
        // are set.
        const dsp_core::LaneMixer::ScopedLaneLock lock(mixer);
        const dsp_core::LaneMixer::ScopedBatch batch(mixer);
        // Recipes with more lanes than maxLanes keep only the first maxLanes.
        const int count = juce::jlimit(1, dsp_core::LaneMixer::maxLanes, (int) recipe.size());
        // Surplus lanes are removed from the end and missing ones appended; the lanes that remain
        // are reused, and every field the recipe sets is overwritten below.
        while (mixer.getNumLanes() > count)
            mixer.removeLane(mixer.getNumLanes() - 1);
        while (mixer.getNumLanes() < count)
            mixer.addLane();

        for (int i = 0; i < count; ++i)
        {
            const auto& wanted = recipe[(size_t) i];
            auto& lane = mixer.getLane(i);
            switch (wanted.kind)
            {
                case LaneKind::harmonic:
                    // Harmonic lanes go through the mixer's setter, while the other kinds write
                    // contentType and their data straight into the lane.
                    mixer.setLaneHarmonic(i, wanted.harmonic, 1.0);
                    break;
                case LaneKind::equation:
                    lane.contentType = dsp_core::LaneMixer::ContentType::Equation;
                    lane.equationText = wanted.equation;
                    break;
                case LaneKind::spline:
                    lane.contentType = dsp_core::LaneMixer::ContentType::Spline;
                    lane.splineAnchors = wanted.anchors;
                    break;
                case LaneKind::painted:
                {
                    lane.contentType = dsp_core::LaneMixer::ContentType::Drawn;
                    std::vector<double> stroke((size_t) tablePoints);
                    // "+ 0.0" makes a negative zero positive: the state's curve decoding does too.
                    for (int p = 0; p < tablePoints; ++p)
                        stroke[(size_t) p] = juce::jlimit(-1.0, 1.0, wanted.painted(2.0 * p / (tablePoints - 1) - 1.0)) + 0.0;
                    mixer.setLaneCurve(i, stroke);
                    break;
                }
            }
            // These apply to every kind after its content is set; odd symmetry is switched off,
            // and both modulation-depth slots are written.
            lane.customName = wanted.name;
            lane.oddSymmetryEnabled = false;
            mixer.setLaneAmplitude(i, wanted.amplitude);
            mixer.setLaneBlendDepth(i, wanted.blendDepth);
            mixer.setLaneModulationDepth(i, 0, wanted.modulationDepth[0]);
            mixer.setLaneModulationDepth(i, 1, wanted.modulationDepth[1]);
        }
        mixer.publishContentChange();
    }
    processor.setMixerMode(mode);
    auto* morphParameter = processor.getValueTreeState().getParameter("morph");
    // The morph parameter takes a normalised value, so the plain morph is converted first; the
    // procedural lanes are then rendered at that same position.
    morphParameter->setValueNotifyingHost(morphParameter->convertTo0to1((float) morph));
    mixer.renderProceduralLanes(morph);
}

// Starts every preset from the plug-in's initial state.
void startPreset(PluginAudioProcessor& processor)
{
    processor.initializePreset();
    // Clearing the history leaves no undo steps from the previous recipe on the reused processor.
    processor.getUndoManager().clearUndoHistory();
}

bool writeFile(const juce::File& target, const juce::MemoryBlock& bytes)
{
    // Empty bytes count as a failure, so a failed encode or a rejected creation-time rewrite is
    // reported instead of writing an empty file; the parent folder is created before the file is
    // replaced.
    return bytes.getSize() > 0 && target.getParentDirectory().createDirectory()
           && Service::PresetFileIO::replaceFile(target, bytes.getData(), bytes.getSize());
}

// The metadata the browser's edit pane would write: name, description, tags, artist.
bool writeText(const juce::File& target, const PresetText& text)
{
    Service::BrowserMetadata metadata;
    metadata.name = text.name;
    metadata.description = text.description;
    metadata.tags = text.tags;
    metadata.artist = artistName;
    return Service::PresetSerializer::writeMetadata(target, metadata);
}

// A curve file records no creation time of its own; the first metadata rewrite
// would take the file system's, which differs from run to run. The library's is fixed.
juce::MemoryBlock withCreationTime(const juce::MemoryBlock& bytes, const juce::String& createdAt)
{
    auto tree = Service::PresetSerializer::parseTree(bytes.getData(), (int) bytes.getSize());
    auto metadata = tree.getChildWithName("metadata");
    // Without a metadata child, an empty block is returned, which writeFile then rejects.
    if (!metadata.isValid())
        return {};
    metadata.setProperty("createdAt", createdAt, nullptr);
    juce::MemoryBlock out;
    juce::MemoryOutputStream stream(out, false);
    tree.writeToStream(stream);
    stream.flush();
    return out;
}

juce::String writeCurve(PluginAudioProcessor& processor, const CurveRecipe& recipe, const juce::File& target, int index)
{
    startPreset(processor);
    buildLanes(processor, recipe.lanes, recipe.mode, recipe.morph);

    // The curve manager's save hook: the same bytes as the plug-in's "Save Transfer Function".
    juce::MemoryBlock bytes;
    processor.getTransferFunctionPresetManager().saveHook(bytes, target);
    if (bytes.isEmpty())
        return "could not encode the curve";
    // The curve's bytes get their creation time rewritten before writing, e.g. index 61 gives
    // 10:01.
    if (!writeFile(target, withCreationTime(bytes, creationTimeText(index))))
        return "could not write the file";
    // An empty string means success; every failure returns a non-empty reason.
    return writeText(target, recipe.text) ? juce::String() : "could not write the metadata";
}

juce::String writePatch(PluginAudioProcessor& processor, const PatchRecipe& recipe, const juce::File& target, int index)
{
    startPreset(processor);
    auto& parameters = processor.getValueTreeState();
    // The morph parameter, if listed, is also the position the lanes are rendered at; the last
    // entry wins, and without one it is 0.
    double morph = 0.0;
    for (const auto& p : recipe.parameters)
        if (juce::String(p.id) == "morph")
            morph = p.value;
    buildLanes(processor, recipe.lanes, recipe.mode, morph);

    for (const auto& p : recipe.parameters)
    {
        auto* parameter = parameters.getParameter(p.id);
        // An unknown parameter id aborts this patch and, through writeLibrary, the whole run.
        if (parameter == nullptr)
            return "no parameter " + juce::String(p.id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(p.value));
    }
    processor.setOversamplingIndex(recipe.oversampling);
    processor.setOverflowMode(recipe.overflowMode);
    processor.setAutoEnabled(recipe.autoNormalize);

    juce::File impulseResponse;
    if (recipe.impulseResponse.isNotEmpty())
    {
        // This folder is the one writeLibrary fills first, so the named file has to match an
        // impulse-response recipe's name.
        impulseResponse = PluginPreferences::getFactoryImpulseResponseFolder().getChildFile(recipe.impulseResponse + ".wav");
        if (!impulseResponse.existsAsFile())
            return "no impulse response " + recipe.impulseResponse;
    }
    // The call is made with or without a file, so each patch sets the processor's impulse response
    // instead of keeping the previous patch's.
    if (!processor.setImpulseResponseFile(impulseResponse))
        return "the impulse response was refused";
    processor.pluginPresetPath = juce::String();

    // The plug-in preset manager's save hook, given a fixed creation time instead of the clock's.
    juce::MemoryBlock bytes;
    // The creation time is passed straight to the save hook, so no withCreationTime rewrite is
    // needed for patches.
    processor.savePluginPresetData(bytes, target, creationTimeText(index));
    if (bytes.isEmpty())
        return "could not encode the preset";
    if (!writeFile(target, bytes))
        return "could not write the file";
    return writeText(target, recipe.text) ? juce::String() : "could not write the metadata";
}

// A scratch per-user folder for the processor's own files while the library is written.
struct ScratchUserFolder
{
    // Passing false makes the name unique; the folder is created in the constructor and deleted
    // recursively in the destructor, so it goes away on every return path.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("qvx-factory-library-user", {}, false);
    ScratchUserFolder() { folder.createDirectory(); }
    ~ScratchUserFolder() { folder.deleteRecursively(); }
};
} // namespace

juce::String relativePathOf(const PresetText& text, const juce::String& extension)
{
    // E.g. folder "Drive", name "Warm Console Bus" and extension "qvxpreset" give "Drive/Warm
    // Console Bus.qvxpreset"; characters illegal in file names are stripped from the name.
    return text.folder + "/" + juce::File::createLegalFileName(text.name) + "." + extension;
}

// Hours are 9 plus index / 60 and minutes are index % 60, so index 0 gives 09:00 and index 75
// gives 10:15.
juce::String creationTimeText(int index)
{
    // 2025-11-03 09:00 UTC, then one minute per file.
    return juce::String::formatted("2025-11-03T%02d:%02d:00.000Z", 9 + index / 60, index % 60);
}

WrittenLibrary writeLibrary(const juce::File& machineRoot)
{
    WrittenLibrary result;
    const auto maker = machineRoot.getChildFile(platform::makerFolderName);
    ScratchUserFolder scratch;
    // Declared after scratch, so the roots are restored before the scratch folder is deleted.
    const platform::ScopedFolderRoots roots(scratch.folder, machineRoot);

    // Records the path and reason and returns the result with ok still false; files written before
    // the failure stay listed.
    auto fail = [&result](const juce::File& file, const juce::String& why)
    {
        result.error = file.getFullPathName() + ": " + why;
        return result;
    };

    const auto irFolder = PluginPreferences::getFactoryImpulseResponseFolder();
    // Impulse responses come first because writePatch checks that each named one exists.
    for (const auto& recipe : impulseResponseRecipes())
    {
        const auto file = irFolder.getChildFile(recipe.name + ".wav");
        if (!writeFile(file, encodeWav(synthesiseImpulseResponse(recipe), impulseResponseSampleRate)))
            return fail(file, "could not write the impulse response");
        result.impulseResponses.add(file);
    }

    // A single processor serves every curve and patch; startPreset resets it before each one.
    auto processor = std::make_unique<PluginAudioProcessor>();
    const auto curveFolder = maker.getChildFile("Transfer Functions");
    int index = 0;
    for (const auto& recipe : curveRecipes())
    {
        const auto file = curveFolder.getChildFile(relativePathOf(recipe.text, "tfunc"));
        if (const auto error = writeCurve(*processor, recipe, file, index++); error.isNotEmpty())
            return fail(file, error);
        result.curves.add(file);
    }

    const auto patchFolder = maker.getChildFile("Quorvex");
    // Counting restarts for each kind, so the n-th curve and the n-th patch share a creation time.
    index = 0;
    for (const auto& recipe : patchRecipes())
    {
        const auto file = patchFolder.getChildFile(relativePathOf(recipe.text, "qvxpreset"));
        if (const auto error = writePatch(*processor, recipe, file, index++); error.isNotEmpty())
            return fail(file, error);
        result.patches.add(file);
    }
    // The processor is destroyed before the roots and scratch folder are restored.
    processor.reset();
    result.ok = true;
    return result;
}
} // namespace factory_library
