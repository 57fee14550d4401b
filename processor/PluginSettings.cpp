/*
 * Converts the settings that are not host parameters to and from a "PluginSettings" value tree.
 * Writing stores each field as one property. Reading goes through the settings_io readers, which
 * accept ints, doubles, bools and numeric strings through numberOf and fall back to a default for
 * anything else, so a damaged or hand-edited state still gives usable settings. fromValueTree then
 * clamps the oversampling index and the overflow mode, and takes the mode from the older
 * softClipping flag when it is absent.
 */
#include "processor/PluginSettings.h"

#include "processor/OverflowMode.h"

#include <cmath>
#include <limits>

namespace
{
namespace ids
{
const juce::Identifier oversampling { "oversampling" };
const juce::Identifier dcBlocking { "dcBlocking" };
const juce::Identifier overflowMode { "overflowMode" };
const juce::Identifier gainLink { "gainLink" };
const juce::Identifier autoNormalize { "autoNormalize" };
const juce::Identifier editorWidth { "editorWidth" };
const juce::Identifier editorHeight { "editorHeight" };
const juce::Identifier lastSelectedLane { "lastSelectedLane" };
const juce::Identifier pluginPresetPath { "pluginPresetPath" };
const juce::Identifier irPath { "irPath" };
const juce::Identifier softClipping { "softClipping" };
} // namespace ids

// Turns a property into a number whatever type it is stored as. Ints and bools convert directly,
// with true giving 1, and doubles pass unchanged. A string counts only when, after trimming, it
// holds nothing but digits, signs, dots and exponent letters, so "12" gives 12 while "12px" or ""
// give nothing. Every other type gives nothing.
std::optional<double> numberOf(const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isBool())
        return (double) (juce::int64) v;
    if (v.isDouble())
        return (double) v;
    if (v.isString())
    {
        const auto text = v.toString().trim();
        if (text.isEmpty() || !text.containsOnly("+-0123456789.eE"))
            return std::nullopt;
        return text.getDoubleValue();
    }
    return std::nullopt;
}
} // namespace

namespace settings_io
{
int readInt(const juce::ValueTree& tree, const juce::Identifier& id, int fallback)
{
    if (!tree.hasProperty(id))
        return fallback;
    const auto n = numberOf(tree.getProperty(id));
    if (!n || std::isnan(*n))
        return fallback;
    // The value is clamped to the int range before truncation, so 3e10 gives the int maximum and
    // -7.9 gives -7; converting an out-of-range double straight to int would be undefined.
    constexpr double lo = (double) std::numeric_limits<int>::min();
    constexpr double hi = (double) std::numeric_limits<int>::max();
    return (int) std::trunc(juce::jlimit(lo, hi, *n));
}

bool readBool(const juce::ValueTree& tree, const juce::Identifier& id, bool fallback)
{
    if (!tree.hasProperty(id))
        return fallback;
    const auto& v = tree.getProperty(id);
    // The text "true" or "false" in any letter case is checked first. Other strings and numbers
    // count as true when nonzero, so "0" gives false and 2.5 gives true.
    if (v.isString())
    {
        const auto text = v.toString().trim();
        if (text.equalsIgnoreCase("true"))
            return true;
        if (text.equalsIgnoreCase("false"))
            return false;
    }
    const auto n = numberOf(v);
    if (!n || std::isnan(*n))
        return fallback;
    return *n != 0.0;
}

double readDouble(const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
{
    if (!tree.hasProperty(id))
        return fallback;
    const auto n = numberOf(tree.getProperty(id));
    // Infinities and NaN give the fallback, just as a missing or non-numeric value does.
    return (n && std::isfinite(*n)) ? *n : fallback;
}
} // namespace settings_io

const juce::Identifier PluginSettings::treeType { "PluginSettings" };

// Writes every field, defaults included, so a tree written here always carries overflowMode and
// the softClipping branch never applies to it.
juce::ValueTree PluginSettings::toValueTree() const
{
    juce::ValueTree tree(treeType);
    tree.setProperty(ids::oversampling, oversampling, nullptr);
    tree.setProperty(ids::dcBlocking, dcBlocking, nullptr);
    tree.setProperty(ids::overflowMode, overflowMode, nullptr);
    tree.setProperty(ids::gainLink, gainLink, nullptr);
    tree.setProperty(ids::autoNormalize, autoNormalize, nullptr);
    tree.setProperty(ids::editorWidth, editorWidth, nullptr);
    tree.setProperty(ids::editorHeight, editorHeight, nullptr);
    tree.setProperty(ids::lastSelectedLane, lastSelectedLane, nullptr);
    tree.setProperty(ids::pluginPresetPath, pluginPresetPath, nullptr);
    tree.setProperty(ids::irPath, irPath, nullptr);
    return tree;
}

std::optional<PluginSettings> PluginSettings::fromValueTree(const juce::ValueTree& tree)
{
    // A tree of another type is refused whole rather than read with defaults.
    if (!tree.isValid() || !tree.hasType(treeType))
        return std::nullopt;

    using namespace settings_io;
    PluginSettings s;
    s.oversampling = juce::jlimit(0, 4, readInt(tree, ids::oversampling, 0));
    s.dcBlocking = readBool(tree, ids::dcBlocking, true);
    // A tree without overflowMode uses the old softClipping flag: true or absent gives Soft, false
    // gives Hard.
    if (tree.hasProperty(ids::overflowMode))
        s.overflowMode = overflow::clampMode(readInt(tree, ids::overflowMode, 0));
    else
        s.overflowMode = readBool(tree, ids::softClipping, true) ? Soft : Hard;
    s.gainLink = readBool(tree, ids::gainLink, false);
    s.autoNormalize = readBool(tree, ids::autoNormalize, false);
    // Editor size and lane are not range-checked here; 0, 0 and -1 are the defaults when absent.
    s.editorWidth = readInt(tree, ids::editorWidth, 0);
    s.editorHeight = readInt(tree, ids::editorHeight, 0);
    s.lastSelectedLane = readInt(tree, ids::lastSelectedLane, -1);
    // Paths are taken as text without checks; an absent property gives an empty string.
    s.pluginPresetPath = tree.getProperty(ids::pluginPresetPath).toString();
    s.irPath = tree.getProperty(ids::irPath).toString();
    return s;
}
