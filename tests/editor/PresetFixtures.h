#pragma once

#include "curve_editor/ToolCoordinator.h"
#include "editing/CurveEditorController.h"
#include "editor/PluginProcessorEditor.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"
#include "processor/PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <vector>

// Preset files for editor tests, written into the test's private roots.
namespace editor_test
{
// A curve rising with the slope, clipped to [-1, 1].
inline std::vector<double> slopeCurve(double slope)
{
    std::vector<double> table(16384);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = juce::jlimit(-1.0, 1.0, slope * (-1.0 + 2.0 * (double) i / (double) (table.size() - 1)));
    return table;
}

inline juce::MemoryBlock curveBytes(double slope, const juce::String& artist)
{
    auto encoded = Service::PresetSerializer::encodeTransferFunction(slopeCurve(slope), artist);
    EXPECT_TRUE(encoded.ok);
    return encoded.data;
}

inline juce::File writeCurveFile(const juce::File& file, double slope)
{
    file.getParentDirectory().createDirectory();
    const auto bytes = curveBytes(slope, "Fixture");
    EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
    return file;
}

// The processor's present state as a full patch at the file; the current preset stays as it was.
inline juce::File writePatchFile(PluginAudioProcessor& processor, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::MemoryBlock bytes;
    processor.getPluginPresetManager().saveHook(bytes, file);
    EXPECT_GT(bytes.getSize(), 0u);
    EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
    return file;
}

// Lane 0 selected and the curve preset tool active.
inline void selectPresetTool(PluginProcessorEditor& editor)
{
    editor.getProcessor().getController()->selectLane(0);
    editor.getCurveArea()->getToolCoordinator().setActiveTool(transfer_function_editor::EditingTool::preset);
}
} // namespace editor_test
