#include "editor/PluginProcessorEditor.h"

#include "processor/PluginAudioProcessor.h"
#include "widgets/ThemeSettings.h"

namespace
{
// The options area above the bottom row is 0 tall until the settings panel exists.
constexpr int optionsHeight = 0;
constexpr int logoColumnWidth = 58;
constexpr int settingsRowHeight = 40;
constexpr int statusBottomInset = 4;
constexpr int statusRightColumn = 58;
} // namespace

juce::Rectangle<int> PluginProcessorEditor::getBottomBlockBounds() const
{
    const int h = juce::jmin(getHeight(), optionsHeight + bottomBlockHeight);
    return { 0, getHeight() - h, getWidth(), h };
}

void PluginProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    if (constructionComplete)
    {
        audioProcessor.editorWidth = w;
        audioProcessor.editorHeight = h;
    }

    const int top = juce::jmin(topRowHeight, h);
    if (topStrip != nullptr)
        topStrip->setBounds(0, 0, w, top);

    const int bodyHeight = h - top;
    const int block = juce::jmin(bodyHeight, optionsHeight + bottomBlockHeight);
    const int blockTop = h - block;
    const juce::Rectangle<int> curveArea(0, top, w, bodyHeight - block);

    // Bottom block: the logo column on the left, the settings row, then the status line.
    const int logoWidth = juce::jmin(logoColumnWidth, w);
    const int rowHeight = juce::jmin(settingsRowHeight, block);
    const int statusTop = blockTop + rowHeight + juce::jmin(block - rowHeight, optionsHeight);
    const int statusHeight = juce::jmax(0, h - statusTop - statusBottomInset);
    int remaining = w - logoWidth;
    const int rightColumn = juce::jmin(juce::jmax(0, remaining), statusRightColumn);
    remaining -= rightColumn;
    if (tooltipPanel != nullptr)
        tooltipPanel->setBounds(logoWidth + 4, statusTop, juce::jmax(0, remaining - 8), statusHeight);

    if (transferFunctionPanel != nullptr)
        transferFunctionPanel->setBounds(curveArea);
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

bool PluginProcessorEditor::isInterestedInFileDrag(const juce::StringArray&) { return false; }

void PluginProcessorEditor::fileDragEnter(const juce::StringArray&, int, int)
{
    fileDragHover = true;
    repaint();
}

void PluginProcessorEditor::fileDragExit(const juce::StringArray&)
{
    fileDragHover = false;
    repaint();
}

void PluginProcessorEditor::filesDropped(const juce::StringArray&, int, int)
{
    fileDragHover = false;
    repaint();
}
