/*
 * Builds the preset bar: a stacked previous/next pair, the preset menu, and init and save icon
 * buttons laid out on a grid over a painted frame. Navigation and init go first to optional
 * handlers, and navigation falls back to the preset manager. Saving runs as a chain of
 * asynchronous steps: an optional artist-name prompt, the save dialog, an overwrite check when the
 * extension was changed, then the manager's write, with an error overlay on failure. The prompt
 * and error overlays sit on the nearest overlay host, are owned by the panel, and are deleted
 * asynchronously once dismissed.
 */
#include "presets/PresetPanel.h"

#include "presets/ArtistSettings.h"
#include "presets/PresetManager.h"
#include "panels/ControlPanelStyle.h"
#include "widgets/AsyncDelete.h"
#include "widgets/ColourHelpers.h"
#include "widgets/DesignTokens.h"
#include "widgets/OverlayHost.h"
#include "widgets/SearchField.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

namespace Gui
{
namespace
{
// Settings key of the flag that stops the save flow from asking for an artist name; it reads as
// false until set.
constexpr const char* doNotAskAgainKey = "doNotAskAgain";

// A floppy disk: body, shutter and label, stroked.
constexpr const char* saveIconSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="#000000" stroke-width="1" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<path d="M5 4 H16 L20 8 V19 A1 1 0 0 1 19 20 H5 A1 1 0 0 1 4 19 V5 A1 1 0 0 1 5 4 Z"/>)"
    R"(<path d="M8 4 V9 H15 V4"/><path d="M7 20 V14 H17 V20"/></svg>)";

// A blank sheet with a folded corner and a plus: start again from the init state.
constexpr const char* initIconSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="#000000" stroke-width="1" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<path d="M6 4 H14 L18 8 V20 H6 Z"/><path d="M14 4 V8 H18"/><path d="M12 11 V17"/><path d="M9 14 H15"/></svg>)";

bool doNotAskAgain()
{
    return Service::ArtistSettings::open()->getBoolValue(doNotAskAgainKey, false);
}

// Writes and saves the flag only when it is not already set, so repeated opt-outs do not trigger
// another save.
void storeDoNotAskAgain()
{
    auto settings = Service::ArtistSettings::open();
    if (!settings->getBoolValue(doNotAskAgainKey, false))
    {
        settings->setValue(doNotAskAgainKey, true);
        settings->saveIfNeeded();
    }
}

// Takes ownership of an already built button, applies the subtle style, icon and tooltip, and
// hands it back, so both chevrons share one look whatever created them.
std::unique_ptr<ui_core::IconButton> makeChevronButton(std::unique_ptr<ui_core::IconButton> button,
                                                       const char* svg,
                                                       const char* tooltip)
{
    button->setStyle(ui_core::makeSubtleIconButtonStyle());
    button->setIcon(svg);
    button->setTooltip(tooltip);
    return button;
}

// Makes a bar button with makeIconButtonStyle; the name becomes the component name.
std::unique_ptr<ui_core::IconButton> makeBarButton(const char* name, const char* svg, const char* tooltip)
{
    auto button = std::make_unique<ui_core::IconButton>(name);
    button->setStyle(makeIconButtonStyle());
    button->setIcon(svg);
    button->setTooltip(tooltip);
    return button;
}

// Shows a warning with Replace first and Cancel second; the answer is true only when the alert
// reports result 1, taken as the first button, so any other result reads as false.
void confirmWithAlert(const juce::File& file, std::function<void(bool)> answer)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::WarningIcon)
                       .withTitle("Replace Preset")
                       .withMessage("\"" + file.getFileName() + "\" already exists. Do you want to replace it?")
                       .withButton("Replace")
                       .withButton("Cancel");
    juce::AlertWindow::showAsync(options, [answer = std::move(answer)](int result) { answer(result == 1); });
}
} // namespace

void launchSystemSaveDialog(std::unique_ptr<juce::FileChooser>& holder,
                            juce::Component* owner,
                            const PresetPanel::SaveDialogRequest& request,
                            std::function<void(const juce::File&)> onChosen)
{
    // The chooser replaces any earlier one in the holder and must stay there until the
    // asynchronous callback has run.
    holder = std::make_unique<juce::FileChooser>(request.title, request.startFolder, request.filePattern, true);
    // warnAboutOverwriting makes the dialog itself confirm replacing the exact name typed;
    // saveWithFileChooser covers the case where the extension is changed afterwards.
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;
    juce::Component::SafePointer<juce::Component> safeOwner(owner);
    holder->launchAsync(flags,
                        [safeOwner, onChosen = std::move(onChosen)](const juce::FileChooser& chooser)
                        {
                            // When the owning component has been deleted the result is dropped, so
                            // onChosen never runs against a dead panel.
                            if (safeOwner == nullptr)
                                return;
                            onChosen(chooser.getResult());
                        });
}

// Colours and alphas come from theme palette slots and the fourth button-token variant; only the
// resting background is fixed, at transparent, so the button shows no fill until hovered, pressed
// or toggled on.
ui_core::IconButton::Style makeIconButtonStyle()
{
    const auto& p = ui_core::getThemePalette();
    const auto& variant = ui_core::getButtonTokens()[3];
    ui_core::IconButton::Style s;
    s.iconColour = p[55];
    s.iconHoverColour = p[54];
    s.iconDownColour = p[57];
    s.iconDisabledColour = p[58];
    s.backgroundColour = juce::Colours::transparentBlack;
    s.backgroundHoverColour = variant.colours[1];
    s.backgroundDownColour = variant.colours[2];
    s.focusColour = p[19];
    s.iconOnColour = p[54];
    s.backgroundOnColour = variant.colours[0];
    s.onOutlineColour = p[19];
    s.hoverAlpha = variant.alphas[1];
    s.downAlpha = variant.alphas[2];
    s.onAlpha = variant.alphas[3];
    s.onHoverAlpha = variant.alphas[4];
    s.onDownAlpha = variant.alphas[5];
    s.cornerRadius = ui_core::getIconButtonTokens().cornerRadius;
    // Padding and icon size are fixed pixels, independent of the panel Style.
    s.iconPadding = 2;
    s.iconSize = 20;
    s.showFocusRing = false;
    s.reserved = 0;
    return s;
}

std::unique_ptr<ui_core::IconButton> makePreviousPresetButton()
{
    // The previous button comes from ui_core's factory while the next one is built here as "next
    // preset"; both then get the same chevron styling.
    return makeChevronButton(ui_core::newPreviousPresetButton(), ui_core::previousPresetChevronSvg, "Previous preset");
}

std::unique_ptr<ui_core::IconButton> makeNextPresetButton()
{
    return makeChevronButton(std::make_unique<ui_core::IconButton>("next preset"), ui_core::nextPresetChevronSvg, "Next preset");
}

PresetPanel::PresetPanel(Service::PresetManager& m) : manager(m), presetMenu(m)
{
    addAndMakeVisible(presetMenu);
    // The public handlers are looked up when clicked, not copied now, so owners may assign them
    // after construction; an empty handler makes the click do nothing.
    presetMenu.onPresetNameClicked = [this]
    {
        if (onPresetNameClicked)
            onPresetNameClicked();
    };

    saveButton = makeBarButton("save", saveIconSvg, "Save preset");
    addAndMakeVisible(*saveButton);
    saveButton->onClick = [this] { handleSave(); };

    initButton = makeBarButton("init", initIconSvg, "Init preset");
    addAndMakeVisible(*initButton);
    initButton->onClick = [this]
    {
        if (onInit)
            onInit();
    };

    previousButton = makePreviousPresetButton();
    nextButton = makeNextPresetButton();
    addAndMakeVisible(*previousButton);
    addAndMakeVisible(*nextButton);
    previousButton->onClick = [this] { step(false); };
    nextButton->onClick = [this] { step(true); };

    // The default launcher keeps the chooser in fileChooser and passes this panel as owner, so a
    // panel deleted while the dialog is open drops the answer; setSaveDialogLauncher can replace
    // it.
    saveDialogLauncher = [this](const SaveDialogRequest& request, std::function<void(const juce::File&)> onChosen)
    { launchSystemSaveDialog(fileChooser, this, request, std::move(onChosen)); };
    overwriteConfirmer = confirmWithAlert;

    // Seeds the menu's artist and description before first display.
    refreshPresetInfo();
}

PresetPanel::~PresetPanel()
{
    // Detaches each live overlay from the host it was added to before the owning pointers destroy
    // it; an overlay that was never shown has no parent and is just destroyed.
    if (artistOverlay != nullptr)
        if (auto* parent = artistOverlay->getParentComponent())
            parent->removeChildComponent(artistOverlay.get());
    if (errorOverlay != nullptr)
        if (auto* parent = errorOverlay->getParentComponent())
            parent->removeChildComponent(errorOverlay.get());
}

// A handler returning true has handled the step itself and stops here; otherwise the manager
// moves, and the menu's name and tooltip info are refreshed from its new current preset. With
// onNext unset, a click on next loads the manager's next preset.
void PresetPanel::step(bool forward)
{
    auto& handler = forward ? onNext : onPrevious;
    if (handler && handler())
        return;
    if (forward)
        manager.loadNextPreset();
    else
        manager.loadPreviousPreset();
    presetMenu.refreshPresetName();
    refreshPresetInfo();
}

// Unchanged styles return early. Button and search-field styles are rebuilt from the theme helpers
// rather than from newStyle, whose fields only feed resized and paint; resized runs so a new gap
// or save-column width takes effect at once.
void PresetPanel::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    saveButton->setStyle(makeIconButtonStyle());
    initButton->setStyle(makeIconButtonStyle());
    previousButton->setStyle(ui_core::makeSubtleIconButtonStyle());
    nextButton->setStyle(ui_core::makeSubtleIconButtonStyle());
    presetMenu.getPresetButton().setStyle(ui_core::makeTextButtonStyle());
    ui_core::styleSearchField(presetMenu.getSearchField());
    resized();
    repaint();
}

// With a current preset file the artist and description come from the manager; with none, the
// user's own artist name is shown and the description stays empty.
void PresetPanel::refreshPresetInfo()
{
    juce::String artist, description;
    if (manager.getCurrentPresetFile().getFullPathName().isNotEmpty())
    {
        artist = manager.currentArtist;
        description = manager.currentDescription;
    }
    else
    {
        artist = Service::ArtistSettings::getArtistName();
    }

    // The tooltip is rebuilt only for a field that changed, so repeated refreshes with the same
    // text do no extra work.
    if (artist != presetMenu.getArtist())
    {
        presetMenu.setArtist(artist);
        presetMenu.refreshTooltip();
    }
    if (description != presetMenu.getDescription())
    {
        presetMenu.setDescription(description);
        presetMenu.refreshTooltip();
    }
}

void PresetPanel::setSearchMode(bool on)
{
    presetMenu.setSearchMode(on);
}

void PresetPanel::setOnSearchTextChanged(std::function<void(const juce::String&)> callback)
{
    presetMenu.onSearchTextChanged = std::move(callback);
}

// These run on the up and down keys of the search field.
void PresetPanel::setSearchCallbacks(std::function<void()> onUp, std::function<void()> onDown)
{
    presetMenu.getSearchField().onUpPressed = std::move(onUp);
    presetMenu.getSearchField().onDownPressed = std::move(onDown);
}

void PresetPanel::resized()
{
    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateRows = { Track(juce::Grid::Fr(1)) };
    // The init button takes a column as wide as the save button's, left of it.
    grid.templateColumns = { Track(juce::Grid::Px(25)), Track(juce::Grid::Fr(1)), Track(juce::Grid::Px(style.saveColumnWidth)),
                             Track(juce::Grid::Px(style.saveColumnWidth)) };
    // Four columns: 25 px for the chevrons, the flexible menu, and two of saveColumnWidth for init
    // and save. With width 300, gap 6 and saveColumnWidth 40, the menu gets 300 - 25 - 40 - 40 - 3
    // × 6 = 177 px.
    grid.columnGap = juce::Grid::Px(style.gap);
    grid.rowGap = juce::Grid::Px(style.gap);
    // nextButton is not a grid item; it is placed by hand inside the previous button's cell below.
    grid.items = { juce::GridItem(*previousButton), juce::GridItem(presetMenu), juce::GridItem(*initButton),
                   juce::GridItem(*saveButton) };
    grid.performLayout(getLocalBounds());

    // The chevrons form a 25 px tall stack, two 10 px buttons with a 5 px gap, centred vertically
    // in the first cell. With a cell 40 px high at y 0, top = (40 - 25) / 2 = 7, so previous spans
    // 7 to 17 and next 22 to 32.
    const auto cell = previousButton->getBounds();
    const int top = cell.getY() + (cell.getHeight() - 25) / 2;
    previousButton->setBounds(cell.getX(), top, 25, 10);
    nextButton->setBounds(cell.getX(), top + 15, 25, 10);
}

juce::Path PresetPanel::backgroundShape() const
{
    // The same path serves shadow, fill and border in paint.
    return ui_panels::makeControlPanelFramePath((float) getWidth(), (float) getHeight(), style.cornerRadius);
}

void PresetPanel::paint(juce::Graphics& g)
{
    const auto shape = backgroundShape();
    // The shadow is drawn only when its alpha is positive, and before the fill, so the fill covers
    // its inside.
    if (style.shadowAlpha > 0.0f)
        juce::DropShadow(ui_core::withAlpha(juce::Colour(0xff000000), style.shadowAlpha), style.shadowRadius, { 0, style.shadowOffsetY })
            .drawForPath(g, shape);
    g.setColour(ui_core::withAlpha(style.background, style.backgroundAlpha));
    g.fillPath(shape);
    // The border is skipped at zero alpha, the default, so a default panel has no outline.
    if (style.borderAlpha > 0.0f)
    {
        g.setColour(ui_core::withAlpha(style.border, style.borderAlpha));
        g.strokePath(shape, juce::PathStrokeType(style.borderWidth));
    }
}

// Prompts for an artist name only when none is stored and the user has not opted out; every answer
// of the prompt continues into the save dialog.
void PresetPanel::handleSave()
{
    if (Service::ArtistSettings::getArtistName().isNotEmpty() || doNotAskAgain())
        saveWithFileChooser();
    else
        showArtistNamePrompt([this] { saveWithFileChooser(); });
}

juce::String PresetPanel::getSaveDialogTitle() const
{
    // Any case of the plugin extension gets the plain title; every other extension gets the
    // transfer-function title.
    return manager.extension.equalsIgnoreCase("qvxpreset") ? "Save Preset" : "Save Transfer Function Preset";
}

juce::File PresetPanel::withPresetExtension(const juce::File& chosen, const juce::String& extension)
{
    // getFileExtension includes the leading dot, which is stripped before comparing.
    // "Lead.QVXPRESET" with "qvxpreset" is kept as is; "Lead" and "Lead.txt" both become
    // "Lead.qvxpreset".
    const auto current = chosen.getFileExtension().fromFirstOccurrenceOf(".", false, false);
    if (chosen.getFileName().containsChar('.') && current.equalsIgnoreCase(extension))
        return chosen;
    return chosen.withFileExtension(extension);
}

void PresetPanel::saveWithFileChooser()
{
    // With no launcher installed, save does nothing.
    if (!saveDialogLauncher)
        return;
    // The dialog answers later, possibly after the panel is gone, so the callback reaches the
    // panel only through a weak reference.
    juce::WeakReference<PresetPanel> weakThis(this);
    SaveDialogRequest request { getSaveDialogTitle(), manager.userFolder, "*." + manager.extension };
    saveDialogLauncher(request,
                       [weakThis](const juce::File& chosen)
                       {
                           auto* panel = weakThis.get();
                           // A default-constructed File is the cancel answer.
                           if (panel == nullptr || chosen == juce::File())
                               return;
                           const auto target = withPresetExtension(chosen, panel->manager.extension);
                           // The dialog asked about the file the user typed; the
                           // renamed one may be another, existing file.
                           if (target != chosen && target.existsAsFile() && panel->overwriteConfirmer)
                           {
                               // The confirmer answers asynchronously, so its callback checks the
                               // weak reference again and only Replace saves. Without a confirmer
                               // installed this branch is skipped and the renamed file is written
                               // directly.
                               panel->overwriteConfirmer(target,
                                                         [weakThis, target](bool replace)
                                                         {
                                                             if (replace && weakThis != nullptr)
                                                                 weakThis->saveToFile(target);
                                                         });
                               return;
                           }
                           panel->saveToFile(target);
                       });
}

// On failure the error overlay shows and the menu keeps its old state. On success the manager's
// current artist is set to the user's stored name, which may be empty, before the menu is
// refreshed; onPresetSaved then gets the final path.
void PresetPanel::saveToFile(const juce::File& target)
{
    if (!manager.savePreset(target))
    {
        showSaveError(target);
        return;
    }
    manager.currentArtist = Service::ArtistSettings::getArtistName();
    presetMenu.refreshPresetName();
    refreshPresetInfo();
    if (onPresetSaved)
        onPresetSaved(target);
}

void PresetPanel::showSaveError(const juce::File& target)
{
    // Clears any earlier error first so at most one is shown.
    dismissErrorOverlay();
    auto* top = ui_core::findOverlayHost(*this);
    // Without an overlay host the error is not shown at all.
    if (top == nullptr)
        return;
    errorOverlay = std::make_unique<ui_core::ErrorOverlayPanel>();
    errorOverlay->setStyle(ui_core::makeErrorOverlayStyle());
    errorOverlay->setTitle("Could not save preset");
    errorOverlay->setMessage("\"" + target.getFileName() + "\" could not be written. Check that the folder exists and that you may write to it.");
    // The overlay's dismiss action routes back to the panel, which owns it and does the removal.
    errorOverlay->onDismiss = [this] { dismissErrorOverlay(); };
    errorOverlay->setBounds(top->getLocalBounds());
    top->addAndMakeVisible(*errorOverlay);
    // toFront(false) raises it above its siblings without taking keyboard focus.
    errorOverlay->toFront(false);
}

void PresetPanel::dismissErrorOverlay()
{
    if (errorOverlay == nullptr)
        return;
    if (auto* parent = errorOverlay->getParentComponent())
        parent->removeChildComponent(errorOverlay.get());
    // This runs from the overlay's own onDismiss, so the overlay is handed to deleteAsynchronously
    // instead of being destroyed while its callback is still running.
    ui_core::deleteAsynchronously(std::move(errorOverlay));
}

void PresetPanel::showArtistNamePrompt(std::function<void()> continuation)
{
    // Replaces any prompt that is still up.
    dismissDialog();
    artistOverlay = std::make_unique<ArtistNameDialogOverlay>();
    auto& dialog = artistOverlay->getDialog();
    // Don't-ask-again and Skip are shown and Cancel hidden, so every way out of the prompt leads
    // on to saving; resized re-lays out the dialog after these visibility changes.
    dialog.getDontAskAgainButton().setVisible(true);
    dialog.getSkipButton().setVisible(true);
    dialog.getCancelButton().setVisible(false);
    dialog.resized();

    // Each of the three handlers keeps its own copy of the continuation. A non-empty name is
    // stored in settings and as the manager's current artist; an empty one is ignored but the save
    // still continues.
    dialog.onSave = [this, continuation](const juce::String& name)
    {
        if (name.isNotEmpty())
        {
            Service::ArtistSettings::setArtistName(name);
            manager.currentArtist = name;
            refreshPresetInfo();
        }
        dismissDialog();
        if (continuation)
            continuation();
    };
    dialog.onSkip = [this, continuation]
    {
        dismissDialog();
        if (continuation)
            continuation();
    };
    // Stores the opt-out so handleSave skips the prompt next time.
    dialog.onDontAskAgain = [this, continuation]
    {
        storeDoNotAskAgain();
        dismissDialog();
        if (continuation)
            continuation();
    };

    auto* top = ui_core::findOverlayHost(*this);
    // Without an overlay host the prompt is built but not shown, so its continuation does not run
    // and nothing is saved.
    if (top == nullptr)
        return;
    artistOverlay->setBounds(top->getLocalBounds());
    top->addAndMakeVisible(*artistOverlay);
    artistOverlay->toFront(false);
    // Focus is requested only when the dialog is actually on screen.
    if (dialog.isShowing())
        dialog.grabKeyboardFocus();
}

void PresetPanel::dismissDialog()
{
    if (artistOverlay == nullptr)
        return;
    if (auto* parent = artistOverlay->getParentComponent())
        parent->removeChildComponent(artistOverlay.get());
    // Deletion is deferred because this runs inside the dialog's own handlers, which call the
    // continuation right after; destroying the overlay here would destroy those handlers and the
    // continuation they hold.
    ui_core::deleteAsynchronously(std::move(artistOverlay));
}
} // namespace Gui
