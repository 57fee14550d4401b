#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

struct _FcCharSet;

namespace ui_core::fallback
{
// A system typeface file and family.
struct Source
{
    juce::String family, file;
};

// System typefaces per character, for the characters the embedded typefaces lack.
// The scripts a preset name is likely to be written in are looked up and their
// typefaces loaded ahead of time on a thread of their own, so that the first paint
// of such a name finds them ready; a character a typeface found so far covers is
// drawn by it without asking fontconfig again. A paint that needs a script the
// thread is looking up at that moment waits for that one look-up only; any other
// character is looked up at once.
class SystemFaces
{
public:
    // `beforeStep` runs on the thread before each character it looks up (tests).
    explicit SystemFaces(std::vector<juce::juce_wchar> warmUpCharacters,
                         std::function<void(juce::juce_wchar)> beforeStep = {});
    ~SystemFaces();

    // The one every fallback typeface uses, looking ahead for the common scripts.
    static SystemFaces& shared();

    juce::String familyFor(juce::juce_wchar c);
    juce::Typeface::Ptr faceFor(juce::juce_wchar c);

    // Starts the look-ups ahead of time, once.
    void warmUp();
    bool isWarm();
    // Ends the look-ups ahead of time after the character under way, and waits for them.
    void stopWarmUp();

    // How many fontconfig look-ups painting has had to make itself.
    int lookupsWhilePainting() const { return lookups.load(); }

    // The character of the look-ups ahead of time that stands for c's script, or 0.
    static juce::juce_wchar scriptOf(juce::juce_wchar c);

private:
    void runWarmUp();
    Source sourceFor(juce::juce_wchar c);
    // Holds the caller while the thread looks up c's script; returns at once otherwise.
    void waitForScriptOf(juce::juce_wchar c);
    // Under the typeface lock: what is already known for c.
    bool knownSource(juce::juce_wchar c, Source& source);

    const std::vector<juce::juce_wchar> warmUpCharacters;
    const std::function<void(juce::juce_wchar)> beforeStep;

    struct NameHash
    {
        size_t operator()(const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };
    std::unordered_map<juce::juce_wchar, Source> sources;
    std::unordered_map<juce::String, juce::Typeface::Ptr, NameHash> faces;
    // The characters each typeface found so far covers (copies owned here).
    std::vector<std::pair<_FcCharSet*, Source>> coverage;
    std::atomic<int> lookups { 0 };

    std::mutex warmUpLock;
    std::condition_variable warmUpStepped;
    std::thread warmUpThread;
    juce::juce_wchar warmingUp = 0; // the character the thread looks up now
    bool warmUpDone = false;
    std::atomic<bool> stopping { false };

    JUCE_DECLARE_NON_COPYABLE(SystemFaces)
};
} // namespace ui_core::fallback
