/*
 * Shows the current preset's name as a button and swaps it for a search field occupying the same
 * bounds; setSearchMode switches between the two. Clicks, escape and typing are passed to the
 * owner through the onPresetNameClicked and onSearchTextChanged callbacks.
 */
#include "presets/PresetMenu.h"

#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"
#include "widgets/SearchField.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

PresetMenu::PresetMenu(Service::PresetManager& m) : manager(m)
{
    presetButton = std::make_unique<ui_core::TextButton>("presetButton");
    presetButton->setStyle(ui_core::makeTextButtonStyle());
    presetButton->setText("Init");
    presetButton->setTooltip("Init");
    presetButton->onClick = [this]
    {
        if (onPresetNameClicked)
            onPresetNameClicked();
    };
    addAndMakeVisible(*presetButton);

    searchField = std::make_unique<ui_core::TextEditor>("presetSearch");
    ui_core::styleSearchField(*searchField);
    searchField->onTextChange = [this]
    {
        if (onSearchTextChanged)
            onSearchTextChanged(searchField->getText());
    };
    // Escape calls the same callback as a click on the name, leaving it to the owner to end search
    // mode.
    searchField->onEscapePressed = [this]
    {
        if (onPresetNameClicked)
            onPresetNameClicked();
    };
    // Listening to the field's mouse events lets mouseDown refocus it on a click.
    searchField->addMouseListener(this, false);
    // Added hidden; the field is shown only in search mode.
    addChildComponent(*searchField);

    refreshPresetName();
}

PresetMenu::~PresetMenu()
{
    // Removes the listener added in the constructor before the field is destroyed.
    searchField->removeMouseListener(this);
}

void PresetMenu::refreshPresetName()
{
    const auto file = manager.getCurrentPresetFile();
    presetButton->setText(file.getFullPathName().isEmpty() ? juce::String("Init") : file.getFileNameWithoutExtension());
    refreshTooltip();
}

void PresetMenu::refreshTooltip()
{
    // Uses the stored artist and description; setArtist and setDescription do not call this, so it
    // must follow them.
    presetButton->setTooltip(Service::PresetSerializer::formatDisplayName(presetButton->getText(), artist, description));
}

void PresetMenu::setSearchMode(bool on)
{
    if (on == searchMode)
        return;
    searchMode = on;
    if (on)
    {
        presetButton->setVisible(false);
        // Cleared without sending a change notification, so onSearchTextChanged does not fire on
        // entering search mode.
        searchField->setText({}, false);
        searchField->setVisible(true);
        // Focus is taken only when the field is on screen.
        if (searchField->isShowing())
            searchField->grabKeyboardFocus();
    }
    else
    {
        searchField->setVisible(false);
        presetButton->setVisible(true);
    }
    resized();
}

void PresetMenu::resized()
{
    presetButton->setBounds(getLocalBounds());
    searchField->setBounds(getLocalBounds());
}

void PresetMenu::mouseDown(const juce::MouseEvent& e)
{
    if (searchMode && e.eventComponent == searchField.get() && searchField->isShowing())
        searchField->grabKeyboardFocus();
}
