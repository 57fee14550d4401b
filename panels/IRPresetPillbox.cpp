/*
 * Forwards the three buttons' clicks and a checked file drop to the owner's callbacks, each
 * guarded so that an unset callback does nothing. The private timer acts as the error clock:
 * showError puts a message on the name button and starts the timer. timerCallback, or setIrName
 * with a different name, stops the timer and puts the stored name back. Drag enter and exit set
 * the hover flag, and only paint reads it.
 */
#include "panels/IRPresetPillbox.h"

#include "presets/PresetPanel.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

namespace QVX::IR
{
namespace
{
constexpr const char* placeholder = "No IR";
constexpr const char* nameTooltip = "Click to choose an impulse response. Arrows step through all factory IRs.";
} // namespace

IRPresetPillbox::IRPresetPillbox()
    : previousButton(Gui::makePreviousPresetButton()), nextButton(Gui::makeNextPresetButton())
{
    nameButton.setStyle(ui_core::makeTextButtonStyle());
    nameButton.setText(placeholder);
    nameButton.setTooltip(nameTooltip);

    previousButton->onClick = [this]
    {
        if (onPrevious)
            onPrevious();
    };
    nextButton->onClick = [this]
    {
        if (onNext)
            onNext();
    };
    nameButton.onClick = [this]
    {
        if (onClick)
            onClick();
    };

    addAndMakeVisible(*previousButton);
    addAndMakeVisible(*nextButton);
    addAndMakeVisible(nameButton);
}

IRPresetPillbox::~IRPresetPillbox() = default;

void IRPresetPillbox::setIrName(const juce::String& name)
{
    // The same name again (a refresh after a refused file) leaves a shown error up.
    if (isTimerRunning() && name == irName)
        return;
    stopTimer();
    irName = name;
    nameButton.setText(displayTextFor(name));
}

void IRPresetPillbox::showError(const juce::String& message)
{
    nameButton.setText(message);
    // Starting a running timer restarts it, so a second error gets the full display time.
    startTimer(errorShownMs);
}

void IRPresetPillbox::timerCallback()
{
    stopTimer();
    nameButton.setText(displayTextFor(irName));
}

juce::String IRPresetPillbox::displayTextFor(const juce::String& name)
{
    return name.isEmpty() ? juce::String(placeholder) : name;
}

bool IRPresetPillbox::hasWavExtension(const juce::String& path)
{
    // A relative path names no file here (and juce::File only takes full paths).
    return juce::File::isAbsolutePath(path) && juce::File(path).getFileExtension().equalsIgnoreCase(".wav");
}

void IRPresetPillbox::resized()
{
    const int W = getWidth(), H = getHeight();
    // Insets 2 px on each side; for 200 x 44 this gives iw = 196 and ih = 40 (capped), arrows of
    // 25 x 19 at y 2 and 23, and the name button at x 31 with width 167.
    const int iw = W >= 5 ? W - 4 : 0;
    const int ih = std::min(H >= 5 ? H - 4 : 0, 40);
    const int aw = std::min(iw, 25);
    const int ah = std::max(0, (ih - 2) / 2);
    previousButton->setBounds(2, 2, aw, ah);
    nextButton->setBounds(2, ah + 4, aw, ah);
    // The gap shrinks when space runs out, so the name width never goes negative.
    const int gap = std::min(iw - aw, 4);
    nameButton.setBounds(aw + 2 + gap, 2, iw - aw - gap, ih);
}

void IRPresetPillbox::paint(juce::Graphics& g)
{
    // Nothing is drawn unless a drag is hovering; the fill and the outline use the same palette
    // colour at different alphas.
    if (! dragHover)
        return;
    const auto colour = ui_core::getThemePalette()[45];
    const auto area = juce::Rectangle<int>(1, 1, std::max(0, getWidth() - 2), std::max(0, getHeight() - 2)).toFloat();
    g.setColour(colour.withAlpha((juce::uint8) 0x26));
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(colour.withAlpha((juce::uint8) 0x99));
    g.drawRoundedRectangle(area, 4.0f, 1.5f);
}

bool IRPresetPillbox::isInterestedInFileDrag(const juce::StringArray& files)
{
    // Several files at once are refused, even if all of them are .wav files.
    return files.size() == 1 && hasWavExtension(files[0]);
}

void IRPresetPillbox::fileDragEnter(const juce::StringArray&, int, int) { setDragHover(true); }

void IRPresetPillbox::fileDragMove(const juce::StringArray&, int, int) {}

void IRPresetPillbox::fileDragExit(const juce::StringArray&) { setDragHover(false); }

void IRPresetPillbox::filesDropped(const juce::StringArray& files, int, int)
{
    // Hover is cleared before the checks, so the overlay goes away even when the drop is refused.
    setDragHover(false);
    // The drop target is asked again: a drop that was never offered as a drag takes the same rule.
    if (! isInterestedInFileDrag(files))
        return;
    const juce::File file(files[0]);
    // A .wav path that is missing or names a directory is ignored without any callback.
    if (file.existsAsFile() && onFileDropped)
        onFileDropped(file);
}

void IRPresetPillbox::setDragHover(bool hovering)
{
    dragHover = hovering;
    repaint();
}
} // namespace QVX::IR
