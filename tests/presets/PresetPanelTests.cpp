/*
 * Drives the preset panel through a real preset manager on temporary folders, with the file dialog
 * and overwrite prompt replaced by recorders. The save launcher stores each request and its
 * completion callback, which a test later finishes with choose, while the overwrite confirmer
 * answers at once from a flag. Each test clicks the panel's buttons or fields and pumps the
 * message loop so queued work runs. It then checks the manager, the files on disk, the labels and
 * the overlays placed in the surrounding window. Covered are labels and tooltips, extension
 * fix-up, saving with its artist prompt, overwrite and error handling, stepping, init, search
 * mode, layout and styling.
 */
#include "presets/ArtistSettings.h"
#include "presets/PresetManager.h"
#include "presets/PresetPanel.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using Gui::PresetPanel;

namespace
{
// A whole-plug-in preset manager over temporary folders, inside a stand-in
// window content that carries the prompts.
struct BarFixture
{
    // The save hook adds six bytes only while saveSucceeds is set, so clearing it leaves the
    // buffer empty and the save fails; the load hook always succeeds and makes the file current.
    // The extension defaults to qvxpreset, and the tfunc kind changes the dialog title.
    explicit BarFixture(const juce::String& extension = "qvxpreset")
        : manager(
              [this](juce::MemoryBlock& bytes, const juce::File&)
              {
                  if (saveSucceeds)
                      bytes.append("preset", 6);
              },
              [this](const void*, int, const juce::File& file) { currentPath = file.getFullPathName(); return true; },
              [this] { return currentPath; },
              [this](const juce::String& path) { currentPath = path; },
              extension,
              roots.machine.getChildFile("Halvik/Quorvex"),
              roots.user.getChildFile("Halvik/Quorvex"))
    {
        // The window stands in for the plug-in's content, and overlays are expected to fill its
        // 800 by 600 bounds.
        window.setBounds(0, 0, 800, 600);
        bar = std::make_unique<PresetPanel>(manager);
        bar->setBounds(100, 10, 400, 40);
        window.addAndMakeVisible(*bar);
        // No dialog opens: the request is recorded and the callback held until choose runs it.
        bar->setSaveDialogLauncher(
            [this](const PresetPanel::SaveDialogRequest& request, std::function<void(const juce::File&)> onChosen)
            {
                requests.push_back(request);
                pendingChoice = std::move(onChosen);
            });
        // Answers synchronously with confirmOverwrite and records which file was asked about.
        bar->setOverwriteConfirmer(
            [this](const juce::File& file, std::function<void(bool)> answer)
            {
                confirmations.add(file.getFileName());
                answer(confirmOverwrite);
            });
        bar->onPresetSaved = [this](const juce::File& file) { savedFiles.add(file.getFileName()); };
    }

    // The panel goes first and queued messages are pumped while the manager and window still
    // exist, since members are destroyed only after this body.
    ~BarFixture()
    {
        bar.reset();
        widget_test::pumpMessages();
    }

    // The callback is moved out and cleared before the call, so a callback that opens another
    // dialog can store its own without it being wiped.
    void choose(const juce::File& file)
    {
        ASSERT_TRUE(pendingChoice) << "no save dialog open";
        auto chosen = std::move(pendingChoice);
        pendingChoice = nullptr;
        chosen(file);
    }

    juce::File user(const juce::String& name) const { return manager.userFolder.getChildFile(name); }

    // Declared before the manager so the roots and the flags its hooks read exist when it is
    // built.
    preset_test::TempRoots roots;
    juce::String currentPath;
    bool saveSucceeds = true;
    bool confirmOverwrite = true;
    Service::PresetManager manager;
    juce::Component window;
    std::unique_ptr<PresetPanel> bar;
    std::vector<PresetPanel::SaveDialogRequest> requests;
    std::function<void(const juce::File&)> pendingChoice;
    juce::StringArray confirmations, savedFiles;
};

// With doNotAskAgain stored, a save click skips the artist prompt and goes straight to the dialog.
void storeDoNotAskAgain()
{
    auto settings = Service::ArtistSettings::open();
    settings->setValue("doNotAskAgain", true);
}
} // namespace

// Without a current file the name reads Init, and its tooltip adds the stored artist once one is
// set. With a current file the name is its file name minus the last extension, so Warm
// Fuzz.2024.qvxpreset shows Warm Fuzz.2024. The tooltip then uses the manager's artist Bo and
// description rather than the stored name. A file without an extension shows its whole name.
TEST(PresetPanel, ShowsInitOrTheCurrentPresetWithItsTooltip)
{
    widget_test::DefaultThemeGuard theme;
    BarFixture f;
    auto& button = f.bar->getPresetMenu().getPresetButton();
    EXPECT_EQ(button.getText(), "Init");
    EXPECT_EQ(button.getTooltip(), "Init");
    EXPECT_EQ(f.bar->getSaveButton().getTooltip(), "Save preset");
    EXPECT_EQ(f.bar->getInitButton().getTooltip(), "Init preset");
    EXPECT_EQ(f.bar->getPreviousButton().getTooltip(), "Previous preset");
    EXPECT_EQ(f.bar->getNextButton().getTooltip(), "Next preset");
    EXPECT_EQ(f.bar->getPreviousButton().getName(), "previous preset");
    EXPECT_EQ(f.bar->getNextButton().getName(), "next preset");

    Service::ArtistSettings::setArtistName("Ann");
    f.bar->refreshPresetInfo();
    EXPECT_EQ(button.getTooltip(), "Init by Ann");

    preset_test::writeBytes(f.user("Warm Fuzz.2024.qvxpreset"), juce::MemoryBlock("x", 1));
    f.currentPath = f.user("Warm Fuzz.2024.qvxpreset").getFullPathName();
    f.manager.currentArtist = "Bo";
    f.manager.currentDescription = "crunchy";
    f.bar->getPresetMenu().refreshPresetName();
    f.bar->refreshPresetInfo();
    EXPECT_EQ(button.getText(), "Warm Fuzz.2024");
    EXPECT_EQ(button.getTooltip(), "Warm Fuzz.2024 by Bo : crunchy");

    preset_test::writeBytes(f.user("Plain"), juce::MemoryBlock("x", 1));
    f.currentPath = f.user("Plain").getFullPathName();
    f.bar->getPresetMenu().refreshPresetName();
    EXPECT_EQ(button.getText(), "Plain");
}

// A missing or different extension is replaced by the given one, but one that matches apart from
// case is kept as typed; only the last extension counts, so My.Lead.v2 becomes My.Lead.qvxpreset.
TEST(PresetPanel, ExtensionIsFixedUpWithoutRegardToCase)
{
    const juce::File folder("/tmp/presets");
    struct Case
    {
        const char* chosen;
        const char* saved;
    };
    const Case cases[] = { { "Lead", "Lead.qvxpreset" },
                           { "Lead.txt", "Lead.qvxpreset" },
                           { "Lead.QVXPRESET", "Lead.QVXPRESET" },
                           { "Lead.qvxpreset", "Lead.qvxpreset" },
                           { "My.Lead.v2", "My.Lead.qvxpreset" } };
    for (const auto& c : cases)
        EXPECT_EQ(PresetPanel::withPresetExtension(folder.getChildFile(c.chosen), "qvxpreset").getFileName(), c.saved) << c.chosen;
}

// The title follows the manager's extension, the pattern is a star plus that extension, and the
// dialog starts in the user folder; the flag is stored before each click so no prompt comes first.
TEST(PresetPanel, SaveDialogIsTitledByTheManagersKind)
{
    BarFixture plugin;
    storeDoNotAskAgain();
    plugin.bar->getSaveButton().triggerClick();
    widget_test::pumpMessages();
    ASSERT_EQ(plugin.requests.size(), 1u);
    EXPECT_EQ(plugin.requests[0].title, "Save Preset");
    EXPECT_EQ(plugin.requests[0].filePattern, "*.qvxpreset");
    EXPECT_EQ(plugin.requests[0].startFolder, plugin.manager.userFolder);

    BarFixture curves("tfunc");
    storeDoNotAskAgain();
    curves.bar->getSaveButton().triggerClick();
    widget_test::pumpMessages();
    ASSERT_EQ(curves.requests.size(), 1u);
    EXPECT_EQ(curves.requests[0].title, "Save Transfer Function Preset");
}

// With an artist name stored there is no prompt; choosing Lead saves Lead.qvxpreset, reports it,
// sets the manager's artist to the stored name and refreshes the name and tooltip.
TEST(PresetPanel, SavingWritesRefreshesAndReports)
{
    widget_test::DefaultThemeGuard theme;
    BarFixture f;
    Service::ArtistSettings::setArtistName("Ann");
    f.bar->getSaveButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(f.bar->getArtistOverlay(), nullptr) << "name stored: no prompt";
    f.choose(f.user("Lead"));
    EXPECT_TRUE(f.user("Lead.qvxpreset").existsAsFile());
    EXPECT_EQ(f.savedFiles, juce::StringArray("Lead.qvxpreset"));
    EXPECT_EQ(f.manager.currentArtist, "Ann");
    EXPECT_EQ(f.bar->getPresetMenu().getPresetButton().getText(), "Lead");
    EXPECT_EQ(f.bar->getPresetMenu().getPresetButton().getTooltip(), "Lead by Ann");

    // A cancelled dialog changes and calls nothing.
    f.bar->getSaveButton().triggerClick();
    widget_test::pumpMessages();
    // An empty file stands for a cancelled dialog.
    f.choose(juce::File());
    EXPECT_EQ(f.savedFiles.size(), 1);
}

// Lead.txt is renamed to Lead.qvxpreset, which exists, so the panel asks before writing; a refusal
// leaves the old three bytes, and an approval writes the hook's six.
TEST(PresetPanel, RenamedTargetThatExistsIsConfirmedFirst)
{
    BarFixture f;
    storeDoNotAskAgain();
    preset_test::writeBytes(f.user("Lead.qvxpreset"), juce::MemoryBlock("old", 3));

    f.confirmOverwrite = false;
    f.bar->getSaveButton().triggerClick();
    widget_test::pumpMessages();
    f.choose(f.user("Lead.txt"));
    EXPECT_EQ(f.confirmations, juce::StringArray("Lead.qvxpreset"));
    EXPECT_EQ(preset_test::readBytes(f.user("Lead.qvxpreset")), juce::MemoryBlock("old", 3)) << "declined: untouched";
    EXPECT_TRUE(f.savedFiles.isEmpty());

    f.confirmOverwrite = true;
    f.bar->getSaveButton().triggerClick();
    widget_test::pumpMessages();
    f.choose(f.user("Lead.txt"));
    EXPECT_EQ(preset_test::readBytes(f.user("Lead.qvxpreset")), juce::MemoryBlock("preset", 6));
    EXPECT_EQ(f.savedFiles, juce::StringArray("Lead.qvxpreset"));

    // The file the dialog itself asked about is not asked about again.
    f.bar->getSaveButton().triggerClick();
    widget_test::pumpMessages();
    // A chosen name that already has the extension counts as confirmed by the dialog, so the count
    // stays at two.
    f.choose(f.user("Lead.qvxpreset"));
    EXPECT_EQ(f.confirmations.size(), 2);
}

// With the hook giving no bytes, nothing is written or reported, and the name and artist stay as
// before; the error overlay covers the whole window.
TEST(PresetPanel, FailedSaveShowsAnErrorAndChangesNothing)
{
    widget_test::DefaultThemeGuard theme;
    BarFixture f;
    Service::ArtistSettings::setArtistName("Ann");
    f.manager.currentArtist = "Before";
    f.saveSucceeds = false;
    f.bar->getSaveButton().triggerClick();
    widget_test::pumpMessages();
    f.choose(f.user("Lead"));

    EXPECT_FALSE(f.user("Lead.qvxpreset").exists());
    EXPECT_TRUE(f.savedFiles.isEmpty());
    EXPECT_EQ(f.manager.currentArtist, "Before");
    EXPECT_EQ(f.bar->getPresetMenu().getPresetButton().getText(), "Init");
    auto* error = f.bar->getErrorOverlay();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->getTitle(), "Could not save preset");
    EXPECT_EQ(error->getParentComponent(), &f.window);
    EXPECT_EQ(error->getBounds(), f.window.getLocalBounds());

    // A click anywhere on the overlay dismisses it and leaves the panel as the window's only
    // child.
    error->mouseDown(widget_test::mouseAt(*error, 3.0f, 3.0f, widget_test::leftButton));
    EXPECT_EQ(f.bar->getErrorOverlay(), nullptr);
    EXPECT_EQ(f.window.getNumChildComponents(), 1);
}

// Each case uses a fresh fixture, and the prompt comes before any dialog request. Only saving a
// name, by button or Return, stores Ann, and the don't-ask button stores only the flag. An empty
// save, skip, Escape and a click beside the dialog store nothing. Every exit closes the overlay
// and opens the save dialog exactly once.
TEST(PresetPanel, EveryWayOutOfThePromptLeadsToTheSaveDialog)
{
    widget_test::DefaultThemeGuard theme;
    enum Exit
    {
        saveNamed,
        saveEmpty,
        skip,
        dontAsk,
        returnKey,
        escapeKey,
        clickBeside
    };
    struct Case
    {
        Exit exit;
        const char* storedName;
        bool storedDoNotAsk;
    };
    const Case cases[] = { { saveNamed, "Ann", false }, { saveEmpty, "", false }, { skip, "", false },
                           { dontAsk, "", true },       { returnKey, "Ann", false }, { escapeKey, "", false },
                           { clickBeside, "", false } };
    for (const auto& c : cases)
    {
        BarFixture f;
        f.bar->getSaveButton().triggerClick();
        widget_test::pumpMessages();
        auto* overlay = f.bar->getArtistOverlay();
        ASSERT_NE(overlay, nullptr) << c.exit;
        EXPECT_TRUE(f.requests.empty()) << "prompt first";
        EXPECT_EQ(overlay->getParentComponent(), &f.window);
        EXPECT_EQ(overlay->getBounds(), f.window.getLocalBounds());
        auto& dialog = overlay->getDialog();
        EXPECT_FALSE(dialog.getCancelButton().isVisible());
        EXPECT_TRUE(dialog.getSkipButton().isVisible());
        EXPECT_TRUE(dialog.getDontAskAgainButton().isVisible());

        // The name field holds Ann in every case but saveEmpty, so only the exits that save keep
        // it.
        dialog.getNameField().setText(c.exit == saveEmpty ? "" : "Ann");
        switch (c.exit)
        {
            case saveNamed:
            case saveEmpty: dialog.getSaveButton().triggerClick(); break;
            case skip: dialog.getSkipButton().triggerClick(); break;
            case dontAsk: dialog.getDontAskAgainButton().triggerClick(); break;
            case returnKey: dialog.getNameField().keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); break;
            case escapeKey: dialog.getNameField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); break;
            case clickBeside: overlay->mouseDown(widget_test::mouseAt(*overlay, 2.0f, 2.0f, widget_test::leftButton)); break;
        }
        widget_test::pumpMessages();
        EXPECT_EQ(f.bar->getArtistOverlay(), nullptr) << c.exit;
        EXPECT_EQ(f.window.getNumChildComponents(), 1) << "overlay removed " << c.exit;
        EXPECT_EQ(f.requests.size(), 1u) << "save dialog opened " << c.exit;
        EXPECT_EQ(Service::ArtistSettings::getArtistName(), c.storedName) << c.exit;
        EXPECT_EQ(Service::ArtistSettings::open()->getBoolValue("doNotAskAgain", false), c.storedDoNotAsk) << c.exit;
        if (juce::String(c.storedName).isNotEmpty())
            EXPECT_EQ(f.bar->getPresetMenu().getPresetButton().getTooltip(), "Init by Ann");

        // Without a name or the flag, the next save asks again.
        f.choose(juce::File());
        f.bar->getSaveButton().triggerClick();
        widget_test::pumpMessages();
        // With skip, for example, there is no name and no flag, so the prompt returns and no
        // second request is made; with saveNamed the click goes straight to a second request.
        const bool asksAgain = juce::String(c.storedName).isEmpty() && !c.storedDoNotAsk;
        EXPECT_EQ(f.bar->getArtistOverlay() != nullptr, asksAgain) << c.exit;
        EXPECT_EQ(f.requests.size(), asksAgain ? 1u : 2u) << c.exit;
    }
}

// A step asks onNext or onPrevious first: true means the shell handled it and the manager is not
// stepped, while false or no callback lets the panel step the manager.
TEST(PresetPanel, StepsAskTheShellFirst)
{
    BarFixture f;
    for (auto name : { "A.qvxpreset", "B.qvxpreset", "C.qvxpreset" })
        preset_test::writeBytes(f.user(name), juce::MemoryBlock("x", 1));
    f.manager.rescan();

    int shellCalls = 0;
    f.bar->onNext = [&] { return ++shellCalls, true; };
    f.bar->getNextButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(shellCalls, 1);
    EXPECT_TRUE(f.currentPath.isEmpty()) << "shell handled the step";

    f.bar->onNext = [&] { return ++shellCalls, false; };
    f.bar->getNextButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(shellCalls, 2);
    // From no current file, next lands on A.
    EXPECT_EQ(f.bar->getPresetMenu().getPresetButton().getText(), "A");

    f.bar->onNext = nullptr;
    f.bar->onPrevious = nullptr;
    f.bar->getPreviousButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(f.bar->getPresetMenu().getPresetButton().getText(), "C") << "wraps to the last";
    f.bar->getNextButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(f.bar->getPresetMenu().getPresetButton().getText(), "A") << "wraps to the first";
}

// Init only calls onInit; without it the current preset is left as it was.
TEST(PresetPanel, InitButtonCallsTheShellOnly)
{
    BarFixture f;
    preset_test::writeBytes(f.user("A.qvxpreset"), juce::MemoryBlock("x", 1));
    f.manager.rescan();
    ASSERT_TRUE(f.manager.loadPreset(f.user("A.qvxpreset")));

    f.bar->getInitButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(f.currentPath, f.user("A.qvxpreset").getFullPathName()) << "no shell callback: nothing happens";

    int inits = 0;
    f.bar->onInit = [&] { ++inits; };
    f.bar->getInitButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(inits, 1);
}

// Clicking the name calls onPresetNameClicked. Switching search on hides the name button, shows
// the search field over the whole menu and clears it without notifying, and switching on again
// keeps the typed text.
TEST(PresetPanel, SearchModeSwapsTheButtonAndClearsOnce)
{
    widget_test::DefaultThemeGuard theme;
    BarFixture f;
    auto& menu = f.bar->getPresetMenu();
    juce::StringArray searched;
    int nameClicks = 0, ups = 0, downs = 0;
    f.bar->setOnSearchTextChanged([&](const juce::String& text) { searched.add(text); });
    f.bar->onPresetNameClicked = [&] { ++nameClicks; };
    f.bar->setSearchCallbacks([&] { ++ups; }, [&] { ++downs; });

    menu.getPresetButton().triggerClick();
    widget_test::pumpMessages();
    EXPECT_EQ(nameClicks, 1);

    menu.getSearchField().setText("old", false);
    f.bar->setSearchMode(true);
    EXPECT_FALSE(menu.getPresetButton().isVisible());
    EXPECT_TRUE(menu.getSearchField().isVisible());
    EXPECT_EQ(menu.getSearchField().getText(), "");
    EXPECT_EQ(menu.getSearchField().getBounds(), menu.getLocalBounds());
    EXPECT_TRUE(searched.isEmpty()) << "cleared without notification";

    menu.getSearchField().setText("warm", true);
    widget_test::pumpMessages();
    EXPECT_EQ(searched, juce::StringArray("warm"));
    f.bar->setSearchMode(true);
    EXPECT_EQ(menu.getSearchField().getText(), "warm") << "second switch-on keeps the text";

    // Up and Down go to the search callbacks, and Escape counts as another name click, bringing
    // nameClicks to 2.
    menu.getSearchField().keyPressed(juce::KeyPress(juce::KeyPress::upKey));
    menu.getSearchField().keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    menu.getSearchField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(nameClicks, 2);

    f.bar->setSearchMode(false);
    EXPECT_TRUE(menu.getPresetButton().isVisible());
    EXPECT_FALSE(menu.getSearchField().isVisible());
}

// At 400 by 40 the step buttons share a 25-wide column, stacked at y 7 and 22, and each later
// column is set off by a gap of 6. The menu starts at 31 and takes 400 - 25 - 40 - 40 - 18 = 277.
// Init starts at 31 + 277 + 6 = 314, and save at 314 + 40 + 6 = 360.
TEST(PresetPanel, LayoutAndStyle)
{
    widget_test::DefaultThemeGuard theme;
    BarFixture f;
    f.bar->setBounds(0, 0, 400, 40);
    EXPECT_EQ(f.bar->getPreviousButton().getBounds(), juce::Rectangle<int>(0, 7, 25, 10));
    EXPECT_EQ(f.bar->getNextButton().getBounds(), juce::Rectangle<int>(0, 22, 25, 10));
    // The init button takes a column as wide as the save button's, between the name and save.
    EXPECT_EQ(f.bar->getPresetMenu().getBounds(), juce::Rectangle<int>(31, 0, 400 - 25 - 40 - 40 - 18, 40));
    EXPECT_EQ(f.bar->getInitButton().getBounds(), juce::Rectangle<int>(314, 0, 40, 40));
    EXPECT_EQ(f.bar->getSaveButton().getBounds(), juce::Rectangle<int>(360, 0, 40, 40));

    // Setting a style equal to the current one rebuilds no button tints.
    const int tints = f.bar->getSaveButton().getTintRebuildCount();
    f.bar->setStyle(PresetPanel::Style {});
    EXPECT_EQ(f.bar->getSaveButton().getTintRebuildCount(), tints) << "equal style restyles nothing";

    // A new theme reaches the children only with a changed style.
    setThemeSettings(themeSettings, 0.6f, 0.3f, 1.0f, 1.0f, true, 0.716f);
    // An equal style does not pass the new theme on, so the save button keeps its old look.
    f.bar->setStyle(PresetPanel::Style {});
    EXPECT_NE(f.bar->getSaveButton().getStyle(), Gui::makeIconButtonStyle());
    auto style = PresetPanel::Style {};
    style.saveColumnWidth = 50;
    style.background = juce::Colour(0xff203040);
    style.shadowAlpha = 0.0f;
    // A changed style reapplies the theme to both buttons and widens the save column to 50,
    // putting save at 400 - 50 = 350 and init at 350 - 6 - 50 = 294.
    f.bar->setStyle(style);
    EXPECT_EQ(f.bar->getSaveButton().getStyle(), Gui::makeIconButtonStyle());
    EXPECT_EQ(f.bar->getInitButton().getStyle(), Gui::makeIconButtonStyle());
    EXPECT_EQ(f.bar->getSaveButton().getBounds(), juce::Rectangle<int>(350, 0, 50, 40));
    EXPECT_EQ(f.bar->getInitButton().getBounds(), juce::Rectangle<int>(294, 0, 50, 40));

    // Painting into a clear image of the panel's size shows the style's background, a rounded
    // top-left corner left transparent and a square bottom-left corner.
    juce::Image image(juce::Image::ARGB, 400, 40, true);
    {
        juce::Graphics g(image);
        f.bar->paint(g);
    }
    EXPECT_EQ(image.getPixelAt(200, 30).getARGB(), 0xff203040u);
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "rounded top corner";
    EXPECT_EQ(image.getPixelAt(0, 39).getARGB(), 0xff203040u) << "square bottom corner";
}
