// Screenshots of the 550 by 550 window with the tone options page on Impulse Response: the
// pillbox with no response, with a cabinet-like response loaded and its curve drawn, and
// saying that a dropped file could not be loaded.
#include "EditorTestSupport.h"
#include "support/XWindowGrab.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>
#include "support/SkipOrFail.h"

using namespace editor_test;

namespace
{
// A cabinet-like response: low cut, a presence bump and a steep top roll-off, as a float WAV.
bool writeCabinet(const juce::File& file)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const double rate = 48000.0;
    juce::dsp::IIR::Filter<float> stages[] = {
        juce::dsp::IIR::Filter<float>(Coefficients::makeHighPass(rate, 90.0, 0.8f)),
        juce::dsp::IIR::Filter<float>(Coefficients::makePeakFilter(rate, 2400.0, 1.2f, 2.5f)),
        juce::dsp::IIR::Filter<float>(Coefficients::makeLowPass(rate, 5200.0, 0.9f)),
        juce::dsp::IIR::Filter<float>(Coefficients::makeLowPass(rate, 6500.0, 0.7f)),
    };
    juce::AudioBuffer<float> ir(1, 4096);
    ir.clear();
    for (int i = 0; i < ir.getNumSamples(); ++i)
    {
        float s = i == 0 ? 1.0f : 0.0f;
        for (auto& stage : stages)
            s = stage.processSample(s);
        ir.setSample(0, i, s * 0.5f);
    }
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(new juce::FileOutputStream(file), rate, 1, 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer(ir, 0, ir.getNumSamples());
}
} // namespace

TEST(EditorImpulseResponseScreenshots, TonePageWithTheImpulseResponse)
{
    QVX_REQUIRE_DISPLAY();
    EditorRig rig;
    auto& e = rig.open();
    e.setSize(550, 550);
    e.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    e.setVisible(true);
    PluginProcessorEditor::PointerState pointer;
    pointer.screenPosition = e.getCurveArea()->getCurveView()->getScreenBounds().getCentre().toFloat();
    e.pointerSource = [&pointer] { return pointer; };
    auto set = [&](const char* id, float plain)
    {
        auto* p = rig.tree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    };
    auto shoot = [&](const char* name)
    {
        e.timerCallback();
        pumpUntil([&] { return ! e.getOptionsRow()->isAnimating() && ! e.isImpulseResponseCurvePending(); });
        e.timerCallback();
        const auto image = paintEditor(e);
        test_support::saveScreenshotImage(image, name);
        return image;
    };

    set("tonePreType", 10.0f);
    e.setOpenOptionsPage(2);
    auto* pill = e.getIRPillbox();
    ASSERT_NE(pill, nullptr);
    shoot("settings-page-tone-ir-empty.png");
    EXPECT_TRUE(pill->isShowing());
    EXPECT_EQ(pill->getNameButton().getText(), "No IR");

    const auto cabinet = rig.roots.factoryImpulseResponses().getChildFile("Greenback 4x12 SM57 Edge.wav");
    ASSERT_TRUE(writeCabinet(cabinet));
    rig.processor->setImpulseResponseFileWithUndo(cabinet);
    e.refreshIRPillboxText();
    const auto image = shoot("settings-page-tone-ir.png");
    EXPECT_EQ(pill->getNameButton().getText(), "Greenback 4x12 SM57 Edge");
    // The curve is drawn: not flat, with its peak at 0 dB.
    const auto& curve = e.getImpulseResponseCurve();
    EXPECT_LT(*std::min_element(curve.begin(), curve.end()), -20.0);
    EXPECT_GT(colourCount(image, pill->getScreenBounds() - e.getScreenPosition(), 1), 6);

    // A dropped file that is no response: the pill says so in place of the name.
    const auto broken = rig.roots.user.getChildFile("Broken Capture 2.wav");
    ASSERT_TRUE(broken.replaceWithText("not a response"));
    pill->filesDropped({ broken.getFullPathName() }, 4, 4);
    shoot("settings-page-tone-ir-error.png");
    EXPECT_EQ(pill->getNameButton().getText(), "Could not load Broken Capture 2.wav");
    e.removeFromDesktop();
}
