// Impulse responses from the window: choosing, stepping through the factory responses and
// dropping files on the pillbox, each one undo step that puts the pill's name back; and the
// magnitude curve of a loaded response, read off the message thread.
#include "EditorTestSupport.h"
#include "editor/ImpulseResponseCurve.h"
#include "pipeline/ToneStage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_test;

namespace
{
std::vector<double> grid()
{
    dsp_core::audio_pipeline::ToneStage stage;
    const auto& f = stage.getDisplayFrequencies();
    return { f.begin(), f.end() };
}

std::vector<double> curveOf(const std::vector<float>& samples, double sampleRate = 48000.0)
{
    const auto f = grid();
    std::vector<double> out(f.size(), 123.0);
    computeImpulseResponseCurve(samples.data(), (int) samples.size(), sampleRate, f.data(), out.data(), (int) out.size());
    return out;
}

// A 32-bit float WAV with the given channels, so the samples read back exactly.
bool writeResponse(const juce::File& file, const std::vector<std::vector<float>>& channels, double rate = 48000.0)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> buffer((int) channels.size(), (int) channels[0].size());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, channels[(size_t) c][(size_t) i]);
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, (unsigned) buffer.getNumChannels(), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

std::vector<float> taps(std::initializer_list<float> values, int length = 64)
{
    std::vector<float> s((size_t) length, 0.0f);
    std::copy(values.begin(), values.end(), s.begin());
    return s;
}

// A window whose file chooser answers from the test.
struct IRRig : EditorRig
{
    PluginProcessorEditor& editor = open();
    std::vector<PluginProcessorEditor::IRChooserRequest> requests;
    std::function<void(const juce::File&)> answer;

    IRRig()
    {
        editor.irChooserLauncher = [this](const PluginProcessorEditor::IRChooserRequest& r,
                                          std::function<void(const juce::File&)> onChosen)
        {
            requests.push_back(r);
            answer = std::move(onChosen);
        };
        history().clearUndoHistory();
    }

    QVX::IR::IRPresetPillbox& pill() { return *editor.getIRPillbox(); }
    juce::String pillText() { return pill().getNameButton().getText(); }
    juce::File loaded() { return processor->getImpulseResponseFile(); }
    void click(juce::Button& b)
    {
        b.triggerClick();
        pump(30);
    }
    void choose(const juce::File& file)
    {
        click(pill().getNameButton());
        ASSERT_TRUE(answer != nullptr);
        auto reply = std::exchange(answer, nullptr);
        reply(file);
    }
    // The pill's text after the undo history's change message has arrived.
    bool pillShows(const juce::String& text)
    {
        return pumpUntil([&] { return pillText() == text; });
    }
};
} // namespace

TEST(EditorImpulseResponse, ChosenFileLoadsNamesThePillAndIsOneUndoStep)
{
    IRRig rig;
    const auto cab = rig.roots.user.getChildFile("Cabs").getChildFile("Mesa 4x12 v1.2.wav");
    const auto corrupt = rig.roots.user.getChildFile("broken.wav");
    ASSERT_TRUE(writeResponse(cab, { taps({ 1.0f, 0.3f }) }));
    ASSERT_TRUE(corrupt.replaceWithText("RIFF but not a wave"));

    ASSERT_EQ(rig.editor.getToneOptionsPanel()->getImpulseResponseControl(), &rig.pill());
    EXPECT_EQ(rig.pillText(), "No IR");

    // A cancelled chooser, a folder and a vanished file change nothing.
    rig.choose({});
    rig.choose(rig.roots.user.getChildFile("Cabs"));
    rig.choose(rig.roots.user.getChildFile("gone.wav"));
    EXPECT_EQ(rig.loaded(), juce::File());
    EXPECT_FALSE(rig.history().canUndo());
    ASSERT_EQ(rig.requests.size(), 3u);
    EXPECT_EQ(rig.requests[0].title, "Choose an impulse response");
    EXPECT_EQ(rig.requests[0].filePattern, "*.wav");
    EXPECT_EQ(rig.requests[0].startFolder, rig.roots.factoryImpulseResponses());

    rig.choose(cab);
    EXPECT_EQ(rig.loaded(), cab);
    EXPECT_EQ(rig.pillText(), "Mesa 4x12 v1.2") << "the file's name without folder and extension";
    EXPECT_EQ(rig.history().getUndoDescription(), "Load Impulse Response");

    // A file the processor refuses keeps the response and the history as they were; the pill
    // says so for a moment and then names the response again.
    for (int way = 0; way < 2; ++way)
    {
        if (way == 0)
            rig.choose(corrupt);
        else
            rig.pill().filesDropped({ corrupt.getFullPathName() }, 4, 4);
        EXPECT_EQ(rig.loaded(), cab);
        EXPECT_EQ(rig.history().getUndoDescription(), "Load Impulse Response");
        EXPECT_EQ(rig.pillText(), "Could not load broken.wav");
        EXPECT_EQ(rig.pill().getIrName(), "Mesa 4x12 v1.2");
    }
    EXPECT_TRUE(rig.pillShows("Mesa 4x12 v1.2"));

    // One step: undoing it empties the response, and the pill follows the history's change message.
    ASSERT_TRUE(rig.history().undo());
    EXPECT_FALSE(rig.history().canUndo());
    EXPECT_EQ(rig.loaded(), juce::File());
    EXPECT_TRUE(rig.pillShows("No IR"));
    ASSERT_TRUE(rig.history().redo());
    EXPECT_TRUE(rig.pillShows("Mesa 4x12 v1.2"));
}

TEST(EditorImpulseResponse, ArrowsWrapThroughTheFactoryResponses)
{
    IRRig rig;
    const auto factory = rig.roots.factoryImpulseResponses();
    const juce::File files[] = { factory.getChildFile("01 Alpha.wav"), factory.getChildFile("02 Beta.WAV"),
                                 factory.getChildFile("Room").getChildFile("03 Gamma.wav") };
    for (const auto& f : files)
        ASSERT_TRUE(writeResponse(f, { taps({ 1.0f }) }));
    ASSERT_TRUE(factory.getChildFile("notes.txt").replaceWithText("not a response"));
    // Between Beta and Gamma: a file that does not load is stepped over in both directions.
    ASSERT_TRUE(factory.getChildFile("025 Broken.wav").replaceWithText("not a response"));

    auto& previous = rig.pill().getPreviousButton();
    auto& next = rig.pill().getNextButton();
    const struct
    {
        juce::Button* arrow;
        const char* shown;
    } steps[] = {
        { &previous, "03 Gamma" }, // with nothing loaded, previous starts at the last response
        { &next, "01 Alpha" },     // and wraps forward past the end
        { &next, "02 Beta" },
        { &next, "03 Gamma" },
        { &next, "01 Alpha" },
        { &previous, "03 Gamma" }, // and back past the start
        { &previous, "02 Beta" },
    };
    int step = 0;
    for (const auto& s : steps)
    {
        rig.click(*s.arrow);
        EXPECT_EQ(rig.pillText(), s.shown) << "step " << step;
        EXPECT_EQ(rig.loaded().getFileNameWithoutExtension(), s.shown) << "step " << step;
        ++step;
    }
    int undoSteps = 0;
    while (rig.history().undo())
        ++undoSteps;
    EXPECT_EQ(undoSteps, (int) std::size(steps)) << "each arrow click is one step";
    EXPECT_TRUE(rig.pillShows("No IR"));

    // With nothing loaded, next starts at the first; a file from elsewhere starts there too.
    rig.click(next);
    EXPECT_EQ(rig.pillText(), "01 Alpha");
    const auto outside = rig.roots.user.getChildFile("outside.wav");
    ASSERT_TRUE(writeResponse(outside, { taps({ 1.0f }) }));
    rig.choose(outside);
    rig.click(next);
    EXPECT_EQ(rig.pillText(), "01 Alpha");

    // An empty factory folder: the arrows do nothing; with only bad files they say so.
    ASSERT_TRUE(factory.deleteRecursively());
    rig.click(previous);
    EXPECT_EQ(rig.pillText(), "01 Alpha");
    ASSERT_TRUE(factory.createDirectory());
    ASSERT_TRUE(factory.getChildFile("Bad.wav").replaceWithText("not a response"));
    rig.click(next);
    EXPECT_EQ(rig.pillText(), "Could not load Bad.wav");
    EXPECT_EQ(rig.loaded().getFileNameWithoutExtension(), "01 Alpha");
}

TEST(EditorImpulseResponse, DropsOnThePillboxTakeOneWavFile)
{
    IRRig rig;
    const auto a = rig.roots.user.getChildFile("Drop A.wav"), b = rig.roots.user.getChildFile("Drop B.wav"),
               text = rig.roots.user.getChildFile("Drop.txt");
    ASSERT_TRUE(writeResponse(a, { taps({ 1.0f }) }));
    ASSERT_TRUE(writeResponse(b, { taps({ 0.5f }) }));
    ASSERT_TRUE(text.replaceWithText("text"));
    auto& pill = rig.pill();

    const juce::StringArray two { a.getFullPathName(), b.getFullPathName() };
    EXPECT_FALSE(pill.isInterestedInFileDrag(two));
    EXPECT_FALSE(pill.isInterestedInFileDrag({ text.getFullPathName() }));
    pill.filesDropped(two, 4, 4);
    pill.filesDropped({ text.getFullPathName() }, 4, 4);
    EXPECT_EQ(rig.loaded(), juce::File());
    EXPECT_FALSE(rig.history().canUndo());

    ASSERT_TRUE(pill.isInterestedInFileDrag({ b.getFullPathName() }));
    pill.filesDropped({ b.getFullPathName() }, 4, 4);
    EXPECT_EQ(rig.loaded(), b);
    EXPECT_EQ(rig.pillText(), "Drop B");
    EXPECT_EQ(rig.history().getUndoDescription(), "Load Impulse Response");
}

TEST(EditorImpulseResponse, CurveOfKnownResponses)
{
    const auto f = grid();
    auto near = [&](const std::vector<double>& got, const std::function<double(double)>& expected, double tolerance,
                    const char* label)
    {
        double worst = 0.0;
        size_t at = 0;
        for (size_t j = 0; j < f.size(); ++j)
            if (std::abs(got[j] - expected(f[j])) > worst)
                worst = std::abs(got[j] - expected(f[j])), at = j;
        EXPECT_LT(worst, tolerance) << label << " at " << f[at] << " Hz";
    };
    const double twoPi = juce::MathConstants<double>::twoPi;

    // A unit impulse is flat at 0 dB.
    near(curveOf(taps({ 1.0f })), [](double) { return 0.0; }, 1.0e-9, "unit impulse");

    // Two taps 1, 0.5: |H|^2 = 1.25 + cos(w), drawn relative to its peak near DC (2.25). The
    // smoothing window is one-sided at 20 kHz, where the curve falls fastest: 0.3 dB there.
    near(curveOf(taps({ 1.0f, 0.5f })),
         [&](double hz) { return 10.0 * std::log10((1.25 + std::cos(twoPi * hz / 48000.0)) / 2.25); }, 0.35, "two taps");

    // One pole: h[n] = (1 - a) a^n, |H|^2 = (1 - a)^2 / (1 - 2a cos(w) + a^2), peak 1 at DC.
    {
        const double a = 0.9;
        std::vector<float> onePole(3000);
        for (size_t n = 0; n < onePole.size(); ++n)
            onePole[n] = (float) ((1.0 - a) * std::pow(a, (double) n));
        near(curveOf(onePole),
             [&](double hz)
             {
                 const double w = twoPi * hz / 48000.0;
                 return 10.0 * std::log10((1.0 - a) * (1.0 - a) / (1.0 - 2.0 * a * std::cos(w) + a * a));
             },
             0.1, "one pole");
    }

    // At 32 kHz the points at and past 16 kHz stay at the floor; below, the impulse is flat.
    {
        // Beyond the smoothing window (8 points to each side on this grid) of the edge.
        const auto c = curveOf(taps({ 1.0f }), 32000.0);
        const auto edge = (size_t) (std::lower_bound(f.begin(), f.end(), 16000.0) - f.begin());
        for (size_t j = 0; j < f.size(); ++j)
        {
            if (j > edge + 8)
                EXPECT_NEAR(c[j], -60.0, 1.0e-9) << f[j];
            else if (j + 9 < edge)
                EXPECT_NEAR(c[j], 0.0, 1.0e-9) << f[j];
        }
    }

    // A differentiator lies far below its peak at the lowest frequencies: held at the floor, never under it.
    {
        const auto c = curveOf(taps({ 1.0f, -0.9995f }));
        EXPECT_EQ(*std::min_element(c.begin(), c.end()), -60.0);
        EXPECT_NEAR(*std::max_element(c.begin(), c.end()), 0.0, 1.0e-12);
    }

    // Only the first 65536 samples enter: a tap past them changes nothing.
    {
        auto longer = taps({ 1.0f, 0.5f }, 70000);
        const auto cut = curveOf({ longer.begin(), longer.begin() + 65536 });
        longer[66000] = 1.0f;
        EXPECT_EQ(curveOf(longer), cut);
    }

    // A single point is its own peak.
    {
        const float one = 1.0f;
        const double hz = 1000.0;
        double out = 5.0;
        computeImpulseResponseCurve(taps({ 1.0f, -0.9f }).data(), 64, 48000.0, &hz, &out, 1);
        EXPECT_EQ(out, 0.0);
        // No samples, no rate or no grid: flat; a sample that is not a number counts as silence.
        out = 5.0;
        computeImpulseResponseCurve(nullptr, 64, 48000.0, &hz, &out, 1);
        EXPECT_EQ(out, 0.0);
        out = 5.0;
        computeImpulseResponseCurve(&one, 1, 0.0, &hz, &out, 1);
        EXPECT_EQ(out, 0.0);
        near(curveOf(taps({ 1.0f, std::numeric_limits<float>::quiet_NaN() })), [](double) { return 0.0; }, 1.0e-9,
             "NaN as silence");
    }

    const struct
    {
        int samples, size;
    } sizes[] = { { 1, 4096 }, { 100, 4096 }, { 4096, 4096 }, { 4097, 8192 }, { 10000, 16384 }, { 65536, 65536 }, { 70000, 65536 } };
    for (const auto& s : sizes)
        EXPECT_EQ(impulse_response_curve::fftSizeFor(s.samples), s.size) << s.samples;
}

TEST(EditorImpulseResponse, LoadedFileCurveIsReadOffTheMessageThreadAndDrawnWithTheMix)
{
    IRRig rig;
    auto set = [&](const char* id, float plain)
    {
        auto* p = rig.tree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    };
    // Stereo: left and right are one tap each, a sample apart; the curve is their average's.
    const auto stereo = rig.roots.user.getChildFile("stereo.wav");
    ASSERT_TRUE(writeResponse(stereo, { taps({ 1.0f, 0.0f }), taps({ 0.0f, 1.0f }) }));
    const auto expected = curveOf(taps({ 0.5f, 0.5f }));
    const auto other = rig.roots.user.getChildFile("other.wav");
    ASSERT_TRUE(writeResponse(other, { taps({ 1.0f, 0.5f }) }, 44100.0));
    const auto expectedOther = curveOf(taps({ 1.0f, 0.5f }), 44100.0);

    auto& e = rig.editor;
    set("tonePreType", 10.0f);
    set("tonePreIRMix", 1.0f);
    rig.processor->setImpulseResponseFileWithUndo(stereo);
    e.timerCallback();
    // Flat until the worker's answer arrives.
    for (double v : e.getToneResponse())
        ASSERT_EQ(v, 0.0);
    ASSERT_TRUE(pumpUntil([&] { return ! e.isImpulseResponseCurvePending(); }));
    const auto& curve = e.getImpulseResponseCurve();
    ASSERT_EQ(curve.size(), expected.size());
    for (size_t j = 0; j < curve.size(); ++j)
        ASSERT_NEAR(curve[j], expected[j], 1.0e-6) << j;
    // At full mix the tone response is the curve itself.
    EXPECT_LT(e.getToneResponse()[1000], -5.0);
    for (size_t j = 0; j < curve.size(); ++j)
        ASSERT_NEAR(e.getToneResponse()[j], curve[j], 1.0e-9) << j;
    const int computed = e.getToneResponseComputeCount();
    for (int i = 0; i < 20; ++i)
        e.timerCallback();
    EXPECT_EQ(e.getToneResponseComputeCount(), computed) << "the same file is not read again";

    // Half mix: 20 log10(0.5 + 0.5 * 10^(c / 20)).
    set("tonePreIRMix", 0.5f);
    e.timerCallback();
    EXPECT_NEAR(e.getToneResponse()[1000], 20.0 * std::log10(0.5 + 0.5 * std::pow(10.0, curve[1000] / 20.0)), 1.0e-9);

    // Two files in quick succession: only the last one's curve stays.
    rig.processor->setImpulseResponseFileWithUndo(other);
    e.timerCallback();
    rig.processor->setImpulseResponseFileWithUndo(stereo);
    e.timerCallback();
    rig.processor->setImpulseResponseFileWithUndo(other);
    e.timerCallback();
    ASSERT_TRUE(pumpUntil([&] { return ! e.isImpulseResponseCurvePending(); }));
    pump(50); // any outdated answer still on its way arrives and is dropped
    for (size_t j = 0; j < e.getImpulseResponseCurve().size(); ++j)
        ASSERT_NEAR(e.getImpulseResponseCurve()[j], expectedOther[j], 1.0e-6) << j;

    // No response loaded: flat whatever the mix.
    rig.processor->setImpulseResponseFileWithUndo({});
    e.timerCallback();
    for (double v : e.getToneResponse())
        ASSERT_EQ(v, 0.0);
}

TEST(EditorImpulseResponse, WindowClosedWhileTheCurveIsReadDropsTheAnswer)
{
    EditorRig rig;
    const auto file = rig.roots.user.getChildFile("late.wav");
    ASSERT_TRUE(writeResponse(file, { taps({ 1.0f, 0.5f }, 60000) }));
    rig.processor->setImpulseResponseFile(file);
    for (int round = 0; round < 3; ++round)
    {
        auto& e = rig.open();
        e.updateImpulseResponseCurve(file.getFullPathName());
        EXPECT_TRUE(e.isImpulseResponseCurvePending());
        rig.editor.reset();
        pump(50);
    }
    SUCCEED() << "no answer reached a closed window";
}

TEST(EditorImpulseResponse, RestoredStateNamesItsResponseInThePill)
{
    IRRig rig;
    const auto a = rig.roots.user.getChildFile("Saved Cab.wav"), b = rig.roots.user.getChildFile("Later Cab.wav");
    ASSERT_TRUE(writeResponse(a, { taps({ 1.0f }) }));
    ASSERT_TRUE(writeResponse(b, { taps({ 0.5f }) }));
    rig.processor->setImpulseResponseFile(a);
    juce::MemoryBlock state;
    rig.processor->getStateInformation(state);
    rig.pill().filesDropped({ b.getFullPathName() }, 4, 4);
    EXPECT_EQ(rig.pillText(), "Later Cab");

    // The host puts the saved state back: no undo step of ours, the pill still follows.
    rig.processor->setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(rig.loaded(), a);
    EXPECT_TRUE(rig.pillShows("Saved Cab"));
}
