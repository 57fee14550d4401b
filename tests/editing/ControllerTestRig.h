/*
 * A shared fixture for the controller tests. ControllerRig wires a lane mixer, a JUCE undo manager
 * and a content store into a CurveEditorController, optionally adds a ToolCoordinator, and tears
 * them down in a fixed order. EventLog subscribes to every controller event it names and records
 * them in the order they arrive. curveOf and tabulate turn lane curves and plain functions into
 * 16384-point vectors that EXPECT_EQ can compare.
 */
#pragma once

#include "curve_editor/ToolCoordinator.h"
#include "editing/ContentStore.h"
#include "editing/CurveEditorController.h"
#include "engine/LaneMixer.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <vector>

namespace editing_test
{
using transfer_function_editor::Controllers::CurveEditorController;

// A lane mixer with its default lanes, a real undo manager and a controller
// over them, optionally with a tool coordinator attached.
struct ControllerRig
{
    explicit ControllerRig(bool withCoordinator = false)
    {
        // The mixer, the undo manager and the store are members declared before the controller, so
        // they are already built when it takes references to them here, and they are destroyed
        // after it.
        controller = std::make_unique<CurveEditorController>(mixer, &undoManager, nullptr, nullptr, &store);
        if (withCoordinator)
        {
            // The coordinator is built over the controller, and the controller keeps a pointer
            // back to it. Both links are made here and cut in the destructor.
            coordinator = std::make_unique<transfer_function_editor::ToolCoordinator>(*controller, nullptr);
            controller->setToolCoordinator(coordinator.get());
        }
    }

    // The teardown order matters. The controller's coordinator pointer is cleared before the
    // coordinator is destroyed, so the controller never holds a dangling pointer. The undo history
    // is cleared while the controller still exists, because the undo manager, as a member,
    // outlives the controller.
    ~ControllerRig()
    {
        if (controller != nullptr)
            controller->setToolCoordinator(nullptr);
        coordinator.reset();
        undoManager.clearUndoHistory();
        controller.reset();
    }

    // Delivers the messages posted so far (the restoring flag clears there).
    static void settle()
    {
        // This runs the message loop for at most 20 ms. Tests call it before they end, so posted
        // messages are delivered while the rig is still alive.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    dsp_core::LaneMixer::Lane& lane(int i) { return mixer.getLane(i); }

    dsp_core::LaneMixer mixer;
    juce::UndoManager undoManager;
    transfer_function_editor::ContentStore store;
    std::unique_ptr<CurveEditorController> controller;
    std::unique_ptr<transfer_function_editor::ToolCoordinator> coordinator;
};

// Records the names of the controller's events in the order they arrive.
struct EventLog
{
    // Subscribes to fourteen event types. The tokens are kept, so each subscription lasts exactly
    // as long as the log.
    explicit EventLog(CurveEditorController& c)
    {
        namespace ev = tfe::events;
        add<ev::UndoStateChanged>(c, "UndoStateChanged");
        add<ev::HarmonicsChanged>(c, "HarmonicsChanged");
        add<ev::SplineChanged>(c, "SplineChanged");
        add<ev::SettingsChanged>(c, "SettingsChanged");
        add<ev::EquationTextChanged>(c, "EquationTextChanged");
        add<ev::PresetPathChanged>(c, "PresetPathChanged");
        add<ev::LaneSelectionChanged>(c, "LaneSelectionChanged");
        add<ev::LaneAmplitudeChanged>(c, "LaneAmplitudeChanged");
        add<ev::LaneBlendDepthChanged>(c, "LaneBlendDepthChanged");
        add<ev::LaneModulationDepthChanged>(c, "LaneModulationDepthChanged");
        add<ev::LaneAdded>(c, "LaneAdded");
        add<ev::LaneRemoved>(c, "LaneRemoved");
        add<ev::LaneRenamed>(c, "LaneRenamed");
        add<ev::LaneCountChanged>(c, "LaneCountChanged");
    }

    template <typename Event>
    void add(CurveEditorController& c, const char* name)
    {
        // The callback captures this, so the log must not be moved or copied while the controller
        // can still emit. It also keeps the name pointer, which stays valid because every caller
        // passes a string literal.
        tokens.push_back(c.subscribe<Event>([this, name](const Event&) { names.emplace_back(name); }));
    }

    std::vector<std::string> names;
    std::vector<tfe::SubscriptionToken> tokens;
};

// Copies the lane's curve into a std::vector so that it can be compared directly with EXPECT_EQ.
inline std::vector<double> curveOf(const dsp_core::LaneMixer::Lane& lane)
{
    return std::vector<double>(lane.curve.begin(), lane.curve.end());
}

// Samples f at 16384 evenly spaced points from -1 to 1: i = 0 gives x = -1, i = 8192 gives x ≈
// 0.000061, and i = 16383 gives x = 1.
template <typename Fn>
std::vector<double> tabulate(Fn&& f)
{
    std::vector<double> curve(16384);
    for (int i = 0; i < 16384; ++i)
        curve[static_cast<size_t>(i)] = f((2.0 * i) / 16383.0 - 1.0);
    return curve;
}
} // namespace editing_test
