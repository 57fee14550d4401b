#pragma once

#include "panels/LfoDivFlavorCombo.h"
#include "widgets/InlineComboBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace ui_panels
{
// Item id k of a combo stands for choice index k - 1 of a choice parameter.
// Writes that choice as one complete gesture; nothing when the parameter is
// not a choice parameter or already holds it.
void setChoiceParameterFromItemId(juce::ParameterAttachment& attachment, juce::RangedAudioParameter* parameter,
                                  int itemId);

// The item id a plain parameter value shows (1 for a one-choice parameter).
int itemIdForChoiceValue(const juce::RangedAudioParameter& parameter, float plainValue);

// Binds an inline combo to a choice parameter both ways: parameter changes move
// the selection silently; a user's pick writes one gesture and reports the
// (old, new) normalised values. Destroy it before the combo.
class InlineComboBoxAttachment
{
public:
    InlineComboBoxAttachment(juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                             ui_core::InlineComboBox& combo);
    ~InlineComboBoxAttachment();

    std::function<void(float, float)> onChange;

private:
    void parameterChanged(float plainValue);
    void itemPicked(int itemId);

    ui_core::InlineComboBox& combo;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE(InlineComboBoxAttachment)
};

// The same for the LFO division combo, which shows two choice parameters.
class LfoDivFlavorAttachment
{
public:
    LfoDivFlavorAttachment(juce::AudioProcessorValueTreeState& tree, const juce::String& divisionParameterId,
                           const juce::String& flavorParameterId, ui_components::LfoDivFlavorCombo& combo);
    ~LfoDivFlavorAttachment();

    std::function<void(float, float)> onDivisionChange;
    std::function<void(float, float)> onFlavorChange;

private:
    void picked(juce::ParameterAttachment& attachment, juce::RangedAudioParameter* parameter, int itemId,
                const std::function<void(float, float)>& report);

    ui_components::LfoDivFlavorCombo& combo;
    juce::RangedAudioParameter* divisionParameter = nullptr;
    juce::RangedAudioParameter* flavorParameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> divisionAttachment;
    std::unique_ptr<juce::ParameterAttachment> flavorAttachment;
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE(LfoDivFlavorAttachment)
};
} // namespace ui_panels
