/*
 * Supplies the fixed tag lists offered for presets: a list of sound tags, and a longer list for
 * whole plugin presets that adds further tags to it. Each list is built once, on first use, as a
 * function-local static and handed out by reference. getTags picks one of the two lists by preset
 * type.
 */
#include "browser/TagVocabulary.h"

namespace TagVocabulary
{
namespace
{
const juce::StringArray& soundTags()
{
    static const juce::StringArray tags {
        "Clean Boost", "Breakup",      "Overdrive",    "Saturation", "Distortion",  "Fuzz",
        "Crunch",      "Hard Clip",    "Soft Clip",    "Grit",       "Crush",       "Wavefolding",
        "Asymmetrical", "Experimental", "Tube",        "Transformer", "Diode",      "Transistor",
        "OpAmp",       "Tape",         "Rectifier",    "Amp",        "Preamp",      "Pedal",
        "Polynomial",  "Waveshaper",   "Maths",        "Quantization", "Even Harmonics", "Odd Harmonics"
    };
    return tags;
}

const juce::StringArray& fullPatchTags()
{
    static const juce::StringArray tags = []
    {
        // The full-patch list starts as a copy of the sound tags in their order, and the extra
        // tags are appended after them, so the shared tags always come first.
        juce::StringArray all(soundTags());
        all.addArray(juce::StringArray { "Compression", "Envelope", "LFO", "Modulated", "Multicapture", "Normalized",
                                         "Hysteresis", "Single", "Scan", "Blend", "Series" });
        return all;
    }();
    return tags;
}
} // namespace

juce::StringArray getTags(Service::PresetType type)
{
    // Only PresetType::plugin gets the longer list; every other type gets the sound tags.
    return type == Service::PresetType::plugin ? fullPatchTags() : soundTags();
}
} // namespace TagVocabulary
