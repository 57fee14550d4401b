#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace Commands
{
// One undo step made of a function that sets a new value and one that sets the
// old value back. Recording the step calls apply once more, so apply must be
// harmless to repeat.
class PluginSettingsCommand : public juce::UndoableAction
{
public:
    using Callback = std::function<void(bool)>;

    PluginSettingsCommand(juce::String name, Callback apply, Callback revert);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1; }

    const juce::String& getName() const noexcept { return name; }

private:
    juce::String name;
    Callback apply;
    Callback revert;
};
} // namespace Commands
