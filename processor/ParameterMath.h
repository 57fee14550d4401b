#pragma once

// The arithmetic that turns parameter values and modulator outputs into stage settings.
namespace ParameterMath
{
// clamp(value + (depth1*mod1 + depth2*mod2)*(max - min), min, max)
double modulated(double value, double depth1, double mod1, double depth2, double mod2, double min, double max);

// exp(clamp(ln clamp(value, min, max) + (depth1*mod1 + depth2*mod2)*(ln max - ln min), ln min, ln max)); min > 0.
double modulatedLog(double value, double depth1, double mod1, double depth2, double mod2, double min, double max);

// 10^(dB/20), 0 at or below -100 dB.
double decibelsToGain(double decibels);

// The make-up gain of the hysteresis model for a width in [0, 1], interpolated from its table.
double hysteresisMakeupGain(double width);

// Charge step per sample of the surge stage: 1/(duration*fs), or 1 when the duration is at most one sample.
double surgeStep(double durationSeconds, double sampleRate);
} // namespace ParameterMath
