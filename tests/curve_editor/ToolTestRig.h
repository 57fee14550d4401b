#pragma once

#include "curve_editor/PlotMapping.h"
#include "curve_editor/ToolCoordinator.h"
#include "editing/ContentStore.h"
#include "editing/CurveEditorController.h"
#include "engine/LaneMixer.h"
#include "widgets/WaveformVisualizer.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tool_test
{
using transfer_function_editor::Controllers::CurveEditorController;
using transfer_function_editor::EditingTool;
using transfer_function_editor::ToolCoordinator;

constexpr int tablePoints = 16384;

// A lane mixer with its default lanes, a real undo manager, the controller, and
// (optionally) the tool coordinator over a real curve view.
struct ToolRig
{
    explicit ToolRig(bool withCoordinator = true)
    {
        controller = std::make_unique<CurveEditorController>(mixer, &undoManager, nullptr, nullptr, &store);
        if (withCoordinator)
        {
            view = std::make_unique<ui_core::WaveformVisualizer>();
            view->setBounds(0, 0, 600, 400);
            coordinator = std::make_unique<ToolCoordinator>(*controller, view.get());
            controller->setToolCoordinator(coordinator.get());
        }
    }

    ~ToolRig()
    {
        controller->setToolCoordinator(nullptr);
        coordinator.reset();
        view.reset();
        undoManager.clearUndoHistory();
        controller.reset();
    }

    dsp_core::LaneMixer::Lane& lane(int i) { return mixer.getLane(i); }

    // Makes lane i a drawn lane holding f(x) and selects it.
    template <typename Fn>
    void drawnLane(int i, Fn&& f)
    {
        auto& l = lane(i);
        l.curve.assign(tablePoints, 0.0);
        for (int k = 0; k < tablePoints; ++k)
            l.curve[static_cast<size_t>(k)] = f(2.0 * k / (tablePoints - 1) - 1.0);
        l.contentType = dsp_core::LaneMixer::ContentType::Drawn;
        l.oddSymmetryEnabled = false;
        controller->selectLane(i);
    }

    std::vector<double> curve(int i) { return lane(i).curve; }

    // The curve view's mapping, as the panel copies it into the tools.
    transfer_function_editor::PlotMapping viewMapping() const
    {
        return { view->getPlotBounds(), view->getStyle().warpX, view->getStyle().warpY };
    }
    // Where a curve point (x, y in [-1, 1]) lies on the curve view.
    juce::Point<float> viewPoint(double x, double y) const { return viewMapping().toScreen(x, y); }

    // The undo steps' names, oldest first.
    juce::StringArray undoNames() const
    {
        auto names = undoManager.getUndoDescriptions();
        std::reverse(names.begin(), names.end());
        return names;
    }

    static void settle(int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    dsp_core::LaneMixer mixer;
    juce::UndoManager undoManager;
    transfer_function_editor::ContentStore store;
    std::unique_ptr<CurveEditorController> controller;
    std::unique_ptr<ui_core::WaveformVisualizer> view;
    std::unique_ptr<ToolCoordinator> coordinator;
};

// A synthetic mouse event on a component, in its own coordinates.
inline juce::MouseEvent mouse(juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {},
                              int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, clicks, dragged);
}

inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
inline juce::ModifierKeys leftWith(int extra) { return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | extra); }

// A clock the tests move by hand.
struct ManualClock
{
    double now = 1000.0;
};
} // namespace tool_test
