#pragma once

#include "curve_editor/EditingToolBase.h"
#include "widgets/IconButton.h"
#include "widgets/TextButton.h"
#include "widgets/TextEditor.h"

#include <functional>
#include <memory>

namespace transfer_function_editor
{
// The editing tool of lanes filled from a curve preset: arrows, the preset's name
// (which opens the lane's preset browser), a search field in its place while that
// browser is open, and a save button. All file work goes out through the callbacks
// the editor shell installs. Message thread.
class PresetTool : public EditingToolBase
{
public:
    explicit PresetTool(Controllers::CurveEditorController& controller);
    ~PresetTool() override;

    std::function<void()> onPreviousPreset;
    std::function<void()> onNextPreset;
    std::function<void()> onBrowsePresets;
    std::function<void()> onSaveCurve;
    std::function<void(const juce::String&)> onSearchTextChanged;

    void activate(const Snapshot& snapshot) override;
    void deactivate() override;
    void refreshStyle() override;
    void resized() override;

    void setSearchMode(bool on);
    bool isSearchMode() const noexcept { return searchMode; }
    void setOnSearchTextChanged(std::function<void(const juce::String&)> callback);
    void setSearchNavigationCallbacks(std::function<void()> up, std::function<void()> down);
    void setOnSearchEscape(std::function<void()> callback);
    void setPresetName(const juce::String& name);
    void setPresetAuthor(const juce::String& author);
    void updatePresetTooltip();

    const juce::String& getPresetName() const noexcept { return presetName; }
    const juce::String& getPresetAuthor() const noexcept { return presetAuthor; }
    ui_core::IconButton& getPreviousButton() noexcept { return *previousButton; }
    ui_core::IconButton& getNextButton() noexcept { return *nextButton; }
    ui_core::TextButton& getNameButton() noexcept { return *nameButton; }
    ui_core::TextEditor& getSearchField() noexcept { return *searchField; }
    ui_core::IconButton& getSaveButton() noexcept { return *saveButton; }

    // The display name of a preset file path: its file name without the extension;
    // "/" and "\" both separate folders.
    static juce::String presetNameFromPath(const juce::String& path);

    static constexpr const char* noPresetText = "(No Preset)";

private:
    void applyStyles();

    std::unique_ptr<ui_core::IconButton> previousButton;
    std::unique_ptr<ui_core::IconButton> nextButton;
    std::unique_ptr<ui_core::TextButton> nameButton;
    std::unique_ptr<ui_core::TextEditor> searchField;
    std::unique_ptr<ui_core::IconButton> saveButton;
    bool searchMode = false;
    juce::String presetName;
    juce::String presetAuthor;
};
} // namespace transfer_function_editor
