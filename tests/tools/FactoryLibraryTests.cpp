// The factory library: what the generator writes, that it writes the same bytes
// every time, and that every file is listed, loads, plays and saves in the plug-in.
#include "tests/tools/FactoryLibraryTestSupport.h"

#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "editor/PluginProcessorEditor.h"
#include "presets/FactoryOverrideStore.h"
#include "presets/PluginPresetFile.h"
#include "presets/PresetSerializer.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/PluginPreferences.h"
#include "support/Sanitizers.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempFolder.h"
#include "tools/factory_library/ImpulseResponses.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <xxhash.h>

#include <cmath>
#include <map>
#include <set>

using namespace factory_test;

namespace
{
// Relative path to content hash of every file below a folder.
std::map<juce::String, juce::uint64> hashTree(const juce::File& folder)
{
    std::map<juce::String, juce::uint64> hashes;
    // The search is recursive and finds files only, so folders never appear as keys. Keys are
    // paths relative to `folder`, so two trees written to different places compare equal when
    // their contents match.
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true, "*"))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        hashes[file.getRelativePathFrom(folder)] = XXH3_64bits(bytes.getData(), bytes.getSize());
    }
    return hashes;
}

float parameterValue(const juce::ValueTree& parameters, const juce::String& id)
{
    // Linear search over the children by their "id" property.
    for (const auto& child : parameters)
        if (child.getProperty("id").toString() == id)
            return (float) child.getProperty("value");
    // A parameter that is absent reads as 0, so the tallies below count it as switched off.
    return 0.0f;
}

juce::MemoryBlock stateOf(PluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Sanitizer builds run the whole suite many times slower: there each
// oversampling factor plays a tenth of a second instead of a second.
int secondsDivisor()
{
    return test_support::runsUnderSanitizer() ? 10 : 1;
}

// `finite` stays true only while every output sample seen is finite. `peak` is the largest
// absolute output sample over the whole run.
struct Playback
{
    bool finite = true;
    float peak = 0.0f;
};

// A -6 dBFS sine at 220 Hz through the plug-in at 48 kHz.
Playback playSine(PluginAudioProcessor& p, int oversamplingIndex)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    // The factor is set before prepareToPlay, so the preparation runs with it in place.
    // releaseResources at the end lets the next call prepare again with another factor.
    p.setOversamplingIndex(oversamplingIndex);
    p.prepareToPlay(rate, blockSize);
    // The buffer is as wide as the larger channel count, so processBlock has room for every
    // output. Both channel 0 and channel 1 are written, so the processor needs at least two
    // channels.
    juce::AudioBuffer<float> buffer(juce::jmax(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    Playback result;
    const int total = (int) rate / secondsDivisor();
    // The sample count is a whole number of blocks, so no block is partial. Normally 48000 samples
    // make 100 blocks of 480. Under a sanitizer, 4800 samples make 10 blocks.
    for (int done = 0; done < total; done += blockSize)
    {
        // Clearing wipes the previous block's output and leaves any channel past the second
        // silent.
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            // An amplitude of 0.5 is about -6.02 dBFS. The phase comes from the absolute sample
            // index `done + i`, so the sine runs on without a jump at block edges.
            const auto v = (float) (0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * (done + i) / rate));
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        p.processBlock(buffer, midi);
        // Only output channels are scanned, so a wider input count does not add unprocessed
        // samples to the result.
        for (int ch = 0; ch < p.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float s = buffer.getSample(ch, i);
                result.finite = result.finite && std::isfinite(s);
                result.peak = juce::jmax(result.peak, std::abs(s));
            }
    }
    p.releaseResources();
    return result;
}
} // namespace

TEST(FactoryLibrary, HoldsCurvesPresetsAndResponsesOfEveryKind)
{
    const auto& written = factory();
    ASSERT_TRUE(written.files.ok) << written.files.error;
    EXPECT_GE(written.files.curves.size(), 30);
    EXPECT_GE(written.files.patches.size(), 15);
    EXPECT_GE(written.files.impulseResponses.size(), 6);

    // Curves: in folders by character, each from lanes of the engine's kinds.
    std::set<juce::String> folders;
    for (const auto& f : written.files.curves)
        folders.insert(f.getParentDirectory().getFileName());
    // Exact set equality: a curve written to a new folder, or a folder left empty, fails until
    // this list changes.
    EXPECT_EQ(folders, (std::set<juce::String> { "Asymmetric", "Bit and Step", "Clean and Warm", "Fold", "Fuzz", "Harmonic", "Tape", "Tube" }));
    // A curve file holds one table, not the lanes it was mixed from: the lanes of
    // every kind, and a spline's recorded morph gesture, travel in the plug-in presets.
    std::set<dsp_core::LaneMixer::ContentType> kinds;
    bool recordedGesture = false;
    // One mixer is reused for every plug-in preset. After each fromValueTree it is read only
    // through getNumLanes and getLane.
    auto lanes = std::make_unique<dsp_core::LaneMixer>();
    for (const auto& f : written.files.patches)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(f.loadFileAsData(bytes));
        const auto r = Service::PluginPresetFile::read(bytes.getData(), (int) bytes.getSize());
        ASSERT_TRUE(r.ok) << f.getFullPathName() << ": " << r.error;
        lanes->fromValueTree(r.laneMixer);
        for (int i = 0; i < lanes->getNumLanes(); ++i)
        {
            const auto& lane = lanes->getLane(i);
            kinds.insert(lane.contentType);
            for (const auto& anchor : lane.splineAnchors)
                recordedGesture = recordedGesture || anchor.gesture.size() >= 2;
        }
    }
    using Kind = dsp_core::LaneMixer::ContentType;
    // Equality means every lane kind appears in some preset and no other kind does.
    EXPECT_EQ(kinds, (std::set<Kind> { Kind::Harmonic, Kind::Drawn, Kind::Spline, Kind::Equation }));
    EXPECT_TRUE(recordedGesture);
    for (const auto& f : written.files.curves)
    {
        SCOPED_TRACE(f.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(f.loadFileAsData(bytes));
        // Each table is decoded at 16384 points. The same size is used by the morph test's mix
        // below.
        const auto decoded = Service::PresetSerializer::decodeTransferFunction(bytes.getData(), (int) bytes.getSize(), 16384);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        const auto [lo, hi] = std::minmax_element(decoded.table.begin(), decoded.table.end());
        // The largest magnitude must be 1 within 1e-6. For example, a table spanning -0.8 to 1.0
        // passes, but one that peaks at 0.9 fails.
        EXPECT_NEAR(juce::jmax(std::abs(*lo), std::abs(*hi)), 1.0, 1e-6) << "the mix is normalised";
        // A flat table at 1.0 passes normalisation but fails here, because its range is 0.
        EXPECT_GT(*hi - *lo, 0.5) << "a curve, not a constant";
        const auto metadata = Service::PresetSerializer::readMetadata(bytes.getData(), (int) bytes.getSize());
        EXPECT_TRUE(metadata.name.isNotEmpty() && metadata.description.isNotEmpty() && metadata.tags.isNotEmpty());
        EXPECT_EQ(metadata.artist, "Halvik");
    }

    // Whole-plug-in presets: together they use the chain.
    std::set<int> mixerModes, oversampling, overflowModes;
    // Each counter tallies presets that use one feature. The slot counters tally slots, so one
    // preset can add 2.
    int preTone = 0, postTone = 0, syncedLfo = 0, envelope = 0, hysteresis = 0, bias = 0, morphMovement = 0, responses = 0,
        autoNormalise = 0;
    for (const auto& f : written.files.patches)
    {
        SCOPED_TRACE(f.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(f.loadFileAsData(bytes));
        const auto r = Service::PluginPresetFile::read(bytes.getData(), (int) bytes.getSize());
        ASSERT_TRUE(r.ok) << r.error;
        const auto metadata = Service::PluginPresetFile::readMetadata(bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ(metadata.name, f.getFileNameWithoutExtension());
        EXPECT_EQ(metadata.artist, "Halvik");
        EXPECT_TRUE(metadata.description.isNotEmpty() && metadata.tags.isNotEmpty());
        const auto& p = r.parameters;
        mixerModes.insert(metadata.mixerMode);
        oversampling.insert((int) r.pluginSettings.getProperty("oversampling"));
        overflowModes.insert((int) r.pluginSettings.getProperty("overflowMode"));
        autoNormalise += (bool) r.pluginSettings.getProperty("autoNormalize") ? 1 : 0;
        preTone += parameterValue(p, "tonePreType") != 0.0f ? 1 : 0;
        postTone += parameterValue(p, "tonePostType") != 0.0f ? 1 : 0;
        // The slots are tested separately. A slot counts as a synced LFO when its type is 1, it
        // drives morph or bias, its units are 1 and its shape is non-zero. It counts as an
        // envelope when its type is not 1, it drives morph or bias, and its envelope input is 1.
        for (const juce::String slot : { "1", "2" })
        {
            const bool isLfo = parameterValue(p, "slot" + slot + "_type") == 1.0f;
            const bool moves = parameterValue(p, "modDepth_slot" + slot + "_morph") != 0.0f
                               || parameterValue(p, "modDepth_slot" + slot + "_bias") != 0.0f;
            syncedLfo += isLfo && moves && parameterValue(p, "slot" + slot + "_lfo_units") == 1.0f
                                 && parameterValue(p, "slot" + slot + "_lfo_shape") != 0.0f ? 1 : 0;
            envelope += !isLfo && moves && parameterValue(p, "slot" + slot + "_env_input") == 1.0f ? 1 : 0;
            morphMovement += parameterValue(p, "modDepth_slot" + slot + "_morph") != 0.0f ? 1 : 0;
        }
        hysteresis += parameterValue(p, "hysteresisEnabled") != 0.0f ? 1 : 0;
        bias += parameterValue(p, "bias") != 0.0f ? 1 : 0;
        if (r.hasImpulseResponse)
        {
            ++responses;
            // A factory response is stored only as a key. The file it names must exist in the
            // maker's "Impulse Responses" folder that the generator wrote.
            EXPECT_TRUE(r.impulseResponse.data.isEmpty()) << "factory responses travel by key";
            EXPECT_TRUE(written.maker().getChildFile("Impulse Responses").getChildFile(r.impulseResponse.factoryKey).existsAsFile())
                << r.impulseResponse.factoryKey;
        }
    }
    // Each of the three mixer modes must appear in at least one preset.
    EXPECT_EQ(mixerModes, (std::set<int> { 0, 1, 2 }));
    EXPECT_GE(oversampling.size(), 4u);
    EXPECT_GE(overflowModes.size(), 3u);
    EXPECT_GE(preTone, 5);
    EXPECT_GE(postTone, 5);
    EXPECT_GE(syncedLfo, 3);
    EXPECT_GE(envelope, 3);
    EXPECT_GE(hysteresis, 2);
    EXPECT_GE(bias, 1);
    EXPECT_GE(morphMovement, 5);
    EXPECT_GE(responses, 5);
    EXPECT_GE(autoNormalise, 1);

    // Impulse responses: 48 kHz mono, band-limited like a speaker, fading out.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& f : written.files.impulseResponses)
    {
        SCOPED_TRACE(f.getFileName().toStdString());
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(f));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->sampleRate, 48000.0);
        EXPECT_EQ(reader->numChannels, 1u);
        const int length = (int) reader->lengthInSamples;
        // At 48 samples per millisecond, the bounds are 1440 to 19200 samples, that is, 30 ms to
        // 400 ms.
        EXPECT_GE(length, 48 * 30);
        EXPECT_LE(length, 48 * 400);
        juce::AudioBuffer<float> ir(1, length);
        ASSERT_TRUE(reader->read(&ir, 0, length, 0, true, false));
        const float peak = ir.getMagnitude(0, 0, length);
        EXPECT_LE(peak, 0.96f);
        EXPECT_GT(peak, 0.05f);
        // The last twentieth must stay below 5% of the peak. For example, with 4800 samples, the
        // final 240 must stay under `0.05 * peak`.
        EXPECT_LT(ir.getMagnitude(0, length - length / 20, length / 20), peak * 0.05f);

        constexpr int order = 15;
        // With order 15 the FFT size is 32768. The buffer holds twice that, 65536 floats, as the
        // frequency-only transform needs. Responses are at most 19200 samples long, so the copy
        // never truncates them, and the rest is zero padding.
        std::vector<float> spectrum((size_t) 2 << order, 0.0f);
        std::copy(ir.getReadPointer(0), ir.getReadPointer(0) + juce::jmin(length, 1 << order), spectrum.begin());
        juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(spectrum.data());
        double total = 0.0, above12k = 0.0, below30 = 0.0;
        // Bins 0 to 16384 cover 0 Hz to Nyquist in steps of 48000/32768, about 1.465 Hz. "Below 30
        // Hz" is bins 0 to 20 (bin 20 is about 29.3 Hz). "Above 12 kHz" starts at bin 8193.
        for (int bin = 0; bin <= (1 << order) / 2; ++bin)
        {
            const double hz = bin * 48000.0 / (1 << order), power = (double) spectrum[(size_t) bin] * spectrum[(size_t) bin];
            total += power;
            above12k += hz > 12000.0 ? power : 0.0;
            below30 += hz < 30.0 ? power : 0.0;
        }
        // The magnitudes are squared and summed over half the spectrum, then divided by half the
        // FFT size. That gives about the sum of squared samples, so the response's energy must be
        // 1 within 0.3.
        EXPECT_NEAR(total / ((1 << order) / 2), 1.0, 0.3) << "unit energy: broadband level stays";
        // At most 2% of the power may lie above 12 kHz, and at most 1% below 30 Hz.
        EXPECT_LT(above12k / total, 0.02);
        EXPECT_LT(below30 / total, 0.01);
    }
}

namespace
{
// A text that speaks of the morph, or of the gestures it plays, promises that the
// morph changes the curve once the file is loaded.
bool promisesMorph(const juce::String& description)
{
    return description.containsIgnoreCase("morph") || description.containsIgnoreCase("gesture");
}

juce::String descriptionOf(const LibraryPreset& preset)
{
    juce::MemoryBlock bytes;
    preset.file.loadFileAsData(bytes);
    // Curve files and plug-in presets have different metadata readers, so the kind of preset picks
    // the reader.
    return preset.isCurve ? Service::PresetSerializer::readMetadata(bytes.getData(), (int) bytes.getSize()).description
                          : Service::PluginPresetFile::readMetadata(bytes.getData(), (int) bytes.getSize()).description;
}

// The mixed table with the "morph" parameter at `position`, once the controller
// has moved the gestures and rendered the equations there.
std::vector<double> tableAtMorph(PluginAudioProcessor& p, float position)
{
    auto* morph = p.getValueTreeState().getParameter("morph");
    // The position is converted through the parameter's own range, so `position` is in the
    // parameter's units rather than 0 to 1.
    morph->setValueNotifyingHost(morph->convertTo0to1(position));
    // Any pending controller update runs at once, so the mix below reflects the new morph without
    // a message loop.
    p.getController()->handleUpdateNowIfNeeded();
    std::vector<double> table(16384);
    p.getEngine().getMixer().mix(table.data());
    return table;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;
    // Only the common length is compared. A longer vector's extra values are ignored.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = juce::jmax(largest, std::abs(a[i] - b[i]));
    return largest;
}
} // namespace

// What a text promises of the morph holds for the file as the plug-in loads it.
// A curve file keeps one table, so no curve text may promise it; a plug-in preset
// keeps its lanes, and one whose text promises it, or that a curve's text names
// as the moving version, must move.
TEST(FactoryLibrary, EveryTextThatPromisesMorphMovementMovesOnceLoaded)
{
    FactoryRoots roots;
    ASSERT_TRUE(factory().files.ok) << factory().files.error;
    const auto presets = libraryPresets();
    // All curve descriptions are joined, one per line, so one substring search covers them all.
    juce::String curveTexts;
    for (const auto& preset : presets)
        if (preset.isCurve)
            curveTexts << descriptionOf(preset) << "\n";
    juce::StringArray namedByCurves;
    for (const auto& preset : presets)
        if (!preset.isCurve && curveTexts.contains(preset.file.getFileNameWithoutExtension()))
            namedByCurves.add(preset.file.getFileNameWithoutExtension());
    EXPECT_GE(namedByCurves.size(), 1) << "the curve texts point to the plug-in presets that move them";

    PluginAudioProcessor processor;
    int promising = 0;
    for (const auto& preset : presets)
    {
        const auto description = descriptionOf(preset);
        ASSERT_TRUE(description.isNotEmpty()) << preset.file.getFullPathName();
        // A preset is skipped only if its own text neither mentions morph or gestures nor has a
        // curve text naming it.
        if (!promisesMorph(description) && !namedByCurves.contains(preset.file.getFileNameWithoutExtension()))
            continue;
        SCOPED_TRACE((preset.file.getFullPathName() + ": " + description).toStdString());
        ++promising;
        tableAtMorph(processor, 0.0f); // each load starts from the same morph
        // A curve whose text promises morph is checked like the rest. Its single table then has to
        // change with the morph, which the header rules out, so such a text fails here.
        if (preset.isCurve)
            ASSERT_TRUE(processor.loadTransferFunctionFile(preset.file)); // as the browsers load a curve
        else
            ASSERT_TRUE(processor.getPluginPresetManager().loadPreset(preset.file));
        // The table at morph 0 and at morph 1 must differ by more than 0.01 at some of the 16384
        // points.
        const auto still = tableAtMorph(processor, 0.0f), moved = tableAtMorph(processor, 1.0f);
        EXPECT_GT(largestDifference(still, moved), 0.01) << "the morph leaves the loaded curve as it is";
    }
    // At least two presets must be checked, so the test cannot pass with nothing to check.
    EXPECT_GE(promising, 2);
}

// A user without root installs the library below a folder of their own and names
// it in QVX_FACTORY_ROOT, as scripts/install-factory reads it: the plug-in, started
// with the same variable, lists that library as its factory content.
TEST(FactoryLibrary, ThePlugInListsALibraryInstalledUnderACustomRoot)
{
    const auto& written = factory();
    ASSERT_TRUE(written.files.ok) << written.files.error;
    // A fresh folder stands in for the user's configuration home, so no user presets from the
    // machine get listed.
    const auto user = test_support::createUniqueTempFolder("qvx-factory-home");
    {
        // No folder override: both roots come from the environment, as in a host.
        const test_support::ScopedEnvironmentVariable factoryRoot("QVX_FACTORY_ROOT", written.machine.getFullPathName().toRawUTF8());
        const test_support::ScopedEnvironmentVariable userRoot("XDG_CONFIG_HOME", user.getFullPathName().toRawUTF8());
        // The processor is created inside the block, after both variables are set. The block
        // closes before the folder is deleted, so the processor and the variables go first.
        PluginAudioProcessor processor;

        std::set<std::string> responses, listedResponses;
        for (const auto& f : written.files.impulseResponses)
            responses.insert(f.getFullPathName().toStdString());
        for (const auto& f : PluginPreferences::getFactoryImpulseResponseFiles())
            listedResponses.insert(f.getFullPathName().toStdString());
        // Set equality of full paths: a response that is missing, or one listed from anywhere
        // else, fails.
        EXPECT_EQ(listedResponses, responses);
        EXPECT_TRUE(written.files.impulseResponses.contains(processor.getImpulseResponseFile())) << "a factory response is the initial one";

        std::set<std::string> installed, listed;
        for (const auto& preset : libraryPresets())
            installed.insert((preset.isCurve ? "curve " : "preset ") + preset.file.getFullPathName().toStdString());
        for (const auto& e : processor.getTransferFunctionPresetManager().getPresetList())
            listed.insert((e.isFactory ? "curve " : "user curve ") + e.file.getFullPathName().toStdString());
        for (const auto& e : processor.getPluginPresetManager().getPresetList())
            listed.insert((e.isFactory ? "preset " : "user preset ") + e.file.getFullPathName().toStdString());
        EXPECT_EQ(listed, installed);
    }
    user.deleteRecursively();
}

TEST(FactoryLibrary, TwoRunsWriteTheSameBytes)
{
    const auto& first = factory();
    ASSERT_TRUE(first.files.ok) << first.files.error;
    const auto second = test_support::createUniqueTempFolder("qvx-factory-again");
    // The second write goes to a new empty folder, so nothing from the first run can match by
    // accident.
    const auto written = factory_library::writeLibrary(second);
    ASSERT_TRUE(written.ok) << written.error;

    const auto a = hashTree(first.maker()), b = hashTree(second.getChildFile("Halvik"));
    // The temporary tree is deleted once hashed, before any expectation can end the test.
    second.deleteRecursively();
    // The tree must hold exactly as many files as the three lists name, so the generator leaves no
    // stray files beside them.
    EXPECT_EQ(a.size(), (size_t) (first.files.curves.size() + first.files.patches.size() + first.files.impulseResponses.size()));
    EXPECT_EQ(a, b);
}

TEST(FactoryLibrary, EveryPresetIsListedAsFactoryAndThePlugInNeverWritesThere)
{
    FactoryRoots roots;
    const auto before = hashTree(factory().maker());
    PluginAudioProcessor processor;
    auto& plugInManager = processor.getPluginPresetManager();
    auto& curveManager = processor.getTransferFunctionPresetManager();
    Service::LocalBrowserSource library(&plugInManager, &curveManager, readLibraryMetadata, "Full Patch", "Transfer Function");
    // The two browsers differ only in their last argument. The checks below show that "lane" lists
    // curve presets only, while "top" lists both kinds.
    Service::PresetBrowserController top(&library, &plugInManager, &curveManager, 0), lane(&library, &plugInManager, &curveManager, 1);
    top.open();
    lane.open();

    // Listed by its manager and by both browsers, with its texts and the factory mark.
    const auto presets = libraryPresets();
    ASSERT_GE(presets.size(), 45u);
    // "top" must hold exactly as many results as there are library files, so it lists nothing
    // beyond the factory content.
    EXPECT_EQ(top.results.size(), presets.size());
    for (const auto& preset : presets)
    {
        SCOPED_TRACE(preset.file.getFullPathName().toStdString());
        auto& manager = preset.isCurve ? curveManager : plugInManager;
        const auto list = manager.getPresetList();
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.file == preset.file && e.isFactory; }));

        for (auto* browser : { &top, &lane })
        {
            const int index = browser->indexOfFile(preset.file.getFullPathName());
            if (browser == &lane && !preset.isCurve)
            {
                EXPECT_EQ(index, -1) << "the lane browser lists curve presets only";
                continue;
            }
            ASSERT_GE(index, 0);
            const auto& item = browser->results[(size_t) index];
            EXPECT_EQ(item.name, preset.text.name);
            EXPECT_EQ(item.tags, tagsOf(preset.text));
            EXPECT_EQ(item.artist, "Halvik");
            EXPECT_EQ(item.description, preset.text.description);
            EXPECT_TRUE(item.isFactory);
            // The key is a folder prefix chosen by kind, followed by the generator's relative path
            // with the matching extension.
            EXPECT_EQ(item.factoryKey, (preset.isCurve ? "Transfer Functions/" : "Quorvex/")
                                           + factory_library::relativePathOf(preset.text, preset.isCurve ? "tfunc" : "qvxpreset"));
            EXPECT_EQ(item.folder, preset.text.folder);
            EXPECT_GT(item.createdAt, 0);
        }
    }

    // Saving over a factory preset writes the user's copy.
    const auto patch = factory().files.patches[0];
    const auto curve = factory().files.curves[0];
    ASSERT_TRUE(plugInManager.loadPreset(patch));
    ASSERT_TRUE(plugInManager.savePreset(patch));
    EXPECT_TRUE(plugInManager.userFolder.getChildFile(patch.getRelativePathFrom(plugInManager.factoryFolder)).existsAsFile());
    ASSERT_TRUE(processor.loadTransferFunctionFile(curve));

    // A metadata edit and a deletion of factory rows go to the overrides.
    top.setSelectedIndex(top.indexOfFile(curve.getFullPathName()));
    ASSERT_TRUE(top.saveSelectedMetadata({ "Renamed", "Mine now", "Fuzz", "Me" }));
    // The edited name shows in the results at once, with no reopen.
    EXPECT_EQ(top.results[(size_t) top.indexOfFile(curve.getFullPathName())].name, "Renamed");
    top.setSelectedIndex(top.indexOfFile(curve.getFullPathName()));
    ASSERT_TRUE(top.deleteSelected());
    // After deletion the row is gone from the results, but only an overrides file is written. The
    // factory file stays, as the hash check below confirms.
    EXPECT_EQ(top.indexOfFile(curve.getFullPathName()), -1);
    EXPECT_TRUE(Service::FactoryOverrideStore::getFile().existsAsFile());

    EXPECT_EQ(hashTree(factory().maker()), before);
    // Restoring the "Transfer Functions" overrides and reopening brings the deleted curve back
    // into the list.
    EXPECT_TRUE(Service::FactoryOverrideStore::restoreAll("Transfer Functions"));
    top.open();
    EXPECT_GE(top.indexOfFile(curve.getFullPathName()), 0);
}

//==============================================================================
namespace
{
// Loads one preset file as the browsers do and checks that it is one undo step,
// plays a -6 dBFS sine at every oversampling factor within +6 dBFS, and that the
// state then restores (into the second processor) to the same bytes.
void checkPreset(PluginAudioProcessor& player, PluginAudioProcessor& restored, const LibraryPreset& preset)
{
    SCOPED_TRACE(preset.file.getFullPathName().toStdString());
    auto& history = player.getUndoManager();
    // Clearing first makes the undo description and canUndo below describe this load alone, not
    // the previous preset's.
    history.clearUndoHistory();
    if (preset.isCurve)
    {
        ASSERT_TRUE(player.loadTransferFunctionFile(preset.file));
        EXPECT_EQ(history.getUndoDescription(), "Load Transfer Function: " + preset.file.getFileNameWithoutExtension());
    }
    else
    {
        ASSERT_TRUE(player.getPluginPresetManager().loadPreset(preset.file));
        EXPECT_EQ(history.getUndoDescription(), "Load Plugin Preset: " + preset.file.getFileNameWithoutExtension());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(preset.file.loadFileAsData(bytes));
        const auto r = Service::PluginPresetFile::read(bytes.getData(), (int) bytes.getSize());
        // A preset with a response expects the factory folder plus its key. One without expects a
        // default-constructed File.
        const auto response = r.hasImpulseResponse
                                  ? PluginPreferences::getFactoryImpulseResponseFolder().getChildFile(r.impulseResponse.factoryKey)
                                  : juce::File();
        EXPECT_EQ(player.getImpulseResponseFile(), response);
    }
    EXPECT_EQ(player.pluginPresetPath.get(), preset.file.getFullPathName());
    const auto loaded = stateOf(player);
    // Undo must change the state and leave nothing more to undo. Redo then puts the load back, so
    // playback and the round trip run on the loaded preset.
    history.undo();
    EXPECT_FALSE(history.canUndo()) << "one step";
    EXPECT_NE(stateOf(player), loaded);
    history.redo();
    EXPECT_EQ(player.pluginPresetPath.get(), preset.file.getFullPathName());

    // Indices 0 to 4 play five oversampling settings, each through a fresh prepare.
    for (int oversampling = 0; oversampling <= 4; ++oversampling)
    {
        SCOPED_TRACE("oversampling index " + std::to_string(oversampling));
        const auto played = playSine(player, oversampling);
        EXPECT_TRUE(played.finite);
        EXPECT_LE(played.peak, 2.0f) << "louder than +6 dBFS";
        // The bounds are 2.0, which is +6 dBFS, and 0.03, which is about -30.5 dBFS.
        EXPECT_GT(played.peak, 0.03f) << "near silence";
    }

    const auto saved = stateOf(player);
    // The state is restored into a separate processor, so equal bytes show that the saved state
    // alone rebuilds it.
    restored.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_EQ(stateOf(restored), saved);
}

void checkEveryPreset(bool curves)
{
    FactoryRoots roots;
    ASSERT_TRUE(factory().files.ok) << factory().files.error;
    // Both processors are reused for every preset, so each load starts from the previous preset's
    // state.
    PluginAudioProcessor player, restored;
    int checked = 0;
    for (const auto& preset : libraryPresets())
        if (preset.isCurve == curves)
        {
            checkPreset(player, restored, preset);
            ++checked;
        }
    // The minimums match the library counts the first test expects: 30 curves and 15 plug-in
    // presets.
    EXPECT_GE(checked, curves ? 30 : 15);
}
} // namespace

TEST(FactoryLibrary, EveryCurvePresetLoadsAsOneStepPlaysSafelyAndRoundTrips)
{
    checkEveryPreset(true);
}

TEST(FactoryLibrary, EveryPlugInPresetLoadsAsOneStepPlaysSafelyAndRoundTrips)
{
    checkEveryPreset(false);
}
