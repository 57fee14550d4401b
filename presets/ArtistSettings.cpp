/*
 * Each call opens the "artist-settings" property file anew; the setter writes and saves only when
 * the key is absent or holds a different value.
 */
#include "presets/ArtistSettings.h"

#include "platform/Folders.h"

namespace Service::ArtistSettings
{
namespace
{
constexpr const char* artistNameKey = "artistName";
}

std::unique_ptr<juce::PropertiesFile> open()
{
    return platform::openPropertiesFile("artist-settings", 3000);
}

juce::String getArtistName()
{
    return open()->getValue(artistNameKey);
}

void setArtistName(const juce::String& name)
{
    auto settings = open();
    // The containsKey test means an empty name is still stored when the key is missing, even
    // though getValue would already return empty.
    if (settings->containsKey(artistNameKey) && settings->getValue(artistNameKey) == name)
        return;
    settings->setValue(artistNameKey, name);
    settings->saveIfNeeded();
}
} // namespace Service::ArtistSettings
