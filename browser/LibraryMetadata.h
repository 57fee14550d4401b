#pragma once

#include "presets/PresetTypes.h"

#include <juce_core/juce_core.h>

namespace Service
{
// The metadata reader the local library indexes with: a whole-plug-in
// preset's texts, lane count, mixer mode and creation text; a curve preset's
// texts and creation time; the empty record for any other file. A file that
// cannot be read (missing, over the preset size cap, damaged) gets the reason
// in `readError`, found without reading more than the cap.
BrowserMetadata readLibraryMetadata(const juce::File& file);
} // namespace Service
