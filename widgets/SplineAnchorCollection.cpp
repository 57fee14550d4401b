/*
 * Owns the anchors of a curve plot and maps between their fractional positions and pixels.
 * positionAnchor warps each fraction, flips y so that 1 is the top edge, and centres the anchor
 * there; anchorDragged runs the reverse from the last drag pixel. Ids map to anchors for selection
 * lookups, and the collection's style is pushed to every anchor it holds.
 */
#include "widgets/SplineAnchorCollection.h"

#include "widgets/AxisWarp.h"

#include <cmath>

namespace ui_core
{
SplineAnchorCollection::SplineAnchorCollection()
{
    // Clicks on empty space pass through, while the anchors themselves still receive them.
    setInterceptsMouseClicks(false, true);
}

SplineAnchorCollection::~SplineAnchorCollection()
{
    clearAnchors();
}

SplineAnchor* SplineAnchorCollection::addAnchor(juce::Point<double> position, bool endpoint)
{
    auto anchor = std::make_unique<SplineAnchor>();
    anchor->position = position;
    anchor->endpoint = endpoint;
    anchor->setStyle(anchorStyle);
    anchor->onDragStarted = [this](SplineAnchor* a, juce::Point<double> p) {
        if (onAnchorDragStarted)
            onAnchorDragStarted(a, p);
    };
    // The point the anchor passes is ignored: anchorDragged recomputes the position from the last
    // drag pixel.
    anchor->onDragged = [this](SplineAnchor* a, juce::Point<double>) { anchorDragged(a); };
    anchor->onDragEnded = [this](SplineAnchor* a, juce::Point<double> p) {
        if (onAnchorDragEnded)
            onAnchorDragEnded(a, p);
    };
    anchor->setVisible(true);
    addAndMakeVisible(*anchor);
    positionAnchor(*anchor);
    anchors.push_back(std::move(anchor));
    return anchors.back().get();
}

void SplineAnchorCollection::anchorDragged(SplineAnchor* anchor)
{
    // A plot without area has no mapping from pixels back to fractions: the drag moves nothing.
    if (! (plotBounds.getWidth() > 0.0f) || ! (plotBounds.getHeight() > 0.0f))
        return;
    const auto mouse = anchor->getLastDragPosition();
    // Example: a plot at x 10 with width 200 and a drag at x 110 gives 0.5 before unwarpAxis.
    // Because y is flipped, a drag on the plot's top edge gives 1. Both results are clamped to [0,
    // 1].
    const double fx = juce::jlimit(
        0.0, 1.0, unwarpAxis((mouse.x - plotBounds.getX()) / static_cast<double>(plotBounds.getWidth()), warpX));
    const double fy = juce::jlimit(
        0.0, 1.0,
        unwarpAxis(1.0 - (mouse.y - plotBounds.getY()) / static_cast<double>(plotBounds.getHeight()), warpY));
    anchor->position = { fx, fy };
    positionAnchor(*anchor);
    if (onAnchorDragged)
        onAnchorDragged(anchor, anchor->position);
}

void SplineAnchorCollection::clearAnchors()
{
    // The ids are dropped too, so findAnchor cannot return a destroyed anchor.
    for (auto& a : anchors)
        removeChildComponent(a.get());
    anchors.clear();
    byId.clear();
}

void SplineAnchorCollection::registerAnchorId(SplineAnchor* anchor, int id)
{
    // A repeated id replaces the earlier anchor.
    byId[id] = anchor;
}

void SplineAnchorCollection::setAnchorStyle(const SplineAnchor::Style& style)
{
    anchorStyle = style;
    for (auto& a : anchors)
        a->setStyle(style);
}

void SplineAnchorCollection::setSelectedAnchors(const std::set<int>& ids)
{
    // The old selection is cleared first, so an id in both sets ends selected. Ids with no
    // registered anchor are left out.
    for (int id : selection)
        if (auto* a = findAnchor(id))
            a->setSelected(false);

    selection.clear();
    for (int id : ids)
        if (findAnchor(id) != nullptr)
            selection.insert(id);

    for (int id : selection)
        findAnchor(id)->setSelected(true);
}

void SplineAnchorCollection::setAxisWarp(bool newWarpX, bool newWarpY)
{
    if (newWarpX == warpX && newWarpY == warpY)
        return;
    warpX = newWarpX;
    warpY = newWarpY;
    // Repositions every anchor under the new warp.
    resized();
}

void SplineAnchorCollection::positionAnchor(SplineAnchor& anchor)
{
    const float s = 2.0f * anchorStyle.hitRadius + 2.0f;
    const double cx = plotBounds.getX() + warpAxis(anchor.position.x, warpX) * plotBounds.getWidth();
    const double cy = plotBounds.getY() + plotBounds.getHeight() - warpAxis(anchor.position.y, warpY) * plotBounds.getHeight();
    const auto toInt = [](double v) {
        // Non-finite coordinates become 0, and others are clamped before truncation so the int
        // cast cannot overflow.
        return std::isfinite(v) ? static_cast<int>(std::trunc(juce::jlimit(-1.0e6, 1.0e6, v))) : 0;
    };
    anchor.setBounds(toInt(cx - s / 2.0), toInt(cy - s / 2.0), toInt(s), toInt(s));
}

void SplineAnchorCollection::resized()
{
    // setPlotBounds only stores the rectangle; anchors move when this runs or when positionAnchor
    // is called.
    for (auto& a : anchors)
        positionAnchor(*a);
}

SplineAnchor* SplineAnchorCollection::getAnchor(int index) const
{
    // Out-of-range indices, negative ones included, give null.
    return juce::isPositiveAndBelow(index, getNumAnchors()) ? anchors[static_cast<size_t>(index)].get() : nullptr;
}

SplineAnchor* SplineAnchorCollection::findAnchor(int id) const
{
    const auto it = byId.find(id);
    return it != byId.end() ? it->second : nullptr;
}
} // namespace ui_core
