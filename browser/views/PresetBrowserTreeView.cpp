/*
 * Flattens a folder tree into indented rows, places each row's label and count, paints only the
 * rows in view and turns clicks into row indices. setTree rebuilds the rows and finds the old
 * selection again by what it stood for, as recorded by selectRow in SelectedFolder. Content reads
 * the view's own rows vector through a pointer set in the constructor and passes clicks up through
 * the view's callbacks. The content is one row high per row, with at least one row.
 */
#include "browser/views/PresetBrowserTreeView.h"

#include "browser/views/PresetBrowserLook.h"
#include "widgets/DesignTokens.h"
#include "widgets/ThemeSettings.h"

#include <algorithm>

namespace Gui
{
namespace
{
// Pre-order: each child is followed straight away by all of its descendants, one level deeper.
void appendDescendants(std::vector<PresetBrowserTreeView::Row>& rows, const Service::FolderNode& node, int depth)
{
    for (const auto& child : node.children)
    {
        rows.push_back({ child.name, child.path, child.type, child.count, depth, false });
        appendDescendants(rows, child, depth + 1);
    }
}

struct RowGeometry
{
    int x = 0;
    int available = 0;
};

// Labels keep at least this much room however deep their folder lies.
constexpr int minimumLabelWidth = 40;

RowGeometry geometryFor(int width, int depth)
{
    const auto& spacing = ui_core::getSpacingTokens();
    const int pad = spacing[6], indentStep = spacing[8], gap = spacing[0];
    const int e = std::max(0, width - 2 * pad);
    // Full steps for the first three levels, then a third of a step each, and
    // never so far that the label loses its minimum room.
    const int stepped = depth <= 3 ? indentStep * depth : indentStep * 3 + (indentStep / 3) * (depth - 3);
    const int deepest = std::max(0, e - gap - PresetBrowserTreeView::countWidth - minimumLabelWidth);
    const int g = std::min({ e, stepped, deepest });
    // The label area starts after the padding and the indent, and the trailing gap is cut short so
    // the width available never goes negative.
    return { g + pad, e - g - std::min(e - g, gap) };
}
} // namespace

juce::Rectangle<int> PresetBrowserTreeView::Content::labelBounds(int row) const
{
    const auto geometry = geometryFor(getWidth(), (*rows)[size_t(row)].depth);
    // The label takes what the count leaves, never less than zero; the count sits flush at the
    // right end of the row's space.
    return { geometry.x, rowHeight * row, std::max(0, geometry.available - countWidth), rowHeight };
}

juce::Rectangle<int> PresetBrowserTreeView::Content::countBounds(int row) const
{
    const auto geometry = geometryFor(getWidth(), (*rows)[size_t(row)].depth);
    return { geometry.x + geometry.available - countWidth, rowHeight * row, countWidth, rowHeight };
}

void PresetBrowserTreeView::Content::paint(juce::Graphics& g)
{
    if (rows == nullptr || rows->empty())
        return;
    const auto& p = ui_core::getThemePalette();
    const int w = getWidth();
    g.setFont(browserSmallFont());
    // Only the rows inside the clip: a deep library costs what the visible part does.
    const auto clip = g.getClipBounds();
    // For a clip from y 30 to 90, first is 30 / 28 = 1 and end rounds 90 / 28 up to 4, so rows 1
    // to 3 are drawn.
    const size_t first = size_t(std::max(0, clip.getY() / rowHeight));
    const size_t end = std::min(rows->size(), size_t(std::max(0, (clip.getBottom() + rowHeight - 1) / rowHeight)));
    for (size_t i = first; i < end; ++i)
    {
        const auto& row = (*rows)[i];
        const int index = static_cast<int>(i);
        const int y = rowHeight * index;
        const bool selected = index == selectedRow;
        if (selected)
        {
            g.setColour(p[8].withAlpha(ui_core::getOpacityTokens()[29]));
            g.fillRect(0, y, w, rowHeight);
        }
        // The online row has its own colour; the selected row is drawn at full strength and the
        // others slightly faded.
        g.setColour(row.isOnlineRoot ? p[45] : selected ? p[8] : p[8].withAlpha(static_cast<juce::uint8>(191)));
        g.drawText(row.label, labelBounds(index), juce::Justification::centredLeft, true);
        if (!row.isOnlineRoot)
        {
            g.setColour(p[8].withAlpha(static_cast<juce::uint8>(115)));
            g.drawText(juce::String(row.count), countBounds(index), juce::Justification::centredRight, false);
        }
    }
}

void PresetBrowserTreeView::Content::mouseDown(const juce::MouseEvent& event)
{
    const int y = event.getPosition().y;
    // Clicks below the last row, or with no rows at all, are ignored.
    if (rows == nullptr || y < 0 || y / rowHeight >= static_cast<int>(rows->size()))
        return;
    const int row = y / rowHeight;
    if (event.mods.isRightButtonDown())
    {
        if (onRowRightClicked)
            onRowRightClicked(row);
    }
    else if (onRowClicked)
    {
        onRowClicked(row);
    }
}

//==============================================================================
PresetBrowserTreeView::PresetBrowserTreeView()
{
    // The viewport does not own the content; the destructor detaches it before the members are
    // destroyed.
    viewport.setViewedComponent(&content, false);
    viewport.setScrollBarsShown(true, false);
    setThumbColour(ui_core::getThemePalette()[18]);
    addAndMakeVisible(viewport);
    content.rows = &rows;
    content.onRowClicked = [this](int row) {
        if (onRowClicked)
            onRowClicked(row);
    };
    content.onRowRightClicked = [this](int row) {
        if (onRowRightClicked)
            onRowRightClicked(row);
    };
}

PresetBrowserTreeView::~PresetBrowserTreeView()
{
    viewport.setViewedComponent(nullptr, false);
}

void PresetBrowserTreeView::setThumbColour(juce::Colour colour)
{
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, colour);
    content.repaint();
}

void PresetBrowserTreeView::setTree(const Service::FolderTree& tree, int totalCount, bool laneBrowser)
{
    rows.clear();
    // "Search Online" is always row 0; its count of -1 is never drawn.
    rows.push_back({ "Search Online", {}, Service::PresetType::any, -1, 0, true });
    if (laneBrowser)
        rows.push_back({ "Local", {}, Service::PresetType::any, totalCount, 0, false });
    for (const auto& root : tree.roots)
    {
        if (laneBrowser)
        {
            // The lane browser shows no separate root rows: each root's children appear one level
            // under "Local".
            appendDescendants(rows, root, 1);
        }
        else
        {
            rows.push_back({ root.name, root.path, root.type, root.count, 0, false });
            appendDescendants(rows, root, 1);
        }
    }
    // Without a recorded folder, selectedRow keeps its old value; with one that is no longer
    // listed, it becomes -1.
    if (selectedFolder.valid)
    {
        const auto found = std::find_if(rows.begin(), rows.end(), [this](const Row& r) { return selectedFolder.matches(r); });
        content.selectedRow = found != rows.end() ? int(found - rows.begin()) : -1;
    }
    sizeContent();
    content.repaint();
}

void PresetBrowserTreeView::selectRow(int row)
{
    content.selectedRow = row;
    selectedFolder = {};
    if (row >= 0 && row < int(rows.size()))
        selectedFolder = { true, rows[size_t(row)].isOnlineRoot, rows[size_t(row)].type, rows[size_t(row)].folder };
    content.repaint();
}

void PresetBrowserTreeView::sizeContent()
{
    // The width leaves room for the vertical scroll bar.
    content.setSize(std::max(0, viewport.getWidth() - viewport.getScrollBarThickness()),
                    rowHeight * std::max(1, static_cast<int>(rows.size())));
}

void PresetBrowserTreeView::resized()
{
    viewport.setBounds(getLocalBounds());
    sizeContent();
}
} // namespace Gui
