#pragma once

#include "widgets/TextButton.h"
#include "widgets/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Edits the artist name written into saved presets and shows, and changes,
// whether the plug-in is signed in. Saving, signing in and out and closing
// are the owner's callbacks.
class ManageAccountDialog : public juce::Component
{
public:
    static constexpr int defaultWidth = 400;
    static constexpr int defaultHeight = 200;

    ManageAccountDialog();
    ~ManageAccountDialog() override;

    std::function<void()> onSignIn;
    std::function<void()> onSignOut;
    std::function<void(const juce::String&)> onSave;
    std::function<void()> onClose;

    void setSignedIn(bool isSignedIn, const juce::String& userHandle);
    bool isSignedIn() const noexcept { return signedIn; }
    const juce::String& getHandle() const noexcept { return handle; }
    // The account line as drawn.
    juce::String getAccountLine() const;

    ui_core::TextEditor& getNameEditor() noexcept { return nameEditor; }
    ui_core::TextButton& getSaveButton() noexcept { return *saveButton; }
    ui_core::TextButton& getCloseButton() noexcept { return *closeButton; }
    ui_core::TextButton& getAuthButton() noexcept { return *authButton; }

    void focusGained(FocusChangeType cause) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void save();

    bool signedIn = false;
    juce::String handle;
    ui_core::TextEditor nameEditor { "manageAcctNameEditor" };
    std::unique_ptr<ui_core::TextButton> saveButton, closeButton, authButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ManageAccountDialog)
};

// Covers the editor while the account dialog is open, centres it and closes
// it on a click outside.
class ManageAccountOverlay : public juce::Component
{
public:
    ManageAccountOverlay();
    ~ManageAccountOverlay() override;

    ManageAccountDialog& getDialog() noexcept { return dialog; }

    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    ManageAccountDialog dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ManageAccountOverlay)
};
