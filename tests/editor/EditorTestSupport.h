#pragma once

#include "browser/PresetBrowserController.h"
#include "curve_editor/ToolCoordinator.h"
#include "editing/CurveEditorController.h"
#include "editing/EquationLaneRenderer.h"
#include "editor/PluginProcessorEditor.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "widgets/ThemeSettings.h"

#include <functional>
#include <set>
#include <memory>

namespace editor_test
{
// Pumps the message loop until the condition holds, for at most about ten seconds.
inline bool pumpUntil(const std::function<bool()>& condition, int maxMs = 10000)
{
    auto* mm = juce::MessageManager::getInstance();
    for (int waited = 0; waited < maxMs; waited += 10)
    {
        if (condition())
            return true;
        mm->runDispatchLoopUntil(10);
    }
    return condition();
}

// What a user does when a step of theirs shows nothing on a loaded machine: waits a
// while for it, then takes the step again, at most `attempts` times. True once `done`.
inline bool tryAgainUntil(int attempts, int waitMs, const std::function<void()>& step, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < attempts && ! done(); ++attempt)
    {
        step();
        pumpUntil(done, waitMs);
    }
    return done();
}

// Opens the browser and waits for the library's background scan, so that
// every row is listed.
inline bool openAndWaitForScan(Service::PresetBrowserController& browser)
{
    browser.open();
    return pumpUntil([&] { return ! browser.isScanning(); }, 60000);
}

// A preset-bar arrow pressed before the preset library's first scan has ended is
// taken only when that scan ends (a press starts the scan when none runs). Waits until
// every such press has been taken: the library holds its index, or runs no scan.
inline bool waitForPresetBarSteps(PluginProcessorEditor& editor)
{
    auto* library = editor.getPresetLibrary();
    return library == nullptr || pumpUntil([library] { return library->hasIndex() || ! library->isScanning(); }, 60000);
}

// Counts the change gestures the host would see.
struct GestureCounter : juce::AudioProcessorListener
{
    int begun = 0, ended = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ended; }
};

inline void pump(int ms = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// Keeps the harmonic tables every processor shares while a table of cases opens one
// window after another: each processor would otherwise compute them again, its
// predecessor having let them go.
struct SharedTablesKept
{
    std::shared_ptr<const dsp_core::HarmonicBasis> mixer = dsp_core::HarmonicBasis::onGrid(dsp_core::LaneMixer::numHarmonics);
    std::shared_ptr<const dsp_core::HarmonicBasis> renderer
        = dsp_core::HarmonicBasis::onGrid(transfer_function_editor::EquationLaneRenderer::basisHarmonics);
};

// A real processor over private folder roots, and its window on demand.
struct EditorRig
{
    processor_test::TempRoots roots;
    std::unique_ptr<PluginAudioProcessor> processor = std::make_unique<PluginAudioProcessor>();
    std::unique_ptr<PluginProcessorEditor> editor;

    EditorRig() = default;
    ~EditorRig()
    {
        editor.reset();
        processor.reset();
    }

    PluginProcessorEditor& open()
    {
        editor = std::make_unique<PluginProcessorEditor>(*processor);
        return *editor;
    }

    juce::AudioProcessorValueTreeState& tree() { return processor->getValueTreeState(); }
    juce::UndoManager& history() { return processor->getUndoManager(); }
    int laneCount() { return processor->getEngine().getMixer().getNumLanes(); }

    float normalised(const char* id) { return tree().getParameter(id)->getValue(); }
    void setNormalised(const char* id, float value) { tree().getParameter(id)->setValueNotifyingHost(value); }
};

// Saves the processor's state as a full patch in the user folder.
inline juce::File saveFullPatch(PluginAudioProcessor& processor, const juce::String& name)
{
    auto& manager = processor.getPluginPresetManager();
    const auto file = manager.userFolder.getChildFile(name + ".qvxpreset");
    manager.userFolder.createDirectory();
    EXPECT_TRUE(manager.savePreset(file));
    return file;
}

// The direct child with the component name, or null.
inline juce::Component* childNamed(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}

// Opens the logo menu and clicks one of its items as the mouse does (from a message);
// returns once the menu has closed.
inline void chooseLogoMenuItem(PluginProcessorEditor& editor, const juce::String& itemName)
{
    editor.getMenuButton()->onClick();
    ASSERT_NE(editor.getLogoMenu(), nullptr);
    auto* item = dynamic_cast<juce::Button*>(childNamed(*editor.getLogoMenu(), itemName));
    ASSERT_NE(item, nullptr);
    item->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return ! editor.isLogoMenuOpen(); }));
}

inline juce::Image paintEditor(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
    return image;
}

// Distinct colours in a region; a flat fill has one.
inline int colourCount(const juce::Image& image, juce::Rectangle<int> area, int step = 3)
{
    std::set<juce::uint32> seen;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); y += step)
        for (int x = area.getX(); x < area.getRight(); x += step)
            seen.insert(image.getPixelAt(x, y).getARGB());
    return (int) seen.size();
}
} // namespace editor_test
