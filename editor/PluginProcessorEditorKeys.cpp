#include "editor/PluginProcessorEditor.h"

#include "processor/PluginAudioProcessor.h"
#include "widgets/ValueGesture.h"

namespace
{
int letterOf(const juce::KeyPress& key)
{
    return (int) juce::CharacterFunctions::toUpperCase((juce::juce_wchar) key.getKeyCode());
}
} // namespace

bool PluginProcessorEditor::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    const bool ctrl = mods.isCommandDown(), shift = mods.isShiftDown(), alt = mods.isAltDown();
    const int letter = letterOf(key);

    // Undo and redo go through the controller, which commits an open edit (a run of
    // nudges) first, so that the edit is a step of its own before anything is undone.
    if (ctrl && ! shift && letter == 'Z')
    {
        closeOpenGestures();
        if (controller.canUndo())
        {
            controller.undo();
            return true;
        }
    }
    if (ctrl && ((shift && letter == 'Z') || letter == 'Y'))
    {
        closeOpenGestures();
        if (controller.canRedo())
        {
            controller.redo();
            return true;
        }
    }
    if (ctrl && letter == 'G')
    {
        const bool wasOn = controller.getGridSnapSettings().enabled;
        controller.runAsGestureStep(wasOn ? "Disable Grid Snap" : "Enable Grid Snap",
                                    [this, wasOn] { controller.setGridSnapEnabled(! wasOn); });
        return true;
    }

    const auto& mixer = audioProcessor.getEngine().getMixer();
    const int lanes = mixer.getNumLanes();
    const int selected = controller.getSelectedLane();
    const bool plain = ! ctrl && ! shift && ! alt;
    const int code = key.getKeyCode();
    const bool removeKey = plain && (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey);
    const auto character = key.getTextCharacter();
    const bool duplicateKey = character == '+' || character == '=';
    // An open browser covers the lanes: its keys never edit lanes the user cannot see.
    if ((removeKey || duplicateKey) && isBrowserOverlayOpen())
        return true;
    // A lane operation is a step of its own: edits still open end before it.
    if ((removeKey && lanes > 1) || (duplicateKey && lanes < dsp_core::LaneMixer::maxLanes))
        closeOpenGestures();
    if (removeKey && lanes > 1)
    {
        controller.removeLane(selected >= 0 ? selected : lanes - 1);
        return true;
    }
    if (ctrl && letter == 'N')
    {
        audioProcessor.initializePreset();
        return true;
    }
    if (duplicateKey && lanes < dsp_core::LaneMixer::maxLanes)
    {
        controller.addLane(selected);
        return true;
    }
    return false;
}

void PluginProcessorEditor::closeWindowEdits()
{
    // Every edit still open on the window's controls (a drag, a wheel burst, a key
    // run, a value typed on the value card) ends now: the host sees its end and the
    // history its step, before anything else. Edits a host's restore replaced are
    // dropped instead: a value still being typed is not committed over the restored one.
    const bool replaced = audioProcessor.getUndoCoordinator().isDroppingEditSteps();
    ui_core::ValueGesture::closeAllWithin(this, ! replaced);
    if (dialEditCard != nullptr)
    {
        if (replaced)
            dialEditCard->dismiss();
        else
            dialEditCard->closeCommitting();
    }
}

void PluginProcessorEditor::closeOpenGestures()
{
    // The window's edits and the curve editor's held one (a depth thumb, a stroke,
    // an anchor drag, a recording); a nudge run is left to undo, which tells
    // whether it came back to where it started.
    closeWindowEdits();
    controller.closeOwnedGesture();
}

bool PluginProcessorEditor::isBrowserOverlayOpen() const noexcept
{
    return (topLevelBrowserController != nullptr && topLevelBrowserController->isOpen)
           || (laneBrowserController != nullptr && laneBrowserController->isOpen);
}

void PluginProcessorEditor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &audioProcessor.getUndoManager())
    {
        refreshUndoButtons();
        refreshIRPillboxText(); // undo and redo can change the impulse response
        return;
    }
    if (source == &audioProcessor.getSettingsBroadcaster())
    {
        // The controls that mirror settings follow without firing their own callbacks.
        if (oversamplingCombo != nullptr)
            oversamplingCombo->setSelectedId(audioProcessor.getOversamplingIndex() + 1);
        syncSettingsControls();
    }
}

//==============================================================================
PluginProcessorEditor::ApvtsParamDragListener::ApvtsParamDragListener(PluginProcessorEditor& editor, juce::String id,
                                                                      juce::String name)
    : owner(editor), parameterId(std::move(id)), actionName(std::move(name))
{
}

PluginProcessorEditor::ApvtsParamDragListener::~ApvtsParamDragListener()
{
    if (auto* slider = attached.getComponent())
        slider->removeListener(this);
}

void PluginProcessorEditor::ApvtsParamDragListener::attachTo(juce::Slider& slider)
{
    attached = &slider;
    slider.addListener(this);
}

void PluginProcessorEditor::ApvtsParamDragListener::sliderDragStarted(juce::Slider*)
{
    auto* parameter = owner.audioProcessor.getValueTreeState().getParameter(parameterId);
    if (parameter == nullptr)
        return;
    startValue = parameter->getValue();
    dragging = true;
}

void PluginProcessorEditor::ApvtsParamDragListener::sliderDragEnded(juce::Slider*)
{
    auto* parameter = owner.audioProcessor.getValueTreeState().getParameter(parameterId);
    if (parameter == nullptr || ! dragging)
        return;
    dragging = false;
    owner.audioProcessor.pushApvtsParamUndo(parameterId, startValue, parameter->getValue(), actionName,
                                            PluginAudioProcessor::StepKind::endOfEdit);
}
