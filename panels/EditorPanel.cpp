/*
 * Places components it does not own in a framed panel. The setters store a list or a single
 * pointer, adopt the components as children and rerun resized. resized splits the height into a
 * title row, a gap, a toolbar row and a body, then hands each row to its layout helper. paint
 * draws an optional cached drop shadow, the rounded fill and an optional border from the Style.
 * Every height and width is clamped as it is taken, so a panel smaller than its style shrinks rows
 * and items to zero rather than giving them negative sizes.
 */
#include "panels/EditorPanel.h"

#include "widgets/ColourHelpers.h"
#include "widgets/ShadowCache.h"

#include <algorithm>

namespace ui_panels
{
EditorPanel::EditorPanel() = default;
EditorPanel::~EditorPanel() = default;

void EditorPanel::setStyle(const Style& newStyle)
{
    style = newStyle;
    repaint();
}

// Skips null entries and components already parented here, so passing the same list again does not
// add them twice.
void EditorPanel::adoptAll(const std::vector<juce::Component*>& list)
{
    for (auto* c : list)
        if (c != nullptr && c->getParentComponent() != this)
            addAndMakeVisible(c);
}

void EditorPanel::setTitleItems(std::vector<juce::Component*> items)
{
    titleItems = std::move(items);
    adoptAll(titleItems);
    resized();
}

void EditorPanel::setToolbarButtons(std::vector<juce::Component*> buttons)
{
    toolbarButtons = std::move(buttons);
    adoptAll(toolbarButtons);
    resized();
}

void EditorPanel::setActionItems(std::vector<juce::Component*> items)
{
    actionItems = std::move(items);
    adoptAll(actionItems);
    resized();
}

// Passing the current pointer returns early with no relayout; otherwise only the previous content
// is detached before the new one is shown.
void EditorPanel::setToolbarContent(juce::Component* content)
{
    if (content == toolbarContent)
        return;
    if (toolbarContent != nullptr)
        removeChildComponent(toolbarContent);
    toolbarContent = content;
    if (toolbarContent != nullptr)
        addAndMakeVisible(toolbarContent);
    resized();
}

void EditorPanel::setBody(juce::Component* newBody)
{
    if (newBody == body)
        return;
    if (body != nullptr)
        removeChildComponent(body);
    body = newBody;
    if (body != nullptr)
        addAndMakeVisible(body);
    resized();
}

void EditorPanel::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path path;
    path.addRoundedRectangle(bounds, style.cornerRadius);
    if (style.shadowAlpha > 0.0f)
        ui_core::drawCachedShadow(g, path,
                                  juce::DropShadow(ui_core::withAlpha(juce::Colour(0xff000000), style.shadowAlpha),
                                                   style.shadowRadius, { 0, style.shadowOffsetY }));
    g.setColour(ui_core::withAlpha(style.fillColour, style.fillAlpha));
    g.fillPath(path);
    if (style.borderWidth > 0.0f)
    {
        g.setColour(ui_core::withAlpha(style.borderColour, style.borderAlpha));
        g.strokePath(path, juce::PathStrokeType(style.borderWidth));
    }
}

void EditorPanel::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const int P = style.horizontalPadding;
    const int rowWidth = std::max(0, W - 2 * P);

    // Heights are taken in order (title, gap, toolbar), each clamped to what is left. For example,
    // with H = 50, a title row of 40, a gap of 8 and a toolbar of 36, this gives t = 40, g = 8, b
    // = 2 and a body 0 high.
    const int t = std::max(0, std::min(H, style.titleRowHeight));
    const int g = std::max(0, std::min(style.rowGap, H - t));
    const int b = std::max(0, std::min(H - t - g, style.toolbarRowHeight));

    if (body != nullptr)
        body->setBounds(P, t + g + b, rowWidth, std::max(0, H - t - g - b));

    layoutTitleRow({ P, 0, rowWidth, t });
    layoutToolbarRow({ P, t + g, rowWidth, b });
}

void EditorPanel::layoutTitleRow(juce::Rectangle<int> row)
{
    int c = 0;
    for (auto* item : actionItems)
        if (item != nullptr && item->isVisible())
            ++c;

    if (c > 0)
    {
        // The action block is c buttons plus c - 1 spacings, capped at the row width and
        // right-aligned. For example, 3 buttons of 24 with spacing 4 give 80 px.
        const int block = std::min(row.getWidth(), c * style.buttonSize + (c - 1) * style.buttonSpacing);
        const int blockX = row.getRight() - block;
        // The offset centres a button in the full titleRowHeight, not in the clamped row, and is
        // then limited to the row height.
        const int o = std::max(0, std::min((style.titleRowHeight - style.buttonSize) / 2, row.getHeight()));
        int x = blockX;
        int left = block;
        for (auto* item : actionItems)
        {
            if (item == nullptr || !item->isVisible())
                continue;
            // `left` holds the unused block width, so when the block was capped the later buttons
            // shrink and then get zero width.
            const int w = std::max(0, std::min(left, style.buttonSize));
            item->setBounds(x, row.getY() + o, w, std::max(0, std::min(row.getHeight() - o, style.buttonSize)));
            left -= w;
            const int step = std::max(0, std::min(style.buttonSpacing, left));
            x += w + step;
            left -= step;
        }
        // The title items lose the action block plus actionsGap, the gap limited to the width
        // still free.
        const int lost = block + std::max(0, std::min(style.actionsGap, row.getWidth() - block));
        row.setWidth(std::max(0, row.getWidth() - lost));
    }

    // Title items are counted whether visible or not, unlike action items and toolbar buttons.
    int n = 0;
    for (auto* item : titleItems)
        if (item != nullptr)
            ++n;
    if (n == 0)
        return;
    const int block = n * style.titleItemSize + (n - 1) * style.titleItemSpacing;
    // Centres the block; when it is wider than the row, the offset is clamped to 0 and the items
    // are clipped from the right.
    const int offset = std::clamp((row.getWidth() - block) / 2, 0, row.getWidth());
    const int o = std::max(0, std::min((style.titleRowHeight - style.titleItemSize) / 2, row.getHeight()));
    int x = row.getX() + offset;
    for (auto* item : titleItems)
    {
        if (item == nullptr)
            continue;
        const int left = std::max(0, row.getRight() - x);
        const int w = std::min(left, style.titleItemSize);
        item->setBounds(x, row.getY() + o, w, std::max(0, std::min(row.getHeight() - o, style.titleItemSize)));
        x += w + std::max(0, std::min(style.titleItemSpacing, row.getRight() - (x + w)));
    }
}

// With toolbar content, the visible buttons are right-aligned and the content takes the rest minus
// actionsGap; without content, the button block is centred in the row.
void EditorPanel::layoutToolbarRow(juce::Rectangle<int> row)
{
    int c = 0;
    for (auto* button : toolbarButtons)
        if (button != nullptr && button->isVisible())
            ++c;
    const int B = c > 0 ? c * style.buttonSize + (c - 1) * style.buttonSpacing : 0;

    juce::Rectangle<int> block;
    if (toolbarContent != nullptr)
    {
        auto rest = row;
        if (c > 0)
        {
            const int w = std::min(B, row.getWidth());
            block = { row.getRight() - w, row.getY(), w, row.getHeight() };
            const int lost = w + std::max(0, std::min(style.actionsGap, row.getWidth() - w));
            rest.setWidth(std::max(0, row.getWidth() - lost));
        }
        // The content is never taller than toolbarRowHeight, even if the row is.
        toolbarContent->setBounds(rest.withHeight(std::min(rest.getHeight(), style.toolbarRowHeight)));
    }
    else
    {
        const int w = std::min(B, row.getWidth());
        block = { row.getX() + (row.getWidth() - w) / 2, row.getY(), w, row.getHeight() };
    }

    // Returns only after the content is placed, so the content is laid out even when no button is
    // visible.
    if (c == 0)
        return;
    const int o = std::max(0, std::min((style.toolbarRowHeight - style.buttonSize) / 2, row.getHeight()));
    int x = block.getX();
    for (auto* button : toolbarButtons)
    {
        if (button == nullptr || !button->isVisible())
            continue;
        const int left = std::max(0, block.getRight() - x);
        const int w = std::min(left, style.buttonSize);
        button->setBounds(x, row.getY() + o, w, std::max(0, std::min(row.getHeight() - o, style.buttonSize)));
        x += w + std::max(0, std::min(style.buttonSpacing, block.getRight() - (x + w)));
    }
}
} // namespace ui_panels
