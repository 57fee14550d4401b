#pragma once

#include "widgets/ColourHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_core
{
// A full-window overlay that dims the window and shows a centred card with a
// title and a wrapped message; a click anywhere on it calls onDismiss.
class ErrorOverlayPanel : public juce::Component
{
public:
    struct Style
    {
        juce::Colour overlayColour { 0x73000000 };
        juce::Colour cardColour { 0xff242424 };
        juce::Colour borderColour { 0xff333333 };
        float cornerRadius = 12.0f;
        float borderWidth = 1.0f;
        int maxWidth = 420;
        int padding = 24;
        int gap = 8;
        juce::Colour titleColour { 0xffb3b3b3 };
        juce::Font titleFont { 16.0f };
        juce::Colour messageColour { 0xff6b6b6b };
        juce::Font messageFont { 12.0f };
    };

    ErrorOverlayPanel();
    ~ErrorOverlayPanel() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

    void setStyle(const Style& newStyle);
    void setTitle(const juce::String& newTitle);
    void setMessage(const juce::String& newMessage);

    const Style& getStyle() const noexcept { return style; }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }

    // The card's rectangle for the current size and texts.
    juce::Rectangle<int> computeCardBounds() const;

    std::function<void()> onDismiss;

private:
    juce::AttributedString messageText() const;

    Style style;
    juce::String title;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ErrorOverlayPanel)
};
} // namespace ui_core
