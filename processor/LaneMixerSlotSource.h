#pragma once

#include "engine/LaneMixer.h"
#include "processor/AutomationSlotBank.h"

// The lane mixer's lanes as the automation slots see them. A host write stores
// the lane value and publishes a weight change, which wakes the table renderer.
class LaneMixerSlotSource : public AutomationLaneSource
{
public:
    explicit LaneMixerSlotSource(dsp_core::LaneMixer& mixer) : mixer(mixer) {}

    int getNumLanes() const override { return mixer.getNumLanes(); }
    int getLaneId(int position) const override { return mixer.getLane(position).laneId; }
    AutomationSlot::ValueRef getLaneValue(int position, int kind) override;
    AutomationSlot::Publisher getPublisher() override;

    // The lane value a slot of this kind follows.
    static dsp_core::AtomicDouble& valueOf(dsp_core::LaneMixer::Lane& lane, int kind) noexcept;

private:
    dsp_core::LaneMixer& mixer;
};
