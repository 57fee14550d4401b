#pragma once

#include "widgets/IconButton.h"
#include "widgets/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace QVX::IR
{
// The impulse-response selector of the tone options page: two stacked arrows that
// step through the factory responses, a name button that opens a chooser, and a
// drop target for one ".wav" file. It only reports; the owner chooses and loads.
// Message thread only.
class IRPresetPillbox : public juce::Component, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    IRPresetPillbox();
    ~IRPresetPillbox() override;

    std::function<void()> onClick;
    std::function<void()> onPrevious;
    std::function<void()> onNext;
    std::function<void(const juce::File&)> onFileDropped;

    // The name shown; an empty name shows the placeholder. A new name ends a shown error.
    void setIrName(const juce::String& name);
    // Shows a short error in place of the name for a few seconds; the name stays as it was.
    void showError(const juce::String& message);
    bool isShowingError() const noexcept { return isTimerRunning(); }
    static constexpr int errorShownMs = 3000;
    const juce::String& getIrName() const noexcept { return irName; }
    static juce::String displayTextFor(const juce::String& name);

    // True for a path that names a ".wav" file by its extension (any letter case).
    static bool hasWavExtension(const juce::String& path);

    bool isDragHovering() const noexcept { return dragHover; }
    ui_core::IconButton& getPreviousButton() noexcept { return *previousButton; }
    ui_core::IconButton& getNextButton() noexcept { return *nextButton; }
    ui_core::TextButton& getNameButton() noexcept { return nameButton; }

    void resized() override;
    void paint(juce::Graphics&) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

private:
    void setDragHover(bool hovering);
    void timerCallback() override;

    std::unique_ptr<ui_core::IconButton> previousButton, nextButton;
    ui_core::TextButton nameButton { "irPillbox" };
    juce::String irName;
    bool dragHover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IRPresetPillbox)
};
} // namespace QVX::IR
