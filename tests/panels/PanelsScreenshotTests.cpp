// A real window under Xvfb with the dial pop-ups in each mode, the option
// pages plain and highlighted, the mixer panel linked and unlinked, two loops
// of the hysteresis loop view in curve views and the value card open, saved as
// a PNG for a look.
#include "PanelTestSupport.h"

#include "panels/CharacterControlsPanel.h"
#include "panels/CharacterOptionsPanel.h"
#include "panels/DialValueEditCard.h"
#include "panels/HarmonicBalanceDisplay.h"
#include "panels/HorizontalStrip.h"
#include "panels/HysteresisLoopVisualizer.h"
#include "panels/MixerControlsPanel.h"
#include "panels/ModulatorAmountPanel.h"
#include "panels/ModulatorSlotPanel.h"
#include "panels/ToneControlsPanel.h"
#include "panels/ToneOptionsPanel.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"
#include "widgets/WaveformVisualizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include "support/TestPaths.h"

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

// A caption drawn left-aligned and vertically centred in a 12-point regular UI font, cut with an
// ellipsis if it does not fit.
struct Caption : juce::Component
{
    explicit Caption(juce::String t) : text(std::move(t)) {}
    void paint(juce::Graphics& g) override
    {
        g.setColour(ui_core::getThemePalette()[11]);
        g.setFont(ui_core::makeUiFont(ui_core::Regular, 12.0f));
        g.drawText(text, getLocalBounds(), juce::Justification::centredLeft, true);
    }
    juce::String text;
};

struct ScreenshotWindow : juce::Component
{
    ScreenshotWindow()
    {
        // setOpaque is backed by paint filling the whole area, so nothing behind the window needs
        // to be drawn.
        setOpaque(true);
        const auto style = popupStyle();
        // The four tone panels use dial modes 1, 4, 7 and 10; the even-indexed ones are active,
        // and each sits 176 px after the previous one (164 px wide plus a 12 px gap).
        const int toneModes[] = { 1, 4, 7, 10 };
        for (int i = 0; i < 4; ++i)
        {
            auto& panel = tones[i];
            panel.setStyle(style);
            panel.setDialMode(toneModes[i]);
            panel.setActive(i % 2 == 0);
            // Synchronous notification updates any listeners before the window is first painted;
            // panel 1 gets 1200 and 4.5, the others 0.6 and 0.35.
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

        // Two mixers 300 px apart, the first linked and the second unlinked; the window owns their
        // link and normalize buttons through unique_ptrs and passes the mixers raw pointers, so
        // the buttons must live as long as the mixers.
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
        // Tone types are set after the combo selections, so visibility and layout follow the type
        // and not the combo.
        toneOptions[0].setToneType(5);
        toneOptions[1].setToneType(1);
        toneOptions[1].setHighlighted(true);
        characterOptions[1].setHighlighted(true);
        // Overflow mode 4 is the one that enables the surge box, so the highlighted row shows it
        // enabled and the plain row (mode 1) disabled.
        characterOptions[1].setOverflowMode(4);
        characterOptions[0].setOverflowMode(1);
        characterOptions[0].setHysteresisEnabled(false);
        characterOptions[1].setHysteresisEnabled(true);
        for (int i = 0; i < 2; ++i)
        {
            // Option rows are 44 px high and stacked 50 px apart.
            toneOptions[i].setBounds(16, 380 + i * 50, 500, 44);
            characterOptions[i].setBounds(530, 380 + i * 50, 480, 44);
            addAndMakeVisible(toneOptions[i]);
            addAndMakeVisible(characterOptions[i]);
        }
        // Zero-alpha frames leave only the slot pages' widgets visible in the shot.
        ControlPanelStyle invisible;
        invisible.fillAlpha = invisible.borderAlpha = invisible.shadowAlpha = 0.0f;
        slots[0].setStyle(invisible);
        slots[1].setStyle(invisible);
        // Input index 0 disables the envelope page's boxes, matching the "envelope Off" caption.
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
        // The loop view's points for a narrow and a wide loop, drawn by curve views
        // as the editor shows them.
        for (std::size_t i = 0; i < loopTable.size(); ++i)
        {
            // x runs evenly from -1 to 1 over the table: entry 0 gives -1, entry 4095 gives 1, and
            // entry 2047 gives about -0.0002.
            const double x = -1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(loopTable.size() - 1);
            // Dividing by tanh(2.2) scales the curve so its ends are exactly -1 and 1.
            loopTable[i] = std::tanh(2.2 * x) / std::tanh(2.2);
        }
        // The visualizer reads the table through a pointer together with the version counter; it
        // is local and serves only to compute the two loops' points, which are copied out before
        // it goes away.
        qvx::HysteresisLoopVisualizer loop(loopTable.data(), static_cast<int>(loopTable.size()), &loopVersion);
        const double widths[] = { 0.2, 0.9 };
        for (int i = 0; i < 2; ++i)
        {
            std::vector<juce::Point<double>> points;
            // Each element of computeLoop's result is unpacked as an x, y pair and copied into the
            // point list the curve view takes.
            for (const auto& [x, y] : loop.computeLoop(widths[i]))
                points.push_back({ x, y });
            loopViews[i].setStyle(ui_core::makeWaveformVisualizerStyle());
            loopViews[i].setHysteresisLoop(points);
            // loopViewBounds is static so the test can count pixels in the very rectangles used
            // here.
            loopViews[i].setBounds(loopViewBounds(i));
            addAndMakeVisible(loopViews[i]);
        }

        harmonic.setBounds(16, 560, 300, 20);
        harmonic.setHoveredLane(3);
        addAndMakeVisible(harmonic);

        const char* captions[] = { "Tone dials: LP 12 (active), High Shelf, Width, IR Mix (active); Character; Amount",
                                   "Mixer: linked, unlinked", "Options: tone Smile / LP 12 highlighted; character plain / highlighted",
                                   "Slots: envelope Off, LFO in BPM highlighted", "Hysteresis loop: width 0.2, 0.9" };
        const juce::Point<int> captionAt[] = { { 16, 14 }, { 16, 164 }, { 16, 354 }, { 16, 482 }, { 640, 164 } };
        for (int i = 0; i < 5; ++i)
        {
            labels[i] = std::make_unique<Caption>(captions[i]);
            // The fifth caption, for the loop views, is 380 px wide at x 640 so it sits above
            // them; the others span 900 px.
            labels[i]->setBounds(captionAt[i].x, captionAt[i].y, i == 4 ? 380 : 900, 20);
            addAndMakeVisible(*labels[i]);
        }

        // addChildComponent leaves the card hidden until the test opens it.
        addChildComponent(card);
        setSize(1040, 600);
    }

    void paint(juce::Graphics& g) override { g.fillAll(ui_core::getThemePalette()[0]); }

    // Loop views are 150 px square and 176 px apart, starting at x 640.
    static juce::Rectangle<int> loopViewBounds(int i) { return { 640 + i * 176, 190, 150, 150 }; }

    ToneControlsPanel tones[4];
    CharacterControlsPanel character;
    ModulatorAmountPanel amount;
    MixerControlsPanel mixers[2];
    std::unique_ptr<juce::TextButton> links[2], norms[2];
    ToneOptionsPanel toneOptions[2];
    CharacterOptionsPanel characterOptions[2];
    ModulatorSlotPanel slots[2];
    std::vector<double> loopTable = std::vector<double>(4096);
    // Starts at 1 and is handed to the loop visualizer with the table.
    std::atomic<unsigned long long> loopVersion { 1 };
    ui_core::WaveformVisualizer loopViews[2];
    ui_components::HarmonicBalanceDisplay harmonic;
    std::unique_ptr<Caption> labels[5];
    ui_components::DialValueEditCard card;
};
} // namespace

TEST(PanelsScreenshot, RealWindowWithEveryPanel)
{
    widget_test::DefaultThemeGuard theme;
    ScreenshotWindow window;
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    // Pumping messages lets the window appear and paint before anything is measured.
    widget_test::pumpMessages(100);

    // fromText uses getDoubleValue, which gives 0 for text that holds no number, so it never
    // returns an empty optional.
    ui_components::DialValueEditCard::ValueBinding binding;
    binding.value = 6.0;
    binding.toText = [](double v) { return juce::String(v, 2) + " dB"; };
    binding.fromText = [](const juce::String& t) -> std::optional<double> { return t.getDoubleValue(); };
    // The card opens over a 60 px square centred on the second mixer.
    window.card.open(window.mixers[1].getBounds().withSizeKeepingCentre(60, 60), "Input Gain", binding, { true, 0.25 },
                     { false, 0.0 });
    widget_test::pumpMessages(100);

    // Children are included and the scale is 1, so pixel coordinates in the image match the
    // window's own coordinates.
    const auto image = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    const auto folder = test_support::screenshotDir();
    folder.createDirectory();
    const auto save = [&](const juce::Image& picture, const char* name) {
        const auto file = folder.getChildFile(name);
        // The old file is deleted first because a FileOutputStream on an existing file writes at
        // its end; a failed open ends only this lambda through ASSERT_TRUE, not the test.
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat().writeImageToStream(picture, out);
    };
    save(image, "control-panels.png");

    // Without the card, for the panels themselves.
    window.card.dismiss();
    // No messages are pumped after dismiss, so the zero count below depends on dismiss hiding the
    // card at once.
    const auto plain = window.createComponentSnapshot(window.getLocalBounds(), true, 1.0f);
    save(plain, "control-panels-plain.png");

    const auto& palette = ui_core::getThemePalette();
    // Counts the pixels inside the area that satisfy the predicate; the area has to lie within the
    // image.
    const auto count = [](const juce::Image& picture, juce::Rectangle<int> area, auto&& predicate) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += predicate(picture.getPixelAt(x, y)) ? 1 : 0;
        return n;
    };
    // The open card is mostly its own fill; the veil darkens the window around it.
    const auto cardArea = window.card.getCardBounds();
    ASSERT_FALSE(cardArea.isEmpty());
    // More than a third of the card's area is exactly palette entry 6 with the card open, and none
    // of it is without the card.
    EXPECT_GT(count(image, cardArea, [&](juce::Colour c) { return c == palette[6]; }), cardArea.getWidth() * cardArea.getHeight() / 3);
    EXPECT_EQ(count(plain, cardArea, [&](juce::Colour c) { return c == palette[6]; }), 0);
    const juce::Point<int> outside { 1030, 590 };
    // A corner pixel near the bottom right must be darker with the card open than without it,
    // which is how the veil is detected.
    EXPECT_LT(image.getPixelAt(outside.x, outside.y).getBrightness(), plain.getPixelAt(outside.x, outside.y).getBrightness());

    // Both loops are drawn.
    int lit[2] = {};  // bright pixels per view
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(window.loopViews[i].getMainCurvePath().isEmpty()) << i;
        // Each view needs more than 100 pixels brighter than 0.5 in the plain shot, besides a
        // non-empty main curve path.
        lit[i] = count(plain, ScreenshotWindow::loopViewBounds(i), [](juce::Colour c) { return c.getBrightness() > 0.5f; });
        EXPECT_GT(lit[i], 100) << i;
    }
    // The window leaves the desktop before it is destroyed at the end of the test.
    window.removeFromDesktop();
}
