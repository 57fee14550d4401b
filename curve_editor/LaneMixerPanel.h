#pragma once

#include "curve_editor/EditingToolBase.h"
#include "curve_editor/LaneValueEditCard.h"
#include "editing/EventEmitter.h"
#include "widgets/ComboBoxPopupLookAndFeel.h"
#include "widgets/CustomScrollBarLookAndFeel.h"
#include "widgets/DisplayTick.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ui_core
{
class CompactComboBox;
class DepthThumb;
class IconButton;
class Rotary3DKnob;
class VerticalSlider;
} // namespace ui_core

namespace ui_components
{
class HarmonicBalanceDisplay;
}

namespace transfer_function_editor
{
// The strip in which the user mixes the lanes: one amount slider with a depth
// thumb and a name label per lane, add and remove buttons, the mixer-mode
// selector and the Morph knob. Reads the lane values straight from the lane
// mixer and changes them only through the controller.
class LaneMixerPanel : public EditingToolBase,
                       private juce::Slider::Listener,
                       private juce::ScrollBar::Listener
{
public:
    class SliderContainer;
    class ScrollNotifyViewport;

    static constexpr int refreshPeriodMs = 33;

    explicit LaneMixerPanel(Controllers::CurveEditorController& controller);
    ~LaneMixerPanel() override;

    std::function<void(int)> onMixerModeChanged;
    std::function<int()> getMixerMode;
    std::function<void(bool)> onScanModeChanged;
    std::function<void(double)> onMorphChanged;

    void activate(const Snapshot& snapshot) override;
    void deactivate() override;
    juce::String getStatusText() const override;
    void refreshStyle() override;

    // Pulls the lane values into the widgets; rebuilds when the lane count moved.
    void refresh();
    void setMixerModeDisplay(int mode);
    void setModulationEditMode(bool on);
    void setModulationSlot(int slot);
    ui_core::Rotary3DKnob& getMorphKnob() const noexcept { return *morphKnob; }

    bool isActive() const noexcept { return balanceDisplay != nullptr; }
    bool isScanMode() const noexcept { return scanMode; }
    bool isModulationMode() const noexcept { return modulationMode; }
    int getModulationSlot() const noexcept { return modulationSlot; }
    int getLaneCount() const noexcept { return laneCount; }
    int getDraggedLane() const noexcept { return draggedLane; }

    // Parts, for tests and the editor shell.
    ui_core::VerticalSlider* getSlider(int lane) const noexcept;
    ui_core::DepthThumb* getThumb(int lane) const noexcept;
    juce::Button* getLabel(int lane) const noexcept;
    juce::TextEditor* getNameEditor() const noexcept;
    ui_core::IconButton& getAddButton() const noexcept { return *addButton; }
    ui_core::IconButton& getRemoveButton() const noexcept { return *removeButton; }
    ui_core::CompactComboBox& getModeSelector() const noexcept { return *modeSelector; }
    LaneValueEditCard& getValueCard() const noexcept { return *valueCard; }
    juce::ScrollBar& getScrollBar() const noexcept { return *scrollBar; }
    juce::Viewport& getViewport() const noexcept;
    SliderContainer& getContainer() const noexcept { return *container; }
    ui_components::HarmonicBalanceDisplay* getBalanceDisplay() const noexcept { return balanceDisplay.get(); }

    // Opens the value card for a lane; the depth field is focused when asked
    // and editable.
    void showValueCard(int lane, bool focusDepth);
    void showMorphKnobContextMenu();
    void handleMorphKnobMenuResult(int itemId);
    void handleLabelRightClick(int lane);
    // The pointer entered or left lane's slider or thumb, or the Morph knob.
    void laneHovered(int lane, bool entered);
    void morphKnobHovered(bool entered);

    void resized() override;

    // Called with the Morph knob's menu when it is shown (tests read and pick from it).
    std::function<void(const juce::PopupMenu&, std::function<void(int)>)> menuPresenterForTests;

private:
    struct SliderMouseTracker;
    struct MorphKnobHoverListener;
    struct SliderFocusListener;

    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;

    void rebuildSliders();
    void closeLaneGestures();
    void createLaneWidgets();
    void wireSliderDepthCallbacks();
    void updateSliderTooltips();
    void updateModeLayout();
    void updateMorphPreview(int lane, double morph);
    void updateMorphPreviews(double morph, int skipLane);
    void updateMorphKnobTooltip();
    void updateScrollBar();
    void updateLaneButtons();
    void styleThumb(ui_core::DepthThumb& thumb) const;
    void createMouseTrackers();
    void deleteMouseTrackers();
    // What the value card shows for the lane: its amplitude, and its blend depth or
    // the modulation depth of the slot on show.
    double laneBase(int lane) const;
    double laneDepth(int lane) const;
    void commitBaseFromCard(int lane, double value);
    void commitDepthFromCard(int lane, double value);
    juce::String modulationStepName() const;
    juce::String depthStepName() const;
    // Ends a held depth thumb's drag as its step.
    void endThumbDrag();
    int sliderIndex(juce::Slider* slider) const;

    int laneCount = 0;
    std::vector<std::unique_ptr<ui_core::VerticalSlider>> sliders;
    std::vector<double> tooltipAmplitudes; // the amplitude each slider's tooltip shows
    std::vector<std::unique_ptr<ui_core::DepthThumb>> thumbs;
    std::unique_ptr<ui_components::HarmonicBalanceDisplay> balanceDisplay;
    int draggedLane = -1;
    std::unique_ptr<ScrollNotifyViewport> viewport;
    std::unique_ptr<SliderContainer> container;
    std::unique_ptr<juce::ScrollBar> scrollBar;
    std::unique_ptr<ui_core::CustomScrollBarLookAndFeel> scrollBarLook;
    std::unique_ptr<SliderFocusListener> focusListener;
    std::unique_ptr<ui_core::IconButton> addButton, removeButton;
    std::unique_ptr<ui_core::CompactComboBox> modeSelector;
    std::unique_ptr<ui_core::Rotary3DKnob> morphKnob;
    bool scanMode = false;
    // While active: the lane values, also those moved by the audio thread (modulation)
    // or restored from a snapshot, reach the widgets every 33 ms.
    std::unique_ptr<ui_core::DisplayTick> refreshTick;
    tfe::SubscriptionToken harmonicsToken, laneCountToken, selectionToken;
    std::unique_ptr<LaneValueEditCard> valueCard;
    int depthDragLane = -1;
    bool morphKnobDragging = false;
    bool modulationMode = false;
    int modulationSlot = 0;
    std::vector<std::unique_ptr<SliderMouseTracker>> mouseTrackers;
    std::unique_ptr<MorphKnobHoverListener> knobHoverListener;
    ui_core::ComboBoxPopupLookAndFeel popupLook;

    JUCE_DECLARE_WEAK_REFERENCEABLE(LaneMixerPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LaneMixerPanel)
};
} // namespace transfer_function_editor
