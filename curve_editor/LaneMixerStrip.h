#pragma once

#include "curve_editor/LaneMixerPanel.h"

namespace transfer_function_editor
{
// The lane columns of the lane mixer: the sliders and thumbs the panel owns,
// the name labels this strip owns, the in-place name editor and the scan
// highlight. Sets its own width from the width it is given.
class LaneMixerPanel::SliderContainer : public juce::Component
{
public:
    SliderContainer(std::vector<std::unique_ptr<ui_core::VerticalSlider>>& sliders,
                    std::vector<std::unique_ptr<ui_core::DepthThumb>>& thumbs,
                    Controllers::CurveEditorController& controller);
    ~SliderContainer() override;

    std::function<void(int lane)> onLabelRightClicked;

    void rebuildLabels();
    void setSelectedLabel(int index);
    // Gives every label its lane's name again: loads, restores and undo rewrite
    // names without a rename of their own.
    void syncLabelTexts();
    void updateScanHighlight();
    void setDepthThumbsVisible(bool visible);
    void syncDepthThumbs(int skipLane, bool modulation, int slot);
    void beginInlineRename(int lane);
    void endInlineRename(bool commit);

    // Lays the columns out for the width and height given and sets the width it needs.
    void layoutFor(int availableWidth, int height);
    void setSlidersVisible(bool visible) { slidersVisible = visible; }
    void setScanPosition(double position) { scanPosition = position; }
    void setScanHighlight(bool on) { scanHighlight = on; }
    void setViewport(juce::Viewport* v) { viewport = v; }

    juce::Button* getLabel(int lane) const noexcept;
    int getNumLabels() const noexcept { return (int) labels.size(); }
    juce::TextEditor* getNameEditor() const noexcept { return nameEditor.get(); }
    int getRenameLane() const noexcept { return renameLane; }
    juce::String labelTextFor(int lane) const;

    void handleLabelClick(int lane);
    void handleLabelRightClick(int lane);

    void paintOverChildren(juce::Graphics& g) override;

private:
    class LaneLabelButton;
    struct LabelMouseListener;

    int thumbColumnWidth() const;

    std::vector<std::unique_ptr<ui_core::VerticalSlider>>& sliders;
    std::vector<std::unique_ptr<ui_core::DepthThumb>>& thumbs;
    Controllers::CurveEditorController& controller;
    std::vector<std::unique_ptr<LaneLabelButton>> labels;
    std::vector<std::unique_ptr<LabelMouseListener>> labelListeners;
    tfe::SubscriptionToken selectionToken, renameToken;
    std::unique_ptr<juce::TextEditor> nameEditor;
    int renameLane = -1;
    double scanPosition = 0.0;
    bool scanHighlight = false;
    bool suppressNextClick = false;
    bool slidersVisible = true;
    int lastHeight = 0;
    juce::Viewport* viewport = nullptr;
};

// A viewport that reports every change of its visible area.
class LaneMixerPanel::ScrollNotifyViewport : public juce::Viewport
{
public:
    std::function<void()> onVisibleAreaChanged;
    void visibleAreaChanged(const juce::Rectangle<int>&) override
    {
        if (onVisibleAreaChanged)
            onVisibleAreaChanged();
    }
};
} // namespace transfer_function_editor
