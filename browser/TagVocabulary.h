#pragma once

#include "presets/PresetTypes.h"

#include <juce_core/juce_core.h>

// The tags offered in the preset metadata editor.
namespace TagVocabulary
{
// The 30 sound-character tags; for full patches followed by the 11 full-patch tags.
juce::StringArray getTags(Service::PresetType type);
} // namespace TagVocabulary
