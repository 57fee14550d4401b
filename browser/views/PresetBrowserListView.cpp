/*
 * Shows the controller's result rows in a scrolled list. On each row it offers action icons:
 * download for online items, and remove, edit and publish on the selected local item. Content does
 * the painting, hit-testing and mouse work against pointers to the results, the controller and
 * icon drawables that the outer view owns and passes in through setModel. Content's callbacks
 * reach the view's own callbacks only after wireCallbacks has run. After the results change,
 * updateContent must run so the content's size, scroll position and empty-state buttons match.
 * Those buttons appear based on online mode, sync state, query text and whether any results exist.
 */
#include "browser/views/PresetBrowserListView.h"

#include "browser/PresetBrowserController.h"
#include "browser/views/PresetBrowserLook.h"
#include "browser/views/TintedIcon.h"
#include "community/CommunityCatalogStore.h"
#include "presets/PresetSerializer.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

#include <algorithm>

namespace Gui
{
namespace
{
// Each path string becomes one path element inside a fixed SVG header with a declared size of 32
// by 32.
juce::String makeIconSvg(std::initializer_list<const char*> paths)
{
    juce::String svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 24 24\" "
                     "fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" stroke-linecap=\"round\" "
                     "stroke-linejoin=\"round\">");
    for (const auto* d : paths)
        svg << "<path d=\"" << d << "\"/>";
    return svg + "</svg>";
}

// Built once on first use and reused for every theme.
const juce::String& editSvg()
{
    static const auto svg = makeIconSvg({ "M7 7h-1a2 2 0 0 0 -2 2v9a2 2 0 0 0 2 2h9a2 2 0 0 0 2 -2v-1",
                                          "M20.385 6.585a2.1 2.1 0 0 0 -2.97 -2.97l-8.415 8.385v3h3l8.385 -8.415z",
                                          "M16 5l3 3" });
    return svg;
}

const juce::String& deleteSvg()
{
    static const auto svg = makeIconSvg({ "M4 7l16 0", "M10 11l0 6", "M14 11l0 6",
                                          "M5 7l1 12a2 2 0 0 0 2 2h8a2 2 0 0 0 2 -2l1 -12",
                                          "M9 7v-3a1 1 0 0 1 1 -1h4a1 1 0 0 1 1 1v3" });
    return svg;
}

const juce::String& downloadSvg()
{
    static const auto svg = makeIconSvg({ "M19 18a3.5 3.5 0 0 0 0 -7h-1a5 4.5 0 0 0 -11 -2a4.6 4.4 0 0 0 -2.1 8.4",
                                          "M12 13l0 9", "M9 19l3 3l3 -3" });
    return svg;
}

const juce::String& publishSvg()
{
    static const auto svg = makeIconSvg({ "M7 18a4.6 4.4 0 0 1 0 -9a5 4.5 0 0 1 11 2h1a3.5 3.5 0 0 1 0 7h-1",
                                          "M9 15l3 -3l3 3", "M12 12l0 9" });
    return svg;
}

// The icons' drawings span the declared 32 by 32; drawn at half size they fill
// a 16 by 16 square with the view box's own margins.
void drawIcon(juce::Graphics& g, const juce::Drawable* icon, juce::Rectangle<int> slot)
{
    if (icon == nullptr)
        return;
    const auto square = juce::Rectangle<int>(16, 16).withCentre(slot.getCentre());
    icon->draw(g, 1.0f,
               juce::AffineTransform::scale(0.5f).translated(static_cast<float>(square.getX()),
                                                            static_cast<float>(square.getY())));
}

// Runs the callback only when one is set.
void call(const std::function<void(int)>& callback, int row)
{
    if (callback)
        callback(row);
}
} // namespace

// Scrolls as little as possible: a row above the view goes to the top, and a row below goes to the
// bottom. With a row height of 32 and a 200-pixel view at 0, row 10 (top 320) scrolls to 352 - 200
// = 152. A negative row, meaning no selection, does nothing.
void scrollRowIntoView(juce::Viewport& viewport, int row, int rowHeight)
{
    if (row < 0)
        return;
    const int top = rowHeight * row;
    const int visibleTop = viewport.getViewPositionY();
    const int visibleHeight = viewport.getViewHeight();
    if (top < visibleTop)
        viewport.setViewPosition(0, top);
    else if (top + rowHeight > visibleTop + visibleHeight)
        viewport.setViewPosition(0, top + rowHeight - visibleHeight);
}

//==============================================================================
void PresetBrowserListView::Content::setModel(const Service::BrowserRows* newResults,
                                              const Service::PresetBrowserController* newController,
                                              const Icons& newIcons)
{
    results = newResults;
    controller = newController;
    icons = newIcons;
    // The height is at least one row, so the empty message has a row to be drawn in.
    setSize(getWidth(), rowHeight * std::max(1, numRows()));
    repaint();
}

juce::String PresetBrowserListView::Content::getEmptyMessage() const
{
    // The sync messages are used only in online mode; local mode always says "No presets found".
    if (controller != nullptr && controller->onlineMode)
    {
        if (syncState == syncing)
            return "Connecting...";
        if (syncState == offline)
            return "Can't connect right now";
        // A sync whose answer came and was refused, or said no, says why.
        if (const auto* store = controller->catalogStore; syncState == failed && store != nullptr
                                                          && store->getLastError().isNotEmpty())
            return "Could not sync: " + store->getLastError();
    }
    return "No presets found";
}

int PresetBrowserListView::Content::numRows() const
{
    return results != nullptr ? static_cast<int>(results->size()) : 0;
}

// Factory presets, and types other than plugin and transfer function, get no publish icon or
// target.
bool PresetBrowserListView::Content::canPublish(const Service::BrowserItem& item)
{
    return !item.isFactory && (item.type == Service::PresetType::plugin || item.type == Service::PresetType::transferFunction);
}

// The slots are 28 pixels wide, measured from 10 pixels inside the right edge. With a width of
// 300, remove or download covers 262 to 289, edit covers 234 to 261, and publish covers 206 to
// 233. Online rows have only the download slot, on any row. Local rows have targets only on the
// selected row.
PresetBrowserListView::HoverTarget PresetBrowserListView::Content::targetAt(juce::Point<int> position) const
{
    if (position.y < 0 || position.x < 0)
        return HoverTarget::none;
    const int row = position.y / rowHeight;
    if (row >= numRows())
        return HoverTarget::none;
    const auto& item = (*results)[size_t(row)];
    const int x = position.x, w = getWidth();
    if (item.isOnline)
        return x >= w - 38 && x < w - 10 ? HoverTarget::download : HoverTarget::none;
    if (controller == nullptr || row != controller->selectedIndex)
        return HoverTarget::none;
    if (x >= w - 38 && x < w - 10)
        return HoverTarget::remove;
    if (x >= w - 66 && x < w - 38)
        return HoverTarget::edit;
    if (x >= w - 94 && x < w - 66 && canPublish(item))
        return HoverTarget::publish;
    return HoverTarget::none;
}

int PresetBrowserListView::Content::getHoveredRow() const
{
    if (lastPointer.y < 0 || lastPointer.x < 0)
        return -1;
    const int row = lastPointer.y / rowHeight;
    return row < numRows() ? row : -1;
}

void PresetBrowserListView::Content::paint(juce::Graphics& g)
{
    const auto& p = ui_core::getThemePalette();
    const int rows = numRows();
    if (rows == 0)
    {
        g.setColour(p[11]);
        g.setFont(browserBodyFont());
        g.drawText(getEmptyMessage(), getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    const int selected = controller != nullptr ? controller->selectedIndex : -1;
    // Only the rows inside the clip: a long list costs what the visible part does.
    const auto clip = g.getClipBounds();
    // With a clip from y 100 to 300 and 32-pixel rows, rows 3 to 9 are painted.
    const int first = std::max(0, clip.getY() / rowHeight);
    const int last = std::min(rows - 1, (clip.getBottom() - 1) / rowHeight);
    for (int r = first; r <= last; ++r)
        paintRow(g, r, selected);
}

void PresetBrowserListView::Content::paintRow(juce::Graphics& g, int r, int selected) const
{
    const auto& p = ui_core::getThemePalette();
    const auto& item = (*results)[size_t(r)];
    const int w = getWidth();
    const int y = rowHeight * r;

    if (r == selected)
    {
        g.setColour(p[8].withAlpha(static_cast<juce::uint8>(26)));
        g.fillRect(0, y, w, rowHeight);
    }
    // No separator under the last row, or when the row is 16 pixels wide or less.
    if (r != numRows() - 1 && w - 8 > 8)
    {
        g.setColour(p[17].withAlpha(static_cast<juce::uint8>(76)));
        g.fillRect(8, y + 31, w - 16, 1);
    }

    auto text = juce::Rectangle<int>(10, y + 4, std::max(0, w - 20), 24);
    // Each slot is taken from the right of the text area, in the same right-to-left order that
    // targetAt tests.
    auto takeSlot = [&text] { return text.removeFromRight(std::min(text.getWidth(), slotWidth)); };
    if (item.isOnline)
    {
        // hoverTarget does not record which row it came from, so the hover icon is shown only on
        // the selected row.
        const bool hover = r == selected && hoverTarget == HoverTarget::download;
        drawIcon(g, icons[hover ? 5 : 4], takeSlot());
    }
    else if (r == selected)
    {
        // Icon pairs from makeIcons: 1 and 3 are delete, 0 and 2 are edit, 6 and 7 are publish
        // (normal and hover).
        drawIcon(g, icons[hoverTarget == HoverTarget::remove ? 3 : 1], takeSlot());
        drawIcon(g, icons[hoverTarget == HoverTarget::edit ? 2 : 0], takeSlot());
        if (canPublish(item))
            drawIcon(g, icons[hoverTarget == HoverTarget::publish ? 7 : 6], takeSlot());
    }

    if (item.unreadable.isNotEmpty())
    {
        // A file the library could not read: marked where the artist would be.
        const auto small = browserSmallFont();
        const auto mark = juce::String(unreadableMark);
        const auto markArea = text.removeFromRight(std::min(textWidth(small, mark), text.getWidth()));
        g.setColour(juce::Colour(unreadableColour));
        g.setFont(small);
        g.drawText(mark, markArea, juce::Justification::centredRight, true);
        text.setWidth(std::max(0, text.getWidth() - 8));
    }
    else if (r != selected && item.artist.isNotEmpty())
    {
        const auto small = browserSmallFont();
        const int room = text.getWidth();
        const int artistWidth = std::min({ textWidth(small, item.artist), room * 3 / 10, room });
        const auto artistArea = text.removeFromRight(artistWidth);
        g.setColour(p[11]);
        g.setFont(small);
        g.drawText(item.artist, artistArea, juce::Justification::centredRight, true);
        text.setWidth(std::max(0, text.getWidth() - 8));
    }

    g.setColour(item.unreadable.isNotEmpty() ? p[8].withMultipliedAlpha(0.5f) : p[8]);
    g.setFont(browserBodyFont());
    g.drawText(item.name, text, juce::Justification::centredLeft, true);
}

void PresetBrowserListView::Content::mouseMove(const juce::MouseEvent& event)
{
    // The pointer is always stored for tooltips and getHoveredRow, but a repaint happens only when
    // the target changes.
    lastPointer = event.getPosition();
    const auto target = targetAt(lastPointer);
    if (target != hoverTarget)
    {
        hoverTarget = target;
        repaint();
    }
}

void PresetBrowserListView::Content::mouseExit(const juce::MouseEvent&)
{
    lastPointer = { -1, -1 };
    if (hoverTarget != HoverTarget::none)
    {
        hoverTarget = HoverTarget::none;
        repaint();
    }
}

void PresetBrowserListView::Content::mouseDown(const juce::MouseEvent& event)
{
    const auto pos = event.getPosition();
    if (pos.y < 0)
        return;
    const int r = pos.y / rowHeight;
    if (r >= numRows())
        return;
    // A right click goes to onRowRightClicked wherever it lands on the row, icons included.
    if (event.mods.isRightButtonDown())
    {
        call(onRowRightClicked, r);
        return;
    }
    switch (targetAt(pos))
    {
        case HoverTarget::download: call(onDownloadClicked, r); break;
        case HoverTarget::remove: call(onDeleteClicked, r); break;
        case HoverTarget::edit: call(onEditClicked, r); break;
        case HoverTarget::publish: call(onPublishClicked, r); break;
        // A click away from every icon counts as a plain row click.
        case HoverTarget::none: call(onRowClicked, r); break;
    }
}

void PresetBrowserListView::Content::mouseDoubleClick(const juce::MouseEvent& event)
{
    const auto pos = event.getPosition();
    if (pos.y >= 0 && pos.y / rowHeight < numRows())
        call(onRowDoubleClicked, pos.y / rowHeight);
}

juce::String PresetBrowserListView::Content::getTooltip()
{
    // Icon tooltips come first; otherwise the hovered row explains why it cannot be read, or shows
    // its formatted name.
    switch (hoverTarget)
    {
        case HoverTarget::edit: return "Edit Preset Metadata";
        case HoverTarget::remove: return "Delete Preset";
        case HoverTarget::download: return "Download Preset";
        case HoverTarget::publish: return "Publish to HalvikCommunity";
        case HoverTarget::none: break;
    }
    const int row = getHoveredRow();
    if (row < 0)
        return {};
    const auto& item = (*results)[size_t(row)];
    if (item.unreadable.isNotEmpty())
        return "Cannot be read: " + item.unreadable;
    return Service::PresetSerializer::formatDisplayName(item.name, item.artist, item.description);
}

//==============================================================================
PresetBrowserListView::PresetBrowserListView(Service::PresetBrowserController& c) : controller(c)
{
    viewport.setScrollBarsShown(true, false);
    viewport.setViewedComponent(&content, false);
    addAndMakeVisible(viewport);
    makeIcons();

    const auto style = ui_core::makeTextButtonStyle();
    // Each button is added hidden and forwards to a view callback held by reference, so callbacks
    // assigned after construction still take effect. updateEmptyState decides which buttons are
    // shown.
    auto setUp = [this, &style](ui_core::TextButton& button, const juce::String& text, std::function<void()>& callback) {
        button.setStyle(style);
        button.setText(text);
        button.setTooltip(text);
        button.onClick = [&callback] {
            if (callback)
                callback();
        };
        addChildComponent(button);
        button.toFront(false);
    };
    setUp(searchOnlineBtn, "Search HalvikCommunity online", onSearchOnline);
    setUp(searchLocalBtn, "Search local instead", onSearchLocal);
    setUp(retryBtn, "Retry", onRetry);
    applyTheme();
}

PresetBrowserListView::~PresetBrowserListView()
{
    viewport.setViewedComponent(nullptr, false);
}

// The colours are built into the drawables, so every theme change rebuilds all eight.
void PresetBrowserListView::makeIcons()
{
    const auto& p = ui_core::getThemePalette();
    const juce::Colour normal = p[11], hover = p[54];
    icons[0] = makeTintedIcon(editSvg().toRawUTF8(), normal);
    icons[1] = makeTintedIcon(deleteSvg().toRawUTF8(), normal);
    icons[2] = makeTintedIcon(editSvg().toRawUTF8(), hover);
    icons[3] = makeTintedIcon(deleteSvg().toRawUTF8(), hover);
    icons[4] = makeTintedIcon(downloadSvg().toRawUTF8(), normal);
    icons[5] = makeTintedIcon(downloadSvg().toRawUTF8(), hover);
    icons[6] = makeTintedIcon(publishSvg().toRawUTF8(), normal);
    icons[7] = makeTintedIcon(publishSvg().toRawUTF8(), hover);
}

void PresetBrowserListView::wireCallbacks()
{
    // The content calls through references to the view's members, so later changes to those
    // members are seen without wiring again.
    auto forward = [](std::function<void(int)>& own) { return [&own](int row) { call(own, row); }; };
    content.onRowClicked = forward(onRowClicked);
    content.onRowDoubleClicked = forward(onRowDoubleClicked);
    content.onEditClicked = forward(onEditClicked);
    content.onDeleteClicked = forward(onDeleteClicked);
    content.onDownloadClicked = forward(onDownloadClicked);
    content.onPublishClicked = forward(onPublishClicked);
    content.onRowRightClicked = forward(onRowRightClicked);
}

void PresetBrowserListView::updateContent()
{
    Icons raw;
    for (size_t i = 0; i < icons.size(); ++i)
        raw[i] = icons[i].get();
    // setModel resizes the content, so the scroll position is saved first and restored afterwards,
    // so that a refresh does not jump the list.
    const auto position = viewport.getViewPosition();
    content.setModel(&controller.results, &controller, raw);
    sizeContent();
    viewport.setViewPosition(position);
    repaint();
    updateEmptyState();
}

void PresetBrowserListView::applyTheme()
{
    const auto& p = ui_core::getThemePalette();
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, p[18]);
    // makeIcons replaces the drawables the content points at, so setModel must hand over the new
    // pointers straight away, before any paint.
    makeIcons();
    Icons raw;
    for (size_t i = 0; i < icons.size(); ++i)
        raw[i] = icons[i].get();
    content.setModel(&controller.results, &controller, raw);
    sizeContent();
    const auto style = ui_core::makeTextButtonStyle();
    for (auto* button : { &searchOnlineBtn, &searchLocalBtn, &retryBtn })
        button->setStyle(style);
    repaint();
}

void PresetBrowserListView::setSyncState(int state)
{
    if (state == syncState)
        return;
    syncState = state;
    content.syncState = static_cast<std::uint8_t>(state);
    content.repaint();
    updateEmptyState();
    repaint();
}

int PresetBrowserListView::getHoveredRow() const
{
    return content.getHoveredRow();
}

void PresetBrowserListView::updateEmptyState()
{
    const bool online = controller.onlineMode;
    const bool hasResults = !controller.results.empty();
    const bool hasText = controller.query.text.isNotEmpty();
    bool showOnline = false, showLocal = false, showRetry = false;
    // Offline in online mode offers both going local and retrying. During an online sync with no
    // results, every button stays hidden. In all other cases, a text query with no results offers
    // switching to the other source.
    if (online && syncState == offline)
    {
        showLocal = showRetry = true;
    }
    else if (!(online && syncState == syncing && !hasResults))
    {
        showOnline = !online && hasText && !hasResults;
        showLocal = online && hasText && !hasResults;
    }
    searchOnlineBtn.setVisible(showOnline);
    searchLocalBtn.setVisible(showLocal);
    retryBtn.setVisible(showRetry);
    if (showOnline || showLocal || showRetry)
        layoutEmptyStateButtons();
}

void PresetBrowserListView::layoutEmptyStateButtons()
{
    // Right under the empty message, which fills the content's one 32-pixel
    // row at the top, so the message and its buttons read as one.
    const int x = getWidth() / 2 - 120;
    int y = rowHeight + emptyButtonGap;
    if (retryBtn.isVisible())
    {
        retryBtn.setBounds(x, y, 240, 28);
        y += 28 + emptyButtonGap;
    }
    else if (searchOnlineBtn.isVisible())
    {
        searchOnlineBtn.setBounds(x, y, 240, 28);
    }
    if (searchLocalBtn.isVisible())
        searchLocalBtn.setBounds(x, y, 240, 28);
}

void PresetBrowserListView::sizeContent()
{
    // The width leaves room for the scrollbar so rows are not drawn under it.
    content.setSize(std::max(0, viewport.getWidth() - viewport.getScrollBarThickness()),
                    rowHeight * std::max(1, content.numRows()));
}

void PresetBrowserListView::scrollToRow(int row)
{
    scrollRowIntoView(viewport, row, rowHeight);
}

void PresetBrowserListView::resized()
{
    viewport.setBounds(getLocalBounds());
    sizeContent();
    layoutEmptyStateButtons();
    // After a resize the selected row is scrolled back into view.
    scrollToRow(controller.selectedIndex);
}
} // namespace Gui
