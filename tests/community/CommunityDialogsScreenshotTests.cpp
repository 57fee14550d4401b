// Real windows under Xvfb with the sign-in dialog waiting with a code from the
// stand-in service, the account dialog signed in, and the update dialog with
// its change list and Download, saved as PNGs; each picture must show the
// dialog's card and its own text, not only the backdrop and the buttons.
#include "community/FileSecretStore.h"
#include "community/HalvikAuthStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/StandInServer.h"
#include "community/dialogs/DeviceAuthDialog.h"
#include "community/dialogs/ManageAccountDialog.h"
#include "community/dialogs/UpdateCheckDialog.h"
#include "processor/ProcessorTestSupport.h"
#include "support/ScreenshotBackdrop.h"
#include "support/WindowScreenshot.h"
#include "widgets/ThemeSettings.h"

#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
int colourDistance(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue());
}

// The saved window picture, and where the backdrop (the window's content)
// lies in it: below the title bar, inside equal borders.
struct Picture
{
    juce::Image image;
    juce::Point<int> origin;

    Picture(const juce::File& file, const juce::Component& content)
        : image(juce::ImageFileFormat::loadFrom(file))
    {
        const int border = (image.getWidth() - content.getWidth()) / 2;
        origin = { border, image.getHeight() - content.getHeight() - border };
    }

    int count(juce::Rectangle<int> area, juce::Colour colour, int tolerance) const
    {
        int n = 0;
        area = area + origin;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += colourDistance(image.getPixelAt(x, y), colour) <= tolerance ? 1 : 0;
        return n;
    }
};

// A dialog card in the picture: its fill along the left margin (clear of the
// rounded corners and of any text) and bright text of its own in `textBand`
// (content coordinates).
void expectCardWithText(const Picture& picture, juce::Rectangle<int> card, juce::Rectangle<int> textBand,
                        const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_TRUE(picture.image.isValid());
    const auto& palette = ui_core::getThemePalette();
    const juce::Rectangle<int> margin(card.getX() + 4, card.getY() + 16, 14, card.getHeight() - 32);
    EXPECT_GT(picture.count(margin, palette[1], 6), margin.getWidth() * margin.getHeight() * 95 / 100)
        << "the card's fill";
    EXPECT_GT(picture.count(textBand, palette[8], 60), 20) << "bright text in " << textBand.toString();
}

juce::Rectangle<int> titleBand(juce::Rectangle<int> card)
{
    return { card.getX() + 24, card.getY() + 24, card.getWidth() - 48, 24 };
}
} // namespace

TEST(CommunityDialogsScreenshot, SignInWaitingWithACode)
{
    widget_test::DefaultThemeGuard theme;
    processor_test::TempRoots roots;
    community_test::StandInServer server;
    ASSERT_TRUE(server.isRunning());
    Service::HalvikCommunityClient client(std::make_unique<Service::JuceHttpTransport>(), server.baseUrl());
    Service::HalvikAuthStore store(std::make_unique<Service::FileSecretStore>());

    test_support::ScreenshotBackdrop backdrop;
    backdrop.setSize(600, 440);
    Gui::DeviceAuthOverlay overlay(client, store, "Quorvex on test-pc");
    backdrop.addAndMakeVisible(overlay);
    overlay.setBounds(backdrop.getLocalBounds());
    overlay.getDialog().start();
    ASSERT_TRUE(community_test::pumpUntil([&] { return overlay.getDialog().getUserCode().isNotEmpty(); }));

    const auto file = test_support::saveWindowScreenshot(backdrop, "Quorvex", "community-sign-in.png");
    const Picture picture(file, backdrop);
    const auto card = overlay.getDialog().getBoundsInParent();
    expectCardWithText(picture, card, titleBand(card), "title");
    expectCardWithText(picture, card, overlay.getDialog().getCodeBounds() + card.getPosition(), "code");
    overlay.getDialog().cancel();
}

TEST(CommunityDialogsScreenshot, AccountSignedIn)
{
    widget_test::DefaultThemeGuard theme;
    test_support::ScreenshotBackdrop backdrop;
    backdrop.setSize(560, 360);
    ManageAccountOverlay overlay;
    overlay.getDialog().setSignedIn(true, "moss");
    overlay.getDialog().getNameEditor().setText("Moss Audio", juce::dontSendNotification);
    backdrop.addAndMakeVisible(overlay);
    overlay.setBounds(backdrop.getLocalBounds());

    const auto file = test_support::saveWindowScreenshot(backdrop, "Quorvex", "community-account.png");
    const auto card = overlay.getDialog().getBoundsInParent();
    expectCardWithText(Picture(file, backdrop), card, titleBand(card), "title");
    // The account line names the handle in the bright colour while signed in.
    auto& d = overlay.getDialog();
    const juce::Rectangle<int> accountLine(card.getX() + 24, card.getY() + d.getNameEditor().getBottom() + 8,
                                           card.getWidth() - 48, 24);
    expectCardWithText(Picture(file, backdrop), card, accountLine, "account line");
}

TEST(CommunityDialogsScreenshot, UpdateWithChangesAndDownload)
{
    widget_test::DefaultThemeGuard theme;
    test_support::ScreenshotBackdrop backdrop;
    backdrop.setSize(560, 420);
    UpdateCheckOverlay overlay;
    auto& d = overlay.getDialog();
    d.setMessage("Quorvex 1.3.0 is available.\nYou have 1.2.4.");
    d.changes = { "Hysteresis mode reacts faster to the bias", "Twelve new factory curves",
                  "Fixed a crash when dropping a damaged preset file onto the window" };
    d.downloadUrl = "https://halvik.test/download";
    d.getDownloadButton().setVisible(true);
    d.updateLayout();
    d.resized();
    backdrop.addAndMakeVisible(overlay);
    overlay.setBounds(backdrop.getLocalBounds());

    const auto file = test_support::saveWindowScreenshot(backdrop, "Quorvex", "community-update.png");
    const auto card = overlay.getDialog().getBoundsInParent();
    expectCardWithText(Picture(file, backdrop), card, titleBand(card), "title");
}
