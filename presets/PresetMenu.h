#pragma once

#include "widgets/TextButton.h"
#include "widgets/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Service
{
class PresetManager;
}

// The preset name in the preset bar: a button showing the current preset,
// swapped for a search field while the preset browser is open.
class PresetMenu : public juce::Component
{
public:
    explicit PresetMenu(Service::PresetManager& manager);
    ~PresetMenu() override;

    std::function<void()> onPresetNameClicked;
    std::function<void(const juce::String&)> onSearchTextChanged;

    // The button's text from the manager's current preset ("Init" without one).
    void refreshPresetName();
    // The button's tooltip from its text, the artist and the description.
    void refreshTooltip();

    void setSearchMode(bool on);
    bool isSearchMode() const noexcept { return searchMode; }

    void setArtist(const juce::String& newArtist) { artist = newArtist; }
    void setDescription(const juce::String& newDescription) { description = newDescription; }
    const juce::String& getArtist() const noexcept { return artist; }
    const juce::String& getDescription() const noexcept { return description; }

    ui_core::TextButton& getPresetButton() noexcept { return *presetButton; }
    ui_core::TextEditor& getSearchField() noexcept { return *searchField; }

    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    Service::PresetManager& manager;
    juce::String artist, description;
    std::unique_ptr<ui_core::TextButton> presetButton;
    std::unique_ptr<ui_core::TextEditor> searchField;
    bool searchMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetMenu)
};
