/*
 * Hands out the QVX_ paths this file is compiled with as files, so a changed folder recompiles
 * only this file.
 */
#include "support/TestPaths.h"

namespace test_support
{
juce::File sourceDir() { return juce::File(QVX_SOURCE_DIR); }
juce::File screenshotDir() { return juce::File(QVX_SCREENSHOT_DIR); }
juce::File standaloneBinary() { return juce::File(QVX_STANDALONE_PATH); }
juce::File vst3Bundle() { return juce::File(QVX_VST3_BUNDLE_PATH); }
juce::File widgetGalleryBinary() { return juce::File(QVX_WIDGET_GALLERY_PATH); }
juce::File emptyWindowBinary() { return juce::File(QVX_EMPTY_WINDOW_PATH); }
juce::String pythonInterpreter() { return QVX_TEST_PYTHON; }
} // namespace test_support
