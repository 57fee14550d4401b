#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user "plugin-preferences" file and the machine-wide factory
// impulse responses. Every access opens the file anew; writers save at once.
namespace PluginPreferences
{
inline constexpr const char* oversamplingLockedKey = "oversamplingLocked";
inline constexpr const char* oversamplingLockedIndexKey = "oversamplingLockedIndex";
inline constexpr const char* gridStrengthKey = "Quorvex.gridStrength";

std::unique_ptr<juce::PropertiesFile> openPluginPreferences();

bool isOversamplingLocked();
// The locked oversampling index clamped to 0..4 (0 when absent); only meaningful while locked.
int getLockedOversamplingIndex();
void setOversamplingLock(bool locked, int index);

// The curve editor's grid strength, 0..2.
int getGridStrength();
void setGridStrength(int strength);

juce::File getFactoryImpulseResponseFolder();
// Every ".wav" below the factory folder (any depth, any letter case), in natural order of the full path.
juce::Array<juce::File> getFactoryImpulseResponseFiles();
} // namespace PluginPreferences
