// A host's automation lane is bound to an automation slot, so the slot must drive
// the same lane after undo and redo of lane operations as before them: undoing a
// removal gives the lane back its own slots, redoing a duplicate takes the slots it
// took the first time, and the saved slot mappings say so.
#include "editing/CurveEditorController.h"
#include "presets/PresetManager.h"
#include "presets/PresetSerializer.h"
#include "processor/PluginAudioProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Every slot of every kind: the lane id it drives (-1 unbound) and its name.
struct Bindings
{
    std::vector<int> laneIds;
    juce::StringArray names;

    bool operator==(const Bindings& other) const { return laneIds == other.laneIds && names == other.names; }
};

struct Session
{
    processor_test::TempRoots roots;
    PluginAudioProcessor processor;

    transfer_function_editor::Controllers::CurveEditorController& controller() { return *processor.getController(); }

    Bindings bindings()
    {
        Bindings b;
        for (int kind = 0; kind < AutomationSlot::numKinds; ++kind)
            for (int index = 0; index < AutomationSlot::slotsPerKind; ++index)
            {
                auto* slot = processor.getAutomationSlots().getSlot(kind, index);
                b.laneIds.push_back(slot->readBoundLaneId().value_or(-1));
                b.names.add(slot->getName(100));
            }
        return b;
    }

    // The slot mappings the saved state holds, as XML.
    juce::String saved()
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        juce::MemoryInputStream in(block, false);
        juce::ValueTree mappings;
        for (int stream = 0; stream < 4; ++stream)
            mappings = juce::ValueTree::readFromStream(in);
        return mappings.toXmlString();
    }

    int slotLane(int index) { return bindings().laneIds[(size_t) index]; }
};

// One user action: selects (no step) and runs one lane operation (one step).
using Action = std::function<void(Session&)>;

Action removeAt(int position)
{
    return [position](Session& s)
    {
        s.controller().selectLane(position);
        s.controller().removeLane(s.controller().getSelectedLane());
    };
}

Action duplicate(int source)
{
    return [source](Session& s) { s.controller().addLane(source); };
}

// Steps that take a picture of the whole plug-in: a curve loaded as the only lane,
// a new patch, a patch loaded.
Action loadCurve(double slope)
{
    return [slope](Session& s)
    {
        std::vector<double> table(16384);
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = juce::jlimit(-1.0, 1.0, slope * (-1.0 + 2.0 * (double) i / (double) (table.size() - 1)));
        const auto encoded = Service::PresetSerializer::encodeTransferFunction(table, "Fixture");
        ASSERT_TRUE(encoded.ok);
        ASSERT_TRUE(s.processor.loadTransferFunctionData(encoded.data.getData(), (int) encoded.data.getSize(),
                                                         s.roots.base.getChildFile("Bend.tfunc"), "Bend"));
    };
}

Action initialise()
{
    return [](Session& s) { s.processor.initializePreset(); };
}

Action loadPatch(const juce::MemoryBlock& patch)
{
    return [patch](Session& s)
    {
        ASSERT_TRUE(s.processor.loadPluginPresetData(patch.getData(), (int) patch.getSize(), s.roots.base.getChildFile("Five.qvxpreset"),
                                                     "Five"));
    };
}

// The processor's present state as a patch, with the lanes the default has and two more.
juce::MemoryBlock fiveLanePatch()
{
    processor_test::TempRoots roots;
    PluginAudioProcessor source;
    source.getController()->addLane(0);
    source.getController()->addLane(0);
    juce::MemoryBlock bytes;
    source.getPluginPresetManager().saveHook(bytes, roots.base.getChildFile("Five.qvxpreset"));
    return bytes;
}

struct Sequence
{
    const char* name;
    std::vector<Action> actions;
};
} // namespace

TEST(LaneUndoSlotBindings, UndoAndRedoOfLaneStepsGiveEverySlotItsOwnLaneAtEveryDepth)
{
    const auto patch = fiveLanePatch();
    const Sequence sequences[] = {
        { "lane 0 selected, two removals", { removeAt(0), removeAt(0) } },
        { "nine removals of the first lane", std::vector<Action>(9, removeAt(0)) },
        { "duplicates around removals", { removeAt(0), removeAt(0), duplicate(4), removeAt(1), duplicate(-1), removeAt(3) } },
        // The whole-plug-in steps hold the slots too.
        { "lane 5 removed, then a curve loaded", { removeAt(5), loadCurve(0.7) } },
        { "two duplicates, then a new patch", { duplicate(0), duplicate(1), initialise() } },
        { "two duplicates, then a patch loaded", { duplicate(0), duplicate(1), loadPatch(patch) } },
        { "a patch loaded, a lane removed, a curve loaded", { loadPatch(patch), removeAt(2), loadCurve(1.3), duplicate(0) } },
    };

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE(sequence.name);
        Session s;
        std::vector<Bindings> bindingsAt { s.bindings() };
        std::vector<juce::String> savedAt { s.saved() };
        const int start = s.slotLane(0);
        for (const auto& action : sequence.actions)
        {
            action(s);
            bindingsAt.push_back(s.bindings());
            savedAt.push_back(s.saved());
        }
        const int steps = (int) sequence.actions.size();
        ASSERT_EQ(s.processor.getUndoManager().getUndoDescriptions().size(), steps);

        // Undo to every depth: each one is the state that depth had, bytes included.
        for (int depth = steps - 1; depth >= 0; --depth)
        {
            s.controller().undo();
            SCOPED_TRACE("undone to depth " + std::to_string(depth));
            EXPECT_TRUE(s.bindings() == bindingsAt[(size_t) depth]);
            EXPECT_EQ(s.saved(), savedAt[(size_t) depth]);
        }
        EXPECT_EQ(s.slotLane(0), start) << "slot 0 drives the lane it drove before";
        EXPECT_EQ(s.bindings().names[0], "Lane 00 Amount");

        // Redo back to the end: each step takes the slots it took the first time.
        for (int depth = 1; depth <= steps; ++depth)
        {
            s.controller().redo();
            SCOPED_TRACE("redone to depth " + std::to_string(depth));
            EXPECT_TRUE(s.bindings() == bindingsAt[(size_t) depth]);
            EXPECT_EQ(s.saved(), savedAt[(size_t) depth]);
        }
    }
}
