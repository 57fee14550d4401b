/*
 * Builds the curve-editing panel and connects its tools, mixer, bias dot and morph controls to the
 * processor's parameters and engine. Engine visualizer updates come through
 * handleVisualizerUpdate, which refreshes the table source, the lane preview overlay, the spline
 * anchors and then the hysteresis loop, in that order. The loop state (hysteresisLoopShown,
 * hysteresisWidthShown, hysteresisTableVersion) is shared by refreshCurveDisplaySources and
 * refreshHysteresisLoop: the first clears it and the second recomputes the loop when it is clear.
 * Morph and bias edits run as begin, drag and end steps, guarded by open-gesture flags, so each
 * host gesture is opened and closed once.
 */
#include "editor/PluginProcessorEditor.h"
#include "editor/ParameterReading.h"

#include "engine/VisualizerUpdateDispatcher.h"
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/ToolCoordinator.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/PluginPreferences.h"
#include "widgets/Rotary3DKnob.h"
#include "widgets/StyleMakers.h"

#include <cmath>

namespace
{
// A loop is recomputed only when its width moved further than this.
constexpr double loopWidthTolerance = 0.001;

// Returns the parameter's plain (unnormalised) value, passing fallback on to currentPlainValue.
float readRaw(juce::AudioProcessorValueTreeState& tree, const char* id, float fallback = 0.0f)
{
    return currentPlainValue(tree, id, fallback);
}
} // namespace

// Must run before anything that reaches transferFunctionPanel, including wireToolCoordinator and
// wireTransferFunctionMixerPanel, which dereference it without a check.
void PluginProcessorEditor::createTransferFunctionPanel()
{
    using namespace transfer_function_editor;
    transferFunctionPanel = std::make_unique<TransferFunctionPanel>(controller);
    themed(transferFunctionPanel.get(), makeTransferFunctionPanelStyle);
    addAndMakeVisible(*transferFunctionPanel);
    auto* view = transferFunctionPanel->getCurveView();
    themed(view, ui_core::makeWaveformVisualizerStyle);
    // The tone response line takes the theme's hue; it keeps whether it is shown.
    addThemedPart(
        *view,
        [this]
        {
            auto* curve = transferFunctionPanel != nullptr ? transferFunctionPanel->getCurveView() : nullptr;
            if (curve == nullptr || ! curve->hasCurveOverlay(toneOverlayId))
                return;
            // Re-registering the overlay applies the new theme's colour, and it may reset
            // visibility, so the current shown state is kept and restored afterwards.
            const bool shown = curve->getCurveOverlay(toneOverlayId)->visible;
            registerToneOverlay();
            curve->setCurveOverlayVisible(toneOverlayId, shown);
        },
        [this]
        {
            auto* curve = transferFunctionPanel != nullptr ? transferFunctionPanel->getCurveView() : nullptr;
            const auto* overlay = curve != nullptr ? curve->getCurveOverlay(toneOverlayId) : nullptr;
            // Counts as up to date when there is no tone overlay at all, or when its line already
            // has the theme's colour.
            return overlay == nullptr || overlay->lineColour == toneOverlayColour();
        });

    transferFunctionPanel->onRefreshLaneBrowser = [] {
        // The lane preset browser opens here once it is part of the window.
    };

    // The stored value is applied before the callback exists, so reading it back writes nothing.
    transferFunctionPanel->setGridStrength((TransferFunctionPanel::GridStrength) juce::jlimit(0, 2, PluginPreferences::getGridStrength()));
    // The stored value is capped at 2, matching the 0 to 2 clamp applied when it is read back.
    transferFunctionPanel->onGridStrengthChanged = [](TransferFunctionPanel::GridStrength strength)
    { PluginPreferences::setGridStrength(juce::jmin(2, (int) strength)); };
    transferFunctionPanel->onLayoutChanged = [this] { layoutTopLevelBrowser(); };

    transferFunctionPanel->setInputRangeDisplayEnabled(true);
    view->setShowInputRange(true);
    view->setBiasEnabled(true);
    view->setupBiasDotCallbacks();
    view->onBiasDragStarted = [this] { beginBiasDrag(); };
    view->onBiasChanged = [this](double bias) { dragBias(bias); };
    view->onBiasDragEnded = [this] { endBiasDrag(); };
    view->onBiasDoubleClicked = [this] { resetBias(); };

    // The loop view draws over the same table the curve view shows.
    hysteresisLoopVisualizer = std::make_unique<qvx::HysteresisLoopVisualizer>(nullptr, 0, nullptr);
    // Must follow the creation of hysteresisLoopVisualizer, because refreshCurveDisplaySources
    // calls setTable on it without a null check.
    refreshCurveDisplaySources();

    // The engine keeps this callback, so it checks the SafePointer and does nothing once the
    // window is gone.
    juce::Component::SafePointer<PluginProcessorEditor> self(this);
    audioProcessor.getEngine().setVisualizerCallback([self]
    {
        if (self != nullptr)
            self->handleVisualizerUpdate();
    });

    auto& engine = audioProcessor.getEngine();
    const int selected = controller.getSelectedLane();
    // The dispatcher is triggered only when the previewed lane actually changes, so it recomputes
    // nothing when the lane is already right.
    if (engine.getPreviewLane() != selected)
    {
        engine.setPreviewLane(selected);
        if (auto* dispatcher = engine.getDispatcher())
            dispatcher->triggerAsyncUpdate();
    }
    // Every lane selection change from the controller goes to onLaneSelected, which keeps the
    // engine's preview lane in step.
    laneSelectionSubscription = controller.subscribe<tfe::events::LaneSelectionChanged>(
        [this](const tfe::events::LaneSelectionChanged& e) { onLaneSelected(e.index); });

    wireToolCoordinator();
    wireTransferFunctionMixerPanel();

    // The remembered tool comes back through the controller, which announces the
    // spline tool to the panel: its first anchor change is then an edit, not the
    // tool being entered.
    const auto stored = (EditingTool) juce::jlimit(0, 4, audioProcessor.editingMode.load());
    // The clamp keeps a stored mode outside 0 to 4 from becoming an invalid tool.
    controller.switchTool(stored);
    transferFunctionPanel->updateEditingToolButtons();
}

void PluginProcessorEditor::wireToolCoordinator()
{
    auto& tools = transferFunctionPanel->getToolCoordinator();
    // Morph drags from the active tool report a delta relative to where the drag began; see
    // dragMorph.
    tools.onToolChanged = [this](transfer_function_editor::EditingTool tool) { onToolChanged(tool); };
    tools.onDragStarted = [this] { beginMorphDrag(); };
    tools.onDragged = [this](float delta) { dragMorph(delta); };
    tools.onDragEnded = [this] { endMorphDrag(); };
}

void PluginProcessorEditor::wireTransferFunctionMixerPanel()
{
    auto& mixerPanel = transferFunctionPanel->getLaneMixerPanel();
    // The knob belongs to the mixer panel; this pointer stays valid only while the panel exists.
    morphKnob = &mixerPanel.getMorphKnob();
    mixerPanel.onMixerModeChanged = [this](int mode)
    { audioProcessor.setMixerModeWithUndo((dsp_core::LaneMixer::MixerMode) juce::jlimit(0, 2, mode)); };
    mixerPanel.getMixerMode = [this] { return (int) audioProcessor.getEngine().getMixer().getMixerMode(); };

    // Keeps the knob and the "morph" parameter in step in both directions, while the drag listener
    // wraps knob drags under the name "Adjust Morph".
    morphAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        audioProcessor.getValueTreeState(), "morph", *morphKnob);
    morphDragListener = std::make_unique<ApvtsParamDragListener>(*this, "morph", "Adjust Morph");
    morphKnob->addListener(morphDragListener.get());

    // Each change from the mixer panel is a whole gesture of its own. The value is plain, so it is
    // converted to the 0 to 1 range that setValueNotifyingHost expects.
    mixerPanel.onMorphChanged = [this](double value)
    {
        if (auto* morph = audioProcessor.getValueTreeState().getParameter("morph"))
        {
            morph->beginChangeGesture();
            morph->setValueNotifyingHost(morph->convertTo0to1((float) value));
            morph->endChangeGesture();
        }
    };
    juce::Component::SafePointer<PluginProcessorEditor> self(this);
    // The processor can call this after the window is gone; the SafePointer and the panel check
    // make the call do nothing then.
    audioProcessor.onMixerModeChanged = [self](dsp_core::LaneMixer::MixerMode mode)
    {
        if (self != nullptr && self->transferFunctionPanel != nullptr)
            self->transferFunctionPanel->getLaneMixerPanel().setMixerModeDisplay((int) mode);
    };
    // Seeds the display from the engine, because onMixerModeChanged only reports later changes.
    mixerPanel.setMixerModeDisplay((int) audioProcessor.getEngine().getMixer().getMixerMode());
}

void PluginProcessorEditor::onToolChanged(transfer_function_editor::EditingTool tool)
{
    using namespace transfer_function_editor;
    // Stored on the processor so a window built later restores this tool in
    // createTransferFunctionPanel.
    audioProcessor.editingMode = (int) tool;
    // The preset tool drops its stepping, browsing and saving callbacks when it goes; they
    // are installed again each time it becomes the active tool.
    if (tool == EditingTool::preset)
        wirePresetToolCallbacks();
    else
        closeLaneBrowserLater();
    transferFunctionPanel->updateEditingToolButtons();
}

void PluginProcessorEditor::onLaneSelected(int index)
{
    auto& engine = audioProcessor.getEngine();
    if (engine.getPreviewLane() != index)
    {
        engine.setPreviewLane(index);
        if (auto* dispatcher = engine.getDispatcher())
            dispatcher->triggerAsyncUpdate();
    }
    // A negative index means no lane is selected, and the lane browser is closed for that case.
    audioProcessor.lastSelectedLane = index;
    if (index < 0)
        closeLaneBrowserLater();
}

//==============================================================================
void PluginProcessorEditor::handleVisualizerUpdate()
{
    if (transferFunctionPanel == nullptr)
        return;
    refreshCurveDisplaySources();
    auto* view = transferFunctionPanel->getCurveView();
    view->requestPaint();

    auto& engine = audioProcessor.getEngine();
    if (engine.getPreviewLane() < 0)
    {
        // Without a preview lane, an empty curve clears the overlay.
        view->setLaneOverlayCurve({});
    }
    else
    {
        const auto& preview = engine.getLanePreview();
        std::vector<juce::Point<double>> curve;
        curve.reserve(preview.size());
        // Maps sample indices evenly onto x from -1 to 1. For example, with 5 samples, i = 0 gives
        // -1, i = 2 gives 0 and i = 4 gives 1.
        const double last = (double) preview.size() - 1.0;
        for (size_t i = 0; i < preview.size(); ++i)
            curve.emplace_back(2.0 * (double) i / last - 1.0, preview[i]);
        transferFunctionPanel->setLaneOverlayCurve(curve);
    }

    auto& tools = transferFunctionPanel->getToolCoordinator();
    // Anchor markers are pushed only while the spline tool is active.
    if (tools.getActiveToolType() == transfer_function_editor::EditingTool::spline)
        view->setSplineAnchors(tools.getSplineAnchorMarkers());

    // When a dispatcher exists, refreshCurveDisplaySources has just cleared hysteresisLoopShown,
    // so an enabled loop is recomputed on every visualizer update.
    refreshHysteresisLoop();
}

void PluginProcessorEditor::refreshCurveDisplaySources()
{
    // Modulator sources are refreshed even when there is no panel or dispatcher.
    refreshModulatorDisplaySources();
    auto* dispatcher = audioProcessor.getEngine().getDispatcher();
    if (transferFunctionPanel == nullptr || dispatcher == nullptr)
        return;
    ++displaySourceRefreshCount;
    const auto& table = dispatcher->getMixedTable();
    // The view takes the source (and leaves loop mode) only when it differs from what it holds.
    transferFunctionPanel->getCurveView()->setTableSource(table.data(), &dispatcher->getUpdateCounterSource(),
                                                            (int) table.size(), 1024);
    displayTableShown = table.data();
    hysteresisLoopVisualizer->setTable(table.data(), (int) table.size(), nullptr);
    // Marks the loop as not shown, so the next refreshHysteresisLoop recomputes it against the new
    // table.
    hysteresisLoopShown = false;
}

void PluginProcessorEditor::refreshHysteresisLoop()
{
    auto* dispatcher = audioProcessor.getEngine().getDispatcher();
    if (transferFunctionPanel == nullptr || dispatcher == nullptr || hysteresisLoopVisualizer == nullptr)
        return;
    auto& tree = audioProcessor.getValueTreeState();
    if (readRaw(tree, "hysteresisEnabled") > 0.5f)
    {
        // Base width plus each slot's coercivity depth times its modulation signal, clamped to 0
        // to 1. For example, 0.5 + 0.2·1.0 + 0.5·1.0 = 1.2, which becomes 1.0.
        const double width = juce::jlimit(
            0.0, 1.0,
            (double) readRaw(tree, "hysteresisWidth", 0.5f)
                + readRaw(tree, "modDepth_slot1_coercivity") * audioProcessor.getModulationSignal(0)
                + readRaw(tree, "modDepth_slot2_coercivity") * audioProcessor.getModulationSignal(1));
        const auto version = (std::int64_t) dispatcher->getUpdateCounter();
        // Recomputes only when the loop is not shown, the width moved by more than
        // loopWidthTolerance, or the dispatcher's table version changed.
        if (! hysteresisLoopShown || std::abs(width - hysteresisWidthShown) > loopWidthTolerance
            || version != hysteresisTableVersion)
        {
            const auto& loop = hysteresisLoopVisualizer->computeLoop(width);
            ++loopComputeCount;
            std::vector<juce::Point<double>> points;
            points.reserve(loop.size());
            for (const auto& [x, y] : loop)
                points.emplace_back(x, y);
            transferFunctionPanel->getCurveView()->setHysteresisLoop(points);
            hysteresisWidthShown = width;
            hysteresisTableVersion = version;
            hysteresisLoopShown = true;
        }
    }
    else if (hysteresisLoopShown)
    {
        // Only leaving loop mode brings the plain curve back; an idle tick changes nothing.
        refreshCurveDisplaySources();
        hysteresisLoopShown = false;
    }
}

//==============================================================================
namespace
{
// Returns null for an unknown id; every caller checks for that before use.
juce::RangedAudioParameter* parameter(PluginAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getParameter(id);
}
} // namespace

void PluginProcessorEditor::beginMorphDrag()
{
    auto* morph = parameter(audioProcessor, "morph");
    // The open-gesture flag keeps a second begin from opening a nested host gesture or moving the
    // drag's start point.
    if (morph == nullptr || morphGestureOpen)
        return;
    morphDragStart = morph->getValue();
    morph->beginChangeGesture();
    morphGestureOpen = true;
}

void PluginProcessorEditor::dragMorph(float delta)
{
    auto* morph = parameter(audioProcessor, "morph");
    if (morph == nullptr || ! std::isfinite(delta))
        return;
    // The delta is applied to the normalised start value, not the current one. For example, a
    // start of 0.8 and a delta of 0.3 gives 1.1, clamped to 1.0. Non-finite deltas are ignored.
    morph->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, morphDragStart + delta));
}

void PluginProcessorEditor::endMorphDrag()
{
    auto* morph = parameter(audioProcessor, "morph");
    if (morph == nullptr || ! morphGestureOpen)
        return;
    morph->endChangeGesture();
    morphGestureOpen = false;
}

void PluginProcessorEditor::beginBiasDrag()
{
    auto* bias = parameter(audioProcessor, "bias");
    if (bias == nullptr || biasGestureOpen)
        return;
    biasDragStart = bias->getValue();
    // A new press clears any earlier reset, so the undo label reflects only this gesture.
    biasResetPending = false;
    bias->beginChangeGesture();
    biasGestureOpen = true;
}

void PluginProcessorEditor::dragBias(double value)
{
    auto* bias = parameter(audioProcessor, "bias");
    if (bias == nullptr || ! std::isfinite(value))
        return;
    // The dot reports a plain bias in -1 to 1, which is clamped and then converted to the
    // normalised range.
    bias->setValueNotifyingHost(bias->convertTo0to1((float) juce::jlimit(-1.0, 1.0, value)));
}

void PluginProcessorEditor::resetBias()
{
    auto* bias = parameter(audioProcessor, "bias");
    if (bias == nullptr)
        return;
    // A double-click outside a press of the dot is a gesture of its own.
    const bool ownGesture = ! biasGestureOpen;
    // Inside an open drag the reset joins that gesture, and endBiasDrag later records it.
    // Otherwise it opens and closes its own gesture here.
    if (ownGesture)
        beginBiasDrag();
    bias->setValueNotifyingHost(bias->convertTo0to1(0.0f));
    // Changes the undo step's label to "Reset Bias".
    biasResetPending = true;
    if (ownGesture)
        endBiasDrag();
}

void PluginProcessorEditor::endBiasDrag()
{
    auto* bias = parameter(audioProcessor, "bias");
    if (bias == nullptr || ! biasGestureOpen)
        return;
    bias->endChangeGesture();
    biasGestureOpen = false;
    const float end = bias->getValue();
    // An undo step is pushed only if the value moved. For example, resetting a bias that is
    // already 0 records nothing.
    if (! juce::approximatelyEqual(end, biasDragStart))
        audioProcessor.pushApvtsParamUndo("bias", biasDragStart, end, biasResetPending ? "Reset Bias" : "Adjust Bias",
                                          PluginAudioProcessor::StepKind::endOfEdit);
    biasResetPending = false;
}
