#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The user's artist name, written into the presets they save, in the
// "artist-settings" property file of the maker's folder. Every call reads the
// file afresh so that other plug-in instances' changes are seen.
namespace Service::ArtistSettings
{
std::unique_ptr<juce::PropertiesFile> open();
juce::String getArtistName();
void setArtistName(const juce::String& name);
} // namespace Service::ArtistSettings
