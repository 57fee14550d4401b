/*
 * Binds choice parameters to combo boxes through juce::ParameterAttachment, translating between
 * plain choice values and 1-based item ids. A parameter change reaches the combo through the
 * attachment's callback, which sets the selection with the updating flag raised, so the combo's
 * own change callback returns at once. A user's pick goes the other way: it is written as one
 * gesture by setChoiceParameterFromItemId and reported as old and new normalised values only when
 * the value moved. Attachments are created before the combo callbacks are hooked up, and
 * sendInitialUpdate runs last, so the combo shows the parameter's value from the start.
 * Destructors unhook the combo callbacks first.
 */
#include "panels/ComboBoxAttachments.h"

#include "widgets/ColourHelpers.h"

#include <algorithm>
#include <cmath>

namespace ui_panels
{
namespace
{
// Null for a missing or non-choice parameter; a dynamic_cast of a null pointer yields null.
juce::AudioParameterChoice* asChoice(juce::RangedAudioParameter* parameter)
{
    return dynamic_cast<juce::AudioParameterChoice*>(parameter);
}

int numChoices(const juce::AudioParameterChoice& choice) { return choice.choices.size(); }

// Normalised values compare approximately; a one-choice parameter reads NaN
// (its range is empty), which counts as unchanged.
bool sameNormalised(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    return ui_core::approximatelyEqual(a, b);
}

// Writes a plain value as begin, set and end of one gesture, unless the
// parameter already holds (approximately) that value.
void writeAsGesture(juce::ParameterAttachment& attachment, juce::RangedAudioParameter& parameter, float plainValue)
{
    const float normalised = parameter.convertTo0to1(plainValue);
    // The comparison is in normalised form, so picking the choice already held sends the host no
    // gesture at all.
    if (ui_core::approximatelyEqual(normalised, parameter.getValue()))
        return;
    attachment.beginGesture();
    attachment.setValueAsPartOfGesture(plainValue);
    attachment.endGesture();
}

std::unique_ptr<juce::ParameterAttachment> makeAttachment(juce::AudioProcessorValueTreeState& tree,
                                                          juce::RangedAudioParameter* parameter,
                                                          std::function<void(float)> callback)
{
    if (parameter == nullptr)
        return nullptr;
    // Edits are recorded in the tree's undo manager when it has one.
    return std::make_unique<juce::ParameterAttachment>(*parameter, std::move(callback), tree.undoManager);
}
} // namespace

int itemIdForChoiceValue(const juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter);
    // A non-choice parameter shows item 1.
    if (choice == nullptr)
        return 1;
    const int n = numChoices(*choice);
    if (n < 2)
        return 1;
    const auto& range = parameter.getNormalisableRange();
    // Snapping first puts a plain value that lies between choices onto a legal one before the
    // index is derived.
    const float normalised = range.convertTo0to1(range.snapToLegalValue(plainValue));
    // Example with five choices over 0..4: plain 2 gives normalised 0.5, scaled 2.0, index 2 and
    // item id 3. A scaled 1.5 rounds up to 2, and a scaled 2.5 rounds down to 2.
    const float scaled = static_cast<float>(n - 1) * normalised;
    // Nearest integer, halves to even.
    const float floorValue = std::floor(scaled);
    const float fraction = scaled - floorValue;
    int index = static_cast<int>(floorValue);
    if (fraction > 0.5f || (fraction == 0.5f && (index % 2) != 0))
        ++index;
    // The clamp covers normalised values that land just outside 0..1.
    return std::clamp(index, 0, n - 1) + 1;
}

void setChoiceParameterFromItemId(juce::ParameterAttachment& attachment, juce::RangedAudioParameter* parameter,
                                  int itemId)
{
    auto* choice = asChoice(parameter);
    if (choice == nullptr)
        return;
    const int n = numChoices(*choice);
    // A single choice is always held: writing it again would only send the
    // host a spurious gesture (and the framework a NaN normalised value).
    if (n < 2)
        return;
    // This is the inverse of itemIdForChoiceValue. With five choices, item id 3 gives x = 2 / 4 =
    // 0.5, which converts back to plain 2. Ids outside 1..n clamp to the first or last choice.
    const float x = std::clamp(static_cast<float>(itemId - 1) / static_cast<float>(n - 1), 0.0f, 1.0f);
    const auto& range = parameter->getNormalisableRange();
    writeAsGesture(attachment, *parameter, range.snapToLegalValue(range.convertFrom0to1(x)));
}

//==============================================================================
InlineComboBoxAttachment::InlineComboBoxAttachment(juce::AudioProcessorValueTreeState& tree,
                                                   const juce::String& parameterId, ui_core::InlineComboBox& comboToUse)
    : combo(comboToUse), parameter(tree.getParameter(parameterId))
{
    attachment = makeAttachment(tree, parameter, [this](float v) { parameterChanged(v); });
    updating = false;
    combo.onChange = [this](int id) { itemPicked(id); };
    // sendInitialUpdate calls parameterChanged, which selects the item with updating raised, so
    // itemPicked ignores that selection.
    if (attachment != nullptr)
        attachment->sendInitialUpdate();
}

InlineComboBoxAttachment::~InlineComboBoxAttachment()
{
    // The combo is unhooked first, so a late pick cannot reach this object. Resetting the
    // attachment then stops parameter callbacks into it.
    combo.onChange = nullptr;
    attachment.reset();
}

void InlineComboBoxAttachment::parameterChanged(float plainValue)
{
    // Guards the dereference below, since the parameter may be missing or may not be a choice
    // parameter.
    if (asChoice(parameter) == nullptr)
        return;
    const int id = itemIdForChoiceValue(*parameter, plainValue);
    // The flag brackets the selection, so any onChange the combo fires from it is taken as an echo
    // of the parameter and not as a user's pick.
    updating = true;
    combo.setSelectedId(id);
    updating = false;
}

void InlineComboBoxAttachment::itemPicked(int itemId)
{
    if (updating || asChoice(parameter) == nullptr || attachment == nullptr)
        return;
    // Normalised values are read around the write. A pick of the current item leaves them equal
    // and reports nothing.
    const float oldValue = parameter->getValue();
    setChoiceParameterFromItemId(*attachment, parameter, itemId);
    const float newValue = parameter->getValue();
    if (onChange && !sameNormalised(oldValue, newValue))
        onChange(oldValue, newValue);
}

//==============================================================================
LfoDivFlavorAttachment::LfoDivFlavorAttachment(juce::AudioProcessorValueTreeState& tree,
                                               const juce::String& divisionParameterId,
                                               const juce::String& flavorParameterId,
                                               ui_components::LfoDivFlavorCombo& comboToUse)
    : combo(comboToUse), divisionParameter(tree.getParameter(divisionParameterId)),
      flavorParameter(tree.getParameter(flavorParameterId))
{
    // Each parameter gets its own attachment and callback. Both share one updating flag, since
    // each sets part of the same combo.
    divisionAttachment = makeAttachment(tree, divisionParameter, [this](float v) {
        if (asChoice(divisionParameter) == nullptr)
            return;
        updating = true;
        combo.setDivisionId(itemIdForChoiceValue(*divisionParameter, v));
        updating = false;
    });
    flavorAttachment = makeAttachment(tree, flavorParameter, [this](float v) {
        if (asChoice(flavorParameter) == nullptr)
            return;
        updating = true;
        combo.setFlavorId(itemIdForChoiceValue(*flavorParameter, v));
        updating = false;
    });
    updating = false;
    combo.onDivisionChanged = [this](int id) {
        // A missing parameter leaves its attachment null, and that half of the combo then writes
        // nothing.
        if (divisionAttachment != nullptr)
            picked(*divisionAttachment, divisionParameter, id, onDivisionChange);
    };
    combo.onFlavorChanged = [this](int id) {
        if (flavorAttachment != nullptr)
            picked(*flavorAttachment, flavorParameter, id, onFlavorChange);
    };
    // Sent only after both callbacks are hooked up, so the combo starts out showing both current
    // values.
    if (divisionAttachment != nullptr)
        divisionAttachment->sendInitialUpdate();
    if (flavorAttachment != nullptr)
        flavorAttachment->sendInitialUpdate();
}

LfoDivFlavorAttachment::~LfoDivFlavorAttachment()
{
    // The combo callbacks are unhooked before the attachments go, as in InlineComboBoxAttachment.
    combo.onDivisionChanged = nullptr;
    combo.onFlavorChanged = nullptr;
    divisionAttachment.reset();
    flavorAttachment.reset();
}

void LfoDivFlavorAttachment::picked(juce::ParameterAttachment& attachment, juce::RangedAudioParameter* parameter,
                                    int itemId, const std::function<void(float, float)>& report)
{
    // Non-choice parameters are filtered out later, in setChoiceParameterFromItemId.
    if (updating || parameter == nullptr)
        return;
    const float oldValue = parameter->getValue();
    setChoiceParameterFromItemId(attachment, parameter, itemId);
    const float newValue = parameter->getValue();
    if (report && !sameNormalised(oldValue, newValue))
        report(oldValue, newValue);
}
} // namespace ui_panels
