#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <optional>

// Keeps the sum of the normalised input and output gains while the link is on:
// raising the input lowers the output by as many dB.
//
// A change of the input may arrive on any thread, the audio thread above all when
// the host automates it while processing. The output the link asks for is played
// at once (the block driver reads outputPlainValue) without a lock; the output
// parameter itself, with the host's gesture around it, is set from the message
// thread (announce, run by the processor's timer or at once when the change came
// from there), since telling the host locks and posts.
class GainLink
{
public:
    GainLink(juce::RangedAudioParameter& input, juce::RangedAudioParameter& output);

    // Takes the current sum of both gains as the one to keep.
    void captureSum();

    // The parameter listener's part while the link is on, on the changing thread.
    void inputChanged();
    // Every change of the input, link on or off, the plug-in's own too, with the
    // value the parameter tree takes (plain, dB); after inputChanged, on the
    // changing thread.
    void inputNoted(float plain) noexcept;
    // Any change of the output by others than the link: the first after a linked
    // change only ends it, the next one captures a new sum. Also while the link is
    // off, so that a pending output the user has since overridden is not announced.
    void outputChanged(bool linkOn);

    // The output gain (plain, dB) that plays: the linked one until the host has
    // been told of it, else the parameter's. Lock-free.
    float outputPlainValue(float parameterPlain) const noexcept;
    bool isAnnouncePending() const noexcept;
    // The linked output (plain, dB) that plays while the host has not been told of
    // it; none while the parameter is what plays. Lock-free, any thread.
    std::optional<float> pendingOutputPlain() const noexcept;

    // A copy of the parameter tree holding the output gain that plays, for whatever
    // keeps the plug-in's values (a saved state, a preset, an undo step): restored,
    // it gives back what was heard. On the message thread the host is told of a
    // pending output first; on any other thread the copy gets the pending value.
    // With the link on (as the copy's keeper saves it), a copy taken while an input
    // change is on its way holds the output the link gives the copy's own input.
    juce::ValueTree copyStateAsPlayed(juce::AudioProcessorValueTreeState& parameters, bool linkOn);

    // Message thread: the host learns the linked output (gesture begin, value,
    // gesture end), unless it has already.
    void announce();

    // A linked output not yet announced is given up (a restore replaced both gains).
    void dropPending() noexcept;

    // Parameter changes the calling thread makes while this lives are the
    // plug-in's own: the link neither follows nor captures them.
    class ScopedOwnChanges
    {
    public:
        explicit ScopedOwnChanges(GainLink& link);
        ~ScopedOwnChanges();

    private:
        GainLink& link;
        juce::Thread::ThreadID previous;
    };

private:
    // Where the requests stand, read as one: the pending output belongs to requested.
    struct Pending
    {
        std::uint32_t requested = 0, announced = 0;
        // The requested output and the input (normalised) it was asked for, read as one.
        float plain = 0.0f, requestInput = 0.0f;
        // The input (plain) the link last heard of: with nothing pending, the
        // output parameter belongs to it.
        float input = 0.0f;
        bool operator==(const Pending&) const = default;
    };
    Pending readPending() const noexcept;

    bool isOwnChange() const noexcept;
    void markAnnounced(std::uint32_t upTo) noexcept;

    juce::RangedAudioParameter& input;
    juce::RangedAudioParameter& output;

    std::atomic<float> linkSum { 0.0f };
    std::atomic<bool> adjusting { false };
    std::atomic<float> targetNormalised { 0.0f };
    // The requested output (plain) and the input (normalised) it answers, packed
    // into one word so that no reader pairs one request's output with another's input.
    std::atomic<std::uint64_t> requestWord { 0 };
    // Linked outputs asked for and announced so far; pending while they differ.
    std::atomic<std::uint32_t> requested { 0 }, announced { 0 };
    std::atomic<float> notedInput { 0.0f };
    std::atomic<juce::Thread::ThreadID> ownChangesThread { nullptr };
    std::atomic<juce::Thread::ThreadID> announcingThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE(GainLink)
};
