/*
 * Builds preset libraries on disk for the browser tests. writeFullPatch and writeCurve write the
 * two file kinds. LibraryRig puts temporary machine, user and temp roots, a trash folder, a patch
 * manager and a curve manager together under one LocalBrowserSource. FixtureTree fills those roots
 * with a fixed set of factory, user and scan-folder presets plus two factory overrides. Tests
 * build a rig, act on the library, then read rows back through find, names or namesOf.
 */
#pragma once

#include "browser/LocalBrowserSource.h"
#include "platform/Files.h"
#include "presets/FactoryOverrideStore.h"
#include "presets/PluginPresetFile.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"
#include "tests/presets/PresetTestSupport.h"

#include "browser/LibraryMetadata.h"
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace browser_test
{
using preset_test::TempFolder;

// The text fields written into a preset's metadata; an empty name is left out of the file
// altogether.
struct PresetText
{
    juce::String name, tags, description, artist, createdAt;
};

// A minimal whole-plug-in preset: metadata and, when numLanes >= 0, a lane mixer.
inline void writeFullPatch(const juce::File& file, const PresetText& text, int numLanes = -1, int mixerMode = 0)
{
    // The root tag and formatVersion come from PluginPresetFile, so these files use the same
    // layout as the real plug-in preset format.
    juce::ValueTree root(Service::PluginPresetFile::rootType);
    root.setProperty("formatVersion", Service::PluginPresetFile::formatVersion, nullptr);
    juce::ValueTree metadata("metadata");
    // Only the name is conditional, so a fixture can make a file with no metadata name while its
    // other fields are still written, even when empty.
    if (text.name.isNotEmpty())
        metadata.setProperty("name", text.name, nullptr);
    metadata.setProperty("tags", text.tags, nullptr);
    metadata.setProperty("description", text.description, nullptr);
    metadata.setProperty("artist", text.artist, nullptr);
    metadata.setProperty("createdAt", text.createdAt, nullptr);
    root.appendChild(metadata, nullptr);
    // The default of -1 writes no LaneMixer child at all; 0 or more writes one with that lane
    // count and mixer mode.
    if (numLanes >= 0)
    {
        juce::ValueTree mixer("LaneMixer");
        mixer.setProperty("numLanes", numLanes, nullptr);
        mixer.setProperty("mixerMode", mixerMode, nullptr);
        root.appendChild(mixer, nullptr);
    }
    preset_test::writeBytes(file, preset_test::toBytes(root));
}

inline void writeCurve(const juce::File& file, const PresetText& text)
{
    // The curve is 16384 samples of the constant 0.25; the artist goes into the encoding, and the
    // other texts are added afterwards through writeMetadata.
    auto encoded = Service::PresetSerializer::encodeTransferFunction(std::vector<double>(16384, 0.25), text.artist);
    preset_test::writeBytes(file, encoded.data);
    Service::BrowserMetadata metadata;
    metadata.name = text.name;
    metadata.tags = text.tags;
    metadata.description = text.description;
    metadata.artist = text.artist;
    Service::PresetSerializer::writeMetadata(file, metadata);
}

// What the editor gives the library.
using Service::readLibraryMetadata;

// Leaves the four leading constructor arguments null; tests supply only the extension and the
// factory and user folders.
inline Service::PresetManager makeManager(const juce::String& extension, const juce::File& factory, const juce::File& user)
{
    return Service::PresetManager(nullptr, nullptr, nullptr, nullptr, extension, factory, user);
}

// Per-user roots, a trash, the two managers and the library, all in a
// temporary folder.
struct LibraryRig
{
    // Members initialize in declaration order, so roots comes first: trash, the folders and the
    // managers are all built from it.
    preset_test::TempRoots roots;
    juce::File trash = roots.temp["Trash"];
    platform::ScopedTrashFolder scopedTrash { trash };
    juce::File patchFactory = roots.machine.getChildFile("Halvik/Presets");
    juce::File patchUser = roots.user.getChildFile("Halvik/Presets");
    juce::File curveFactory = roots.machine.getChildFile("Halvik/Transfer Functions");
    juce::File curveUser = roots.user.getChildFile("Halvik/Transfer Functions");
    Service::PresetManager patches = makeManager("qvxpreset", patchFactory, patchUser);
    Service::PresetManager curves = makeManager("tfunc", curveFactory, curveUser);
    // Takes the addresses of patches and curves, which is why both are declared above it; the two
    // strings are the labels given to the patch kind and the curve kind.
    Service::LocalBrowserSource library { &patches, &curves, readLibraryMetadata, "Full Patch", "Transfer Function" };

    juce::File patch(const juce::File& root, const juce::String& path, const PresetText& text, int lanes = -1, int mode = 0)
    {
        const auto file = root.getChildFile(path);
        writeFullPatch(file, text, lanes, mode);
        return file;
    }

    juce::File curve(const juce::File& root, const juce::String& path, const PresetText& text)
    {
        const auto file = root.getChildFile(path);
        writeCurve(file, text);
        return file;
    }

    // Returns the first item with that exact name, or nullptr. The pointer points into
    // library.items, so look it up again after anything that may rebuild that list.
    const Service::BrowserItem* find(const juce::String& name) const
    {
        for (const auto& item : library.items)
            if (item.name == name)
                return &item;
        return nullptr;
    }

    juce::StringArray names() const
    {
        juce::StringArray out;
        for (const auto& item : library.items)
            out.add(item.name);
        return out;
    }
};

// The shared fixture tree: factory presets (one hidden, one with a new
// description only), user presets two levels deep, two scan folders, a file
// without a metadata name, messy tag texts and every lane configuration.
struct FixtureTree : LibraryRig
{
    // Both scan folders lie under the temp root, outside the machine and user roots; the
    // constructor adds them to patches.extraScanFolders.
    juce::File scanUsers = roots.temp["elsewhere/Users"];
    juce::File scanExtra = roots.temp["other/Extra"];

    FixtureTree()
    {
        // The trailing numbers are the lane count and mixer mode; Warm Drive has 1 lane and the
        // default mode 0.
        patch(patchFactory, "Warm Drive.qvxpreset",
              { "Warm Drive", "Tube, Saturation", "Gentle tube", "Halvik", "2024-01-01T10:00:00.000Z" }, 1);
        patch(patchFactory, "Bass/Sub Crush.qvxpreset", { "Sub Crush", "Crush", "", "Halvik", "2024-02-01T10:00:00.000Z" },
              3, 2);
        patch(patchFactory, "Bass Heavy/Heavy.qvxpreset", { "Heavy", "Fuzz", "", "Halvik", "2024-03-01T10:00:00.000Z" }, 2, 0);
        patch(patchFactory, "Hidden One.qvxpreset", { "Hidden One", "Tube", "", "Halvik", "2024-04-01T10:00:00.000Z" }, 1);
        patch(patchFactory, "Described.qvxpreset",
              { "Described", "Grit", "Original text", "Halvik", "2024-05-01T10:00:00.000Z" }, 2, 1);
        patch(patchUser, "My Patch.qvxpreset", { "My Patch", "Single, Clean Boost", "", "Me", "2025-01-01T10:00:00.000Z" },
              1);
        // No lane count here, so Lead has no LaneMixer child.
        patch(patchUser, "Live/Guitar/Lead.qvxpreset", { "Lead", "Overdrive", "Stage lead", "Me", "2025-02-01T10:00:00.000Z" });
        // An empty name makes writeFullPatch omit the name property, which gives the fixture its
        // file without a metadata name.
        patch(patchUser, "Live/Unnamed.qvxpreset", { "", "", "", "", "2025-03-01T10:00:00.000Z" });
        patch(scanUsers, "Scan Patch.qvxpreset", { "Scan Patch", "Tape", "", "", "2023-01-01T10:00:00.000Z" }, 2, 0);
        patch(scanExtra, "Deep/Deep Patch.qvxpreset", { "Deep Patch", "Tape", "", "", "2023-02-01T10:00:00.000Z" }, 2, 1);
        curve(curveFactory, "Curves/Soft.tfunc", { "Soft", "Soft Clip", "", "Halvik" });
        // Messy tag text: padding spaces, an empty piece, a repeated Tube and a trailing comma.
        curve(curveUser, "Mine.tfunc", { "Mine", " Tube ,, Fuzz, Tube ,Grit,", "", "Me" });

        patches.extraScanFolders.add(scanUsers);
        patches.extraScanFolders.add(scanExtra);

        Service::FactoryOverrideStore::Entry hidden;
        hidden.hidden = true;
        // Override keys name a file by its path under the Halvik folder, so Presets/Hidden
        // One.qvxpreset is the factory Hidden One; it is hidden, and Described gets New text in
        // place of Original text.
        Service::FactoryOverrideStore::set("Presets/Hidden One.qvxpreset", hidden);
        Service::FactoryOverrideStore::Entry described;
        described.description = "New text";
        Service::FactoryOverrideStore::set("Presets/Described.qvxpreset", described);
    }
};

// Row names in row order, so a test can compare both content and order.
inline juce::StringArray namesOf(const Service::BrowserRows& rows)
{
    juce::StringArray out;
    for (const auto& row : rows)
        out.add(row.name);
    return out;
}
} // namespace browser_test
