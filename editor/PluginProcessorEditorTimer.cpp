#include "editor/PluginProcessorEditor.h"

#include "pipeline/AudioInputFifo.h"
#include "processor/PluginAudioProcessor.h"

void PluginProcessorEditor::timerCallback()
{
    // Steps of later parts of the window (tone response, pop-ups, modulated values,
    // chips) join this tick in their fixed places.
    inputMeter.tick(inputTap != nullptr ? inputTap->readPeak() : 0.0);
    updateInputMeterOnCurve();
    refreshHysteresisLoop();
    closeLogoMenuOnOutsideClick();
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
}
