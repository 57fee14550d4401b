/*
 * Builds and shows the panel's popup menus (visualizer context, morph gesture, brush type, brush
 * size, magic commands) and applies the item the user picks. Each show method gets its menu from
 * ToolbarMenuBuilder and passes it to showMenu. showMenu wraps the result handler so that it runs
 * only while the panel still exists and only for a real choice, and lets a test presenter stand in
 * for the popup. The handlers turn item ids into changes to the grid, display scale, sum curve,
 * brushes and morph gestures, on the controller and the curve view.
 */
#include "curve_editor/CurveEditorIcons.h"
#include "curve_editor/SplineTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "curve_editor/TransferFunctionPanelParts.h"
#include "editing/MagicCommands.h"
#include "widgets/IconButton.h"
#include "widgets/WaveformVisualizer.h"

namespace transfer_function_editor
{
using UI::ToolbarMenuBuilder;

// Collects the current grid spacings, sum-curve flag, lane selection, grid strength and display
// scale, which the builder uses to mark the current items in the visualizer menu.
UI::ToolbarMenuBuilder::MenuState TransferFunctionPanel::makeMenuState() const
{
    const auto& grid = controller.getGridSnapSettings();
    ToolbarMenuBuilder::MenuState s;
    s.coarseSpacing = grid.coarseSpacing;
    s.fineSpacing = grid.fineSpacing;
    s.ultrafineSpacing = grid.ultrafineSpacing;
    s.currentSpacing = grid.spacing;
    s.showSumCurve = showSumCurve;
    s.laneSelected = hasSelectedLane();
    s.gridStrength = gridStrength;
    s.displayScale = displayScale;
    return s;
}

void TransferFunctionPanel::showMenu(const juce::PopupMenu& source, juce::LookAndFeel& look, juce::Component* target,
                                     std::function<void(int)> onResult, bool atMouse)
{
    // The source is const, so a copy is taken to attach the look-and-feel without touching the
    // caller's menu.
    auto menu = source;
    menu.setLookAndFeel(&look);
    juce::WeakReference<TransferFunctionPanel> weakThis(this);
    auto guarded = [weakThis, onResult = std::move(onResult)](int result)
    {
        // The menu answers asynchronously, so the panel may have been deleted by then and the weak
        // reference is null; a result of 0 means the menu was dismissed without a choice.
        if (weakThis == nullptr || result == 0)
            return;
        onResult(result);
    };
    if (menuPresenterForTests)
    {
        // A test presenter gets the menu and the guarded callback instead of a real popup.
        menuPresenterForTests(menu, guarded);
        return;
    }
    auto options = juce::PopupMenu::Options().withTargetComponent(target);
    // A 1x1 screen area at the mouse position makes the menu open under the pointer rather than
    // beside the target component.
    if (atMouse)
        options = juce::PopupMenu::Options().withTargetComponent(target).withTargetScreenArea(
            juce::Rectangle<int>(juce::Desktop::getMousePosition(), juce::Desktop::getMousePosition()).withSize(1, 1));
    menu.showMenuAsync(options, guarded);
}

void TransferFunctionPanel::showVisualizerContextMenu(const juce::MouseEvent&)
{
    showMenu(ToolbarMenuBuilder::buildVisualizerMenu(makeMenuState()), popupLooks[0], curveView.get(),
             [this](int id) { handleVisualizerMenuResult(id); }, true);
}

void TransferFunctionPanel::showMorphEditContextMenu(const juce::MouseEvent& e, int anchorIndex)
{
    const int lane = controller.getSelectedLane();
    const bool hasGesture = controller.laneAnchorHasGesture(lane, anchorIndex);
    // An anchor with no recorded morph gesture has nothing to remove, so the ordinary visualizer
    // menu is shown instead.
    if (!hasGesture)
    {
        showVisualizerContextMenu(e);
        return;
    }
    // Lane and anchor are captured when the menu opens, so the handler acts on them even if the
    // selection changes while the menu is up.
    showMenu(ToolbarMenuBuilder::buildMorphGestureMenu(), popupLooks[0], curveView.get(),
             [this, lane, anchorIndex](int id) { handleMorphGestureMenuResult(lane, anchorIndex, id); }, true);
}

void TransferFunctionPanel::showBrushMenu()
{
    showMenu(ToolbarMenuBuilder::buildBrushMenu(brushType), popupLooks[1], brushButton.get(),
             [this](int id) { handleBrushMenuResult(id); }, false);
}

void TransferFunctionPanel::showBrushSizeMenu()
{
    showMenu(ToolbarMenuBuilder::buildBrushSizeMenu(brushSize), popupLooks[2], brushSizeButton.get(),
             [this](int id) { handleBrushSizeMenuResult(id); }, false);
}

void TransferFunctionPanel::showMagicCommandsMenu()
{
    showMenu(ToolbarMenuBuilder::buildMagicCommandsMenu(), popupLooks[3], magicCommandsButton.get(),
             [this](int id) { handleMagicCommand(id); }, false);
}

void TransferFunctionPanel::handleVisualizerMenuResult(int id)
{
    const auto& grid = controller.getGridSnapSettings();
    // Ids 1-4 pick a grid spacing, 100 toggles the sum curve, 101-103 set the grid strength and
    // 200-201 the display scale; any other id does nothing.
    switch (id)
    {
        case 1: setGridSpacing(grid.coarseSpacing, "Set Grid: Coarse"); break;
        case 2: setGridSpacing(grid.fineSpacing, "Set Grid: Fine"); break;
        case 3: setGridSpacing(grid.ultrafineSpacing, "Set Grid: Ultrafine"); break;
        // A spacing of 0 removes the grid.
        case 4: setGridSpacing(0.0, "Set Grid: None"); break;
        case 101: setGridStrength(GridStrength::Faint); break;
        case 102: setGridStrength(GridStrength::Medium); break;
        case 103: setGridStrength(GridStrength::Strong); break;
        case 200: setDisplayScale(0); break;
        case 201: setDisplayScale(1); break;
        case 100:
        {
            const bool wasOn = showSumCurve;
            showSumCurve = !showSumCurve;
            // Turning the sum curve off with a lane selected clears the drawn points. Turning it
            // on, or turning it off with no lane selected, shows the stored sum points.
            if (wasOn && hasSelectedLane())
                curveView->setCurvePoints({});
            else
                curveView->setCurvePoints(sumCurvePoints);
            curveView->repaint();
            break;
        }
        default: break;
    }
}

void TransferFunctionPanel::setGridSpacing(double spacing, const juce::String& undoName)
{
    // The change runs inside a gesture so it becomes one undo step under undoName. If the spacing
    // is already the chosen one, before equals after and no step is recorded.
    controller.beginGesture();
    auto& grid = controller.getGridSnapSettings();
    if (spacing != grid.spacing)
    {
        grid.spacing = spacing;
        controller.emitter<tfe::events::SettingsChanged>().emit(
            { grid.enabled, spacing, hasSelectedLane() && controller.isOddSymmetryEnabled() });
    }
    controller.commitGesture(undoName);
}

void TransferFunctionPanel::setDisplayScale(int scale)
{
    displayScale = (std::uint8_t) scale;
    auto s = curveView->getStyle();
    // Any nonzero scale warps both axes. The spline tool keeps its own plot mapping, so that
    // mapping is warped as well while the spline tool is active.
    s.warpX = scale != 0;
    s.warpY = scale != 0;
    curveView->setStyle(s);
    if (activeTool() == EditingTool::spline)
        if (auto* spline = toolCoordinator->getSplineTool())
        {
            auto mapping = spline->getPlotMapping();
            mapping.xWarp = scale != 0;
            mapping.yWarp = scale != 0;
            spline->setPlotMapping(mapping);
        }
}

void TransferFunctionPanel::handleMorphGestureMenuResult(int lane, int anchorIndex, int id)
{
    if (id != 1)
        return;
    // Checked again because the gesture may have gone while the menu was open.
    if (!controller.laneAnchorHasGesture(lane, anchorIndex))
        return;
    controller.clearMorphGesture(lane, anchorIndex);
    // Places the anchors again at the current morph position, so the lane's curve follows the
    // cleared gesture.
    controller.applyMorphPosition(controller.getMorphPosition());
}

void TransferFunctionPanel::handleBrushMenuResult(int id)
{
    // Menu ids start at 1, so id 3 selects brush type 2; ids outside 1-5 are ignored.
    if (id <= 0 || id > 5)
        return;
    brushType = id - 1;
    updateBrushButton();
    auto& brush = controller.getBrushSettings();
    brush.setType(static_cast<Services::BrushType>(brushType));
    updateBrushCursor();
}

void TransferFunctionPanel::handleBrushSizeMenuResult(int id)
{
    // Ids 1-3 map to sizes 0-2.
    if (id <= 0 || id > 3)
        return;
    brushSize = id - 1;
    updateBrushSizeButton();
    controller.getBrushSettings().setSize(static_cast<Services::BrushSize>(brushSize));
    updateBrushCursor();
}

void TransferFunctionPanel::updateBrushButton()
{
    static const char* const tooltips[5] = { "Brush: Standard", "Brush: Roller (smoothing)", "Brush: Spray (Perlin waves)",
                                             "Brush: Smudge (uniform noise)", "Brush: Texture (Perlin noise)" };
    // The clamp keeps the index inside the five-entry icon and tooltip tables.
    const int t = juce::jlimit(0, 4, brushType);
    brushButton->setIcon(icons::brushTypes[t]);
    brushButton->setTooltip(tooltips[t]);
    brushButton->repaint();
}

void TransferFunctionPanel::updateBrushSizeButton()
{
    static const char* const tooltips[3] = { "Size: Small", "Size: Medium", "Size: Large" };
    const int s = juce::jlimit(0, 2, brushSize);
    brushSizeButton->setIcon(icons::brushSizes[s]);
    brushSizeButton->setTooltip(tooltips[s]);
    brushSizeButton->repaint();
}

// The command runs only when the magic context has a controller and a lane is selected; otherwise
// the choice is dropped.
void TransferFunctionPanel::handleMagicCommand(int id)
{
    // Each command records its own step.
    if (toolParts->magicContext.controller != nullptr && hasSelectedLane())
        MagicCommands::runMenuItem(*toolParts->magicContext.controller, id);
}
} // namespace transfer_function_editor
