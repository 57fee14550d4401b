#pragma once

#include "widgets/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The card that asks before a preset is deleted (or a factory preset hidden):
// a title, the question and the Delete and Cancel buttons.
class DeleteConfirmDialog : public juce::Component
{
public:
    static constexpr int defaultWidth = 340;
    static constexpr int defaultHeight = 130;
    static constexpr int deleteWidth = 70;
    static constexpr int cancelWidth = 80;
    static constexpr int buttonHeight = 28;

    DeleteConfirmDialog();
    ~DeleteConfirmDialog() override;

    std::function<void()> onConfirm;
    std::function<void()> onCancel;

    void setMessage(const juce::String& newMessage);
    const juce::String& getMessage() const noexcept { return message; }
    const juce::String& getTitle() const noexcept { return title; }

    ui_core::TextButton& getDeleteButton() noexcept { return *deleteBtn; }
    ui_core::TextButton& getCancelButton() noexcept { return *cancelBtn; }

    // The Delete button's width: 70, or wider when its text needs more room
    // in the button font, so that it is never shortened.
    int deleteButtonWidth() const;
    // The card's height for the current message at the current width: 130, or
    // taller when the question needs more lines than fit above the buttons.
    int preferredHeight() const;

    // The laid-out message block at a content width, before it is cut to the room left.
    juce::TextLayout layoutMessage(float width) const;
    static juce::Font titleFont();
    static juce::Font messageFont();
    static juce::Colour messageColour();

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<int> contentArea() const;
    int titleHeight() const;

    juce::String title { "Delete Preset" };
    juce::String message;
    std::unique_ptr<ui_core::TextButton> deleteBtn;
    std::unique_ptr<ui_core::TextButton> cancelBtn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeleteConfirmDialog)
};

// A transparent cover of the whole window that holds the card in its centre;
// a click outside the card cancels.
class DeleteConfirmDialogOverlay : public juce::Component
{
public:
    DeleteConfirmDialogOverlay();
    ~DeleteConfirmDialogOverlay() override;

    DeleteConfirmDialog& getDialog() noexcept { return dialog; }

    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    DeleteConfirmDialog dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeleteConfirmDialogOverlay)
};
