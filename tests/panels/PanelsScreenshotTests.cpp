// A real window under Xvfb with the dial pop-ups in each mode, the option
// pages plain and highlighted, the mixer panel linked and unlinked and the
// value card open, saved as a PNG for a look.
#include "PanelTestSupport.h"

#include "panels/CharacterControlsPanel.h"
#include "panels/CharacterOptionsPanel.h"
#include "panels/DialValueEditCard.h"
#include "panels/HarmonicBalanceDisplay.h"
#include "panels/HorizontalStrip.h"
#include "panels/MixerControlsPanel.h"
#include "panels/ModulatorAmountPanel.h"
#include "panels/ModulatorSlotPanel.h"
#include "panels/ToneControlsPanel.h"
#include "panels/ToneOptionsPanel.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

#include <gtest/gtest.h>

using namespace ui_panels;

namespace
{
ControlPanelStyle popupStyle()
{
    const auto& p = ui_core::getThemePalette();
    ControlPanelStyle s;
    s.fillColour = p[1];
    s.fillAlpha = 0.96f;
    s.borderColour = p[17];
    s.borderAlpha = 0.6f;
    s.linkActiveColour = p[8];
    s.linkIdleColour = p[11];
    s.linkIdleAlpha = 0.35f;
    return s;
}

struct Caption : juce::Component
{
    explicit Caption(juce::String t) : text(std::move(t)) {}
    void paint(juce::Graphics& g) override
    {
        g.setColour(ui_core::getThemePalette()[11]);
        g.setFont(12.0f);
        g.drawText(text, getLocalBounds(), juce::Justification::centredLeft, true);
    }
    juce::String text;
};

struct ScreenshotWindow : juce::Component
{
    ScreenshotWindow()
    {
        setOpaque(true);
        const auto style = popupStyle();
        const int toneModes[] = { 1, 4, 7, 10 };
        for (int i = 0; i < 4; ++i)
        {
            auto& panel = tones[i];
            panel.setStyle(style);
            panel.setDialMode(toneModes[i]);
            panel.setActive(i % 2 == 0);
            panel.getMainDial().setValue(i == 1 ? 1200.0 : 0.6, juce::sendNotificationSync);
            panel.getSecondDial().setValue(i == 1 ? 4.5 : 0.35, juce::sendNotificationSync);
            panel.setBounds(16 + i * 176, 40, 164, 110);
            addAndMakeVisible(panel);
        }
        character.setStyle(style);
        character.setCoercivityActive(true);
        character.getBiasKnob().setValue(-0.3, juce::sendNotificationSync);
        character.getCoercivityKnob().setValue(0.7, juce::sendNotificationSync);
        character.setBounds(720, 40, 190, 110);
        addAndMakeVisible(character);
        amount.setStyle(style);
        amount.amountKnob.setValue(0.45, juce::sendNotificationSync);
        amount.setBounds(926, 40, 100, 110);
        addAndMakeVisible(amount);

        for (int i = 0; i < 2; ++i)
        {
            auto& mixer = mixers[i];
            mixer.setStyle(style);
            links[i] = std::make_unique<juce::TextButton>("L");
            norms[i] = std::make_unique<juce::TextButton>("NORM");
            links[i]->setSize(22, 18);
            norms[i]->setSize(44, 18);
            mixer.setLinkControl(links[i].get());
            mixer.setNormalizeControl(norms[i].get());
            mixer.setGainLinked(i == 0);
            mixer.inKnob.setValue(6.0);
            mixer.outKnob.setValue(-3.0);
            mixer.mixKnob.setValue(80.0);
            mixer.setBounds(16 + i * 300, 190, 282, 150);
            addAndMakeVisible(mixer);
        }

        // The selections the editor's attachments would show.
        toneOptions[0].typeCombo.setSelectedId(6);
        toneOptions[1].typeCombo.setSelectedId(2);
        characterOptions[0].overflowCombo.setSelectedId(2);
        characterOptions[1].overflowCombo.setSelectedId(5);
        slots[0].envelopePanel.inputCombo.setSelectedId(1);
        slots[1].lfoPanel.shapeCombo.setSelectedId(3);
        slots[1].lfoPanel.unitsCombo.setSelectedId(2);
        toneOptions[0].setToneType(5);
        toneOptions[1].setToneType(1);
        toneOptions[1].setHighlighted(true);
        characterOptions[1].setHighlighted(true);
        characterOptions[1].setOverflowMode(4);
        characterOptions[0].setOverflowMode(1);
        characterOptions[0].setHysteresisEnabled(false);
        characterOptions[1].setHysteresisEnabled(true);
        for (int i = 0; i < 2; ++i)
        {
            toneOptions[i].setBounds(16, 380 + i * 50, 500, 44);
            characterOptions[i].setBounds(530, 380 + i * 50, 480, 44);
            addAndMakeVisible(toneOptions[i]);
            addAndMakeVisible(characterOptions[i]);
        }
        ControlPanelStyle invisible;
        invisible.fillAlpha = invisible.borderAlpha = invisible.shadowAlpha = 0.0f;
        slots[0].setStyle(invisible);
        slots[1].setStyle(invisible);
        slots[0].envelopePanel.setInputIndex(0);
        slots[1].setShowsLfo(true);
        slots[1].setHighlighted(true);
        slots[1].lfoPanel.setShapeIndex(2);
        slots[1].lfoPanel.setUnitsIndex(1);
        slots[1].lfoPanel.divisionCombo.setFlavorId(3);
        for (int i = 0; i < 2; ++i)
        {
            slots[i].setBounds(16 + i * 500, 502, 480, 44);
            addAndMakeVisible(slots[i]);
        }
        harmonic.setBounds(16, 560, 300, 20);
        harmonic.setHoveredLane(3);
        addAndMakeVisible(harmonic);

        const char* captions[] = { "Tone dials: LP 12 (active), Low Shelf, Width, IR Mix (active); Character; Amount",
                                   "Mixer: linked, unlinked", "Options: tone Smile / LP 12 highlighted; character plain / highlighted",
                                   "Slots: envelope Off, LFO in BPM highlighted" };
        const int captionY[] = { 14, 164, 354, 482 };
        for (int i = 0; i < 4; ++i)
        {
            labels[i] = std::make_unique<Caption>(captions[i]);
            labels[i]->setBounds(16, captionY[i], 900, 20);
            addAndMakeVisible(*labels[i]);
        }

        addChildComponent(card);
        setSize(1040, 600);
    }

    void paint(juce::Graphics& g) override { g.fillAll(ui_core::getThemePalette()[0]); }

    ToneControlsPanel tones[4];
    CharacterControlsPanel character;
    ModulatorAmountPanel amount;
    MixerControlsPanel mixers[2];
    std::unique_ptr<juce::TextButton> links[2], norms[2];
    ToneOptionsPanel toneOptions[2];
    CharacterOptionsPanel characterOptions[2];
    ModulatorSlotPanel slots[2];
    ui_components::HarmonicBalanceDisplay harmonic;
    std::unique_ptr<Caption> labels[4];
    ui_components::DialValueEditCard card;
};
} // namespace

TEST(PanelsScreenshot, RealWindowWithEveryPanel)
{
    widget_test::DefaultThemeGuard theme;
    ScreenshotWindow window;
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    widget_test::pumpMessages(100);

    ui_components::DialValueEditCard::ValueBinding binding;
    binding.value = 6.0;
    binding.toText = [](double v) { return juce::String(v, 2) + " dB"; };
    binding.fromText = [](const juce::String& t) -> std::optional<double> { return t.getDoubleValue(); };
    window.card.open(window.mixers[1].getBounds().withSizeKeepingCentre(60, 60), "Input Gain", binding, { true, 0.25 },
                     { false, 0.0 });
    widget_test::pumpMessages(100);

    const auto image = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    auto folder = juce::File(QVX_SOURCE_DIR).getChildFile("build/artefacts/screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile("control-panels.png");
    file.deleteFile();
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
    EXPECT_GT(file.getSize(), 1000);

    // Without the card, for the panels themselves.
    window.card.dismiss();
    const auto plain = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    const auto plainFile = folder.getChildFile("control-panels-plain.png");
    plainFile.deleteFile();
    {
        juce::FileOutputStream out(plainFile);
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat().writeImageToStream(plain, out);
    }
    window.removeFromDesktop();
}
