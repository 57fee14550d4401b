#pragma once

#include "widgets/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Shows the progress and the outcome of the check for a newer version: a
// title, a message, an optional list of change lines and the Close and
// Download buttons. Its width is fixed; its height follows its content.
class UpdateCheckDialog : public juce::Component
{
public:
    static constexpr int fixedWidth = 380;
    static constexpr int initialHeight = 160;
    static constexpr int layoutWidth = 332; // the content width at the fixed width
    static constexpr int chromeHeight = 92; // margins, title gap, row gap and the button row

    UpdateCheckDialog();
    ~UpdateCheckDialog() override;

    std::function<void()> onClose;
    std::function<void(const juce::String&)> onDownload;

    // Set by the owner directly, followed by updateLayout and a repaint.
    juce::StringArray changes;
    juce::String downloadUrl;

    void setTitle(const juce::String& newTitle);
    void setMessage(const juce::String& newMessage);
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }

    // Recomputes the height from the content, keeping the position and width.
    void updateLayout();

    ui_core::TextButton& getCloseButton() noexcept { return *closeButton; }
    ui_core::TextButton& getDownloadButton() noexcept { return *downloadButton; }

    static juce::Font titleFont();
    static juce::Font messageFont();
    // Heights of the blocks at a layout width, each rounded up.
    int titleHeight() const;
    int messageHeight(float width) const;
    static int changeLineHeight(const juce::String& line, float width);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::TextLayout layoutMessage(float width, juce::Colour colour) const;
    static juce::TextLayout layoutChange(const juce::String& line, float width, juce::Colour colour);

    juce::String title { "Update Check" };
    juce::String message;
    std::unique_ptr<ui_core::TextButton> closeButton, downloadButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateCheckDialog)
};

// Covers the editor while the update dialog is open, centres it and closes
// it on a click outside.
class UpdateCheckOverlay : public juce::Component
{
public:
    UpdateCheckOverlay();
    ~UpdateCheckOverlay() override;

    UpdateCheckDialog& getDialog() noexcept { return dialog; }

    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    UpdateCheckDialog dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UpdateCheckOverlay)
};
