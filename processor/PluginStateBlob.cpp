/*
 * Packs the plug-in state as four value trees written back to back (parameters, settings, lane
 * mixer, automation mappings) and reads them back in that order. write puts an empty tree of the
 * expected type in place of an invalid one, so each tree keeps its position. read stops at the
 * first tree it cannot decode. sanitiseParameters rebuilds a stored parameter tree, keeping only
 * well-formed PARAM children with unique ids.
 */
#include "processor/PluginStateBlob.h"

#include "presets/SafeValueTreeReader.h"
#include "processor/PluginSettings.h"

#include <cmath>
#include <limits>
#include <set>

namespace PluginStateBlob
{
namespace
{
void writeTree(juce::OutputStream& out, const juce::ValueTree& tree, const char* fallbackType)
{
    if (tree.isValid())
        tree.writeToStream(out);
    else
        juce::ValueTree(fallbackType).writeToStream(out);
}

} // namespace

void write(juce::MemoryBlock& dest, const Streams& streams)
{
    // With appending on, the trees go after whatever dest already holds.
    juce::MemoryOutputStream out(dest, true);
    writeTree(out, streams.parameters, "PARAMETERS");
    writeTree(out, streams.settings, "PluginSettings");
    writeTree(out, streams.laneMixer, "LaneMixer");
    writeTree(out, streams.mappings, "AutomationMappings");
    out.flush();
}

Streams read(const void* data, int sizeInBytes)
{
    Streams result;
    if (data == nullptr || sizeInBytes <= 0)
        return result;

    juce::MemoryInputStream in(data, (size_t) sizeInBytes, false);
    juce::ValueTree* targets[] = { &result.parameters, &result.settings, &result.laneMixer, &result.mappings };
    for (auto* target : targets)
    {
        // A shorter blob leaves the later streams invalid; a tree that fails to decode also ends
        // reading, leaving it and every later one invalid.
        if (in.isExhausted())
            break;
        *target = Service::SafeValueTreeReader::readFromStream(in);
        if (!target->isValid())
            break;
    }
    return result;
}

juce::ValueTree sanitiseParameters(const juce::ValueTree& stored, const juce::Identifier& expectedType)
{
    if (!stored.isValid() || !stored.hasType(expectedType))
        return {};

    static const juce::Identifier paramType { "PARAM" };
    static const juce::Identifier idId { "id" };
    static const juce::Identifier valueId { "value" };

    juce::ValueTree clean(expectedType);
    // Top-level properties are copied unchanged; only the children are filtered.
    clean.copyPropertiesFrom(stored, nullptr);
    std::set<juce::String> seen;
    for (const auto& child : stored)
    {
        if (!child.hasType(paramType) || !child.getProperty(idId).isString())
            continue;
        const auto id = child.getProperty(idId).toString();
        // Empty ids are dropped, and for a repeated id only the first child is kept.
        if (id.isEmpty() || !seen.insert(id).second)
            continue;
        juce::ValueTree param(paramType);
        param.setProperty(idId, id, nullptr);
        // A non-finite or unreadable value leaves the PARAM with its id but without a value
        // property.
        const double value = settings_io::readDouble(child, valueId, std::numeric_limits<double>::quiet_NaN());
        if (std::isfinite(value))
            param.setProperty(valueId, value, nullptr);
        clean.appendChild(param, nullptr);
    }
    return clean;
}
} // namespace PluginStateBlob
