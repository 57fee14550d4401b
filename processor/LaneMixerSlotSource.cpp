/*
 * Resolves a lane position and slot kind to one of the lane's atomic values. That value is handed
 * out as an untyped pointer with load and store functions, and every host write is published to
 * the mixer as a weight change.
 */
#include "processor/LaneMixerSlotSource.h"

dsp_core::AtomicDouble& LaneMixerSlotSource::valueOf(dsp_core::LaneMixer::Lane& lane, int kind) noexcept
{
    switch (kind)
    {
        case AutomationSlot::modulationDepth1: return lane.modulationDepth[0];
        case AutomationSlot::modulationDepth2: return lane.modulationDepth[1];
        case AutomationSlot::morphDepth: return lane.blendDepth;
        // Any kind other than the two modulation depths and morph depth, amplitude included, falls
        // back to the lane's amplitude.
        default: return lane.amplitude;
    }
}

AutomationSlot::ValueRef LaneMixerSlotSource::getLaneValue(int position, int kind)
{
    // A position outside the mixer's fixed lane capacity yields an empty reference.
    if (position < 0 || position >= dsp_core::LaneMixer::maxLanes)
        return {};
    return { &valueOf(mixer.getLane(position), kind),
             [](const void* a) noexcept { return static_cast<const dsp_core::AtomicDouble*>(a)->load(); },
             [](void* a, double v) noexcept { static_cast<dsp_core::AtomicDouble*>(a)->store(v); } };
}

AutomationSlot::Publisher LaneMixerSlotSource::getPublisher()
{
    return [m = &mixer] { m->publishWeightChange(); };
}
