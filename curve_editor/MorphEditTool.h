#pragma once

#include "curve_editor/EditingToolBase.h"
#include "curve_editor/PlotMapping.h"
#include "editing/EventEmitter.h"
#include "engine/SplineAnchorPoint.h"

#include <functional>
#include <vector>

namespace transfer_function_editor
{
// Records a morph gesture for a spline anchor: press an anchor of the selected
// spline lane, drag it along the path, release; the path becomes the anchor's
// gesture in one step "Record Morph Gesture" (mirrored onto its partner under odd
// symmetry). The panel owns it and lays it over the curve view; it paints nothing.
// Message thread.
class MorphEditTool : public EditingToolBase
{
public:
    explicit MorphEditTool(Controllers::CurveEditorController& controller);
    ~MorphEditTool() override;

    std::function<void(const juce::MouseEvent&, int)> onRightClick;
    std::function<void(int lane, int anchor, int mirror)> onRecordingChanged;
    std::function<void(int)> onHoveredAnchorChanged;
    std::function<void(int)> onActiveAnchorChanged;

    // The panel calls these when it shows and hides the tool: a recording never
    // outlives the tool's visibility or the lane it started on.
    void activate(const Snapshot& snapshot) override;
    void deactivate() override;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    // Disabled mid-recording, the recording ends as its release would.
    void enablementChanged() override;

    void setPlotMapping(const PlotMapping& mapping) noexcept { plotMapping = mapping; }
    const PlotMapping& getPlotMapping() const noexcept { return plotMapping; }
    void setHitRadius(float radius) noexcept { hitRadius = radius; }

    // The selected lane's anchor nearest to a point within the hit radius, -1 for none.
    int hitTestAnchor(juce::Point<float> point) const;

    bool isRecording() const noexcept { return recording; }
    int getRecordingAnchor() const noexcept { return anchorIndex; }
    int getRecordingMirror() const noexcept { return mirrorIndex; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }
    const std::vector<dsp_core::MorphGestureSample>& getSamples() const noexcept { return samples; }
    bool isSamplingStopped() const noexcept { return samplingStopped; }

    static constexpr int maxSamples = 256;
    static constexpr double maxRecordingMs = 5000.0;
    static constexpr double anchorGap = 0.001;

private:
    bool recordingTargetValid() const;
    // The recorded lane's anchors, read under the lane lock; empty when the lane,
    // the anchor or its mirror is gone (a host restore may replace them mid-drag).
    std::vector<dsp_core::SplineAnchorPoint> laneAnchorsCopy() const;
    juce::Point<double> limitToNeighbours(juce::Point<double> p) const;
    // Ends a recording as its release does: the path so far becomes the anchor's
    // gesture in one step, or nothing moved and the press is undone.
    void finishRecording();
    void endRecording(bool revert);
    void setHovered(int index);
    void setActive(int index);

    PlotMapping plotMapping;
    float hitRadius = 8.0f;
    bool recording = false;
    int anchorIndex = -1;
    int mirrorIndex = -1;
    int laneIndex = -1;
    int hoveredIndex = -1;
    int activeIndex = -1;
    juce::Point<double> startPosition;
    double startTime = 0.0;
    std::vector<dsp_core::MorphGestureSample> samples;
    bool samplingStopped = false;
    tfe::SubscriptionToken laneSelectionToken;
};
} // namespace transfer_function_editor
