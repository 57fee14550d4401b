#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

// The magnitude response of an impulse response at given display frequencies, in dB
// relative to its loudest point, smoothed over about a sixth of an octave and floored
// at -60 dB. Bad arguments give a flat 0 dB curve.
void computeImpulseResponseCurve(const float* samples, int sampleCount, double sampleRate, const double* frequencies,
                                 double* out, int pointCount);

namespace impulse_response_curve
{
constexpr int maxFrames = 65536;
constexpr double floorDb = -60.0;

// The transform size for a response of n samples: 4096 up to 4096 samples, else the
// next power of two, at most 65536.
int fftSizeFor(int sampleCount);

// Reads the first 65536 frames of the file, averages its first two channels and fills
// out with their curve. A missing, unreadable or empty file, or anything else than a
// regular file (a pipe would keep the read waiting for a writer), gives a flat 0 dB
// curve and false. When `cancelled` turns true every further read from the file comes
// back empty, so even a file whose header takes long to walk ends at once; the result
// is then flat and false. Safe on any thread while the manager's formats stay as they are.
bool readCurve(juce::AudioFormatManager& formats, const juce::String& path, const double* frequencies, double* out,
               int pointCount, const std::atomic<bool>* cancelled = nullptr);
} // namespace impulse_response_curve
