// Real windows under Xvfb with the delete confirmation and the context menu
// over a stand-in browser, saved as PNGs for a look.
#include "browser/views/ContextMenuOverlay.h"
#include "browser/views/DeleteConfirmDialog.h"
#include "browser/views/LoadingSpinner.h"
#include "support/ScreenshotBackdrop.h"
#include "support/ScreenshotPixels.h"
#include "support/WindowScreenshot.h"

#include "../widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

TEST(BrowserViewsScreenshot, DeleteConfirmation)
{
    widget_test::DefaultThemeGuard theme;
    test_support::ScreenshotBackdrop backdrop;
    backdrop.setSize(560, 400);
    // The overlay is sized to the whole backdrop and the dialog card sits inside it.
    DeleteConfirmDialogOverlay overlay;
    overlay.getDialog().setMessage("Are you sure you want to delete \"Warm Tape Saturation (Long Name)\"?");
    backdrop.addAndMakeVisible(overlay);
    overlay.setBounds(backdrop.getLocalBounds());

    // Any file over 1000 bytes counts as a real image rather than an empty or failed save.
    const auto file = test_support::saveWindowScreenshot(backdrop, "Quorvex", "browser-delete-confirm.png");
    EXPECT_GT(file.getSize(), 1000);
    const auto image = test_support::contentOfScreenshot(file, backdrop);
    ASSERT_TRUE(image.isValid());
    // areaIn gives the dialog's rectangle in backdrop coordinates, which are the screenshot's
    // pixel coordinates.
    const auto dialog = test_support::areaIn(backdrop, overlay.getDialog());
    ASSERT_TRUE(backdrop.getLocalBounds().contains(dialog)) << "the dialog lies inside the window";
    // The message and two buttons drawn on the dialog, which stands out of the dimmed backdrop.
    EXPECT_GT(test_support::inkIn(image, dialog.reduced(6)), 600);
    // A strip above the dialog, inset by 2, used as a sample of the dimmed backdrop.
    const auto outside = juce::Rectangle<int>(0, 0, backdrop.getWidth(), dialog.getY()).reduced(2);
    EXPECT_GT(test_support::colourDistance(test_support::backgroundOf(image, dialog.reduced(6)),
                                           test_support::backgroundOf(image, outside)), 12);
    // Each button must carry ink of its own, so an unlabelled or undrawn button fails.
    for (auto* button : { &overlay.getDialog().getDeleteButton(), &overlay.getDialog().getCancelButton() })
        EXPECT_GT(test_support::inkIn(image, test_support::areaIn(backdrop, *button)), 30) << button->getText();
}

TEST(BrowserViewsScreenshot, ContextMenuAndSpinner)
{
    widget_test::DefaultThemeGuard theme;
    test_support::ScreenshotBackdrop backdrop;
    backdrop.setSize(560, 400);
    Gui::LoadingSpinner spinner;
    spinner.setText("Searching online presets...");
    // Added hidden; the later isVisible check confirms that setActive(true) showed it.
    backdrop.addChildComponent(spinner);
    spinner.setBounds(280, 250, 260, 130);
    spinner.setActive(true);

    // A SafePointer, because the overlay can delete itself once it closes.
    juce::Component::SafePointer<Gui::ContextMenuOverlay> menu;
    int ran = 0;
    auto openMenu = [&] {
        std::vector<Gui::ContextMenuOverlay::Item> items {
            { "Download", [&] { ++ran; } },
            { "Reveal in File Browser", [&] { ++ran; } },
            { "Copy Name", [&] { ++ran; } },
            { "Delete", [&] { ++ran; } },
        };
        menu = new Gui::ContextMenuOverlay(std::move(items),
                                          backdrop.localPointToGlobal(juce::Point<int>(120, 90)));
        backdrop.addAndMakeVisible(menu.getComponent());
        backdrop.repaint();
    };

    // The anchor is in screen coordinates, so the menu opens once the window is up.
    juce::Timer::callAfterDelay(150, openMenu);
    const auto file = test_support::saveWindowScreenshot(backdrop, "Quorvex", "browser-context-menu.png");
    EXPECT_GT(file.getSize(), 1000);
    ASSERT_NE(menu.getComponent(), nullptr);
    // Four items of 28 pixels each give a height of 112, placed at the anchor (120, 90) after
    // conversion back from screen coordinates.
    EXPECT_EQ(menu->getMenu().getBounds(), juce::Rectangle<int>(120, 90, 180, 112));
    EXPECT_TRUE(spinner.isVisible());
    // (5, 380) is far from the panel, so the click closes the menu, and ran staying at 0 shows no
    // item ran.
    menu->mouseDown(widget_test::mouseAt(*menu, 5.0f, 380.0f));
    widget_test::pumpMessages(30);
    EXPECT_EQ(ran, 0);
}
