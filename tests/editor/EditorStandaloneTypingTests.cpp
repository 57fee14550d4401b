// The Standalone app on an X server of its own with a window manager, as on a user's
// desktop: what is typed into a field laid over the editor (the lane value card, the
// artist name prompt of the first save) is the field's, with real key events. The
// lane's values are read from the state the app saves when it is closed, the artist
// name from the artist settings file the app wrote.
#include "StandaloneSession.h"
#include "presets/ArtistNameDialog.h"
#include "support/SkipOrFail.h"
#include "widgets/VerticalSlider.h"

#include <gtest/gtest.h>

using namespace editor_test;
using namespace standalone_test;

namespace
{
constexpr unsigned long endKey = 0xff57;

// Where a user clicks in the editor at its default size (the Standalone's first): lane
// 0's slider, the depth field of the value card that opens over it, the preset bar's
// save button.
struct EditorPoints
{
    juce::Point<int> laneSlider, cardDepthField, saveButton;
};

EditorPoints editorPoints()
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& lanes = editor.getCurveArea()->getLaneMixerPanel();
    const auto centreOf = [&](juce::Component& c) { return editor.getLocalArea(&c, c.getLocalBounds()).getCentre(); };
    EXPECT_TRUE(pumpUntil([&] { return lanes.getSlider(0) != nullptr && ! lanes.getSlider(0)->getBounds().isEmpty(); }));
    EditorPoints points;
    points.laneSlider = centreOf(*lanes.getSlider(0));
    // The card lies below the slider, as far from the editor's top as in the Standalone,
    // where it covers the note above the editor too.
    lanes.showValueCard(0, false);
    points.cardDepthField = centreOf(lanes.getValueCard().getDepthField());
    lanes.getValueCard().dismiss();
    points.saveButton = centreOf(editor.getPresetBar()->getSaveButton());
    return points;
}

// Replaces the text of the field that has the focus, key by key: twelve Backspaces
// clear what the card shows (a value to three decimals, a "+" typed over it).
bool typeOver(const StandaloneSession& session, const juce::String& text)
{
    if (! test_support::typeXKeySym(endKey))
        return false;
    for (int i = 0; i < 12; ++i)
        if (! test_support::typeXKeySym(backSpaceKey))
            return false;
    return session.type(text);
}

// How far the window's pixels around a point moved from an earlier picture of it.
int changeAround(const juce::Image& before, const juce::Image& after, juce::Point<int> at)
{
    const auto area = juce::Rectangle<int>(40, 12).withCentre(at).getIntersection(before.getBounds()).getIntersection(after.getBounds());
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += std::abs(before.getPixelAt(x, y).getBrightness() - after.getPixelAt(x, y).getBrightness()) > 0.1f ? 1 : 0;
    return changed;
}

// Waits up to two seconds for the window's pixels around a point to move from an
// earlier picture of it by more than `atLeast`, then for the app to rest: the app may
// rest in its event wait before the frame that shows what it did is drawn.
bool showsChangeAround(const StandaloneSession& s, const juce::Image& before, juce::Point<int> at, int atLeast)
{
    for (int waited = 0; waited <= 2000; waited += 50)
    {
        if (changeAround(before, test_support::grabXWindow(s.window), at) > atLeast)
            return s.app.waitUntilIdle();
        juce::Thread::sleep(50);
    }
    return false;
}

// Double-clicks lane 0's slider until the value card shows over the curve view where
// its depth field lies, as a user does whose two clicks a loaded machine held too far
// apart for a double-click.
bool openLaneCard(const StandaloneSession& s, const EditorPoints& points)
{
    const auto field = s.inWindow(points.cardDepthField);
    const auto closed = test_support::grabXWindow(s.window);
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (! s.doubleClick(s.inWindow(points.laneSlider)) || ! s.app.waitUntilIdle())
            return false;
        if (showsChangeAround(s, closed, field, 100))
            return true;
    }
    return false;
}

// Where the artist name prompt's field lies in the window: the prompt covers the
// window's content, the framework's note above the editor (30 pixels high) and the
// editor.
juce::Rectangle<int> artistNameFieldInWindow(const StandaloneSession& s)
{
    const auto size = test_support::getXWindowSize(s.window);
    const int border = (size.getWidth() - PluginProcessorEditor::defaultSize) / 2;
    const int height = PluginProcessorEditor::defaultSize + 30;
    const juce::Rectangle<int> content(border, size.getHeight() - border - height, size.getWidth() - 2 * border, height);
    ArtistNameDialogOverlay overlay;
    overlay.setBounds(content.withZeroOrigin());
    auto& field = overlay.getDialog().getNameField();
    return overlay.getLocalArea(&field, field.getLocalBounds()) + content.getPosition();
}

// Types into the artist name prompt's field, which has the focus once the prompt is
// up, and waits for the text to show there.
bool typeIntoArtistNameField(const StandaloneSession& s, const juce::String& text)
{
    const auto field = artistNameFieldInWindow(s);
    const juce::Point<int> firstLetters(field.getX() + 24, field.getCentreY());
    const auto before = test_support::grabXWindow(s.window);
    return s.type(text) && s.app.waitUntilIdle() && showsChangeAround(s, before, firstLetters, 10);
}

// The artist name stored in the app's artist settings; empty when none.
juce::String storedArtistName(const test_support::StandaloneApp& app)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    for (const auto& file : app.home.getFile().findChildFiles(juce::File::findFiles, true, "artist-settings*"))
        return juce::PropertiesFile(file, options).getValue("artistName");
    return {};
}
} // namespace

TEST(EditorStandaloneTyping, TheLaneValueCardTakesTheTypedLevelAndDepthAndThePlusKey)
{
    QVX_REQUIRE_DISPLAY();
    const int lanes = defaultLanes();
    const auto points = editorPoints();
    StandaloneDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.error;
    auto& app = *desktop.app;
    const auto s = desktop.session();

    // A double-click on lane 0's slider opens the card with the level's field focused.
    ASSERT_TRUE(openLaneCard(s, points)) << "the value card did not open";
    // "+" goes into the field (and out again), never to the editor's shortcut that adds
    // a lane; then the level, and the depth in the other field, clicked.
    ASSERT_TRUE(test_support::typeXKeySym(keypadPlusKey));
    ASSERT_TRUE(typeOver(s, "0.25"));
    ASSERT_TRUE(s.click(s.inWindow(points.cardDepthField)));
    ASSERT_TRUE(app.waitUntilIdle());
    ASSERT_TRUE(typeOver(s, "-0.5"));
    ASSERT_TRUE(app.waitUntilIdle());
    test_support::saveScreenshotImage(test_support::grabXWindow(desktop.window), "standalone-typing-lane-card.png");
    // Return commits the depth and closes the card; the same "+" key then adds a lane.
    ASSERT_TRUE(test_support::typeXKeySym(returnKey));
    ASSERT_TRUE(app.waitUntilIdle());
    ASSERT_TRUE(test_support::typeXKeySym(keypadPlusKey));
    ASSERT_TRUE(app.waitUntilIdle());

    ASSERT_TRUE(app.closeAndWait(desktop.window)) << "the app did not quit when its window was closed";
    RestoredState saved(app.savedPluginState());
    ASSERT_TRUE(saved.restored) << "the app saved no state";
    EXPECT_EQ(saved.lanes(), lanes + 1) << "\"+\" typed into the card added a lane, or the one after it none";
    EXPECT_NEAR(saved.mixer().getLane(0).amplitude.load(), 0.25, 1e-6) << "the typed level was not committed";
    EXPECT_NEAR(saved.mixer().getLane(0).blendDepth.load(), -0.5, 1e-6) << "the typed depth was not committed";
}

TEST(EditorStandaloneTyping, TheFirstSavesArtistNamePromptTakesTheTypedNameAndClosesOnEscape)
{
    QVX_REQUIRE_DISPLAY();
    const auto points = editorPoints();

    // Either way out of the prompt leads on to the save dialog, a window of its own.
    struct Case
    {
        const char* name;
        unsigned long key;
        const char* stored;
    };
    const Case cases[] = {
        { "Return saves the name", returnKey, "ada" },
        { "Escape skips it", escapeKey, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandaloneDesktop desktop;
        ASSERT_TRUE(desktop.start()) << desktop.error;
        auto& app = *desktop.app;
        const auto s = desktop.session();

        // No artist name stored yet: the preset bar's save asks for one first, its
        // field focused.
        ASSERT_TRUE(s.click(s.inWindow(points.saveButton)));
        ASSERT_TRUE(app.waitUntilIdle());
        ASSERT_TRUE(typeIntoArtistNameField(s, "ada")) << "the typed name did not show in the prompt's field";
        test_support::saveScreenshotImage(test_support::grabXWindow(desktop.window),
                                          "standalone-typing-artist-name-" + juce::String(&c - cases) + ".png");
        ASSERT_TRUE(test_support::typeXKeySym(c.key));
        EXPECT_TRUE(s.waitForWindowCount(2)) << "the prompt stayed: no save dialog came";
        ASSERT_TRUE(app.waitUntilIdle());
        EXPECT_EQ(storedArtistName(app), juce::String(c.stored));
    }
}
