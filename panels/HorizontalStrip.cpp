/*
 * Lays out owned items in a row whenever items, style, centre offset or size change. layoutItems
 * gathers visible items into groups, starting a new group at each startsGroup item. It sums each
 * group's fixed widths, stretch count and inner gaps, then gathers the groups into left, centre
 * and right runs and into one run of all groups. When everything fits, the side runs are pinned to
 * the padded edges and the centre run is centred between them, shifted by centreOffset. Otherwise
 * all groups are placed as one centred run. paint draws the separator positions recorded during
 * layout over the filled, shadowed shape.
 */
#include "panels/HorizontalStrip.h"

#include "widgets/ColourHelpers.h"
#include "widgets/ShadowCache.h"

#include <algorithm>

namespace ui_panels
{
namespace
{
// A group takes its section from its first item; the section of later items in the group is not
// read.
struct Group
{
    std::vector<const HorizontalStrip::Item*> items;
    int section = HorizontalStrip::centre;
    int fixed = 0;
    int stretchCount = 0;
    int innerGaps = 0;
};

struct Run
{
    std::vector<const Group*> groups;
    int gaps = 0;
    int fixed = 0;
    int stretchCount = 0;

    bool empty() const noexcept { return groups.empty(); }

    // The gap between groups is counted only from the second group on; each group's own inner gaps
    // are always added.
    void add(const Group& group, int gap)
    {
        if (!groups.empty())
            gaps += gap;
        gaps += group.innerGaps;
        fixed += group.fixed;
        stretchCount += group.stretchCount;
        groups.push_back(&group);
    }

    // Width the run needs within an available width; a run without stretch
    // items needs only its own widths.
    int widthWithin(int available) const
    {
        if (groups.empty())
            return 0;
        // Each stretch item gets an equal floored share of what remains, never below zero. For
        // example, available 300, gaps 32, fixed 100 and 2 stretch items give f = 84 and a width
        // of 300.
        const int f = stretchCount > 0 ? std::max(0, (available - gaps - fixed) / stretchCount) : 0;
        return gaps + fixed + stretchCount * f;
    }
};

// A component of zero width counts as 100 px wide.
int ownWidth(const juce::Component& c) { return c.getWidth() == 0 ? 100 : c.getWidth(); }
} // namespace

HorizontalStrip::HorizontalStrip() { setSize(600, 40); }
HorizontalStrip::~HorizontalStrip() = default;

juce::Component* HorizontalStrip::addItem(std::unique_ptr<juce::Component> component, bool stretch, bool startsGroup,
                                          int section, bool joinedToPrevious)
{
    if (component == nullptr)
        return nullptr;
    auto* raw = component.get();
    // Shown before it is added, since layoutItems skips hidden items.
    raw->setVisible(true);
    addChildComponent(raw);
    items.push_back({ std::move(component), static_cast<juce::uint8>(stretch ? 1 : 0),
                      static_cast<juce::uint8>(startsGroup ? 1 : 0), static_cast<juce::uint8>(section),
                      static_cast<juce::uint8>(joinedToPrevious ? 1 : 0) });
    layoutItems();
    return raw;
}

void HorizontalStrip::setStyle(const Style& newStyle)
{
    // An equal style returns early, with no relayout or repaint.
    if (newStyle == style)
        return;
    style = newStyle;
    layoutItems();
    repaint();
}

void HorizontalStrip::setCentreOffset(int offset)
{
    if (offset == centreOffset)
        return;
    centreOffset = offset;
    layoutItems();
}

void HorizontalStrip::resized() { layoutItems(); }

void HorizontalStrip::layoutItems()
{
    separators.clear();
    if (items.empty())
        return;

    const int G = style.itemGap;
    const int CW = std::max(0, getWidth() - 2 * style.paddingX);
    const int CH = std::max(0, getHeight() - 2 * style.paddingY);

    std::vector<Group> groups;
    for (const auto& item : items)
    {
        if (item.component == nullptr || !item.component->isVisible())
            continue;
        // The first visible item opens a group even without startsGroup.
        if (item.startsGroup != 0 || groups.empty())
        {
            groups.emplace_back();
            groups.back().section = item.section;
        }
        auto& group = groups.back();
        // A joined item adds no gap before itself.
        if (!group.items.empty() && item.joinedToPrevious == 0)
            group.innerGaps += G;
        if (item.stretch != 0)
            ++group.stretchCount;
        else
            group.fixed += ownWidth(*item.component);
        group.items.push_back(&item);
    }
    if (groups.empty())
        return;

    Run leftRun, centreRun, rightRun, all;
    for (const auto& group : groups)
    {
        if (group.section == left)
            leftRun.add(group, G);
        else if (group.section == right)
            rightRun.add(group, G);
        else
            centreRun.add(group, G);
        all.add(group, G);
    }

    auto place = [&](const Run& run, int x, int available)
    {
        const int spare = available - run.gaps - run.fixed;
        // When nothing is spare, stretch items get zero width.
        const int f = (run.stretchCount > 0 && spare > 0) ? spare / run.stretchCount : 0;
        bool firstGroup = true;
        for (const auto* group : run.groups)
        {
            // Each group after the first in a run gets a separator half a gap to its left.
            if (!firstGroup)
                separators.push_back(static_cast<float>(x) - static_cast<float>(G) / 2.0f);
            firstGroup = false;
            for (std::size_t i = 0; i < group->items.size(); ++i)
            {
                const auto& item = *group->items[i];
                const int w = item.stretch != 0 ? f : ownWidth(*item.component);
                item.component->setBounds(x, style.paddingY, w, CH);
                const bool nextJoined = i + 1 < group->items.size() && group->items[i + 1]->joinedToPrevious != 0;
                x += nextJoined ? w : w + G;
            }
        }
    };

    const int L = leftRun.widthWithin(CW);
    const int R = rightRun.widthWithin(CW);
    // xL and xR bound the centre space: the left run plus one gap from the left padding edge, and
    // the right run plus one gap from the right padding edge.
    const int xL = style.paddingX + (leftRun.empty() ? 0 : L + G);
    const int xR = style.paddingX + CW - (rightRun.empty() ? 0 : R + G);
    const int F = std::max(0, xR - xL);
    const int C = centreRun.widthWithin(F);

    // One gap is added between each pair of neighbouring non-empty sections.
    const int needed = L + R + C + ((!leftRun.empty() && (!centreRun.empty() || !rightRun.empty())) ? G : 0)
                     + ((!centreRun.empty() && !rightRun.empty()) ? G : 0);
    const bool sidesEmpty = leftRun.empty() && rightRun.empty();

    // With no side runs, this path is always taken, even when the centre overflows.
    if (CW >= needed || sidesEmpty)
    {
        place(leftRun, style.paddingX, CW);
        if (!centreRun.empty())
        {
            // Keeps the centre run between xL and xR - C. For example, F = 200, C = 120 and an
            // offset of 50 give xL + 90, clamped to xL + 80.
            const int x = std::clamp(xL + centreOffset + (F - C) / 2, xL, std::max(xL, xR - C));
            place(centreRun, x, F);
            if (!sidesEmpty)
            {
                // Separators around the centre run are added only when a side run exists.
                separators.push_back(static_cast<float>(x) - static_cast<float>(G) / 2.0f);
                separators.push_back(static_cast<float>(x + C) + static_cast<float>(G) / 2.0f);
            }
        }
        // The right run ends flush with the right padding edge.
        place(rightRun, style.paddingX + CW - R, CW);
        return;
    }

    // Too narrow: everything in one centred run; a row without stretch items
    // keeps its own widths.
    const int total = all.widthWithin(CW);
    // When total exceeds CW, the start falls left of the padding edge.
    place(all, style.paddingX + (CW - total) / 2, CW);
}

void HorizontalStrip::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path path;
    if (style.cornerRadius > 0.0f)
        path.addRoundedRectangle(bounds, style.cornerRadius);
    else
        path.addRectangle(bounds);
    if (style.shadowAlpha > 0.0f)
        ui_core::drawCachedShadow(g, path,
                                  juce::DropShadow(ui_core::withAlpha(juce::Colour(0xff000000), style.shadowAlpha),
                                                   style.shadowRadius, { 0, style.shadowOffsetY }));
    g.setColour(ui_core::withAlpha(style.fillColour, style.fillAlpha));
    g.fillPath(path);
    if (style.borderAlpha > 0.0f)
    {
        g.setColour(ui_core::withAlpha(style.borderColour, style.borderAlpha));
        g.strokePath(path, juce::PathStrokeType(style.borderWidth));
    }
    if (style.separatorAlpha > 0.0f && !separators.empty())
    {
        const float H = static_cast<float>(getHeight());
        // The inset is clamped to at most half so the line never inverts. For example, 0.25 on a
        // 40 px strip draws from 10 to 30.
        const float c = std::clamp(style.separatorInset, 0.0f, 0.5f);
        g.setColour(ui_core::withAlpha(style.separatorColour, style.separatorAlpha));
        for (float x : separators)
            g.drawLine(x, H * c, x, H - H * c, style.separatorWidth);
    }
}
} // namespace ui_panels
