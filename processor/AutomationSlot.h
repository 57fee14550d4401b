#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// A host parameter that reads and writes one value of one lane: its amplitude,
// a modulation depth or its blend (morph) depth. Unbound, it behaves as a plain
// parameter that remembers its value.
//
// Host accesses (getValue/setValue, any thread) and binding changes (message
// thread) exclude each other without a lock on the host side: a binding change
// waits for running accesses to finish, and an access that meets a binding
// change in progress is dropped (a write) or answered from the last value seen
// (a read).
class AutomationSlot : public juce::RangedAudioParameter
{
public:
    enum Kind : int
    {
        amplitude = 0,
        modulationDepth1 = 1,
        modulationDepth2 = 2,
        morphDepth = 3
    };

    static constexpr int numKinds = 4;
    static constexpr int slotsPerKind = 100;

    // The lane value a bound slot reads and writes: an address and how to load
    // and store a double there without tearing.
    struct ValueRef
    {
        void* address = nullptr;
        double (*load)(const void*) noexcept = nullptr;
        void (*store)(void*, double) noexcept = nullptr;

        bool isValid() const noexcept { return address != nullptr && load != nullptr && store != nullptr; }
    };

    // Tells the lanes' owner that a weight changed (counts it and wakes the renderer).
    using Publisher = std::function<void()>;

    AutomationSlot(int slotIndex, int kind);
    ~AutomationSlot() override;

    // "Lane 07 Mod 1 Depth": index padded to two digits, then the kind's suffix.
    static juce::String makeDefaultName(int index, int kind);
    static juce::String makeParameterId(int index, int kind);
    static juce::NormalisableRange<float> makeRange(int kind);

    int getSlotIndex() const noexcept { return slotIndex; }
    int getKind() const noexcept { return kind; }

    // Message thread. value is the lane value of this slot's kind; publish may be
    // empty. An invalid value unbinds.
    void bind(ValueRef value, int laneId, const juce::String& name, Publisher publish);

    // Message thread: the bound lane moved to another position; id and publisher stay.
    void moveBinding(ValueRef value, const juce::String& name);

    // Message thread: releases the lane; the stored value becomes 0.
    void unbind();

    // Under the lane lock (bindings change under it, on the message thread or on a
    // host thread restoring a state); elsewhere use readBoundLaneId.
    bool isBound() const noexcept { return boundValue.address != nullptr; }
    int getBoundLaneId() const noexcept { return laneId; }
    const void* getBoundAddress() const noexcept { return boundValue.address; }
    juce::String getBoundName() const;

    // Any thread: the bound lane id, or nothing while unbound; waits out a
    // binding change in progress.
    std::optional<int> readBoundLaneId() const;

    // Tells the host about a value the lane already has, without writing it back.
    void echoToHost(double plainValue);

    // Message thread: when a load or an undo moved the lane value under the slot,
    // tells the host the slot's value as the plug-in's own change (listeners only:
    // nothing is written back). True when the value differed from the last one the
    // host was told or wrote.
    bool announceToHost();

    // The host has just read every value (after a state restore).
    void markValueKnownToHost();

    // juce::AudioProcessorParameter
    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;

    // juce::RangedAudioParameter
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    bool beginAccess() const noexcept;
    float normalisedFromPlain(float plain) const noexcept;
    void endAccess() const noexcept;

    // Runs fn while no host access is in progress.
    template <typename Fn>
    void changeBinding(Fn&& fn);

    const int slotIndex;
    const int kind;
    const juce::NormalisableRange<float> range;

    ValueRef boundValue;
    Publisher publish;
    int laneId = 0;

    juce::String boundName;
    mutable juce::SpinLock nameLock;

    std::atomic<float> storedValue { 0.0f };
    mutable std::atomic<float> lastNormalised;
    std::atomic<bool> suppressWrite { false };
    // The value the host holds for this slot, as far as the plug-in knows.
    std::atomic<float> hostValue;

    mutable std::atomic<int> activeAccesses { 0 };
    std::atomic<bool> rebinding { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AutomationSlot)
};
