/*
 * Lays out the curve view, the lane mixer, and an editor panel holding five radio tool buttons
 * plus option buttons, and owns the ToolCoordinator and the Morph Edit overlay. Button clicks act
 * through the controller. Controller events for spline state, lane selection and settings come
 * back through subscriptions and end in updateEditingToolButtons. That method re-parents the tool
 * components, shows the option buttons that fit the active tool, and relays out. Curve-view mouse
 * events are filtered for right-button sequences before reaching the coordinator. The framed
 * background is rendered into an image cached at the physical pixel scale.
 */
#include "curve_editor/TransferFunctionPanel.h"

#include "curve_editor/CurveEditorIcons.h"
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/MorphEditTool.h"
#include "curve_editor/PlotMapping.h"
#include "curve_editor/SplineTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "curve_editor/TransferFunctionPanelParts.h"
#include "panels/ControlPanelStyle.h"
#include "panels/EditorPanel.h"
#include "widgets/ColourHelpers.h"
#include "widgets/IconButton.h"
#include "widgets/StyleMakers.h"
#include "widgets/WaveformVisualizer.h"
#include "widgets/ShadowCache.h"

#include <cmath>

namespace transfer_function_editor
{
namespace
{
struct ToolButtonSpec
{
    const char* id;
    const char* const* icon;
    const char* tooltip;
};

// The order must match buttonTools and the toolButtons array, because setupEditingToolButtons
// indexes all three with the same i.
const ToolButtonSpec toolButtonSpecs[5] = {
    { "drawEditor", &icons::drawPen, "Draw Mode - Draw transfer function with precise line segments" },
    { "splineEditor", &icons::splineCurve, "Spline Mode - Edit transfer function using control points and curves" },
    { "equationEditor", &icons::equation, "Equation Mode - Define transfer function using mathematical expressions" },
    { "presetEditor", &icons::folder, "Preset Mode - Load a curve preset into this lane" },
    { "harmonicEditor", &icons::sineWave, "Harmonic Mode - Choose a harmonic exciter." },
};

// The tool each of the five buttons stands for, in button order.
constexpr EditingTool buttonTools[5] = { EditingTool::paint, EditingTool::spline, EditingTool::equation,
                                         EditingTool::preset, EditingTool::harmonic };

std::unique_ptr<ui_core::IconButton> makeButton(const juce::String& id, const char* icon, const juce::String& tooltip,
                                                bool toggles, const ui_core::IconButton::Style& style)
{
    // The id serves both as the button's name and as its component ID, which getButton searches.
    auto button = std::make_unique<ui_core::IconButton>(id);
    button->setComponentID(id);
    button->setStyle(style);
    button->setIcon(icon);
    button->setTooltip(tooltip);
    button->setClickingTogglesState(toggles);
    return button;
}
} // namespace

TransferFunctionPanel::TransferFunctionPanel(Controllers::CurveEditorController& c) : controller(c)
{
    laneMixerHeight = style.laneMixerHeight;

    curveView = std::make_unique<ui_core::WaveformVisualizer>();
    curveView->setStyle(ui_core::makeWaveformVisualizerStyle());
    curveView->setupBiasDotCallbacks();
    addAndMakeVisible(*curveView);
    // The pointer over the view's area, whatever lies over the view there (the spline
    // and Morph Edit tools are placed over it).
    pointerWatch = std::make_unique<PointerWatch>(*curveView);
    // Passing true delivers events from every nested child, including the overlays lying over the
    // view, to the watcher.
    addMouseListener(pointerWatch.get(), true);

    // The coordinator needs the view pointer, so it is built after the view. It is then registered
    // with the controller, and the destructor unregisters it first.
    toolCoordinator = std::make_unique<ToolCoordinator>(controller, curveView.get());
    controller.setToolCoordinator(toolCoordinator.get());

    laneMixerPanel = std::make_unique<LaneMixerPanel>(controller);
    addAndMakeVisible(*laneMixerPanel);
    laneMixerPanel->activate(controller.captureSnapshot());
    // Scan mode shrinks the mixer to its compact height and keeps the default tool area.
    laneMixerPanel->onScanModeChanged = [this](bool scan)
    { animateLayoutTo(scan ? style.compactLaneMixerHeight : style.laneMixerHeight, getDefaultToolAreaHeight()); };

    // toolParts must exist before setupEditorOptionButtons, which creates the Morph Edit tool
    // inside it.
    toolParts = std::make_unique<ToolParts>();
    toolParts->magicContext.controller = &controller;
    splineToken = controller.subscribeSplineChanged([this](const tfe::events::SplineChanged& e) { handleSplineChanged(e); });

    // Both button lists are filled here, before the editor panel receives them below.
    setupEditingToolButtons();
    setupEditorOptionButtons();

    editorPanel = std::make_unique<ui_panels::EditorPanel>();
    editorPanel->setStyle(ui_core::makeEditorPanelStyle());
    addAndMakeVisible(*editorPanel);
    editorPanel->setTitleItems(toolButtonList);
    editorPanel->setToolbarButtons(optionButtonList);
    editorPanel->resized();

    setupHarmonicResizeHandle();

    // Makes the initially active tool (paint) a child. updateModeComponentsVisibility later
    // decides where each tool component lives.
    if (auto* active = toolCoordinator->getActiveTool())
        addAndMakeVisible(*active);
    curveView->onMouseEvent = [this](const juce::MouseEvent& e, const juce::String& name) { handleVisualizerMouseEvent(e, name); };
    // The view starts with the identity line from (-1, -1) to (1, 1).
    curveView->setCurvePoints({ { -1.0, -1.0 }, { 1.0, 1.0 } });

    toolAreaHeight = getDefaultToolAreaHeight();
    updateOptionButtons();
    selectionToken = controller.subscribe<tfe::events::LaneSelectionChanged>(
        [this](const tfe::events::LaneSelectionChanged& e) { handleLaneSelectionChanged(e); });
}

TransferFunctionPanel::~TransferFunctionPanel()
{
    // Teardown order matters. The timer and the mouse listener go first, while pointerWatch still
    // exists.
    stopTimer();
    removeMouseListener(pointerWatch.get());
    controller.setToolCoordinator(nullptr);
    // A visible overlay is deactivated, so an open recording ends before the panel goes.
    if (toolParts != nullptr && toolParts->morphEditTool != nullptr && toolParts->morphEditTool->isVisible())
        toolParts->morphEditTool->deactivate();
    // The tools are children while shown; they leave before the coordinator goes.
    for (auto tool : buttonTools)
        if (auto* component = toolCoordinator->getTool(tool))
            if (auto* parent = component->getParentComponent())
                parent->removeChildComponent(component);
    toolCoordinator.reset();
    controller.removeSymmetrySettingsListener(this);
    curveView->onMouseEvent = nullptr;
    settingsToken = {};
    splineToken = {};
    selectionToken = {};
    laneMixerPanel->deactivate();
}

juce::Component* TransferFunctionPanel::getMorphEditTool() const noexcept
{
    return toolParts != nullptr ? toolParts->morphEditTool.get() : nullptr;
}

ui_core::IconButton* TransferFunctionPanel::getButton(const juce::String& id) const noexcept
{
    // Searches the five tool buttons first, then the option buttons, by component ID. Returns
    // nullptr if nothing matches.
    for (auto& b : toolButtons)
        if (b != nullptr && b->getComponentID() == id)
            return b.get();
    for (auto* b : { morphEditButton.get(), snapButton.get(), brushButton.get(), brushSizeButton.get(),
                     oddSymmetryButton.get(), magicCommandsButton.get() })
        if (b != nullptr && b->getComponentID() == id)
            return b;
    return nullptr;
}

bool TransferFunctionPanel::hasSelectedLane() const
{
    return controller.getLaneMixer().isValidLane(controller.getSelectedLane());
}

EditingTool TransferFunctionPanel::activeTool() const
{
    return toolCoordinator->getActiveToolType();
}

float TransferFunctionPanel::displayScaleFactor() const
{
    // Falls back to 1 when no primary display is reported.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return (float) display->scale;
    return 1.0f;
}

void TransferFunctionPanel::setupEditingToolButtons()
{
    for (size_t i = 0; i < toolButtons.size(); ++i)
    {
        const auto& spec = toolButtonSpecs[i];
        toolButtons[i] = makeButton(spec.id, *spec.icon, spec.tooltip, true, ui_core::makeToolbarIconButtonStyle());
        // All five buttons share radio group 1, so turning one on turns the others off.
        toolButtons[i]->setRadioGroupId(1);
        toolButtonList.push_back(toolButtons[i].get());
    }
    toolButtons[0]->setToggleState(true, juce::dontSendNotification);
    toolButtons[0]->onClick = [this] { handleToolButtonClick(EditingTool::paint, "Switch to Paint Mode"); };
    // Spline has its own handler because it is entered through the controller's spline path, not
    // through setEditingToolForUser.
    toolButtons[1]->onClick = [this] { handleSplineButtonClick(); };
    toolButtons[2]->onClick = [this] { handleToolButtonClick(EditingTool::equation, "Switch to Equation Mode"); };
    toolButtons[3]->onClick = [this] { handleToolButtonClick(EditingTool::preset, "Switch to Preset Mode"); };
    toolButtons[4]->onClick = [this] { handleToolButtonClick(EditingTool::harmonic, "Switch to Harmonic Mode"); };
}

void TransferFunctionPanel::handleToolButtonClick(EditingTool tool, const juce::String& stepName)
{
    // Clicking with no lane selected selects lane 0 and switches no tool.
    if (!hasSelectedLane())
    {
        controller.selectLane(0);
        updateEditingToolButtons();
        return;
    }
    // The switch is skipped while the controller is restoring or when the tool is already active.
    // The button refresh below then resets the radio state to the tool that is actually active.
    if (!controller.isRestoring() && activeTool() != tool)
        if (controller.getToolCoordinator() != nullptr)
            controller.setEditingToolForUser(static_cast<int>(tool), stepName);
    updateEditingToolButtons();
}

void TransferFunctionPanel::handleSplineButtonClick()
{
    if (!hasSelectedLane())
    {
        controller.selectLane(0);
        updateEditingToolButtons();
        return;
    }
    if (controller.isRestoring() || activeTool() == EditingTool::spline)
    {
        updateEditingToolButtons();
        return;
    }
    // The panel learns of the switch through the SplineChanged event, which calls setActiveTool.
    controller.enterSplineTool("Enter Spline Mode");
    updateEditingToolButtons();
}

void TransferFunctionPanel::setupEditorOptionButtons()
{
    const auto toolStyle = ui_core::makeToolIconButtonStyle();
    snapButton = makeButton("snap", icons::magnet, "Snap to grid (Cmd+G)", true, toolStyle);
    snapButton->onClick = [this]
    {
        const bool on = snapButton->getToggleState();
        // Toggling snap becomes a named undoable step.
        controller.runAsGestureStep(on ? "Enable Grid Snap" : "Disable Grid Snap", [this, on] { controller.setGridSnapEnabled(on); });
    };
    brushButton = makeButton("brush_selector", icons::brushTypes[0], "Brush: Standard", false, toolStyle);
    brushButton->onClick = [this] { showBrushMenu(); };
    brushSizeButton = makeButton("brush_size", icons::brushSizes[1], "Size: Medium", false, toolStyle);
    brushSizeButton->onClick = [this] { showBrushSizeMenu(); };
    oddSymmetryButton = makeButton("oddSymmetry", icons::mirror, "Odd Symmetry: f(-x) = -f(x)", true, toolStyle);
    oddSymmetryButton->onClick = [this] { controller.setOddSymmetryEnabled(oddSymmetryButton->getToggleState()); };
    magicCommandsButton = makeButton("magic_commands", icons::magicWand, "Magic Commands", false, toolStyle);
    magicCommandsButton->onClick = [this] { showMagicCommandsMenu(); };
    morphEditButton = makeButton("morphEditor", icons::morphRing,
                                 "Morph Edit - Record a per-anchor gesture animated by the Morph knob", true,
                                 ui_core::makeToolbarIconButtonStyle());
    morphEditButton->onClick = [this]
    {
        morphEditEnabled = morphEditButton->getToggleState();
        updateMorphEditVisibility();
    };

    const auto popup = ui_core::makeDropdownStyle().popup;
    for (auto& look : popupLooks)
        look.setStyle(popup);

    settingsToken = controller.subscribe<tfe::events::SettingsChanged>(
        [this](const tfe::events::SettingsChanged& e) { handleSettingsChanged(e); });

    pushBrushToController();

    snapButton->setToggleState(controller.getGridSnapSettings().enabled, juce::dontSendNotification);
    // Snap stays disabled until handleSplineChanged reports the spline tool active.
    snapButton->setEnabled(false);
    syncGridDisplay();
    controller.addSymmetrySettingsListener(this);
    oddSymmetryButton->setToggleState(controller.isOddSymmetryEnabled(), juce::dontSendNotification);

    auto& morph = toolParts->morphEditTool;
    morph = std::make_unique<MorphEditTool>(controller);
    // The overlay takes clicks itself but not through any children.
    morph->setInterceptsMouseClicks(true, false);
    morph->setMouseCursor(juce::MouseCursor::NormalCursor);
    morph->onRightClick = [this](const juce::MouseEvent& e, int anchor) { showMorphEditContextMenu(e, anchor); };
    morph->onRecordingChanged = [this](int lane, int anchor, int mirror)
    { toolCoordinator->setMorphHighlight(lane, anchor, mirror); };
    auto anchorIdOf = [this](int index)
    {
        auto* spline = toolCoordinator->getSplineTool();
        // An index outside the spline tool's anchor IDs gives -1, which the highlight methods
        // treat as no anchor.
        if (spline == nullptr || index < 0 || index >= (int) spline->getAnchorIds().size())
            return -1;
        return spline->getAnchorIds()[(size_t) index];
    };
    morph->onHoveredAnchorChanged = [this, anchorIdOf](int index)
    {
        if (toolCoordinator->getCurveView() != nullptr)
            toolCoordinator->highlightHoveredAnchor(anchorIdOf(index));
    };
    morph->onActiveAnchorChanged = [this, anchorIdOf](int index)
    {
        if (toolCoordinator->getCurveView() != nullptr)
            toolCoordinator->highlightDraggedAnchor(anchorIdOf(index));
    };
    // Added hidden. updateMorphEditVisibility shows it only in spline mode with Morph Edit on.
    addChildComponent(*morph);

    // This order is the order of the option buttons in the editor toolbar.
    optionButtonList = { brushButton.get(), brushSizeButton.get(), magicCommandsButton.get(),
                         snapButton.get(),  oddSymmetryButton.get(), morphEditButton.get() };
}

void TransferFunctionPanel::pushBrushToController()
{
    auto& brush = controller.getBrushSettings();
    // The panel's integer brush fields are cast straight to the service enums, so they must stay
    // within the enum ranges.
    brush.setType(static_cast<Services::BrushType>(brushType));
    brush.setSize(static_cast<Services::BrushSize>(brushSize));
}

void TransferFunctionPanel::setStyle(const Style& newStyle)
{
    style = newStyle;
    // Forces the next paint to re-render the cached background with the new style.
    backgroundValid = false;
    curveView->setStyle(ui_core::makeWaveformVisualizerStyle());
    editorPanel->setStyle(ui_core::makeEditorPanelStyle());
    editorPanel->repaint();
    for (auto& b : toolButtons)
        b->setStyle(ui_core::makeToolbarIconButtonStyle());
    morphEditButton->setStyle(ui_core::makeToolbarIconButtonStyle());
    for (auto* b : { snapButton.get(), brushButton.get(), brushSizeButton.get(), magicCommandsButton.get(),
                     oddSymmetryButton.get() })
        b->setStyle(ui_core::makeToolIconButtonStyle());
    const auto popup = ui_core::makeDropdownStyle().popup;
    for (auto& look : popupLooks)
        if (!(look.getStyle() == popup))
            look.setStyle(popup);
    laneMixerPanel->refreshStyle();
    if (auto* tool = toolCoordinator->getActiveTool())
        tool->refreshStyle();
    repaint();
}

void TransferFunctionPanel::updateEditingToolButtons()
{
    const bool selected = hasSelectedLane();
    for (size_t i = 0; i < toolButtons.size(); ++i)
    {
        auto& b = *toolButtons[i];
        // With no lane, every button leaves the radio group and turns off, yet stays clickable so
        // a click can select lane 0.
        if (!selected)
        {
            b.setRadioGroupId(0);
            b.setToggleState(false, juce::dontSendNotification);
            continue;
        }
        b.setRadioGroupId(1);
        b.setEnabled(true);
        // With a lane, only the active tool's button is on.
        b.setToggleState(buttonTools[i] == activeTool(), juce::dontSendNotification);
    }
    updateModeComponentsVisibility();
    updateOptionButtons();
    laneMixerPanel->refresh();
    repaint();
    // getMixerMode is an optional function, so it is checked before being called.
    if (laneMixerPanel->getMixerMode)
        laneMixerPanel->setMixerModeDisplay(laneMixerPanel->getMixerMode());
    resized();
}

void TransferFunctionPanel::updateModeComponentsVisibility()
{
    // The spline tool lies over the curve view while it stays the tool: taking it
    // away and back would end a drag that is under way on it.
    auto* keptSpline = hasSelectedLane() && activeTool() == EditingTool::spline ? toolCoordinator->getSplineTool() : nullptr;
    for (auto tool : buttonTools)
        if (auto* component = toolCoordinator->getTool(tool))
            if (component->getParentComponent() == this && component != keptSpline)
                removeChildComponent(component);

    // The toolbar content is cleared each time, so a non-paint tool never stays in the toolbar
    // after a switch.
    if (auto* content = editorPanel->getToolbarContent())
    {
        if (content->getParentComponent() == editorPanel.get())
            editorPanel->removeChildComponent(content);
        editorPanel->setToolbarContent(nullptr);
        editorPanel->resized();
    }

    if (hasSelectedLane())
    {
        const auto tool = activeTool();
        // The spline tool becomes a child of this panel, lying over the curve view. Paint gets no
        // placed component because it works through the view's mouse events.
        if (tool == EditingTool::spline)
        {
            if (auto* spline = toolCoordinator->getSplineTool())
            {
                if (spline->getParentComponent() != this)
                    addAndMakeVisible(*spline);
                spline->setVisible(true);
                // The right-click handler is reassigned on each pass.
                spline->onRightClick = [this](const juce::MouseEvent& e) { showVisualizerContextMenu(e); };
            }
        }
        else if (tool != EditingTool::paint)
        {
            // Equation, preset and harmonic tools show inside the editor panel's toolbar.
            if (auto* component = toolCoordinator->getTool(tool))
            {
                editorPanel->setToolbarContent(component);
                editorPanel->addAndMakeVisible(*component);
                editorPanel->resized();
            }
        }
    }
    repaint();
}

void TransferFunctionPanel::updateOptionButtons()
{
    if (!hasSelectedLane())
    {
        // With no lane, all option buttons hide and Morph Edit is switched off.
        for (auto* b : { brushButton.get(), brushSizeButton.get(), magicCommandsButton.get(), snapButton.get(),
                         oddSymmetryButton.get() })
            b->setVisible(false);
        morphEditButton->setVisible(false);
        morphEditButton->setEnabled(false);
        morphEditEnabled = false;
        morphEditButton->setToggleState(false, juce::dontSendNotification);
    }
    else
    {
        const auto tool = activeTool();
        const bool paint = tool == EditingTool::paint;
        const bool spline = tool == EditingTool::spline;
        // Brush, size and magic commands belong to paint. Snap and Morph Edit belong to spline.
        // Odd symmetry belongs to both.
        brushButton->setVisible(paint);
        brushSizeButton->setVisible(paint);
        magicCommandsButton->setVisible(paint);
        snapButton->setVisible(spline);
        snapButton->setEnabled(spline);
        oddSymmetryButton->setVisible(paint || spline);
        morphEditButton->setVisible(spline);
        morphEditButton->setEnabled(spline);
        // Leaving spline also turns Morph Edit off, so it never reappears on its own when spline
        // is re-entered.
        if (!spline)
        {
            morphEditEnabled = false;
            morphEditButton->setToggleState(false, juce::dontSendNotification);
        }
    }
    updateMorphEditVisibility();
    editorPanel->resized();
    updateBrushCursor();
}

void TransferFunctionPanel::placeOverCurveView(juce::Component& overlay)
{
    // The overlay takes the view's bounds and the view's plot mapping, so its hit tests line up
    // with the drawn curve.
    overlay.setBounds(curveView->getBounds());
    PlotMapping mapping;
    mapping.plot = curveView->getPlotBounds();
    mapping.xWarp = curveView->getStyle().warpX;
    mapping.yWarp = curveView->getStyle().warpY;
    // The hit radius is 8 px times the display scale. A scale of 2 gives 16.
    const float radius = 8.0f * displayScaleFactor();
    // Only the two known overlay types receive a mapping. Any other type only gets the bounds.
    if (auto* morph = dynamic_cast<MorphEditTool*>(&overlay))
    {
        morph->setPlotMapping(mapping);
        morph->setHitRadius(radius);
    }
    else if (auto* spline = dynamic_cast<SplineTool*>(&overlay))
    {
        spline->setPlotMapping(mapping);
        spline->setHitRadius(radius);
    }
}

void TransferFunctionPanel::updateMorphEditVisibility()
{
    auto* morph = toolParts->morphEditTool.get();
    if (morph == nullptr)
        return;
    const bool show = activeTool() == EditingTool::spline && morphEditEnabled && hasSelectedLane();
    if (show)
    {
        placeOverCurveView(*morph);
        // activate runs only on the hidden-to-shown transition, so a layout pass does not restart
        // a recording.
        if (!morph->isVisible())
            morph->activate(controller.captureSnapshot());
        morph->setVisible(true);
        // Focus is requested only when the overlay is actually on screen.
        morph->toFront(morph->isShowing());
    }
    else if (morph->isVisible())
    {
        // A recording must not outlive the overlay.
        morph->deactivate();
        morph->setVisible(false);
    }
}

void TransferFunctionPanel::updateBrushCursor()
{
    if (curveView == nullptr)
        return;
    // Brush types 1 to 4 draw a circle in paint mode. Type 0, the standard brush, does not.
    const bool show = activeTool() == EditingTool::paint && brushType >= 1 && brushType <= 4;
    curveView->setBrushCursorVisible(show);
    if (show)
    {
        const int samples = controller.getBrushSettings().params.radiusSamples;
        // The radius is picked by tier. 150 samples falls in the 100 tier and gives 15, 400 or
        // more gives 35, and under 32 gives 8.
        int radius = samples >= 400 ? 35 : samples >= 200 ? 25 : samples >= 100 ? 15 : samples >= 32 ? 12 : 8;
        // A view with no width gets radius 0.
        if (curveView->getWidth() <= 0)
            radius = 0;
        curveView->setBrushCursorRadius(radius);
    }
    curveView->repaint();
}

void TransferFunctionPanel::syncGridDisplay()
{
    const auto& grid = controller.getGridSnapSettings();
    snapButton->setToggleState(grid.enabled, juce::dontSendNotification);
    // A negative spacing passes through unchanged. Any other spacing is halved, so 0.25 gives
    // 0.125.
    curveView->setGridSize(grid.spacing < 0.0 ? grid.spacing : grid.spacing * 0.5);
}

void TransferFunctionPanel::handleSplineChanged(const tfe::events::SplineChanged& e)
{
    const bool v = e.splineToolActive;
    // Only the edge from not shown to active resets Morph Edit and switches tools. Repeats and
    // deactivation only record the new state.
    if (!v || splineToolShown)
    {
        splineToolShown = v;
    }
    else
    {
        splineToolShown = true;
        morphEditEnabled = false;
        morphEditButton->setToggleState(false, juce::dontSendNotification);
        if (activeTool() != EditingTool::spline)
            toolCoordinator->setActiveTool(EditingTool::spline);
        updateEditingToolButtons();
    }
    // Snap is usable only while the spline tool is active.
    snapButton->setEnabled(v);
}

void TransferFunctionPanel::handleLaneSelectionChanged(const tfe::events::LaneSelectionChanged&)
{
    morphEditEnabled = false;
    morphEditButton->setToggleState(false, juce::dontSendNotification);
    const bool selected = hasSelectedLane();
    oddSymmetryButton->setToggleState(controller.isOddSymmetryEnabled(), juce::dontSendNotification);
    oddSymmetryButton->setEnabled(selected);
    if (!selected)
        showSumCurve = true;

    // Deselecting restores the mixer height saved at selection, or mixer plus tool area if none
    // was saved, and collapses the tool area to 0.
    if (!selected)
    {
        const int restored = hasSavedSelectionHeight ? savedSelectionLaneMixerHeight : laneMixerHeight + toolAreaHeight;
        hasSavedSelectionHeight = false;
        animateLayoutTo(restored, 0);
    }
    else if (!hasSavedSelectionHeight)
    {
        savedSelectionLaneMixerHeight = laneMixerHeight;
        hasSavedSelectionHeight = true;
        // The mixer shrinks by the default tool area but not below the compact height or the set
        // minimum. For example, a mixer of 300 with a tool area of 200 and a compact height of 120
        // gives max(120, 100) = 120.
        int mixer = juce::jmax(style.compactLaneMixerHeight, laneMixerHeight - getDefaultToolAreaHeight());
        if (minimumLaneMixerHeight > 0)
            mixer = juce::jmax(mixer, minimumLaneMixerHeight);
        animateLayoutTo(mixer, getDefaultToolAreaHeight());
    }
    updateEditingToolButtons();
}

void TransferFunctionPanel::handleSettingsChanged(const tfe::events::SettingsChanged& e)
{
    snapButton->setToggleState(e.gridSnapEnabled, juce::dontSendNotification);
    syncGridDisplay();
    oddSymmetryButton->setToggleState(e.oddSymmetryEnabled, juce::dontSendNotification);

    // A restored snapshot may carry another brush: follow the controller.
    const auto& brush = controller.getBrushSettings();
    const int type = static_cast<int>(brush.type), size = static_cast<int>(brush.size);
    if (type != brushType || size != brushSize)
    {
        // Out-of-range values are clamped to the menus' ranges, types 0 to 4 and sizes 0 to 2.
        brushType = juce::jlimit(0, 4, type);
        brushSize = juce::jlimit(0, 2, size);
        updateBrushButton();
        updateBrushSizeButton();
        updateBrushCursor();
    }
}

void TransferFunctionPanel::symmetrySettingsChanged()
{
    oddSymmetryButton->setToggleState(controller.isOddSymmetryEnabled(), juce::dontSendNotification);
}

void TransferFunctionPanel::handleVisualizerMouseEvent(const juce::MouseEvent& e, const juce::String& name)
{
    // A right-button sequence belongs to the menu: none of its events reach a
    // tool or the background drag.
    if (name == "mouseDown" && e.mods.isRightButtonDown())
    {
        // The flag outlives this press, so later events of the same sequence can be dropped.
        toolParts->rightButtonSequence = true;
        showVisualizerContextMenu(e);
        return;
    }
    if (toolParts->rightButtonSequence)
    {
        // The sequence ends at mouseUp, which is itself swallowed. Moves and exits still pass
        // through.
        if (name == "mouseUp")
            toolParts->rightButtonSequence = false;
        if (name == "mouseDrag" || name == "mouseUp" || name == "mouseDoubleClick")
            return;
    }
    // A right-button drag or press that began before the sequence was marked is also kept away
    // from tools.
    if (e.mods.isRightButtonDown() && (name == "mouseDrag" || name == "mouseDown"))
        return;
    toolCoordinator->handleVisualizerMouseEvent(e, name);
}

void TransferFunctionPanel::setGridStrength(GridStrength strength)
{
    const auto previous = gridStrength;
    gridStrength = strength;
    // The view is always updated. The callback fires only on an actual change.
    curveView->setGridStrength(UI::ToolbarMenuBuilder::gridEmphasis(strength));
    if (strength != previous && onGridStrengthChanged)
        onGridStrengthChanged(strength);
}

void TransferFunctionPanel::setLaneOverlayCurve(const std::vector<juce::Point<double>>& points)
{
    curveView->setLaneOverlayCurve(points);
}

juce::String TransferFunctionPanel::getStatusText() const
{
    // Status priority runs from the lane mixer, to the active tool, to the bias dot, to the cursor
    // position, and the first non-empty text wins.
    auto text = laneMixerPanel->getStatusText();
    if (text.isNotEmpty())
        return text;
    if (auto* tool = toolCoordinator->getActiveTool())
    {
        text = tool->getStatusText();
        if (text.isNotEmpty())
            return text;
    }
    if (curveView->isBiasDotHoveredOrDragged())
        return juce::String::formatted("DC Bias: %+d %%", (int) std::nearbyint(curveView->getBias() * 100.0));
    return getCursorReadout();
}

juce::String TransferFunctionPanel::getCursorReadout() const
{
    // The status line asks several times a second. The position comes from the window's
    // own mouse events, with no round trip to the display server, and is read out only
    // while those events have the pointer over the panel (or dragging from it) and
    // within the view's area, over the view itself or a tool placed over it.
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto* under = source.getComponentUnderMouse();
    // Outside this panel and its descendants, the readout is empty.
    if (under == nullptr || ! (under == this || isParentOf(under)))
        return {};
    const auto local = pointerWatch->position;
    // Positions outside the view's width and height, with the right and bottom edges excluded,
    // give an empty readout.
    if (local.x < 0.0f || local.y < 0.0f || local.x >= (float) curveView->getWidth() || local.y >= (float) curveView->getHeight())
        return {};
    return juce::String::formatted("X: %.2f  Y: %.2f", curveView->screenXToCurve(local.x), curveView->screenYToCurve(local.y));
}

void TransferFunctionPanel::renderBackground(float scale)
{
    const int w = getWidth(), h = getHeight();
    // The image is sized in physical pixels and cleared. A 400×300 panel at scale 2 gives 800×600.
    backgroundImage = juce::Image(juce::Image::ARGB, juce::roundToInt(w * scale), juce::roundToInt(h * scale), true);
    juce::Graphics g(backgroundImage);
    // Drawing then uses logical coordinates, which the transform scales up to the image's pixels.
    g.addTransform(juce::AffineTransform::scale(scale));
    const auto shape = ui_panels::makeControlPanelFramePath((float) w, (float) h, style.cornerRadius);
    if (style.shadowAlpha > 0.0f)
        ui_core::drawCachedShadow(g, shape,
                                  juce::DropShadow(ui_core::withAlpha(juce::Colours::black, style.shadowAlpha),
                                                   style.shadowRadius, { 0, style.shadowOffset }));
    g.setColour(ui_core::withAlpha(style.backgroundColour, style.backgroundAlpha));
    g.fillPath(shape);
    backgroundScale = scale;
    backgroundValid = true;
    // Counts renders so the caching can be observed.
    ++backgroundRenders;
}

void TransferFunctionPanel::paint(juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (getWidth() > 0 && getHeight() > 0 && scale > 0.0f)
    {
        const bool sizeMoved = backgroundImage.getWidth() != juce::roundToInt(getWidth() * scale)
                               || backgroundImage.getHeight() != juce::roundToInt(getHeight() * scale);
        // The background is re-rendered when it is invalid, missing, the wrong size, or when the
        // scale has moved by 0.01 or more.
        if (!backgroundValid || backgroundImage.isNull() || sizeMoved || std::abs(scale - backgroundScale) >= 0.01f)
            renderBackground(scale);
    }
    if (backgroundImage.isNull() || g.getClipBounds().isEmpty())
        return;
    // At a scale of about 1, the image is drawn as it is. Otherwise it is scaled back down by
    // 1/scale to the logical size.
    if (std::abs(backgroundScale - 1.0f) < 0.01f)
        g.drawImageAt(backgroundImage, 0, 0);
    else
        g.drawImageTransformed(backgroundImage, juce::AffineTransform::scale(1.0f / backgroundScale));
}
} // namespace transfer_function_editor
