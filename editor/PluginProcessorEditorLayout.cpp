/*
 * Lays out and paints the plugin window: a top strip across the top, the transfer curve in the
 * middle, and a bottom block holding the logo square, the chip row, the options row and the status
 * line. resized works out the bottom block first and gives the curve area whatever height is left,
 * so a short window loses curve height before the block is squeezed. It also stores the window
 * size on the processor, gives the tone, slot-amount and character panels the mixer panel's knob
 * diameter, and then places the popups, the browser and the overlays against the bounds it has
 * just set. paint fills the window and the bottom block with two theme colours; paintOverChildren
 * tints the top strip while a file is dragged over the window.
 */
#include "editor/PluginProcessorEditor.h"

#include "processor/PluginAudioProcessor.h"
#include "widgets/ThemeSettings.h"

namespace
{
constexpr int logoColumnWidth = 58;
constexpr int settingsRowHeight = 40;
constexpr int statusBottomInset = 4;
constexpr int statusRightColumn = 58;
constexpr int mixerPopupHeight = 126;
} // namespace

// Uses the same height rule as resized, options height plus bottomBlockHeight clamped to the
// window, so that paint fills the backdrop of the block that resized lays out.
juce::Rectangle<int> PluginProcessorEditor::getBottomBlockBounds() const
{
    const int options = optionsRow != nullptr ? optionsRow->getCurrentHeight() : 0;
    const int h = juce::jmin(getHeight(), options + bottomBlockHeight);
    return { 0, getHeight() - h, getWidth(), h };
}

void PluginProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    // Layout passes that run while the window is still being built do not overwrite the size
    // stored on the processor.
    if (constructionComplete)
    {
        audioProcessor.editorWidth = w;
        audioProcessor.editorHeight = h;
    }

    const int top = juce::jmin(topRowHeight, h);
    if (topStrip != nullptr)
        topStrip->setBounds(0, 0, w, top);

    const int optionsHeight = optionsRow != nullptr ? optionsRow->getCurrentHeight() : 0;
    const int bodyHeight = h - top;
    // Example: if the body is 100 px tall and the options row plus bottomBlockHeight need 140, the
    // block is 100 and the curve area gets zero height; with a 400 px body the block keeps its 140
    // and the curve gets 260.
    const int block = juce::jmin(bodyHeight, optionsHeight + bottomBlockHeight);
    const int blockTop = h - block;
    const juce::Rectangle<int> curveArea(0, top, w, bodyHeight - block);

    // Bottom block: the logo square, the chip row, the options row, then the status line.
    const int logoWidth = juce::jmin(logoColumnWidth, w);
    // The logo is at most 58 px square and sits on the window's bottom edge, so a clamped block
    // shortens it.
    if (logoButton != nullptr)
        logoButton->setBounds(0, h - juce::jmin(block, 58), logoWidth, juce::jmin(block, 58));
    const int rowHeight = juce::jmin(settingsRowHeight, block);
    if (settingsStrip != nullptr)
        settingsStrip->setBounds(logoWidth, blockTop, w - logoWidth, rowHeight);
    // The chip row is sized first, so in a squeezed block the options row shrinks, and the status
    // line below it gets what remains less the bottom inset, never a negative height.
    const int optionsShown = juce::jmin(block - rowHeight, optionsHeight);
    if (optionsRow != nullptr)
        optionsRow->setBounds(logoWidth, blockTop + rowHeight, (w - logoWidth) - juce::jmin(58, w - logoWidth),
                              optionsShown);

    const int statusTop = blockTop + rowHeight + optionsShown;
    const int statusHeight = juce::jmax(0, h - statusTop - statusBottomInset);
    int remaining = w - logoWidth;
    const int dcWidth = dcPill != nullptr ? dcPill->getPreferredWidth() : 0;
    const int indicatorWidth = mixerIndicator != nullptr ? mixerIndicator->getPreferredWidth() : 0;
    // With a DC pill the column is its width plus 62, otherwise a fixed 58, and never wider than
    // the space right of the logo; the tooltip panel gets everything left of it.
    const int rightColumn = juce::jmin(juce::jmax(0, remaining), dcWidth > 0 ? dcWidth + 62 : statusRightColumn);
    remaining -= rightColumn;
    {
        const int inner = juce::jmax(0, rightColumn - 12);
        const int gap = dcWidth > 0 && indicatorWidth > 0 ? 4 : 0;
        const int pills = dcWidth + gap + indicatorWidth;
        // The pills are centred in the column inset by 6 px on each side. Example: a 102 px column
        // gives inner 90; pills 40 + 4 + 30 = 74 leave 16, so x starts 6 + 8 = 14 px into the
        // column.
        int x = logoWidth + remaining + 6 + (inner - pills) / 2;
        const int pillHeight = juce::jmax(0, statusHeight - 2);
        if (dcPill != nullptr && dcWidth > 0)
        {
            dcPill->setBounds(x, statusTop + 1, dcWidth, pillHeight);
            x += dcWidth + gap;
        }
        if (mixerIndicator != nullptr && indicatorWidth > 0)
            mixerIndicator->setBounds(x, statusTop + 1, indicatorWidth, pillHeight);
    }
    if (tooltipPanel != nullptr)
        tooltipPanel->setBounds(logoWidth + 4, statusTop, juce::jmax(0, remaining - 8), statusHeight);

    if (transferFunctionPanel != nullptr)
        transferFunctionPanel->setBounds(curveArea);

    if (mixerControlsPanel != nullptr && mixerControlsPanel->isVisible() && mixerDisplay != nullptr)
    {
        // The mixer display lives inside another component, so its bounds are converted to window
        // coordinates before the popup is placed directly above it.
        const auto display = getLocalArea(mixerDisplay->getParentComponent(), mixerDisplay->getBounds());
        mixerControlsPanel->setBounds(display.getX(), display.getY() - mixerPopupHeight, display.getWidth(),
                                      mixerPopupHeight);
    }
    if (mixerControlsPanel != nullptr)
    {
        // The knob panels all take the mixer panel's diameter, so knobs look the same size
        // everywhere.
        const int knob = mixerControlsPanel->getKnobDiameter();
        if (toneControlsPanel != nullptr)
            toneControlsPanel->setKnobSize(knob);
        for (auto& panel : slotAmountPanels)
            if (panel != nullptr)
                panel->setKnobSize(knob);
        if (characterControlsPanel != nullptr)
            characterControlsPanel->setKnobSize(knob);
    }
    // The chip row is only laid out again when a chip's width actually changed, not on every
    // resize.
    if (settingsStrip != nullptr && settingsChipWidth > 0)
    {
        bool changed = false;
        for (juce::Component* chip : { (juce::Component*) slotChips[0], (juce::Component*) slotChips[1],
                                       (juce::Component*) toneChips[0], (juce::Component*) toneChips[1] })
            if (chip != nullptr && chip->getWidth() != settingsChipWidth)
            {
                chip->setSize(settingsChipWidth, chip->getHeight());
                changed = true;
            }
        if (changed)
            settingsStrip->layoutItems();
    }
    // These run last because they position themselves against the bounds set above.
    positionSettingsPopups();

    if (skiGameOverlay != nullptr)
        skiGameOverlay->setBounds(curveArea);
    layoutTopLevelBrowser();
    layoutMenuAndOverlays();
}

void PluginProcessorEditor::paint(juce::Graphics& g)
{
    const auto& palette = ui_core::getThemePalette();
    g.fillAll(palette[0]);
    g.setColour(palette[1]);
    g.fillRect(getBottomBlockBounds());
}

void PluginProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    if (fileDragHover && topStrip != nullptr)
    {
        g.setColour(ui_core::getThemePalette()[45].withAlpha((juce::uint8) 0x26));
        g.fillRect(topStrip->getBounds());
    }
}
