/*
 * The host's entry point: each call builds one new processor instance.
 */
#include "processor/PluginAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginAudioProcessor();
}
