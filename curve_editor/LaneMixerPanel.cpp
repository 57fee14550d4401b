/*
 * Shows the lane mixer as a horizontal strip of per-lane vertical sliders with depth thumbs inside
 * a scrolled container, plus add/remove buttons, a mode selector and a morph knob. Slider, thumb
 * and value-card edits all go through the controller's beginGesture, setGestureOwner and
 * commitGesture, so each edit becomes one step that other operations can close first. refresh
 * pulls amplitudes and depths from the lane mixer; it runs on HarmonicsChanged and on a display
 * tick while the panel is active, and a lane count change rebuilds every lane widget. activate
 * adds the balance display and per-lane hover trackers, and deactivate removes them. The mode
 * selector switches between Scan, where sliders hide and the knob moves a scan highlight, and the
 * other modes, where sliders show morph previews.
 */
#include "curve_editor/LaneMixerPanel.h"

#include "curve_editor/LaneMixerStrip.h"
#include "editing/CurveEditorController.h"
#include "panels/HarmonicBalanceDisplay.h"
#include "widgets/DesignTokens.h"
#include "widgets/OverlayHost.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

#include <cmath>

namespace transfer_function_editor
{
namespace
{
using GestureStart = Controllers::CurveEditorController::GestureStart;

constexpr const char* plusIconSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#000000" stroke-width="1.5" stroke-linecap="round">)"
    R"(<path d="M8 3 V13 M3 8 H13"/></svg>)";
constexpr const char* minusIconSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" stroke="#000000" stroke-width="1.5" stroke-linecap="round">)"
    R"(<path d="M3 8 H13"/></svg>)";

// The expression works out to 14.14 + 26 + 4.5 = 44.64, rounded up to 45; resized gives the knob
// knobHeight + 1 pixels.
constexpr int knobHeight = 45; // ceil(|cos(3 pi / 4)| * 20 + 26 + 4.5)

// Used both at construction and in refreshStyle, so a theme change gives the add and remove
// buttons the same padding and icon size again.
ui_core::IconButton::Style smallIconStyle()
{
    auto s = ui_core::makeSubtleIconButtonStyle();
    s.iconPadding = 2;
    s.iconSize = 12;
    return s;
}

} // namespace

// Carries a fixed lane index, so trackers are deleted and recreated whenever the lane widgets are
// rebuilt; one tracker listens on both the slider and the thumb of its lane.
struct LaneMixerPanel::SliderMouseTracker : juce::MouseListener
{
    SliderMouseTracker(LaneMixerPanel& p, int i) : panel(p), lane(i) {}
    void mouseEnter(const juce::MouseEvent&) override { panel.laneHovered(lane, true); }
    void mouseExit(const juce::MouseEvent&) override { panel.laneHovered(lane, false); }
    LaneMixerPanel& panel;
    int lane;
};

// Added to the knob with nested children included, so hovering any child part of the knob counts;
// a right-button press opens the morph context menu.
struct LaneMixerPanel::MorphKnobHoverListener : juce::MouseListener
{
    explicit MorphKnobHoverListener(LaneMixerPanel& p) : panel(p) {}
    void mouseEnter(const juce::MouseEvent&) override { panel.morphKnobHovered(true); }
    void mouseExit(const juce::MouseEvent&) override { panel.morphKnobHovered(false); }
    void mouseDown(const juce::MouseEvent& e) override
    {
        if (e.mods.isRightButtonDown())
            panel.showMorphKnobContextMenu();
    }
    LaneMixerPanel& panel;
};

// Scrolls the strip just enough to show a lane control that took the focus.
struct LaneMixerPanel::SliderFocusListener : juce::FocusChangeListener
{
    SliderFocusListener(juce::Viewport& v, juce::Component& c) : viewport(v), container(c) {}

    // The focused control's bounds are converted from its parent into container coordinates.
    // Example: view at x 100 with width 300 and a control spanning 380..420: 420 > 400, so the
    // view moves to x 120; a control starting at 80 moves it to 80; a control already inside the
    // view causes no scroll.
    void globalFocusChanged(juce::Component* focused) override
    {
        if (focused == nullptr || focused == &container || !container.isParentOf(focused))
            return;
        const auto area = container.getLocalArea(focused->getParentComponent(), focused->getBounds());
        const int viewX = viewport.getViewPositionX();
        const int viewWidth = viewport.getViewWidth();
        if (area.getX() < viewX)
            viewport.setViewPosition(area.getX(), viewport.getViewPositionY());
        else if (area.getRight() > viewX + viewWidth)
            viewport.setViewPosition(area.getRight() - viewWidth, viewport.getViewPositionY());
    }

    juce::Viewport& viewport;
    juce::Component& container;
};

LaneMixerPanel::LaneMixerPanel(Controllers::CurveEditorController& c) : EditingToolBase(c)
{
    laneCount = controller.getLaneMixer().getNumLanes();
    // Lane widgets exist before the container is built from the sliders and thumbs vectors.
    createLaneWidgets();

    viewport = std::make_unique<ScrollNotifyViewport>();
    container = std::make_unique<SliderContainer>(sliders, thumbs, controller);
    viewport->setScrollBarsShown(false, false, false, true);
    // false means the viewport does not delete the container; the panel owns it, and the
    // destructor detaches it before the members go.
    viewport->setViewedComponent(container.get(), false);
    container->setViewport(viewport.get());
    addAndMakeVisible(*viewport);
    container->onLabelRightClicked = [this](int lane) { handleLabelRightClick(lane); };

    scrollBar = std::make_unique<juce::ScrollBar>(false);
    scrollBar->setAutoHide(true);
    scrollBarLook = std::make_unique<ui_core::CustomScrollBarLookAndFeel>(ui_core::makeScrollBarStyle());
    scrollBar->setLookAndFeel(scrollBarLook.get());
    scrollBar->addListener(this);
    addChildComponent(*scrollBar);
    // The viewport's own bars are hidden while horizontal scrolling stays allowed, so this
    // callback keeps the separate scroll bar in step with the view.
    viewport->onVisibleAreaChanged = [this] { updateScrollBar(); };

    focusListener = std::make_unique<SliderFocusListener>(*viewport, *container);
    // Registered with the Desktop for the whole application, so the destructor must remove it
    // before focusListener is destroyed.
    juce::Desktop::getInstance().addFocusChangeListener(focusListener.get());

    laneCountToken = controller.subscribe<tfe::events::LaneCountChanged>(
        [this](const tfe::events::LaneCountChanged&)
        {
            rebuildSliders();
            updateLaneButtons();
        });

    addButton = std::make_unique<ui_core::IconButton>("addLane");
    addButton->setStyle(smallIconStyle());
    addButton->setIcon(plusIconSvg);
    addButton->setTooltip("Add Lane (+)");
    addButton->onClick = [this] { controller.addLane(controller.getSelectedLane()); };
    addAndMakeVisible(*addButton);
    removeButton = std::make_unique<ui_core::IconButton>("removeLane");
    removeButton->setStyle(smallIconStyle());
    removeButton->setIcon(minusIconSvg);
    removeButton->setTooltip("Remove Lane (-)");
    removeButton->onClick = [this]
    {
        const int selected = controller.getSelectedLane();
        // With no selection (a negative index) the last lane is removed, e.g. lane 3 of 4.
        controller.removeLane(selected >= 0 ? selected : controller.getLaneMixer().getNumLanes() - 1);
    };
    addAndMakeVisible(*removeButton);

    selectionToken = controller.subscribe<tfe::events::LaneSelectionChanged>(
        [this](const tfe::events::LaneSelectionChanged&)
        { removeButton->setEnabled(controller.getLaneMixer().getNumLanes() > 1); });
    updateLaneButtons();

    modeSelector = std::make_unique<ui_core::CompactComboBox>();
    modeSelector->setStyle(ui_core::makeInlineComboBoxStyle());
    // Item ids are 1-based: the mode passed out is id - 1 (Blend 0, Scan 1, Series 2),
    // setMixerModeDisplay adds 1 back, and id 2 is tested as Scan throughout.
    modeSelector->addItem("Blend", 1);
    modeSelector->addItem("Scan", 2);
    modeSelector->addItem("Series", 3);
    modeSelector->setSelectedId(1);
    modeSelector->setTooltip("Morph: Blend mixes lanes by amplitude. Scan sweeps across lanes like a wavetable. "
                             "Series chains lanes: y = F(G(H(...(x)))), slider = drive gain (0.5 = unity).");
    modeSelector->onChange = [this](int id)
    {
        if (onMixerModeChanged)
            onMixerModeChanged(id - 1);
        updateModeLayout();
    };
    addAndMakeVisible(*modeSelector);

    morphKnob = std::make_unique<ui_core::Rotary3DKnob>();
    morphKnob->setStyle(ui_core::makeRotary3DKnobStyle());
    morphKnob->setRange(0.0, 1.0);
    morphKnob->setValueFormat(ui_core::ValueFormat::percentOf(100.0));
    morphKnob->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    // In Scan the raw value moves the scan highlight; in the other modes every lane's preview is
    // recomputed from the knob's display value.
    morphKnob->onValueChange = [this]
    {
        if (scanMode)
        {
            container->setScanPosition(morphKnob->getValue());
            container->updateScanHighlight();
        }
        else
        {
            updateMorphPreviews(morphKnob->getDisplayValue(), -1);
        }
        updateMorphKnobTooltip();
    };
    // The flag lets getStatusText show the knob's tooltip for as long as a drag lasts.
    morphKnob->onDragStart = [this] { morphKnobDragging = true; };
    morphKnob->onDragEnd = [this] { morphKnobDragging = false; };
    addAndMakeVisible(*morphKnob);
    knobHoverListener = std::make_unique<MorphKnobHoverListener>(*this);
    morphKnob->addMouseListener(knobHoverListener.get(), true);

    valueCard = std::make_unique<LaneValueEditCard>();
    valueCard->onBaseCommitted = [this](int lane, double v) { commitBaseFromCard(lane, v); };
    valueCard->onDepthCommitted = [this](int lane, double v) { commitDepthFromCard(lane, v); };
    // The card reads through these callbacks, so it shows the mixer's current values, and in
    // modulation mode the current slot's depth.
    valueCard->readBase = [this](int lane) { return laneBase(lane); };
    valueCard->readDepth = [this](int lane) { return laneDepth(lane); };

    popupLook.setStyle(ui_core::makeDropdownStyle().popup);
    container->rebuildLabels();
    wireSliderDepthCallbacks();
    refresh();
}

LaneMixerPanel::~LaneMixerPanel()
{
    // The tick stops first so no refresh runs while the panel is torn down; open lane gestures are
    // closed while the panel still listens to its sliders.
    refreshTick.reset();
    juce::Desktop::getInstance().removeFocusChangeListener(focusListener.get());
    morphKnob->removeMouseListener(knobHoverListener.get());
    deleteMouseTrackers();
    closeLaneGestures();
    for (auto& slider : sliders)
        slider->removeListener(this);
    scrollBar->removeListener(this);
    scrollBar->setLookAndFeel(nullptr);
    // The card lives in the overlay host, which the panel does not own, so it is removed from
    // there by hand.
    if (auto* parent = valueCard->getParentComponent())
        parent->removeChildComponent(valueCard.get());
    viewport->setViewedComponent(nullptr, false);
}

juce::Viewport& LaneMixerPanel::getViewport() const noexcept
{
    return *viewport;
}

ui_core::VerticalSlider* LaneMixerPanel::getSlider(int lane) const noexcept
{
    // Out-of-range lanes, including the idle index -1, give nullptr, which endThumbDrag relies on.
    return lane >= 0 && lane < (int) sliders.size() ? sliders[(size_t) lane].get() : nullptr;
}

ui_core::DepthThumb* LaneMixerPanel::getThumb(int lane) const noexcept
{
    return lane >= 0 && lane < (int) thumbs.size() ? thumbs[(size_t) lane].get() : nullptr;
}

juce::Button* LaneMixerPanel::getLabel(int lane) const noexcept
{
    return container->getLabel(lane);
}

juce::TextEditor* LaneMixerPanel::getNameEditor() const noexcept
{
    return container->getNameEditor();
}

void LaneMixerPanel::styleThumb(ui_core::DepthThumb& thumb) const
{
    const auto& p = ui_core::getThemePalette();
    thumb.baseColour = p[18];
    // The depth colour depends on modulationMode, so this runs again for every thumb on a mode
    // switch and on a theme change.
    thumb.depthColour = modulationMode ? p[8] : p[45];
    thumb.handleSize = 9.0f;
    thumb.lineWidth = 2.0f;
    thumb.margin = 2.5f;
    thumb.repaint();
}

// Appends laneCount slider/thumb pairs, so the vectors must be empty first, as at construction and
// after rebuildSliders clears them. Sliders run 0..1 with no step and linear skew; thumb depths
// run -1..1.
void LaneMixerPanel::createLaneWidgets()
{
    for (int i = 0; i < laneCount; ++i)
    {
        auto slider = std::make_unique<ui_core::VerticalSlider>(ui_core::makeVerticalSliderStyle());
        slider->setRange(0.0, 1.0, 0.0);
        slider->setSkewFactor(1.0);
        slider->setTooltip("amount");
        auto sliderStyle = slider->getStyle();
        // The label is cleared from the slider style; labels come from the container's
        // rebuildLabels.
        sliderStyle.label = {};
        slider->setStyle(sliderStyle);
        slider->textEntry.style = ui_core::makeSliderTextEntryStyle();
        slider->textEntry.format = ui_core::ValueFormat::plainNumber(2);
        slider->addListener(this);
        sliders.push_back(std::move(slider));

        auto thumb = std::make_unique<ui_core::DepthThumb>();
        thumb->rangeMin = -1.0;
        thumb->rangeMax = 1.0;
        styleThumb(*thumb);
        thumbs.push_back(std::move(thumb));
    }
}

// Trackers and gestures are closed while the old widgets still exist, since both work by lane
// index into these vectors. The drag indices go back to -1 so none points into the new widgets,
// and the tooltip cache is cleared so every new slider gets its text.
void LaneMixerPanel::rebuildSliders()
{
    valueCard->dismiss();
    deleteMouseTrackers();
    closeLaneGestures();
    for (auto& slider : sliders)
    {
        slider->removeListener(this);
        container->removeChildComponent(slider.get());
    }
    for (auto& thumb : thumbs)
        container->removeChildComponent(thumb.get());
    sliders.clear();
    thumbs.clear();
    tooltipAmplitudes.clear();
    draggedLane = -1;
    depthDragLane = -1;

    laneCount = controller.getLaneMixer().getNumLanes();
    createLaneWidgets();
    container->rebuildLabels();
    container->setSlidersVisible(!scanMode);
    container->layoutFor(viewport->getWidth(), viewport->getHeight());
    wireSliderDepthCallbacks();
    // In modulation mode the thumbs stay revealed for every lane, not only on hover.
    if (modulationMode)
        for (auto& thumb : thumbs)
        {
            styleThumb(*thumb);
            if (!scanMode)
            {
                thumb->sliderHovered = true;
                thumb->setRevealed(true);
            }
        }
    // Trackers exist only between activate and deactivate, which is when balanceDisplay is set.
    if (balanceDisplay != nullptr)
        createMouseTrackers();
    if (getMixerMode)
        setMixerModeDisplay(getMixerMode());
    // laneCount now matches the mixer, so this refresh does not rebuild again.
    refresh();
    resized();
}

void LaneMixerPanel::updateLaneButtons()
{
    const int lanes = controller.getLaneMixer().getNumLanes();
    // Add is disabled at the mixer's lane maximum and remove at a single lane.
    addButton->setEnabled(lanes < dsp_core::LaneMixer::maxLanes);
    removeButton->setEnabled(lanes > 1);
}

// The callbacks capture the lane index and a reference to the thumb, so they are rewired after
// every rebuild.
void LaneMixerPanel::wireSliderDepthCallbacks()
{
    for (int i = 0; i < (int) thumbs.size(); ++i)
    {
        auto& thumb = *thumbs[(size_t) i];
        // The owner callback lets the controller end this drag before a lane operation, tool
        // switch, undo or redo.
        thumb.onDragStart = [this, i, &thumb]
        {
            depthDragLane = i;
            controller.beginGesture();
            // The thumb owns the gesture: a lane operation, a tool switch, undo or
            // redo ends its drag first, so the drag is a step of its own.
            controller.setGestureOwner([&thumb] { thumb.endDrag(); }, depthStepName());
        };
        // In modulation mode the value goes to the current slot and no preview changes; otherwise
        // it sets the blend depth and, outside Scan, recomputes that lane's preview.
        thumb.onDepthChange = [this, i](double v)
        {
            if (modulationMode)
            {
                controller.setLaneModulationDepth(i, modulationSlot, v);
                return;
            }
            controller.setLaneBlendDepth(i, v);
            if (!scanMode)
                updateMorphPreview(i, morphKnob->getDisplayValue());
        };
        thumb.onDragEnd = [this]
        {
            depthDragLane = -1;
            controller.commitGesture(depthStepName());
        };
        // The knob is highlighted while a thumb is hovered only when the thumbs edit blend depth
        // outside Scan; the equality check avoids repainting for no change.
        thumb.onHoverChange = [this](bool hovered)
        {
            if (morphKnob == nullptr || scanMode || modulationMode || morphKnob->highlighted == hovered)
                return;
            morphKnob->highlighted = hovered;
            morphKnob->repaint();
        };
        thumb.onDoubleClick = [this, i] { showValueCard(i, true); };
        if (i < (int) sliders.size())
            sliders[(size_t) i]->onDoubleClick = [this, i] { showValueCard(i, false); };
    }
}

juce::String LaneMixerPanel::modulationStepName() const
{
    // The slot is shown 1-based: slot 1 gives "Adjust Slot 2 Lane Mod Depth".
    return "Adjust Slot " + juce::String(modulationSlot + 1) + " Lane Mod Depth";
}

juce::String LaneMixerPanel::depthStepName() const
{
    // The name is used at drag start and at commit; setModulationEditMode ends a drag before
    // modulationMode changes, so the two names agree.
    return modulationMode ? modulationStepName() : juce::String("Adjust Lane Depth");
}

void LaneMixerPanel::endThumbDrag()
{
    // Does nothing while no depth drag is running, because getThumb(-1) is nullptr.
    if (auto* thumb = getThumb(depthDragLane))
        thumb->endDrag();
}

// A linear search; -1 for a slider not in the current set.
int LaneMixerPanel::sliderIndex(juce::Slider* slider) const
{
    for (int i = 0; i < (int) sliders.size(); ++i)
        if (sliders[(size_t) i].get() == slider)
            return i;
    return -1;
}

void LaneMixerPanel::closeLaneGestures()
{
    // A drag, wheel burst or key run still open on a lane becomes its step
    // while the panel still listens; a depth drag is committed as it stands.
    for (auto& slider : sliders)
        slider->getGesture().close();
    endThumbDrag();
}

void LaneMixerPanel::sliderDragStarted(juce::Slider* slider)
{
    const int i = sliderIndex(slider);
    if (i < 0)
        return;
    // A typed value ends the typing's edit; a drag, wheel burst or key run starts one.
    auto& gesture = sliders[(size_t) i]->getGesture();
    // A drag that begins while typed text is being committed closes the typing's edit; otherwise a
    // new step starts.
    controller.beginGesture(gesture.isCommittingTyped() ? GestureStart::endOfEdit : GestureStart::newStep);
    draggedLane = i;
    // The slider owns the gesture: a lane operation, undo or redo closes it first.
    auto* owner = sliders[(size_t) i].get();
    controller.setGestureOwner([owner] { owner->getGesture().close(); }, "Adjust Harmonics");
}

void LaneMixerPanel::sliderDragEnded(juce::Slider* slider)
{
    // An end with no matching start, or from a slider no longer in the set, is ignored.
    if (sliderIndex(slider) < 0 || draggedLane < 0)
        return;
    draggedLane = -1;
    controller.commitGesture("Adjust Harmonics");
}

void LaneMixerPanel::sliderValueChanged(juce::Slider* slider)
{
    const int i = sliderIndex(slider);
    if (i < 0)
        return;
    const double value = slider->getValue();
    // Arrow keys and typed entry change the value outside a drag: each such
    // change is its own step, complete at once, which ends no other control's edit.
    const bool ownStep = draggedLane != i && !controller.isGestureOpen();
    if (ownStep)
        controller.beginGesture(GestureStart::endOfEdit);
    controller.setLaneAmplitude(i, value);
    if (ownStep)
        controller.commitGesture("Adjust Harmonics");
    if (i < (int) thumbs.size())
    {
        // The thumb's base mirrors the slider, so its depth line is drawn from the new amplitude.
        thumbs[(size_t) i]->baseValue = value;
        thumbs[(size_t) i]->repaint();
    }
    if (!scanMode)
        updateMorphPreview(i, morphKnob->getDisplayValue());
    updateSliderTooltips();
}

// Subscribes to harmonic changes, adds the balance display and hover trackers, then starts a tick
// that calls refresh every refreshPeriodMs.
void LaneMixerPanel::activate(const Snapshot&)
{
    harmonicsToken = controller.subscribe<tfe::events::HarmonicsChanged>(
        [this](const tfe::events::HarmonicsChanged&) { refresh(); });
    balanceDisplay = std::make_unique<ui_components::HarmonicBalanceDisplay>();
    addAndMakeVisible(*balanceDisplay);
    createMouseTrackers();
    resized();
    refresh();
    refreshTick = std::make_unique<ui_core::DisplayTick>(*this, refreshPeriodMs, [this] { refresh(); });
}

// Reverses activate; afterwards laneHovered skips the display and rebuildSliders creates no
// trackers.
void LaneMixerPanel::deactivate()
{
    refreshTick.reset();
    valueCard->dismiss();
    harmonicsToken = {};
    deleteMouseTrackers();
    balanceDisplay.reset();
}

void LaneMixerPanel::createMouseTrackers()
{
    // Old trackers go first, so no lane ever has two listeners; each new tracker is added to both
    // the slider and the thumb of its lane.
    deleteMouseTrackers();
    for (int i = 0; i < (int) sliders.size(); ++i)
    {
        auto tracker = std::make_unique<SliderMouseTracker>(*this, i);
        sliders[(size_t) i]->addMouseListener(tracker.get(), false);
        if (i < (int) thumbs.size())
            thumbs[(size_t) i]->addMouseListener(tracker.get(), false);
        mouseTrackers.push_back(std::move(tracker));
    }
}

void LaneMixerPanel::deleteMouseTrackers()
{
    // The bounds checks let this run even if the tracker list and the widget vectors differ in
    // length.
    for (int i = 0; i < (int) mouseTrackers.size(); ++i)
    {
        if (i < (int) sliders.size())
            sliders[(size_t) i]->removeMouseListener(mouseTrackers[(size_t) i].get());
        if (i < (int) thumbs.size())
            thumbs[(size_t) i]->removeMouseListener(mouseTrackers[(size_t) i].get());
    }
    mouseTrackers.clear();
}

void LaneMixerPanel::laneHovered(int lane, bool entered)
{
    if (balanceDisplay != nullptr)
        balanceDisplay->setHoveredLane(entered ? lane : -1);
    if (scanMode)
        return;
    if (auto* thumb = getThumb(lane))
    {
        // In modulation mode the thumb keeps its hovered look after the mouse leaves.
        thumb->sliderHovered = entered || modulationMode;
        thumb->setRevealed(true);
        thumb->repaint();
    }
}

void LaneMixerPanel::morphKnobHovered(bool entered)
{
    if (scanMode || modulationMode)
        return;
    // Outside Scan and modulation editing, the depth thumbs show only while the knob is hovered.
    container->setDepthThumbsVisible(entered);
}

void LaneMixerPanel::refresh()
{
    auto& mixer = controller.getLaneMixer();
    // A lane count that differs from the widgets rebuilds them; rebuildSliders ends with its own
    // refresh, so this returns.
    if (mixer.getNumLanes() != laneCount)
    {
        rebuildSliders();
        updateLaneButtons();
        return;
    }
    const auto viewPosition = viewport->getViewPosition();
    for (int i = 0; i < (int) sliders.size(); ++i)
        if (i != draggedLane)
            sliders[(size_t) i]->setValue(mixer.getLane(i).amplitude.load(), juce::dontSendNotification);
    container->syncDepthThumbs(draggedLane, modulationMode, modulationSlot);
    container->syncLabelTexts();
    if (!scanMode)
        updateMorphPreviews(morphKnob->getDisplayValue(), draggedLane);
    // The view position is saved before the updates and put back after them, so a refresh keeps
    // the strip where the user scrolled it.
    viewport->setViewPosition(viewPosition);
    updateSliderTooltips();
}

void LaneMixerPanel::updateSliderTooltips()
{
    auto& mixer = controller.getLaneMixer();
    const int count = juce::jmin((int) sliders.size(), mixer.getNumLanes());
    // New entries start at -1, which marks a slider with no text yet.
    tooltipAmplitudes.resize(sliders.size(), -1.0);
    for (int i = 0; i < count; ++i)
    {
        // Formatting a hundred texts every 33 ms is the refresh's main cost:
        // only a moved amplitude gets a new text.
        const double amplitude = mixer.getLane(i).amplitude.load();
        if (tooltipAmplitudes[(size_t) i] == amplitude)
            continue;
        tooltipAmplitudes[(size_t) i] = amplitude;
        auto& slider = *sliders[(size_t) i];
        slider.setTooltip("Lane " + juce::String(i) + " Amount: " + slider.textEntry.textFor(amplitude));
    }
}

void LaneMixerPanel::updateMorphPreview(int lane, double morph)
{
    if (scanMode || lane < 0 || lane >= (int) sliders.size())
        return;
    auto& mixer = controller.getLaneMixer();
    if (!mixer.isValidLane(lane))
        return;
    const auto& l = mixer.getLane(lane);
    // Example: amplitude 0.4, blend depth 0.5, morph 0.6 and both modulator terms 0 give 0.7; a
    // sum of -0.2 shows as 0 and one of 1.3 as 1. The slider repaints only when the preview
    // changes.
    double w = l.amplitude.load() + l.blendDepth.load() * morph + mixer.getModulatorValue(0) * l.modulationDepth[0].load()
             + mixer.getModulatorValue(1) * l.modulationDepth[1].load();
    w = juce::jlimit(0.0, 1.0, juce::jmax(w, 0.0));
    auto& slider = *sliders[(size_t) lane];
    if (slider.displayValue != w)
    {
        slider.displayValue = w;
        slider.repaint();
    }
}

void LaneMixerPanel::updateMorphPreviews(double morph, int skipLane)
{
    // skipLane lets refresh leave the dragged lane's preview alone.
    const int count = juce::jmin(controller.getLaneMixer().getNumLanes(), (int) sliders.size());
    for (int i = 0; i < count; ++i)
        if (i != skipLane)
            updateMorphPreview(i, morph);
}

void LaneMixerPanel::updateMorphKnobTooltip()
{
    const int id = modeSelector->getSelectedId();
    const char* text = id == 2   ? "Scan between curves like a wavetable"
                       : id == 3 ? "Modulate each lane's drive gain (via per-lane depth)"
                                 : "Blend each curve toward its maximum depth";
    // Example: a knob value of 0.42 in Blend gives "Morph: 42%" followed by a separator and the
    // Blend text.
    morphKnob->setTooltip("Morph: " + juce::String(juce::roundToInt(morphKnob->getValue() * 100.0)) + "%  "
                          + juce::String::fromUTF8("\xe2\x80\x94") + "  " + text);
}

void LaneMixerPanel::setMixerModeDisplay(int mode)
{
    // The mode index is 0-based and the selector ids are 1-based.
    modeSelector->setSelectedId(mode + 1);
    updateModeLayout();
}

void LaneMixerPanel::updateModeLayout()
{
    // Scan is id 2; the other ids share the slider layout.
    const bool scan = modeSelector->getSelectedId() == 2;
    const bool changed = scan != scanMode;
    scanMode = scan;
    for (auto& slider : sliders)
        slider->setVisible(!scan);
    morphKnob->setVisible(true);
    updateMorphKnobTooltip();
    container->setSlidersVisible(!scan);
    if (scan)
    {
        container->setDepthThumbsVisible(false);
        // Clearing the previews makes the sliders drop their preview value while they are hidden.
        for (auto& slider : sliders)
            if (slider->displayValue.has_value())
            {
                slider->displayValue.reset();
                slider->repaint();
            }
        container->setScanPosition(morphKnob->getValue());
        container->setScanHighlight(true);
    }
    else
    {
        container->setScanHighlight(false);
        updateMorphPreviews(morphKnob->getDisplayValue(), -1);
        if (modulationMode)
            for (auto& thumb : thumbs)
            {
                thumb->sliderHovered = true;
                thumb->setRevealed(true);
            }
    }
    container->updateScanHighlight();
    container->layoutFor(viewport->getWidth(), viewport->getHeight());
    resized();
    // The parent is told only when Scan actually turned on or off; onScanModeChanged, when set,
    // replaces the parent's resized.
    if (changed)
    {
        if (onScanModeChanged)
            onScanModeChanged(scan);
        else if (auto* parent = getParentComponent())
            parent->resized();
    }
}

void LaneMixerPanel::setModulationEditMode(bool on)
{
    if (on == modulationMode)
        return;
    // A thumb drag ends on the depth it began on, before the thumbs edit another.
    endThumbDrag();
    modulationMode = on;
    for (auto& thumb : thumbs)
        styleThumb(*thumb);
    // -1 skips no lane, so every thumb takes the depth of the new mode.
    container->syncDepthThumbs(-1, modulationMode, modulationSlot);
    if (!scanMode)
        container->setDepthThumbsVisible(on);
}

void LaneMixerPanel::setModulationSlot(int slot)
{
    // Only slots 0 and 1 are accepted, matching the two modulation depths per lane; anything else
    // is ignored.
    if ((slot != 0 && slot != 1) || slot == modulationSlot)
        return;
    if (modulationMode)
        endThumbDrag();
    modulationSlot = slot;
    if (modulationMode)
        container->syncDepthThumbs(-1, modulationMode, modulationSlot);
}

void LaneMixerPanel::showValueCard(int lane, bool focusDepth)
{
    if (valueCard == nullptr || lane < 0 || lane >= (int) sliders.size())
        return;
    auto* top = ui_core::findOverlayHost(*this);
    // The card is moved into the overlay host and anchored at the slider's bounds converted into
    // the host's coordinates; focusDepth is true when a thumb was double-clicked.
    if (valueCard->getParentComponent() != top)
        top->addChildComponent(*valueCard);
    const auto anchor = top->getLocalArea(sliders[(size_t) lane]->getParentComponent(), sliders[(size_t) lane]->getBounds());
    valueCard->showForLane(lane, focusDepth, anchor, juce::String(lane), laneBase(lane), laneDepth(lane), !scanMode);
}

double LaneMixerPanel::laneBase(int lane) const
{
    const auto& mixer = controller.getLaneMixer();
    // An invalid lane reads as 0.
    return mixer.isValidLane(lane) ? mixer.getLane(lane).amplitude.load() : 0.0;
}

double LaneMixerPanel::laneDepth(int lane) const
{
    const auto& mixer = controller.getLaneMixer();
    // In modulation mode the depth comes from the controller for the current slot, otherwise from
    // the lane's blend depth.
    return modulationMode ? controller.getLaneModulationDepth(lane, modulationSlot)
                          : (mixer.isValidLane(lane) ? mixer.getLane(lane).blendDepth.load() : 0.0);
}

// A value committed on a lane's card ends that card's edit: it is recorded at once
// and leaves another control's drag be.
void LaneMixerPanel::commitBaseFromCard(int lane, double value)
{
    controller.beginGesture(GestureStart::endOfEdit);
    controller.setLaneAmplitude(lane, value);
    controller.commitGesture("Adjust Harmonics");
    refresh();
    if (!scanMode)
        updateMorphPreview(lane, morphKnob->getDisplayValue());
}

void LaneMixerPanel::commitDepthFromCard(int lane, double value)
{
    controller.beginGesture(GestureStart::endOfEdit);
    if (modulationMode)
    {
        controller.setLaneModulationDepth(lane, modulationSlot, value);
        controller.commitGesture(modulationStepName());
        // The thumb takes the depth the controller stored rather than the value typed on the card.
        if (auto* thumb = getThumb(lane))
            thumb->setDepth(controller.getLaneModulationDepth(lane, modulationSlot));
        return;
    }
    controller.setLaneBlendDepth(lane, value);
    controller.commitGesture("Adjust Lane Depth");
    auto& mixer = controller.getLaneMixer();
    if (auto* thumb = getThumb(lane))
        thumb->setDepth(mixer.isValidLane(lane) ? mixer.getLane(lane).blendDepth.load() : 0.0);
    if (!scanMode)
        updateMorphPreview(lane, morphKnob->getDisplayValue());
}

void LaneMixerPanel::handleLabelRightClick(int lane)
{
    const int lanes = controller.getLaneMixer().getNumLanes();
    if (!controller.getLaneMixer().isValidLane(lane))
        return;
    // One "Solo Lane" step holds Morph too: in Scan Morph moves to the lane, in
    // the other modes the lane sounds alone and Morph goes to 0. The knob follows
    // the parameter.
    const double morph = scanMode && lanes > 1 ? (double) lane / (double) (lanes - 1) : 0.0;
    // The last argument is true outside Scan.
    controller.soloLane(lane, morph, !scanMode);
    refresh();
    // A controller with no processor behind it holds no Morph: the panel moves it.
    if (!controller.setMorph)
    {
        if (!scanMode)
            morphKnob->setValue(0.0, juce::sendNotificationSync);
        else if (onMorphChanged)
            onMorphChanged(morph);
    }
}

void LaneMixerPanel::showMorphKnobContextMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&popupLook);
    menu.addItem(1, "Clear All Morph Destinations");
    menu.addItem(2, "Clear All Morph Gestures (all lanes)");
    juce::WeakReference<LaneMixerPanel> weakThis(this);
    // The menu answers asynchronously, so the weak reference keeps a result from reaching a
    // destroyed panel.
    auto onResult = [weakThis](int result)
    {
        if (auto* panel = weakThis.get())
            panel->handleMorphKnobMenuResult(result);
    };
    // When set, the menu goes to this presenter instead of being shown on screen.
    if (menuPresenterForTests)
    {
        menuPresenterForTests(menu, onResult);
        return;
    }
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(morphKnob.get()), onResult);
}

void LaneMixerPanel::handleMorphKnobMenuResult(int itemId)
{
    // Both controller operations record their own step.
    if (itemId == 1)
    {
        controller.clearAllMorphDestinations();
        refresh();
        if (!scanMode)
            updateMorphPreviews(morphKnob->getDisplayValue(), -1);
    }
    else if (itemId == 2)
    {
        controller.clearAllMorphGesturesAllLanes();
        // After the gestures are cleared, the current morph position is applied again.
        controller.applyMorphPosition(controller.getMorphPosition());
    }
}

// The order is: the knob's tooltip while it is dragged, the knob's hover text, the dragged
// slider's amount, then the dragged thumb's depth. Example: a depth of 0.35 on lane 2 outside
// modulation mode gives "Lane 2 Morph Depth: 35%". Otherwise the text is empty.
juce::String LaneMixerPanel::getStatusText() const
{
    if (morphKnobDragging)
        return morphKnob->getTooltip();
    const auto hover = morphKnob->getHoverTooltip();
    if (hover.isNotEmpty())
        return hover;
    auto& mixer = controller.getLaneMixer();
    if (draggedLane >= 0 && draggedLane < mixer.getNumLanes())
        return juce::String::formatted("Lane %d Amount: %.2f", draggedLane, mixer.getLane(draggedLane).amplitude.load());
    if (depthDragLane >= 0 && depthDragLane < (int) thumbs.size())
        return juce::String::formatted("Lane %d %s: %d%%", depthDragLane,
                                       modulationMode ? "Modulation Depth" : "Morph Depth",
                                       juce::roundToInt(thumbs[(size_t) depthDragLane]->getDepth() * 100.0));
    return {};
}

void LaneMixerPanel::refreshStyle()
{
    for (auto& slider : sliders)
    {
        // Every style is rebuilt from the theme's makers; updateModeLayout at the end lays the
        // strip out again and resizes.
        auto s = ui_core::makeVerticalSliderStyle();
        s.label = {};
        slider->setStyle(s);
    }
    for (auto& thumb : thumbs)
        styleThumb(*thumb);
    scrollBarLook->setStyle(ui_core::makeScrollBarStyle());
    scrollBar->repaint();
    container->rebuildLabels();
    container->layoutFor(viewport->getWidth(), viewport->getHeight());
    addButton->setStyle(smallIconStyle());
    removeButton->setStyle(smallIconStyle());
    modeSelector->setStyle(ui_core::makeInlineComboBoxStyle());
    morphKnob->setStyle(ui_core::makeRotary3DKnobStyle());
    morphKnob->setDepthRingStyle(ui_core::makeModDepthRingStyle());
    popupLook.setStyle(ui_core::makeDropdownStyle().popup);
    if (balanceDisplay != nullptr)
        balanceDisplay->repaint();
    updateModeLayout();
}

void LaneMixerPanel::scrollBarMoved(juce::ScrollBar*, double newRangeStart)
{
    viewport->setViewPosition(juce::roundToInt(newRangeStart), viewport->getViewPositionY());
    // The card is dismissed because the slider it was anchored to has moved.
    valueCard->dismiss();
}

void LaneMixerPanel::updateScrollBar()
{
    // The range is set without notification, so this does not call scrollBarMoved back.
    scrollBar->setRangeLimits(0.0, (double) container->getWidth(), juce::dontSendNotification);
    scrollBar->setCurrentRange((double) viewport->getViewPositionX(), (double) viewport->getViewWidth(),
                               juce::dontSendNotification);
    container->repaint();
}

// Example: 400 x 200 gives w0 398, h0 199 and L 60. The selector goes at (5, 179, 56, 20) and the
// knob at (5, 133, 52, 46). With g 4, x0 is 65 and r is 334, so remove sits at x 365 and add at x
// 383, both at y 183, and the strip gets s = 300.
void LaneMixerPanel::resized()
{
    valueCard->dismiss();
    const int W = getWidth(), H = getHeight();
    const int w0 = juce::jmax(W - 2, 0);
    const int h0 = juce::jmax(H - 1, 0);
    const int L = juce::jmin(w0, 60);
    modeSelector->setBounds(1 + juce::jmin(L, 4), h0 - juce::jmin(h0, 20), L - juce::jmin(L, 4), juce::jmin(h0, 20));
    morphKnob->setBounds(5, h0 - 20 - knobHeight - 1, 52, knobHeight + 1);

    const int g = juce::jmin(w0 - L, 4);
    const int x0 = L + 1 + g;
    const int r = w0 - L - g;
    removeButton->setBounds(x0 + r - 34, h0 - 16, 16, 16);
    addButton->setBounds(x0 + r - 16, h0 - 16, 16, 16);
    const int s = r - juce::jmin(r, 34);

    container->layoutFor(s, h0);
    // A container wider than the strip puts an 8-pixel scroll bar on top, with the viewport below
    // it after a spacing gap.
    if (container->getWidth() > s)
    {
        const int barHeight = juce::jmin(h0, 8);
        scrollBar->setBounds(x0, 0, s, barHeight);
        scrollBar->setVisible(true);
        const int gap = juce::jmin(h0 - barHeight, ui_core::getSpacingTokens()[6]);
        viewport->setBounds(x0, barHeight + gap, s, h0 - barHeight - gap);
    }
    else
    {
        scrollBar->setVisible(false);
        viewport->setBounds(x0, 0, s, h0);
    }
    // Showing the scroll bar makes the viewport shorter, so the container is laid out again for
    // the final height.
    if (container->getHeight() != viewport->getHeight())
        container->layoutFor(s, viewport->getHeight());
    updateScrollBar();
}
} // namespace transfer_function_editor
