#pragma once

#include "widgets/SplineAnchor.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ui_core
{
// Holds every spline anchor of the curve view: places them on the plot with the
// view's axis warp, keeps the selection and passes their drags on. Transparent:
// it takes clicks only on its anchors.
class SplineAnchorCollection : public juce::Component
{
public:
    SplineAnchorCollection();
    ~SplineAnchorCollection() override;

    SplineAnchor::Callback onAnchorDragStarted, onAnchorDragged, onAnchorDragEnded;

    SplineAnchor* addAnchor(juce::Point<double> position, bool endpoint);
    void clearAnchors();
    void registerAnchorId(SplineAnchor* anchor, int id);

    void setAnchorStyle(const SplineAnchor::Style& style);
    const SplineAnchor::Style& getAnchorStyle() const noexcept { return anchorStyle; }

    void setSelectedAnchors(const std::set<int>& ids);
    const std::set<int>& getSelectedAnchors() const noexcept { return selection; }

    void setPlotBounds(juce::Rectangle<float> plot) { plotBounds = plot; }
    juce::Rectangle<float> getPlotBounds() const noexcept { return plotBounds; }
    void setAxisWarp(bool warpX, bool warpY);

    void positionAnchor(SplineAnchor& anchor);
    void resized() override;

    int getNumAnchors() const noexcept { return static_cast<int>(anchors.size()); }
    SplineAnchor* getAnchor(int index) const;
    SplineAnchor* findAnchor(int id) const;

private:
    void anchorDragged(SplineAnchor* anchor);

    std::vector<std::unique_ptr<SplineAnchor>> anchors;
    SplineAnchor::Style anchorStyle;
    juce::Rectangle<float> plotBounds;
    bool warpX = false, warpY = false;
    std::set<int> selection;
    std::map<int, SplineAnchor*> byId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SplineAnchorCollection)
};
} // namespace ui_core
