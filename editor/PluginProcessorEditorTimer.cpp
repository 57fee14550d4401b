#include "editor/PluginProcessorEditor.h"

#include "engine/VisualizerUpdateDispatcher.h"
#include "pipeline/AudioInputFifo.h"
#include "processor/PluginAudioProcessor.h"

void PluginProcessorEditor::timerCallback()
{
    // What the audio thread leaves in atomics (a modulated morph, a new mixer version)
    // is looked for here at the tick's pace: the processor's own pollers look only a
    // few times a second once they found nothing for a while.
    controller.pickUpMorphPosition();
    pointerTracker.lookForModalState();
    if (auto* dispatcher = audioProcessor.getEngine().getDispatcher())
        dispatcher->lookForChanges();
    // Steps of later parts of the window (tone response, pop-ups, modulated values,
    // chips) join this tick in their fixed places.
    updateToneResponseCurve();
    inputMeter.tick(inputTap != nullptr ? inputTap->readPeak() : 0.0);
    updateInputMeterOnCurve();
    refreshHysteresisLoop();
    closeLogoMenuOnOutsideClick();
    // The status line looks for a new text only while the pointer is over the window.
    if (tooltipPanel != nullptr)
        tooltipPanel->setPointerAway(! readPointer().overWindow);
    if (mixerDisplay != nullptr)
        mixerDisplay->timerCallback();
    updateSettingsOnTick();
    takeKeyboardFocusOnFirstShow();
}

void PluginProcessorEditor::takeKeyboardFocusOnFirstShow()
{
    // Without this the shortcuts do nothing until something in the window was clicked.
    // A window that is shown but not mapped yet cannot take the focus: the tick tries
    // again for a while, and stops for good once the focus arrived (a host may keep it).
    constexpr int maxTries = 120;
    if (initialFocusTries >= maxTries || ! isShowing() || getPeer() == nullptr)
        return;
    if (hasKeyboardFocus(true))
    {
        initialFocusTries = maxTries;
        return;
    }
    ++initialFocusTries;
    grabKeyboardFocus();
}

void PluginProcessorEditor::updateSettingsOnTick()
{
    // The tone widgets follow type changes made elsewhere (automation, presets, undo).
    if (toneOptionsPanel != nullptr)
        toneOptionsPanel->setToneType(getToneType(toneOptionsSide));
    if (toneControlsPanel != nullptr)
    {
        const int type = getToneType(toneDialSide);
        toneControlsPanel->setActive(type != 0);
        bindToneDials(toneDialSide, type);
    }
    updateToneChipActiveFlags();
    updateHoverPopups();
    updateModulatedValueIndicators();
    updateToneOverlayVisibility();
}

void PluginProcessorEditor::updateInputMeterOnCurve()
{
    if (transferFunctionPanel == nullptr)
        return;
    auto* view = transferFunctionPanel->getCurveView();
    if (transferFunctionPanel->isInputRangeDisplayEnabled())
    {
        const double shown = inputMeter.shownLevel();
        if (shown != inputLevelShown)
        {
            inputLevelShown = shown;
            view->setInputLevel(shown);
        }
    }
    if (const auto* bias = audioProcessor.getValueTreeState().getRawParameterValue("bias"))
        view->setBias((double) bias->load());
    view->setDCBlocking(audioProcessor.isDCBlockingEnabled());
}
