#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

// Counts the X requests one client sends, as the X server receives them (the RECORD
// extension): what a program costs the display server, and the only honest measure
// of round trips such as pointer queries, whoever in the program makes them.
namespace test_support
{
class XRequestCounter
{
public:
    // The client that created the window (a program's top-level window), on $DISPLAY.
    explicit XRequestCounter(unsigned long windowOfClient);
    ~XRequestCounter();

    bool isReady() const noexcept { return ready; }
    // Why it cannot count, when it cannot.
    const juce::String& getError() const noexcept { return error; }

    // Requests by major opcode received while the given time went by.
    std::map<int, int> countFor(int ms);

    static int total(const std::map<int, int>& counts);
    // "QueryPointer x 512, PutImage x 3", for failure messages.
    static juce::String describe(const std::map<int, int>& counts);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    bool ready = false;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE(XRequestCounter)
};

// Moves the pointer to a point of the screen (root coordinates) on $DISPLAY.
bool warpXPointer(juce::Point<int> to);
// The window's bounds on the screen; empty when they cannot be read.
juce::Rectangle<int> getXWindowScreenBounds(unsigned long window);
// The size of the default screen; empty when it cannot be read.
juce::Rectangle<int> getXScreenBounds();
} // namespace test_support
