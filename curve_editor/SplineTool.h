#pragma once

#include "curve_editor/EditingToolBase.h"
#include "curve_editor/PlotMapping.h"
#include "curve_editor/SplineStateUpdate.h"
#include "editing/CurveEditorController.h"
#include "editing/EventEmitter.h"
#include "engine/SplineAnchorPoint.h"
#include "engine/SplineFitConfig.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace transfer_function_editor
{
// Anchor index to mirror-partner index, both directions: for each anchor not exactly
// at the origin, the first other anchor (not at the origin) within tolerance of its
// point reflection.
std::map<int, int> findMirrorPairs(const std::vector<dsp_core::SplineAnchorPoint>& anchors, double tolerance);

// A point-symmetric anchor list built from the left half (or, when that leaves fewer
// than 2 anchors, the right half), sorted by x.
std::vector<dsp_core::SplineAnchorPoint> symmetrizeAnchors(const std::vector<dsp_core::SplineAnchorPoint>& anchors);

// The fitting settings every spline edit uses.
dsp_core::SplineFitConfig splineToolFitConfig();

// The editing tool of spline lanes: selects, drags, nudges, adds and removes the
// selected lane's anchors directly on the curve view (the panel lays it over the
// view). It paints nothing: it reports its visual state through onStateUpdate and
// hands every anchor change to the controller. Message thread.
class SplineTool : public EditingToolBase,
                   public Controllers::CurveEditorController::SymmetrySettingsListener,
                   private juce::Timer
{
public:
    explicit SplineTool(Controllers::CurveEditorController& controller);
    ~SplineTool() override;

    std::function<void(const SplineStateUpdate&)> onStateUpdate;
    std::function<void(const juce::MouseEvent&)> onRightClick;
    std::function<void(const juce::String&)> onMessage;

    void activate(const Snapshot& snapshot) override;
    void deactivate() override;
    juce::String getStatusText() const override;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    // Disabled under an anchor drag, the drag ends as its step.
    void enablementChanged() override;
    bool keyPressed(const juce::KeyPress&) override;

    void symmetrySettingsChanged() override;

    // Geometry copied from the curve view by the panel.
    void setPlotMapping(const PlotMapping& mapping) noexcept { plotMapping = mapping; }
    const PlotMapping& getPlotMapping() const noexcept { return plotMapping; }
    void setHitRadius(float radius) noexcept { hitRadius = radius; }
    float getHitRadius() const noexcept { return hitRadius; }

    // Working copy of the selected lane's anchors and their identifiers.
    const std::vector<dsp_core::SplineAnchorPoint>& getAnchors() const noexcept { return anchors; }
    const std::vector<int>& getAnchorIds() const noexcept { return anchorIds; }
    int getAnchorId(int index) const noexcept;
    const std::set<int>& getSelection() const noexcept { return selection; }
    int getPrimaryIndex() const noexcept { return primaryIndex; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }
    const std::map<int, int>& getMirrorPairs() const noexcept { return mirrorPairs; }
    bool isNudgeRunOpen() const { return isTimerRunning(); }
    bool isRubberBandActive() const noexcept { return rubberBandActive; }
    juce::Rectangle<float> getRubberBand() const noexcept { return rubberBandRect; }

    // The anchor nearest to a point within the hit radius, -1 when none.
    int hitTestAnchor(juce::Point<float> point) const;
    void setSelection(const std::set<int>& indices, int primary);
    // Double-click on empty space; false when refused.
    bool addAnchorAt(juce::Point<float> point);
    bool removeAnchor(int index);
    bool deleteSelectedAnchors();
    // Commits a pending run of nudges as one step (the controller calls this before
    // any other edit, undo or restore).
    void commitNudgeRun();

    static constexpr int maxAnchors = 64;
    static constexpr int minAnchors = 2;
    static constexpr double anchorGap = 0.001;
    static constexpr double dragThrottleMs = 8.3;
    static constexpr int nudgeCommitMs = 500;

    void timerCallback() override;

private:
    bool oddSymmetry() const;
    bool laneIsValid() const;
    void sendUpdate(const SplineStateUpdate& update);
    void updateHover(juce::Point<float> point);
    void loadAnchorsFromLane();
    void applyAnchors();
    int insertAnchorSorted(double x, double y);
    int findAnchorNear(double x, double y, double tolerance) const;
    void rebuildMirrorPairs();
    void enforceAnchorSymmetry();
    void eraseAnchorAt(int index);
    void clearWorkingState();
    void startDrag(int hit);
    void dragStep(const juce::MouseEvent& e);
    void endDrag();
    void nudge(double dx, double dy);
    bool refuse(const juce::String& message);
    void handleSplineChanged(const std::vector<dsp_core::SplineAnchorPoint>& eventAnchors);
    void handleLaneSelectionChanged();

    dsp_core::SplineFitConfig fitConfig;
    std::vector<dsp_core::SplineAnchorPoint> anchors;
    std::vector<int> anchorIds;
    int nextId = 0;
    std::set<int> selection;
    int primaryIndex = -1;
    int hoveredIndex = -1;

    int dragIndex = -1;
    bool dragArmed = false;
    bool dragMoved = false;
    bool dragPending = false; // a drag event was dropped by the throttle
    int statusAnchorId = -1;
    juce::Point<double> statusPosition;
    std::map<int, juce::Point<double>> dragStartPositions;
    std::map<int, juce::Point<double>> dragWorkingPositions;
    std::map<int, juce::Point<double>> dragStartHomes;
    std::map<int, int> dragSides;
    juce::Point<double> dragReference;
    double lastDragTime = 0.0;

    bool rubberBandActive = false;
    juce::Point<float> rubberBandStart;
    juce::Rectangle<float> rubberBandRect;

    std::map<int, int> mirrorPairs;
    PlotMapping plotMapping;
    float hitRadius = 8.0f;
    bool eventGuard = false;
    bool active = false;

    tfe::SubscriptionToken splineChangedToken;
    tfe::SubscriptionToken laneSelectionToken;
};
} // namespace transfer_function_editor
