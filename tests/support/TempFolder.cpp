/*
 * Builds the folder with mkdtemp, which creates it atomically under a random name.
 */
#include "support/TempFolder.h"

#include <cstdlib>
#include <string>

namespace test_support
{
juce::File createUniqueTempFolder(const juce::String& prefix)
{
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory);
    std::string pattern = base.getChildFile(prefix + "-XXXXXX").getFullPathName().toStdString();
    // Gives an empty File when the folder could not be made.
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return juce::File(juce::String(pattern));
}
} // namespace test_support
