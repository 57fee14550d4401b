#pragma once

#include <juce_core/juce_core.h>

// Where the build put what the tests run or write. Only TestPaths.cpp knows the
// folders, so every other test file compiles the same in any checkout and the
// compiler cache serves a clone in another folder.
namespace test_support
{
juce::File sourceDir();
juce::File screenshotDir();
juce::File standaloneBinary();
juce::File vst3Bundle();
juce::File widgetGalleryBinary();
// An empty JUCE window of the Standalone's kind, the reference of the idle tests.
juce::File emptyWindowBinary();
// The Python interpreter the tests start their local services with.
juce::String pythonInterpreter();
} // namespace test_support
