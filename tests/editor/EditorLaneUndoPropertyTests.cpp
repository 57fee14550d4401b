// Seeded random sequences of what a user does in the window (lane labels clicked,
// soloed and renamed, lanes added by their button and removed and duplicated by
// key, tools switched and odd symmetry toggled by their buttons, the mixer mode
// chosen, Morph dragged, anchors dragged, nudged and recorded as morph gestures,
// curves painted and loaded, patches loaded, Ctrl+N, a lane slider wheeled and
// another step taken while its burst is still open, Ctrl+Z and Ctrl+Shift+Z on the
// way), driven through the window's peer. After every step, undo to
// every earlier depth and redo back must reproduce the saved state byte for byte:
// lanes, names, Morph, tool, flags and the host's automation slot bindings.
#include "DesktopEditorSupport.h"
#include "PresetFixtures.h"
#include "SavedStateDifference.h"

#include "../panels/PanelTestSupport.h"
#include "presets/PresetPanel.h"
#include "widgets/IconButton.h"
#include "widgets/ValueGesture.h"
#include "widgets/VerticalSlider.h"
#include "widgets/Rotary3DKnob.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

using namespace editor_test;

namespace
{
using Mode = dsp_core::LaneMixer::MixerMode;
using transfer_function_editor::EditingTool;

enum class Action
{
    solo,      // right-click on a label
    remove,    // Backspace on the selected lane
    duplicate, // '+' on the selected lane
    rename,    // double-click on a label, a name, Return
    tool,      // a tool button
    mode,      // an entry of the mixer-mode menu
    morph,     // a drag of the Morph knob
    drag,      // an anchor dragged (spline tool) or a stroke painted (paint tool)
    nudge,     // an anchor clicked and nudged with the arrow keys; the run stays open
    load,      // a curve file loaded through the curve preset manager
    add,       // the add-lane button
    symmetry,  // the odd-symmetry button
    undo,      // Ctrl+Z: the steps after it are then replaced by what comes next
    redo,      // Ctrl+Shift+Z: gives back what the last undo took
    record,    // Morph Edit switched on, an anchor's morph gesture recorded, switched off
    patch,     // a patch loaded from the manager, or the preset bar's next arrow
    curves,    // two curve files dropped at once
    initialise, // Ctrl+N
    wheel,     // a lane slider wheeled, and while its burst is open a step that ends it
    count
};

const char* actionName(Action a)
{
    static const char* names[] = { "solo",  "remove", "duplicate", "rename", "tool",   "mode",       "morph", "drag",
                                   "nudge", "load",   "add",       "symmetry", "undo", "redo", "record", "patch",
                                   "curves", "initialise", "wheel" };
    return names[(int) a];
}

// One user action: the lane whose label is clicked first (no step of its own), what
// is done, and two numbers that choose its details.
struct Op
{
    Action action;
    int lane;
    int a;
    int b;
};

std::string describe(const std::vector<Op>& ops)
{
    std::ostringstream out;
    for (const auto& op : ops)
        out << "{ Action::" << actionName(op.action) << ", " << op.lane << ", " << op.a << ", " << op.b << " }, ";
    return out.str();
}

std::vector<Op> randomOps(int seed, int length)
{
    juce::Random r(seed);
    std::vector<Op> ops;
    for (int i = 0; i < length; ++i)
        ops.push_back({ (Action) r.nextInt((int) Action::count), r.nextInt(12), r.nextInt(1000), r.nextInt(1000) });
    return ops;
}

// Steps recorded outside the curve editor (a parameter drag, a mode change) hold no
// view: the selected lane and the tool that follows it are whatever the window
// shows when they are undone or redone, and they must stay so.
bool holdsView(const juce::String& stepName)
{
    return stepName != "Adjust Morph" && stepName != "Change Mixer Mode";
}

struct Session : DesktopEditor
{
    explicit Session(Mode mode)
    {
        curveFile = writeCurveFile(rig.roots.base.getChildFile("Curves").getChildFile("Bend.tfunc"), 0.6);
        secondCurveFile = writeCurveFile(rig.roots.base.getChildFile("Curves").getChildFile("Steep.tfunc"), 1.7);
        // The patch the loads bring: the processor as it starts, with four lanes.
        controller().addLane(0);
        auto& patches = rig.processor->getPluginPresetManager();
        patchFile = writePatchFile(*rig.processor, patches.userFolder.getChildFile("Four.qvxpreset"));
        patches.rescan();
        controller().removeLane(controller().getLaneMixer().getNumLanes() - 1);
        // Lanes of every kind a tool is made for: harmonic, drawn, spline.
        auto& spline = mixer().getLane(2);
        spline.contentType = dsp_core::LaneMixer::ContentType::Spline;
        spline.splineAnchors.clear();
        for (auto [x, y] : { std::pair { -1.0, -1.0 }, { -0.5, -0.4 }, { 0.0, 0.1 }, { 0.5, 0.5 }, { 1.0, 1.0 } })
            spline.splineAnchors.emplace_back(x, y);
        mixer().getLane(1).contentType = dsp_core::LaneMixer::ContentType::Drawn;
        rig.processor->setMixerMode(mode);
        rig.setNormalised("morph", 0.39f);
        controller().selectLane(-1);
        pump();
        rig.history().clearUndoHistory();
        controller().notifyUndoStateChanged();
    }

    juce::MemoryBlock saved()
    {
        juce::MemoryBlock block;
        rig.processor->getStateInformation(block);
        return block;
    }

    // Steps that undo would take back, an open nudge run included.
    int depth() { return rig.history().getUndoDescriptions().size() + (controller().hasPendingEdit() ? 1 : 0); }
    int redoDepth() { return rig.history().getRedoDescriptions().size(); }

    void settle()
    {
        pumpUntil([this] { return ! controller().isRestoring() && ! panel().isLayoutAnimating(); }, 3000);
        pump(5);
    }

    bool keyPress(const juce::KeyPress& k)
    {
        const bool taken = key(k);
        settle();
        return taken;
    }

    // Undo and redo wait only for the restore to settle: the layout's animation
    // changes nothing saved.
    void undoKey()
    {
        key(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));
        pumpUntil([this] { return ! controller().isRestoring(); }, 3000);
    }

    void redoKey()
    {
        key(juce::KeyPress('z', juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier), 0));
        pumpUntil([this] { return ! controller().isRestoring(); }, 3000);
    }

    juce::Button* label(int lane) { return panel().getLaneMixerPanel().getLabel(lane); }

    void clickLabel(int lane, juce::ModifierKeys button)
    {
        auto* l = label(lane);
        if (l == nullptr || ! l->isShowing())
            return;
        const auto at = inWindow(*l, l->getLocalBounds().getCentre().toFloat());
        mouse(at, {});
        mouse(at, button);
        mouse(at, {});
        settle();
    }

    void perform(const Op& op)
    {
        const int lanes = mixer().getNumLanes();
        const int lane = op.lane % lanes;
        switch (op.action)
        {
            case Action::solo:
                clickLabel(lane, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
                break;
            case Action::remove:
                keyPress(juce::KeyPress(juce::KeyPress::backspaceKey));
                break;
            case Action::duplicate:
                keyPress(juce::KeyPress('=', {}, '='));
                break;
            case Action::rename:
            {
                if (auto* editor = panel().getLaneMixerPanel().getNameEditor())
                {
                    editor->setText("Lane " + juce::String(op.a % 7));
                    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
                }
                settle();
                break;
            }
            case Action::tool:
            {
                static const char* buttons[] = { "drawEditor", "splineEditor", "equationEditor", "presetEditor", "harmonicEditor" };
                if (auto* button = panel().getButton(buttons[op.a % 5]); button != nullptr && button->isShowing())
                    click(*button);
                settle();
                break;
            }
            case Action::mode:
            {
                auto& selector = panel().getLaneMixerPanel().getModeSelector();
                panel_test::pickMenuItem(selector.buildPopupMenu(), 1 + op.a % 3);
                settle();
                break;
            }
            case Action::morph:
            {
                auto& knob = panel().getLaneMixerPanel().getMorphKnob();
                const auto centre = inWindow(knob, knob.getLocalBounds().getCentre().toFloat());
                drag(centre, centre + juce::Point<float>(0.0f, (float) (op.a % 60) - 30.0f), 4);
                settle();
                break;
            }
            case Action::drag:
            {
                if (tools().getActiveToolType() == EditingTool::spline && controller().getSelectedLane() >= 0)
                {
                    const auto& anchors = mixer().getLane(controller().getSelectedLane()).splineAnchors;
                    if (anchors.size() > 2)
                    {
                        const auto& anchor = anchors[1 + (size_t) op.a % (anchors.size() - 2)];
                        drag(curvePoint(anchor.x, anchor.y), curvePoint(anchor.x + 0.02, 0.8 * (op.b / 500.0 - 1.0)));
                    }
                }
                else if (tools().getActiveToolType() == EditingTool::paint && controller().getSelectedLane() >= 0)
                {
                    const double x = op.a / 1000.0 * 1.2 - 0.6;
                    drag(curvePoint(x, op.b / 1000.0 - 0.5), curvePoint(x + 0.3, 0.5 - op.b / 1000.0), 8);
                }
                settle();
                break;
            }
            case Action::nudge:
            {
                auto* spline = tools().getSplineTool();
                if (tools().getActiveToolType() != EditingTool::spline || spline == nullptr || controller().getSelectedLane() < 0)
                    break;
                const auto& anchors = mixer().getLane(controller().getSelectedLane()).splineAnchors;
                if (anchors.size() <= 2)
                    break;
                const auto& anchor = anchors[1 + (size_t) op.a % (anchors.size() - 2)];
                click(curvePoint(anchor.x, anchor.y));
                if (! focus(*spline))
                    break;
                const int keys[] = { juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::downKey };
                for (int k = 0; k < 1 + op.b % 4; ++k)
                    key(juce::KeyPress(keys[(op.b / 4 + k) % 4]));
                pump(5);
                break; // the run stays open: whatever comes next commits it first
            }
            case Action::load:
                rig.processor->getTransferFunctionPresetManager().loadPreset(curveFile);
                pumpUntil([this] { return rig.history().getUndoDescription().startsWith("Load Preset"); }, 3000);
                settle();
                break;
            case Action::add:
                click(panel().getLaneMixerPanel().getAddButton());
                settle();
                break;
            case Action::symmetry:
                if (auto* button = panel().getButton("oddSymmetry"); button != nullptr && button->isShowing() && button->isEnabled())
                    click(*button);
                settle();
                break;
            case Action::undo:
                undoKey();
                settle();
                break;
            case Action::redo:
                redoKey();
                settle();
                break;
            case Action::record:
                recordMorphGesture(op);
                break;
            case Action::patch:
                if (op.a % 2 == 0)
                    rig.processor->getPluginPresetManager().loadPreset(patchFile);
                else
                    clickPresetArrow(editor->getPresetBar()->getNextButton());
                settle();
                break;
            case Action::curves:
                rig.processor->loadTransferFunctionFiles({ curveFile, secondCurveFile });
                settle();
                break;
            case Action::initialise:
                keyPress(juce::KeyPress('n', juce::ModifierKeys::commandModifier, 0));
                break;
            case Action::wheel:
                wheelThenStep(op);
                break;
            case Action::count:
                break;
        }
    }

    // With the spline tool on a lane of at least three anchors: Morph Edit on, an
    // inner anchor pressed and moved along a path, released, Morph Edit off.
    void recordMorphGesture(const Op& op)
    {
        const int lane = controller().getSelectedLane();
        auto* button = panel().getButton("morphEditor");
        if (tools().getActiveToolType() != EditingTool::spline || lane < 0 || button == nullptr || ! button->isShowing())
            return;
        const auto anchors = mixer().getLane(lane).splineAnchors;
        if (anchors.size() <= 2)
            return;
        click(*button);
        settle();
        auto* tool = panel().getMorphEditTool();
        if (tool != nullptr && tool->isShowing())
        {
            const auto& anchor = anchors[1 + (size_t) op.a % (anchors.size() - 2)];
            const auto from = curvePoint(anchor.x, anchor.y);
            const auto to = curvePoint(anchor.x + 0.05, 0.8 * (op.b / 500.0 - 1.0));
            mouse(from, {});
            mouse(from, left);
            for (int i = 1; i <= 8; ++i)
                mouse(from + (to - from) * ((float) i / 8.0f) + juce::Point<float>(0.0f, i % 2 == 0 ? 6.0f : -6.0f), left);
            mouse(to, {});
            pump();
        }
        if (button->isShowing() && panel().isMorphEditEnabled())
            click(*button);
        settle();
    }

    // Three notches on the selected lane's slider, and at once, inside the burst's
    // idle time, a step that must end it first.
    void wheelThenStep(const Op& op)
    {
        const int lane = controller().getSelectedLane();
        auto* slider = lane >= 0 ? panel().getLaneMixerPanel().getSlider(lane) : nullptr;
        if (slider == nullptr || ! slider->isShowing())
            return;
        const auto at = inWindow(*slider, slider->getLocalBounds().getCentre().toFloat());
        mouse(at, {});
        const bool down = slider->getValue() > 0.5 * (slider->getMinimum() + slider->getMaximum());
        const juce::MouseWheelDetails notch { 0.0f, down ? -0.1f : 0.1f, false, false, false };
        for (int i = 0; i < 3; ++i)
        {
            time += 40;
            peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at, time, notch);
        }
        wheeled = saved();
        static const Action steps[] = { Action::patch,  Action::curves, Action::initialise, Action::add, Action::duplicate,
                                        Action::remove, Action::mode,   Action::load,       Action::solo };
        perform({ steps[op.b % 9], lane, op.a, op.b / 9 });
        // A step that changed nothing leaves the burst to end by itself.
        pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
        settle();
    }

    // Runs the sequence; after every step walks the history down to the start and
    // back up. The first difference found, or nothing.
    std::optional<std::string> run(const std::vector<Op>& ops)
    {
        struct Step
        {
            juce::MemoryBlock before, after;
            juce::String name;
        };
        std::vector<Step> steps, undone;
        for (size_t i = 0; i < ops.size(); ++i)
        {
            const auto& op = ops[i];
            settle();
            // A user's actions lie apart: a click on the label the last action
            // clicked must not make a double-click, which opens the name editor.
            now += 1000.0;
            time += 1000;
            // A click on the selected lane's label would unselect it.
            const int lane = op.lane % mixer().getNumLanes();
            if (op.action != Action::solo && op.action != Action::rename && op.action != Action::load && op.action != Action::undo
                && op.action != Action::redo && op.action != Action::patch && op.action != Action::curves
                && op.action != Action::initialise && lane != controller().getSelectedLane())
                clickLabel(lane, left);
            // The double-click that opens the name editor selects nothing undoable.
            if (op.action == Action::rename)
            {
                clickLabel(lane, left);
                clickLabel(lane, left);
            }
            const int depthBefore = depth();
            auto before = saved();
            perform(op);
            int added = depth() - depthBefore;
            if (op.action == Action::undo)
            {
                // The step undone is gone from the walk: what comes next replaces it.
                if (added != (steps.empty() ? 0 : -1))
                    return "op " + std::to_string(i) + " (undo) took back " + std::to_string(-added) + " steps";
                if (steps.empty())
                    continue;
                const auto view = holdsView(steps.back().name) ? nullptr : &before;
                if (const auto d = difference(steps.back().before, saved(), view))
                    return "op " + std::to_string(i) + " (undo) of \"" + steps.back().name.toStdString() + "\": " + *d;
                undone.push_back(std::move(steps.back()));
                steps.pop_back();
                continue;
            }
            if (op.action == Action::redo)
            {
                if (added != (undone.empty() ? 0 : 1))
                    return "op " + std::to_string(i) + " (redo) gave back " + std::to_string(added) + " steps";
                if (undone.empty())
                    continue;
                const auto view = holdsView(undone.back().name) ? nullptr : &before;
                if (const auto d = difference(undone.back().after, saved(), view))
                    return "op " + std::to_string(i) + " (redo) of \"" + undone.back().name.toStdString() + "\": " + *d;
                steps.push_back(std::move(undone.back()));
                undone.pop_back();
                continue;
            }
            // A step that ends an open burst records the burst first, as a step of its own.
            if (op.action == Action::wheel && added == 2)
            {
                const auto names = rig.history().getUndoDescriptions();
                if (names[1] != "Adjust Harmonics")
                    return "op " + std::to_string(i) + " (wheel) recorded \"" + names[1].toStdString() + "\" under \""
                           + names[0].toStdString() + "\" instead of the burst";
                // (A moved-from block keeps its size: it is copied, not moved, to be reused.)
                steps.push_back({ before, wheeled, names[1] });
                before = wheeled;
                added = 1;
            }
            // Nudges that came back to where they started may make no step: the run
            // is left to end by itself, and counts if it recorded one.
            if (op.action == Action::nudge && added == 1 && ! difference(before, saved()))
            {
                pumpUntil([this] { return ! controller().hasPendingEdit(); }, 5000);
                added = depth() - depthBefore;
            }
            if (added == 0)
                continue;
            if (added != 1)
                return "op " + std::to_string(i) + " (" + actionName(op.action) + ") recorded " + std::to_string(added) + " steps";
            undone.clear();
            steps.push_back({ std::move(before), saved(), controller().getUndoDescription() });

            const auto where = [&](const char* walk, size_t k)
            {
                return "after op " + std::to_string(i) + " (" + actionName(op.action) + "), " + walk + " \"" + steps[k].name.toStdString()
                       + "\" (step " + std::to_string(k) + "): ";
            };
            for (size_t k = steps.size(); k-- > 0;)
            {
                const auto view = saved();
                const int depthBeforeUndo = depth();
                undoKey();
                if (depth() != depthBeforeUndo - 1)
                    return where("undoing", k) + "the key undid no step";
                if (const auto d = difference(steps[k].before, saved(), holdsView(steps[k].name) ? nullptr : &view))
                    return where("undoing", k) + *d;
            }
            for (size_t k = 0; k < steps.size(); ++k)
            {
                const auto view = saved();
                const int depthBeforeRedo = depth();
                redoKey();
                if (depth() != depthBeforeRedo + 1)
                    return where("redoing", k) + "the key redid no step";
                if (const auto d = difference(steps[k].after, saved(), holdsView(steps[k].name) ? nullptr : &view))
                    return where("redoing", k) + *d;
            }
        }
        return std::nullopt;
    }

    juce::File curveFile, secondCurveFile, patchFile;
    // The saved state once a burst has moved its slider, before the step that ends it.
    juce::MemoryBlock wheeled;
};

std::optional<std::string> runInFreshWindow(Mode mode, const std::vector<Op>& ops)
{
    Session s(mode);
    return s.run(ops);
}

// Drops ops one at a time while the sequence still fails, so that what is reported
// is a short case to keep.
std::vector<Op> shrink(Mode mode, std::vector<Op> ops)
{
    for (size_t i = ops.size(); i-- > 0;)
    {
        auto shorter = ops;
        shorter.erase(shorter.begin() + (std::ptrdiff_t) i);
        if (runInFreshWindow(mode, shorter))
            ops = std::move(shorter);
    }
    return ops;
}

void check(Mode mode, const std::vector<Op>& ops)
{
    if (const auto failure = runInFreshWindow(mode, ops))
    {
        const auto kept = shrink(mode, ops);
        ADD_FAILURE() << *failure << "\nshrunk case (mode " << (int) mode << "): " << describe(kept);
    }
}
} // namespace

// Sequences that once failed, shrunk, kept as cases.
TEST(EditorLaneUndoProperty, KeptSequencesWalkTheHistoryExactly)
{
    const editor_test::SharedTablesKept tables;
    struct Case
    {
        Mode mode;
        std::vector<Op> ops;
    };
    const Case cases[] = {
        // Redo of two dropped curves gives back the preset tool the drop showed.
        { Mode::Blend, { { Action::curves, 1, 0, 0 } } },
        { Mode::Blend, { { Action::solo, 1, 0, 0 }, { Action::curves, 1, 0, 0 } } },
        // A lane slider's burst still open when curves are dropped is its own step.
        { Mode::Blend, { { Action::wheel, 1, 466, 136 } } },
        // Lanes harmonic, drawn, spline; lane 2 removed twice: its spline tool must
        // not stay over the harmonic lane that redo selects.
        { Mode::Blend, { { Action::remove, 2, 0, 0 }, { Action::remove, 1, 0, 0 } } },
        // Lane 0 removed twice: the host's slots come back to their own lanes.
        { Mode::Scan, { { Action::remove, 0, 0, 0 }, { Action::remove, 0, 0, 0 } } },
        // Solo moves Morph inside its step.
        { Mode::Blend, { { Action::solo, 3, 0, 0 }, { Action::duplicate, 3, 0, 0 } } },
        { Mode::Scan, { { Action::solo, 3, 0, 0 } } },
        // A nudge run open when the mode changes is its own step.
        { Mode::Series, { { Action::nudge, 2, 1, 0 }, { Action::mode, 2, 0, 0 } } },
        // Nudges that come back to where they started: Ctrl+Z takes back the run,
        // not the drag before it.
        { Mode::Scan, { { Action::drag, 2, 859, 970 }, { Action::nudge, 2, 323, 303 } } },
        // A curve load, then a lane removed.
        { Mode::Blend, { { Action::load, 0, 0, 0 }, { Action::remove, 4, 0, 0 } } },
        // Steps recorded outside the curve editor leave the window's view alone.
        { Mode::Scan, { { Action::remove, 3, 110, 105 }, { Action::mode, 7, 254, 582 } } },
        { Mode::Scan, { { Action::solo, 7, 18, 840 }, { Action::morph, 11, 89, 296 } } },
        { Mode::Series, { { Action::mode, 4, 592, 594 }, { Action::rename, 2, 480, 686 } } },
        // Undoing a curve load gives back the tool the window showed.
        { Mode::Blend, { { Action::rename, 1, 475, 155 }, { Action::load, 7, 765, 698 } } },
        { Mode::Scan, { { Action::load, 2, 6, 272 }, { Action::mode, 11, 14, 888 } } },
        { Mode::Series, { { Action::solo, 9, 839, 246 }, { Action::remove, 5, 843, 845 }, { Action::rename, 8, 946, 921 },
                          { Action::duplicate, 8, 558, 956 }, { Action::duplicate, 4, 557, 570 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(describe(c.ops));
        check(c.mode, c.ops);
    }
}

// Fixed seeds and a bounded number of short sequences keep it deterministic and
// cheap on a loaded machine; a failing sequence is shrunk and reported, to be kept
// above as a case.
TEST(EditorLaneUndoProperty, RandomSequencesWalkTheHistoryExactlyInEveryMixerMode)
{
    const editor_test::SharedTablesKept tables;
    for (const Mode mode : { Mode::Blend, Mode::Scan, Mode::Series })
        for (const int seed : { 7, 41 })
        {
            SCOPED_TRACE("mode " + std::to_string((int) mode) + ", seed " + std::to_string(seed));
            check(mode, randomOps(seed * 3 + (int) mode, 8));
        }
}

// Many more and longer sequences, for a run outside CI:
//   QVX_LONG_UNDO_PROPERTY=<seeds per mixer mode> [QVX_LONG_UNDO_LENGTH=<ops, 30 by default>]
//   [QVX_LONG_UNDO_FIRST_SEED=<the first seed, as a failure names it; 1000 by default>]
//   [QVX_LONG_UNDO_MODES=<mixer modes to walk, of Blend, Scan, Series; all by default>]
// Prints how many sequences and actions ran, how long they took and how many failed.
TEST(EditorLaneUndoProperty, LongRandomSequencesWhenAsked)
{
    const editor_test::SharedTablesKept tables;
    const char* seedsText = std::getenv("QVX_LONG_UNDO_PROPERTY");
    if (seedsText == nullptr)
        GTEST_SKIP() << "set QVX_LONG_UNDO_PROPERTY to the number of seeds per mixer mode";
    const int seeds = std::max(1, std::atoi(seedsText));
    const char* lengthText = std::getenv("QVX_LONG_UNDO_LENGTH");
    const int length = lengthText != nullptr ? std::max(1, std::atoi(lengthText)) : 30;
    const char* firstSeedText = std::getenv("QVX_LONG_UNDO_FIRST_SEED");
    const int firstSeed = firstSeedText != nullptr ? std::max(1000, std::atoi(firstSeedText)) : 1000;
    const char* modesText = std::getenv("QVX_LONG_UNDO_MODES");
    const juce::String modes = modesText != nullptr ? juce::String(modesText) : juce::String("Blend Scan Series");
    int sequences = 0, failed = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (const auto& [mode, modeName] : { std::pair { Mode::Blend, "Blend" }, { Mode::Scan, "Scan" }, { Mode::Series, "Series" } })
    {
        if (! modes.containsIgnoreCase(modeName))
            continue;
        for (int seed = firstSeed; seed < firstSeed + seeds; ++seed)
        {
            SCOPED_TRACE("mode " + std::to_string((int) mode) + " (" + modeName + "), seed " + std::to_string(seed));
            const auto ops = randomOps(1000 + (seed - 1000) * 3 + (int) mode, length);
            ++sequences;
            if (const auto failure = runInFreshWindow(mode, ops))
            {
                ++failed;
                const auto kept = shrink(mode, ops);
                ADD_FAILURE() << *failure << "\nshrunk case (mode " << (int) mode << "): " << describe(kept);
            }
        }
    }
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::printf("long undo walk: %d sequences of %d actions (%d actions), %d failed, %.1f s\n", sequences, length,
                sequences * length, failed, seconds);
}
