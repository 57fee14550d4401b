#pragma once

#include "engine/LaneMixer.h"
#include "platform/Folders.h"
#include "support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace processor_test
{
// Private per-user and machine-wide roots for the lifetime of a test, deleted afterwards.
struct TempRoots
{
    juce::File base = test_support::createUniqueTempFolder("qvx-processor-test");
    juce::File user = base.getChildFile("user"), machine = base.getChildFile("machine");
    platform::ScopedFolderRoots roots { user, machine };

    TempRoots()
    {
        user.createDirectory();
        machine.createDirectory();
    }
    ~TempRoots() { base.deleteRecursively(); }

    juce::File factoryImpulseResponses() const { return machine.getChildFile("Halvik").getChildFile("Impulse Responses"); }
};

// A short stereo impulse response as a WAV file; false when it could not be written.
inline bool writeWav(const juce::File& file, float level)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> ir(2, 64);
    ir.clear();
    ir.setSample(0, 0, level);
    ir.setSample(1, 3, level * 0.5f);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 2, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer(ir, 0, ir.getNumSamples());
}

// Every lane gets an amplitude, a blend depth and two modulation depths of its
// own, none at its default: what slots bound to the lanes read differs per slot.
inline void setDistinctLaneValues(dsp_core::LaneMixer& lanes)
{
    for (int i = 0; i < lanes.getNumLanes(); ++i)
    {
        lanes.setLaneAmplitude(i, 0.15 + 0.06 * i);
        lanes.setLaneBlendDepth(i, 0.8 - 0.12 * i);
        lanes.setLaneModulationDepth(i, 0, -0.4 + 0.09 * i);
        lanes.setLaneModulationDepth(i, 1, 0.3 - 0.07 * i);
    }
}
} // namespace processor_test
