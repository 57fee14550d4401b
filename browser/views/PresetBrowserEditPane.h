#pragma once

#include "browser/views/PresetBrowserFilter.h"
#include "presets/PresetTypes.h"
#include "widgets/TextButton.h"
#include "widgets/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Service
{
class PresetBrowserController;
}

namespace Gui
{
// Edits the selected local preset's title, artist, tags and description.
// In publish mode the button reads "Publish" and saving needs tags and a
// description first.
class PresetBrowserEditPane : public juce::Component
{
public:
    explicit PresetBrowserEditPane(Service::PresetBrowserController& controller);
    ~PresetBrowserEditPane() override;

    std::function<void()> onCancelled;
    std::function<void()> onSaved;

    void setPublishMode(bool shouldPublish);
    bool isPublishMode() const noexcept { return publishMode; }
    void loadSelection();
    void applyTheme();

    // Checks (in publish mode) and saves; what the Save button does.
    void save();

    const juce::StringArray& getTags() const noexcept { return tags; }
    const juce::String& getErrorText() const noexcept { return errorText; }
    // The message of the publish check for the fields as they are; empty when it passes.
    juce::String publishCheckMessage() const;

    ui_core::TextEditor& getNameEdit() noexcept { return nameEdit; }
    ui_core::TextEditor& getAuthorEdit() noexcept { return authorEdit; }
    ui_core::TextEditor& getDescriptionEdit() noexcept { return descEdit; }
    PresetBrowserFilterButton& getTagsButton() noexcept { return tagsButton; }
    ui_core::TextButton& getSaveButton() noexcept { return saveBtn; }
    ui_core::TextButton& getCancelButton() noexcept { return cancelBtn; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void styleChildren();
    void recheckError();

    Service::PresetBrowserController& controller;
    bool publishMode = false;
    Service::PresetType type = Service::PresetType::any;
    juce::StringArray tags;
    ui_core::TextEditor nameEdit { "nameEdit" };
    ui_core::TextEditor authorEdit { "authorEdit" };
    PresetBrowserFilterButton tagsButton;
    ui_core::TextEditor descEdit { "descEdit" };
    ui_core::TextButton saveBtn { "saveBtn" };
    ui_core::TextButton cancelBtn { "cancelBtn" };
    juce::String errorText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserEditPane)
};
} // namespace Gui
