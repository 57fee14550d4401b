#pragma once

#include "presets/ArtistNameDialog.h"
#include "presets/PresetMenu.h"
#include "widgets/ErrorOverlayPanel.h"
#include "widgets/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Service
{
class PresetManager;
}

namespace Gui
{
// The look of the icon buttons of the preset bar and the editor's top bar.
ui_core::IconButton::Style makeIconButtonStyle();

// The stacked previous/next chevron buttons, shared with other preset pickers.
std::unique_ptr<ui_core::IconButton> makePreviousPresetButton();
std::unique_ptr<ui_core::IconButton> makeNextPresetButton();

// The preset bar at the top of the editor: previous and next arrows, the
// preset name (or the browser's search field), an init button and a save
// button. Works over one preset manager it does not own.
class PresetPanel : public juce::Component
{
public:
    struct Style
    {
        juce::Colour background { 0xff000000 };
        float backgroundAlpha = 1.0f;
        juce::Colour border { 0xffffffff };
        float borderAlpha = 0.0f;
        float borderWidth = 1.0f;
        float cornerRadius = 6.0f;
        float shadowAlpha = 0.06f;
        int shadowOffsetY = 1;
        int shadowRadius = 3;
        int saveColumnWidth = 40;
        int gap = 6;

        bool operator==(const Style&) const = default;
    };

    // What the save dialog is asked to show.
    struct SaveDialogRequest
    {
        juce::String title;
        juce::File startFolder;
        juce::String filePattern;
    };

    // Opens a save dialog and later calls back with the chosen file, or with
    // an empty file when the user cancelled. The default shows the system's
    // own dialog (or the framework's) asynchronously; tests install their own.
    using SaveDialogLauncher = std::function<void(const SaveDialogRequest&, std::function<void(const juce::File&)>)>;
    // Asks whether an existing file may be replaced; calls back with the answer.
    using OverwriteConfirmer = std::function<void(const juce::File&, std::function<void(bool)>)>;

    explicit PresetPanel(Service::PresetManager& manager);
    ~PresetPanel() override;

    std::function<bool()> onNext;
    std::function<bool()> onPrevious;
    // Called by the init button; the bar itself knows nothing of the init state.
    std::function<void()> onInit;
    std::function<void()> onPresetNameClicked;
    std::function<void(const juce::File&)> onPresetSaved;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    // Pushes the current preset's artist and description into the menu's tooltip.
    void refreshPresetInfo();
    void setSearchMode(bool on);
    void setOnSearchTextChanged(std::function<void(const juce::String&)> callback);
    void setSearchCallbacks(std::function<void()> onUp, std::function<void()> onDown);

    PresetMenu& getPresetMenu() noexcept { return presetMenu; }
    ui_core::IconButton& getSaveButton() noexcept { return *saveButton; }
    ui_core::IconButton& getInitButton() noexcept { return *initButton; }
    ui_core::IconButton& getPreviousButton() noexcept { return *previousButton; }
    ui_core::IconButton& getNextButton() noexcept { return *nextButton; }
    ArtistNameDialogOverlay* getArtistOverlay() const noexcept { return artistOverlay.get(); }
    ui_core::ErrorOverlayPanel* getErrorOverlay() const noexcept { return errorOverlay.get(); }

    void setSaveDialogLauncher(SaveDialogLauncher launcher) { saveDialogLauncher = std::move(launcher); }
    void setOverwriteConfirmer(OverwriteConfirmer confirmer) { overwriteConfirmer = std::move(confirmer); }

    // The title of the save dialog for the manager's kind of preset.
    juce::String getSaveDialogTitle() const;
    // The chosen file with the manager's extension (kept when it already has
    // it, in any case).
    static juce::File withPresetExtension(const juce::File& chosen, const juce::String& extension);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void handleSave();
    void saveWithFileChooser();
    void saveToFile(const juce::File& target);
    void showArtistNamePrompt(std::function<void()> continuation);
    void dismissDialog();
    void showSaveError(const juce::File& target);
    void dismissErrorOverlay();
    void step(bool forward);
    juce::Path backgroundShape() const;

    Service::PresetManager& manager;
    std::unique_ptr<ui_core::IconButton> saveButton, initButton, previousButton, nextButton;
    PresetMenu presetMenu;
    std::unique_ptr<ArtistNameDialogOverlay> artistOverlay;
    std::unique_ptr<ui_core::ErrorOverlayPanel> errorOverlay;
    Style style;
    SaveDialogLauncher saveDialogLauncher;
    OverwriteConfirmer overwriteConfirmer;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PresetPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetPanel)
};

// Opens the system's save dialog (or the framework's) asynchronously; the chooser
// lives in the holder, and the answer (an empty file on cancel) reaches onChosen
// only while the owner exists.
void launchSystemSaveDialog(std::unique_ptr<juce::FileChooser>& holder,
                            juce::Component* owner,
                            const PresetPanel::SaveDialogRequest& request,
                            std::function<void(const juce::File&)> onChosen);
} // namespace Gui
