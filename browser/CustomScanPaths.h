#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The extra folders the two preset managers scan, kept per user in
// "custom-scan-paths.xml" so that every instance shares them. `transferFunctions`
// selects the list: false for full patches ("qvxPaths"), true for curves
// ("tfuncPaths"). Each list is stored as XML (any path, ";" included) beside
// the older ";"-joined form, which is still read when the XML is absent.
// Nothing is cached between calls.
namespace CustomScanPaths
{
std::unique_ptr<juce::PropertiesFile> open();

// The stored folder paths in order, without empty entries.
juce::StringArray get(bool transferFunctions);

// Appends the path unless the exact text is already listed.
void add(bool transferFunctions, const juce::String& folderPath);

// Removes every entry with exactly this text.
void remove(bool transferFunctions, const juce::String& folderPath);
} // namespace CustomScanPaths
