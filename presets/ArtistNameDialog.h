#pragma once

#include "widgets/TextButton.h"
#include "widgets/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The small dialog that asks for the user's artist name before a preset is
// saved. It stores nothing itself: its owner installs the three actions.
class ArtistNameDialog : public juce::Component
{
public:
    ArtistNameDialog();
    ~ArtistNameDialog() override;

    std::function<void(const juce::String&)> onSave;
    std::function<void()> onSkip;
    std::function<void()> onDontAskAgain;

    // Calls onSave with the name field's whole text.
    void submit();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void focusGained(FocusChangeType cause) override;

    ui_core::TextEditor& getNameField() noexcept { return nameField; }
    ui_core::TextButton& getSaveButton() noexcept { return *saveButton; }
    ui_core::TextButton& getCancelButton() noexcept { return *cancelButton; }
    ui_core::TextButton& getDontAskAgainButton() noexcept { return *dontAskAgainButton; }
    ui_core::TextButton& getSkipButton() noexcept { return *skipButton; }

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }

private:
    std::unique_ptr<ui_core::TextButton> makeButton(const juce::String& name, const juce::String& text);
    juce::Rectangle<int> contentArea() const;

    juce::String title { "Set Artist Name" };
    juce::String message { "Enter your artist name to embed in preset files." };
    ui_core::TextEditor nameField { "artistNameEditor" };
    std::unique_ptr<ui_core::TextButton> saveButton, cancelButton, dontAskAgainButton, skipButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ArtistNameDialog)
};

// The full-window carrier of the dialog: catches clicks meant for the window
// beneath and treats a click beside the dialog as Skip. Paints nothing.
class ArtistNameDialogOverlay : public juce::Component
{
public:
    ArtistNameDialogOverlay();
    ~ArtistNameDialogOverlay() override;

    ArtistNameDialog& getDialog() noexcept { return dialog; }

    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    ArtistNameDialog dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ArtistNameDialogOverlay)
};
