// A host restoring and saving state on its own thread while the message thread
// works on the same instance: loading presets, editing lanes and switching the
// impulse response. Run under the sanitizers as well (scripts/sanitize).
#include "curve_editor/PaintTool.h"
#include "editor/EditorTestSupport.h"
#include "editing/CurveEditorController.h"
#include "editing/MagicCommands.h"
#include "engine/SplineFitConfig.h"
#include "engine/VisualizerUpdateDispatcher.h"
#include "processor/AutomationSlot.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/PluginStateBlob.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// A state with random values on every parameter (slots included) and its own lane count.
juce::MemoryBlock randomState(juce::int64 seed, int lanes)
{
    PluginAudioProcessor source;
    auto& mixer = source.getEngine().getMixer();
    while (mixer.getNumLanes() < lanes && source.getController()->addLane(mixer.getNumLanes() - 1) >= 0)
    {
    }
    juce::Random random(seed);
    for (auto* p : source.getParameters())
        p->setValueNotifyingHost(random.nextFloat());
    juce::MemoryBlock saved;
    source.getStateInformation(saved);
    return saved;
}

std::vector<float> valuesOf(juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

// Every slot named in the mappings is bound to a lane the lane tree has.
bool mappingsMatchLanes(const PluginStateBlob::Streams& s)
{
    if (!s.laneMixer.hasType("LaneMixer") || !s.mappings.hasType("AutomationMappings"))
        return false;
    for (const auto& slot : s.mappings)
        if (!s.laneMixer.getChildWithProperty("laneId", slot.getProperty("laneId")).isValid())
            return false;
    return true;
}

// Restores the states in turn on a thread of its own, as a host does from its UI
// thread, saving after each, while the message thread runs step(i) for i = 0, 1, ...
// and its message loop. Restore i waits until i steps were taken, so however the
// machine schedules the two threads the restores spread over the steps and every
// kind of step meets them. Returns the number of saves whose slot bindings named
// lanes the save did not write.
template <typename Step>
int restoreWhile(PluginAudioProcessor& processor, const juce::MemoryBlock* states, int restoresWanted, Step&& step)
{
    std::atomic<int> restores { 0 }, badSaves { 0 }, steps { 0 };
    std::thread host([&]
    {
        for (int i = 0; i < restoresWanted; ++i)
        {
            while (steps.load() < i)
                std::this_thread::yield();
            const auto& state = states[i % 2];
            processor.setStateInformation(state.getData(), (int) state.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation(saved);
            if (!mappingsMatchLanes(PluginStateBlob::read(saved.getData(), (int) saved.getSize())))
                ++badSaves;
            restores.store(i + 1);
        }
    });
    for (int i = 0; restores.load() < restoresWanted; ++i)
    {
        step(i);
        steps.store(i + 1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    host.join();
    return badSaves.load();
}
} // namespace

TEST(HostThread, RestoresAndSavesWhileTheMessageThreadLoadsEditsAndSwitches)
{
    processor_test::TempRoots roots;
    const juce::File responses[] = { roots.user.getChildFile("ir/a.wav"), roots.user.getChildFile("ir/b.wav") };
    for (const auto& f : responses)
        ASSERT_TRUE(processor_test::writeWav(f, 0.6f));

    // Two plug-in presets written by the plug-in itself.
    juce::MemoryBlock presets[2];
    for (int k = 0; k < 2; ++k)
    {
        PluginAudioProcessor writer;
        writer.getParameters()[k]->setValueNotifyingHost(0.3f + 0.4f * (float) k);
        writer.savePluginPresetData(presets[k], {});
        ASSERT_GT(presets[k].getSize(), 0u);
    }
    const juce::MemoryBlock states[] = { randomState(1, 14), randomState(2, 6) };

    PluginAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    auto& controller = *processor.getController();

    const int badSaves = restoreWhile(processor, states, 40, [&](int step)
    {
        switch (step % 4)
        {
            case 0: processor.loadPluginPresetData(presets[step % 2].getData(), (int) presets[step % 2].getSize(), {}, "Stress"); break;
            case 1: controller.addLane(0); break;
            case 2: controller.removeLane(processor.getEngine().getMixer().getNumLanes() - 1); break;
            default: processor.setImpulseResponseFileWithUndo(responses[step % 2]); break;
        }
    });
    EXPECT_EQ(badSaves, 0) << "a save wrote slot bindings to lanes it did not write";

    // With the message thread quiet, a restore on the host's thread is complete when it returns.
    PluginAudioProcessor reference;
    reference.setStateInformation(states[0].getData(), (int) states[0].getSize());
    std::vector<float> readBack;
    std::thread([&]
    {
        processor.setStateInformation(states[0].getData(), (int) states[0].getSize());
        readBack = valuesOf(processor);
    }).join();
    const auto expected = valuesOf(reference);
    ASSERT_EQ(readBack.size(), expected.size());
    int mismatches = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (readBack[i] != expected[i] && ++mismatches <= 5)
            ADD_FAILURE() << processor.getParameters()[(int) i]->getName(100) << ": " << readBack[i] << " instead of " << expected[i];
    EXPECT_EQ(mismatches, 0);
}

// Undo and redo, the one-click curve commands, renames, harmonic, spline and
// symmetry edits, Initialize and morph moves all rewrite or read lane fields on the
// message thread; a host restoring on its own thread rewrites the same lanes.
TEST(HostThread, RestoresAndSavesWhileTheMessageThreadUndoesAndEditsLanes)
{
    const juce::MemoryBlock states[] = { randomState(3, 12), randomState(4, 3) };

    PluginAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    auto& controller = *processor.getController();
    auto& mixer = processor.getEngine().getMixer();
    namespace magic = transfer_function_editor::MagicCommands;

    juce::Random random(7);
    const int badSaves = restoreWhile(processor, states, 40, [&](int step)
    {
        controller.selectLane(random.nextInt(juce::jmax(1, mixer.getNumLanes())));
        switch (step % 14)
        {
            case 0: controller.setSelectedLaneHarmonic(1 + random.nextInt(8)); break;
            case 1: controller.setLaneCustomName(controller.getSelectedLane(), "Lane " + juce::String(step)); break;
            case 2: magic::invert(controller); break;
            case 3: magic::smooth(controller); break;
            case 4: magic::renderMix(controller); break;
            case 5: controller.convertSelectedLaneToSpline(dsp_core::SplineFitConfig {}); break;
            case 6: controller.setOddSymmetryEnabled(!controller.isOddSymmetryEnabled()); break;
            case 7: controller.undo(); break;
            case 8: controller.redo(); break;
            case 9: controller.setSelectedLaneHarmonicStrength(random.nextDouble() * 2.0 - 1.0); break;
            case 10: controller.undo(); controller.undo(); break;
            case 11: controller.applyMorphPosition(random.nextDouble()); break;
            case 12: controller.clearAllMorphGesturesAllLanes(); break;
            default: controller.initializePreset(); break;
        }
    });
    EXPECT_EQ(badSaves, 0) << "a save wrote slot bindings to lanes it did not write";

    // Edits and their undo steps still work on whatever the last restore left.
    controller.selectLane(0);
    const auto before = mixer.getLane(0).curve;
    const int harmonic = mixer.getLane(0).harmonicNumber == 5 ? 6 : 5;
    controller.setSelectedLaneHarmonic(harmonic);
    EXPECT_EQ(mixer.getLane(0).harmonicNumber, harmonic);
    controller.undo();
    EXPECT_EQ(mixer.getLane(0).curve, before);
}

// The same with the window open: its tools paint strokes, fit splines and render
// equations, the lane mixer follows renames and undo steps, and the whole window
// is painted, each reading lanes a host restore rewrites meanwhile.
TEST(HostThread, RestoresWhileTheWindowPaintsAndItsToolsEditLanes)
{
    using transfer_function_editor::EditingTool;
    const juce::MemoryBlock states[] = { randomState(5, 9), randomState(6, 2) };

    editor_test::EditorRig rig;
    auto& processor = *rig.processor;
    processor.prepareToPlay(48000.0, 256);
    auto& editor = rig.open();
    auto& controller = *processor.getController();
    auto& mixer = processor.getEngine().getMixer();
    auto* tools = controller.getToolCoordinator();
    ASSERT_NE(tools, nullptr);

    juce::Random random(11);
    int paints = 0;
    const int badSaves = restoreWhile(processor, states, 30, [&](int step)
    {
        controller.selectLane(random.nextInt(juce::jmax(1, mixer.getNumLanes())));
        switch (step % 8)
        {
            case 0:
            {
                tools->setActiveTool(EditingTool::paint);
                auto& paint = *tools->getPaintTool();
                paint.beginStroke(0.2, 0.6, false);
                for (int k = 1; k <= 12; ++k)
                    paint.continueStroke(0.2 + 0.03 * k, 0.6 - 0.02 * k);
                paint.endStroke();
                break;
            }
            case 1: controller.enterSplineTool("Spline Tool"); break;
            case 2: controller.setLaneCustomName(controller.getSelectedLane(), "Edge " + juce::String(step)); break;
            case 3: editor.createComponentSnapshot(editor.getLocalBounds()); ++paints; break;
            case 4: controller.undo(); break;
            case 5: tools->setActiveTool(EditingTool::harmonic); controller.setSelectedLaneHarmonic(2 + step % 5); break;
            case 6: tools->setActiveTool(EditingTool::equation); controller.applyUnifiedExpression("tanh(3*x)", true); break;
            default: controller.redo(); break;
        }
    });
    EXPECT_EQ(badSaves, 0) << "a save wrote slot bindings to lanes it did not write";
    EXPECT_GT(paints, 0);

    // The window still shows the lanes the last restore left.
    editor_test::pump(100);
    const auto image = editor.createComponentSnapshot(editor.getLocalBounds());
    EXPECT_TRUE(image.isValid());
}

// A host makes the instance on a thread of its own while the plug-in's message
// thread is busy with its timers and posted updates (in a Linux host, before the
// window is first opened, that is another thread), uses it from there and lets it
// go under the message manager's lock, as the plug-in wrapper does. Nothing the
// construction sets up may be reached from the message thread before it is in
// place, and what it sets up works: the message thread's timers pick up what the
// host's thread changes (the table display, the controller's morph, the gain
// link's announce to the host).
TEST(HostThread, InstancesMadeOnTheHostsThreadWhileTheMessageThreadRuns)
{
    constexpr int instances = 4;
    std::atomic<bool> done { false };
    std::atomic<int> made { 0 }, displayed { 0 }, morphed { 0 }, announced { 0 };
    // The display dispatcher's state belongs to the message thread: it is read there,
    // for the instance the host's thread shows here.
    std::atomic<PluginAudioProcessor*> watched { nullptr };
    std::atomic<bool> shown { false };
    std::thread host([&]
    {
        const auto waitFor = [](auto&& condition)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;
            while (! condition() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep(2);
            return condition();
        };
        for (int i = 0; i < instances; ++i)
        {
            auto processor = std::make_unique<PluginAudioProcessor>();
            ++made;
            auto& mixer = processor->getEngine().getMixer();
            const double morph = 0.2 + 0.15 * i;
            mixer.setLaneAmplitude(0, 0.3 + 0.1 * i);
            processor->getController()->setMorphPosition(morph);
            processor->setGainLinkEnabled(true);
            auto& input = *processor->getValueTreeState().getParameter("inputGain");
            const float outputBefore = processor->getValueTreeState().getParameter("outputGain")->getValue();
            input.setValue(input.getValue() + 0.1f);
            input.sendValueChangedMessageToListeners(input.getValue());

            shown = false;
            watched = processor.get();
            if (waitFor([&] { return shown.load(); }))
                ++displayed;
            watched = nullptr;
            if (waitFor([&] { return processor->getController()->getMorphPosition() == morph; }))
                ++morphed;
            if (waitFor([&] { return ! processor->isGainLinkAnnouncePending(); })
                && std::abs(processor->getValueTreeState().getParameter("outputGain")->getValue() - (outputBefore - 0.1f)) < 1e-4f)
                ++announced;

            const juce::MessageManagerLock lock;
            processor.reset();
        }
        done = true;
    });
    while (! done.load())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        // The host's thread waits for this before it lets the instance go, which it
        // does only while this thread runs its loop.
        if (auto* p = watched.load())
            if (p->getEngine().getDispatcher()->getLastDispatchedVersion() == p->getEngine().getMixer().getVersion())
                shown = true;
    }
    host.join();
    EXPECT_EQ(made.load(), instances);
    EXPECT_EQ(displayed.load(), instances) << "the display dispatcher's timer found the lane change";
    EXPECT_EQ(morphed.load(), instances) << "the controller's timer applied the morph";
    EXPECT_EQ(announced.load(), instances) << "the gain link's timer told the host of the linked output";
}
