// Real windows under Xvfb: the artist-name prompt over the editor and the
// preset bar, saved as PNGs for a look.
#include "presets/ArtistNameDialog.h"
#include "presets/PresetManager.h"
#include "presets/PresetPanel.h"
#include "support/ScreenshotBackdrop.h"
#include "support/WindowScreenshot.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A fixed 560 by 320 window holding the preset bar above a screenshot backdrop. It is the
// top-level component the captures are taken of, and the one the artist prompt is expected to
// attach to.
struct BarWindow : juce::Component
{
    explicit BarWindow(Service::PresetManager& manager) : bar(manager)
    {
        setOpaque(true);
        addAndMakeVisible(backdrop);
        addAndMakeVisible(bar);
        // The bar's style takes its background and border from theme palette entries, so the
        // capture shows it in the current theme's colours rather than in a default-constructed
        // Style.
        auto style = Gui::PresetPanel::Style {};
        style.background = ui_core::getThemePalette()[1];
        style.border = ui_core::getThemePalette()[17];
        style.borderAlpha = 0.6f;
        bar.setStyle(style);
        setSize(560, 320);
    }
    void paint(juce::Graphics& g) override { g.fillAll(ui_core::getThemePalette()[5]); }
    // The bar keeps 20 px each side and is 40 px tall. The backdrop starts at 64, below the bar's
    // bottom edge at 56, and fills the rest: 560 by 320 gives a 520 by 40 bar and a 560 by 256
    // backdrop.
    void resized() override
    {
        bar.setBounds(20, 16, getWidth() - 40, 40);
        backdrop.setBounds(0, 64, getWidth(), getHeight() - 64);
    }
    test_support::ScreenshotBackdrop backdrop { 8 };
    Gui::PresetPanel bar;
};
} // namespace

TEST(PresetScreenshots, PresetBarAndArtistPrompt)
{
    widget_test::DefaultThemeGuard theme;
    preset_test::TempRoots roots;
    juce::String current;
    // The save callback writes one byte and the load callback reports success. The current preset
    // path lives in the local `current` string, so assigning it is how the bar is told which
    // preset is loaded.
    Service::PresetManager manager(
        [](juce::MemoryBlock& bytes, const juce::File&) { bytes.append("x", 1); }, [](const void*, int, const juce::File&) { return true; },
        [&] { return current; }, [&](const juce::String& p) { current = p; }, "qvxpreset",
        roots.machine.getChildFile("Halvik/Quorvex"), roots.user.getChildFile("Halvik/Quorvex"));
    const auto preset = manager.userFolder.getChildFile("Warm Fuzz.2024.qvxpreset");
    preset_test::writeBytes(preset, juce::MemoryBlock("x", 1));
    current = preset.getFullPathName();

    BarWindow window(manager);
    window.bar.getPresetMenu().refreshPresetName();
    const auto barShot = test_support::saveWindowScreenshot(window, "Preset bar", "preset-bar.png");
    EXPECT_TRUE(barShot.existsAsFile());

    // The save button with no artist name stored opens the prompt over the window.
    window.bar.setSaveDialogLauncher([](const Gui::PresetPanel::SaveDialogRequest&, std::function<void(const juce::File&)>) {});
    // The click is posted to the message loop and guarded by a SafePointer. It therefore runs only
    // when the loop is next pumped, and does nothing if the bar has been destroyed by then.
    juce::Component::SafePointer<Gui::PresetPanel> bar(&window.bar);
    juce::MessageManager::callAsync([bar] {
        if (bar != nullptr)
            bar->getSaveButton().triggerClick();
    });
    // The last argument is a condition: the prompt is captured only once the bar reports an
    // overlay.
    const auto promptShot = test_support::saveWindowScreenshot(window, "Artist name", "artist-prompt.png",
                                                               [&] { return window.bar.getArtistOverlay() != nullptr; });
    EXPECT_TRUE(promptShot.existsAsFile());
    ASSERT_NE(window.bar.getArtistOverlay(), nullptr);
    // The overlay hangs off the whole window, not the bar, so it covers the editor area as well.
    EXPECT_EQ(window.bar.getArtistOverlay()->getParentComponent(), &window);
}
