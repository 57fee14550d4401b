#pragma once

#include <juce_core/juce_core.h>

namespace test_support
{
// A new, empty folder under the system's temporary folder whose name no other
// process can be handed at the same time (tests run as parallel processes).
juce::File createUniqueTempFolder(const juce::String& prefix);
} // namespace test_support
