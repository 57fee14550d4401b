// Every edit is one host gesture and one undo step, whatever ends it: the release,
// the idle time after a wheel burst or a run of arrow keys, the window closing, the
// control re-bound or disabled, an undo, a lane added. Driven through the real
// window's peer, as a user drives it; the host's gesture calls are counted and the
// undo history is read.
#include "EditorTestSupport.h"
#include "PresetFixtures.h"
#include "SavedStateDifference.h"

#include "../panels/PanelTestSupport.h"

#include "curve_editor/HarmonicTool.h"
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/MorphEditTool.h"
#include "curve_editor/SplineTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "curve_editor/TransferFunctionPanel.h"
#include "panels/DialValueEditCard.h"
#include "panels/MixerControlsPanel.h"
#include "panels/ToneControlsPanel.h"
#include "panels/ToneOptionsPanel.h"
#include "presets/PresetPanel.h"
#include "support/SkipOrFail.h"
#include "widgets/Chips.h"
#include "widgets/MixerIndicatorPillbox.h"
#include "widgets/ModDepthRing.h"
#include "widgets/NumberBox.h"
#include "widgets/RefusalNote.h"
#include "widgets/Rotary3DKnob.h"
#include "widgets/VerticalSlider.h"
#include "widgets/WaveformVisualizer.h"
#include "support/PeerMouse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

using namespace editor_test;

namespace
{
const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
const auto mouseType = juce::MouseInputSource::InputSourceType::mouse;

// The window of a real processor on the desktop: slot 1 follows the input (so the
// depth rings show), lane 0 is a harmonic lane (so the harmonic tool shows), the
// pre tone is a low-pass (so the tone dials and boxes move its cutoff).
struct Window
{
    EditorRig rig;
    GestureCounter host;
    PluginProcessorEditor* editor = nullptr;
    PluginProcessorEditor::PointerState pointer;
    juce::int64 time = juce::Time::currentTimeMillis();

    Window()
    {
        rig.processor->addListener(&host);
        set("slot1_env_input", 1.0f);
        set("tonePreType", 2.0f);
        auto& c = controller();
        c.selectLane(0);
        c.setSelectedLaneHarmonic(3);
        editor = &rig.open();
        // The window's hover pop-ups read where the pointer is; it is where the
        // events sent to the peer put it.
        editor->pointerSource = [this] { return pointer; };
        editor->setSize(1100, 800);
        editor->setTopLeftPosition(40, 40);
        editor->addToDesktop(0);
        editor->setVisible(true);
        pumpUntil([this] { return editor->isShowing() && editor->getPeer() != nullptr; });
        pump(100);
        rig.history().clearUndoHistory();
        host.begun = host.ended = 0;
    }

    ~Window()
    {
        closeWindow();
        rig.processor->removeListener(&host);
    }

    void closeWindow()
    {
        if (editor == nullptr)
            return;
        editor->removeFromDesktop();
        rig.editor.reset();
        editor = nullptr;
        pump();
    }

    void set(const char* id, float plain)
    {
        auto* p = rig.tree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    float plain(const char* id)
    {
        auto* p = rig.tree().getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }

    transfer_function_editor::Controllers::CurveEditorController& controller() { return *rig.processor->getController(); }
    juce::ComponentPeer& peer() { return *editor->getPeer(); }
    juce::StringArray steps() { return rig.history().getUndoDescriptions(); }

    juce::Point<float> inWindow(juce::Component& c, juce::Point<float> local) { return editor->getLocalPoint(&c, local); }

    void mouse(juce::Point<float> at, juce::ModifierKeys mods)
    {
        pointer.screenPosition = editor->localPointToGlobal(at);
        pointer.buttonsDown = mods.isAnyMouseButtonDown();
        test_support::sendMouseEvent(peer(), at, mods, time += 20);
        pointer.dragged = pointer.buttonsDown ? juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() : nullptr;
    }
    void wheel(juce::Point<float> at, int notches)
    {
        mouse(at, {});
        const juce::MouseWheelDetails notch { 0.0f, 0.1f, false, false, false };
        for (int i = 0; i < notches; ++i)
            peer().handleMouseWheel(mouseType, at, time += 60, notch);
    }
    bool key(const juce::KeyPress& k) { return peer().handleKeyPress(k); }
    juce::MemoryBlock saved()
    {
        juce::MemoryBlock block;
        rig.processor->getStateInformation(block);
        return block;
    }
    void settle() { pumpUntil([this] { return !controller().isRestoring(); }, 3000); }
    // Ctrl+Z, and Ctrl+Shift+Z, through the window until there is nothing left.
    void undoAll()
    {
        for (int i = 0; i < 20 && controller().canUndo(); ++i)
        {
            undoKey();
            settle();
        }
    }
    void redoAll()
    {
        for (int i = 0; i < 20 && controller().canRedo(); ++i)
        {
            key(juce::KeyPress('z', juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier), 'z'));
            settle();
        }
    }
    void type(const juce::String& text)
    {
        for (auto c : text)
            key(juce::KeyPress((int) c, {}, c));
    }
    void undoKey() { key(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 'z')); }
    void plusKey() { key(juce::KeyPress('+', {}, '+')); }
    void backspaceKey() { key(juce::KeyPress(juce::KeyPress::backspaceKey)); }

    transfer_function_editor::TransferFunctionPanel& curveArea() { return *editor->getCurveArea(); }
    transfer_function_editor::LaneMixerPanel& lanes() { return curveArea().getLaneMixerPanel(); }
    dsp_core::LaneMixer& mixer() { return rig.processor->getEngine().getMixer(); }

    // Moves the pointer over a component and lets the window's timer react (pop-ups
    // show while the pointer is over their chip or over them).
    void hover(juce::Component& c)
    {
        mouse(inWindow(c, c.getLocalBounds().getCentre().toFloat()), {});
        pump(80);
    }
    // The tone dials, shown as the pointer goes over the pre tone chip and then onto the dial.
    // A loaded machine can take its time to bring a pop-up in: the pointer goes back to
    // where it shows and waits again, as a user would.
    ui_core::Rotary3DKnob& toneDial()
    {
        auto& dial = editor->getToneControlsPanel()->getMainDial();
        tryAgainUntil(
            5, 3000, [&] { hover(*editor->getToneChip(PluginProcessorEditor::pre)); }, [&] { return dial.isShowing(); });
        hover(dial);
        return dial;
    }
    // The mixer knobs, shown over the mixer display, with the pointer then on one of them.
    ui_core::Rotary3DKnob& mixerKnob(ui_core::Rotary3DKnob& knob)
    {
        tryAgainUntil(
            5, 3000,
            [&]
            {
                hover(*editor->getMixerIndicator());
                editor->showMixerControls();
            },
            [&] { return knob.isShowing(); });
        hover(knob);
        return knob;
    }

    // Whether a press at this window point reaches the component (or a child of it).
    bool reaches(juce::Component& c, juce::Point<float> at)
    {
        auto* hit = editor->getComponentAt(at.roundToInt());
        return hit != nullptr && (hit == &c || c.isParentOf(hit));
    }
};

ui_core::ValueGesture& gestureOf(juce::Slider& s)
{
    if (auto* box = dynamic_cast<ui_core::NumberBox*>(&s))
        return box->getGesture();
    if (auto* knob = dynamic_cast<ui_core::Rotary3DKnob*>(&s))
        return knob->getGesture();
    if (auto* ring = dynamic_cast<ui_core::ModDepthRing*>(&s))
        return ring->getGesture();
    return dynamic_cast<ui_core::VerticalSlider&>(s).getGesture();
}

enum class Edit { drag, wheel, keys, typed };
enum class Ending { release, escape, closeWindow, rebind, disable, undo, laneAdd, laneRemove, toolSwitch };

const char* editName(Edit e)
{
    switch (e)
    {
        case Edit::drag: return "drag";
        case Edit::wheel: return "wheel burst";
        case Edit::keys: return "key run";
        case Edit::typed: return "typed commit";
    }
    return "";
}

const char* endingName(Ending e)
{
    switch (e)
    {
        case Ending::release: return "release or idle";
        case Ending::escape: return "Escape";
        case Ending::closeWindow: return "window closed";
        case Ending::rebind: return "re-bound";
        case Ending::disable: return "disabled";
        case Ending::undo: return "undo";
        case Ending::laneAdd: return "lane added";
        case Ending::laneRemove: return "lane removed";
        case Ending::toolSwitch: return "tool switched";
    }
    return "";
}

// The step an ending makes of its own after the edit's step, if any.
juce::String endingStep(Ending e)
{
    switch (e)
    {
        case Ending::laneAdd: return "Duplicate Lane";
        case Ending::laneRemove: return "Remove Lane";
        case Ending::toolSwitch: return "Switch to Equation Mode";
        default: return {};
    }
}

// One kind of control: where it is, what it moves, its step's name, the edits it
// takes, the endings that reach it, and how the window re-binds it.
struct Kind
{
    const char* name;
    bool hostParameter;
    juce::String stepName;
    std::function<void(Window&)> show;
    std::function<juce::Component&(Window&)> control;
    // Where a drag starts and where it goes, in the control.
    std::function<std::pair<juce::Point<float>, juce::Point<float>>(juce::Component&)> dragPath;
    std::function<void(Window&)> rebind;
    std::vector<Edit> edits;
    std::vector<Ending> endings;
    // What the edit moves (a slider's value when not given).
    std::function<double(Window&)> reading;
    // The value card: its typed text stays in the field until the ending.
    bool card = false;
};

std::pair<juce::Point<float>, juce::Point<float>> upward(juce::Component& s)
{
    const auto c = s.getLocalBounds().getCentre().toFloat();
    return { c, c - juce::Point<float>(0.0f, 30.0f) };
}

bool applies(const Kind& kind, Edit edit, Ending ending)
{
    const auto has = [](const auto& list, auto item) { return std::find(list.begin(), list.end(), item) != list.end(); };
    if (!has(kind.edits, edit) || !has(kind.endings, ending) || (ending == Ending::rebind && !kind.rebind))
        return false;
    // A typed commit on a box is complete at once: only an undo still ends anything after it.
    return edit != Edit::typed || kind.card || ending == Ending::release || ending == Ending::undo;
}

// Whether the control's edit is open now (the control may be gone).
bool isOpenNow(Window& w, const Kind& kind, juce::Component* c)
{
    if (kind.card)
        return w.editor != nullptr && w.editor->getDialEditCard()->isCardOpen();
    if (auto* slider = dynamic_cast<juce::Slider*>(c))
        return gestureOf(*slider).isOpen();
    return c == nullptr ? ui_core::ValueGesture::countOpen() > 0 : w.controller().isGestureOpen();
}

double lane0CurveSum(Window& w)
{
    const auto& curve = w.mixer().getLane(0).curve;
    return std::accumulate(curve.begin(), curve.end(), 0.0);
}

// Lane 2 as a spline lane with five anchors, selected, with the spline tool.
void showSplineLane(Window& w)
{
    auto& lane = w.mixer().getLane(2);
    lane.contentType = dsp_core::LaneMixer::ContentType::Spline;
    lane.oddSymmetryEnabled = false;
    lane.splineAnchors.clear();
    for (auto [x, y] : { std::pair { -1.0, -1.0 }, { -0.5, -0.4 }, { 0.0, 0.1 }, { 0.5, 0.5 }, { 1.0, 1.0 } })
        lane.splineAnchors.emplace_back(x, y);
    w.controller().selectLane(2);
    pumpUntil([&] { return !w.curveArea().isLayoutAnimating(); }, 3000);
}

// Anchor 2 of that lane: where it is and what it has recorded.
double splineAnchorReading(Window& w)
{
    const auto& a = w.mixer().getLane(2).splineAnchors[2];
    return a.x + 10.0 * a.y + 100.0 * (double) a.gesture.size();
}

// The same, with the morph recording shown over the curve view.
void showMorphRecording(Window& w)
{
    showSplineLane(w);
    if (auto* button = w.curveArea().getButton("morphEditor"); button != nullptr && !w.curveArea().isMorphEditEnabled())
    {
        button->setToggleState(true, juce::dontSendNotification);
        button->onClick();
    }
    pumpUntil([&] { return !w.curveArea().isLayoutAnimating(); }, 3000);
}

std::vector<Kind> kinds()
{
    using E = Edit;
    using N = Ending;
    const std::vector<Ending> everyEnding { N::release, N::closeWindow, N::rebind, N::disable, N::undo, N::laneAdd, N::laneRemove };
    auto withToolSwitch = everyEnding;
    withToolSwitch.push_back(N::toolSwitch);
    return {
        { "number box", true, "Adjust Tone Frequency", [](Window& w) { w.editor->setOpenOptionsPage(2); },
          [](Window& w) -> juce::Component& { return w.editor->getToneOptionsPanel()->freqBox; }, upward,
          // The tone page binds its boxes again (as it does when it changes sides).
          [](Window& w) { w.editor->bindToneOptionsPanel(PluginProcessorEditor::pre); }, { E::drag, E::wheel, E::typed },
          everyEnding },
        { "knob", true, "Adjust Tone Cutoff", [](Window& w) { w.toneDial(); },
          [](Window& w) -> juce::Component& { return w.editor->getToneControlsPanel()->getMainDial(); }, upward,
          // Automation switches the tone type: the window's timer binds the dials again
          // (called here at once, so that no idle time passes).
          [](Window& w)
          {
              w.set("tonePreType", 3.0f);
              w.editor->bindToneDials(PluginProcessorEditor::pre, 3);
          },
          { E::drag, E::wheel, E::keys }, everyEnding },
        { "depth ring", true, "Adjust Slot 1 Input Gain Mod Depth",
          [](Window& w)
          {
              w.editor->setOpenOptionsPage(0);
              w.mixerKnob(w.editor->getMixerControlsPanel()->inKnob);
          },
          [](Window& w) -> juce::Component& { return *w.editor->getMixerControlsPanel()->inKnob.getDepthRing(); },
          [](juce::Component& s)
          {
              const auto c = s.getLocalBounds().getCentre().toFloat();
              const float r = static_cast<ui_core::ModDepthRing&>(s).getRingRadius();
              return std::pair { c - juce::Point<float>(0.0f, r), c + juce::Point<float>(r * 0.7f, -r * 0.7f) };
          },
          // Another slot's page binds the rings to that slot's depths. (A ring takes no
          // keyboard focus.)
          [](Window& w) { w.editor->setOpenOptionsPage(1); }, { E::drag, E::wheel }, everyEnding },
        { "lane slider", false, "Adjust Harmonics", [](Window& w) { w.controller().selectLane(0); },
          [](Window& w) -> juce::Component& { return *w.lanes().getSlider(0); }, upward, {},
          { E::drag, E::wheel, E::keys }, withToolSwitch },
        { "harmonic box", false, "Set Harmonic Strength",
          [](Window& w)
          {
              // Selecting the harmonic lane brings up its tool.
              w.controller().selectLane(-1);
              w.controller().selectLane(0);
          },
          [](Window& w) -> juce::Component& { return w.editor->getCurveArea()->getToolCoordinator().getHarmonicTool()->getStrengthBox(); },
          upward, {}, { E::drag, E::wheel, E::typed }, withToolSwitch },
        { "depth thumb", false, "Adjust Lane Depth",
          [](Window& w)
          {
              w.controller().selectLane(0);
              w.controller().setLaneAmplitude(0, 0.5);
              w.controller().setLaneBlendDepth(0, 0.0);
              w.lanes().refresh();
              // The thumb shows while the pointer is over its lane.
              w.hover(*w.lanes().getSlider(0));
          },
          [](Window& w) -> juce::Component& { return *w.lanes().getThumb(0); },
          [](juce::Component& c)
          {
              const auto& thumb = static_cast<ui_core::DepthThumb&>(c);
              const auto handle = thumb.getHandleBounds().getCentre();
              return std::pair { handle, handle - juce::Point<float>(0.0f, 20.0f) };
          },
          // The lane mixer turns to the slot depths (as the window's tick has it once no
          // thumb is held).
          [](Window& w) { w.lanes().setModulationEditMode(true); }, { E::drag }, withToolSwitch,
          [](Window& w) { return w.mixer().getLane(0).blendDepth.load(); } },
        { "paint stroke", false, "Paint Stroke",
          [](Window& w)
          {
              w.controller().selectLane(0);
              w.controller().setEditingToolForUser(static_cast<int>(transfer_function_editor::EditingTool::paint), "Switch to Paint Mode");
              pumpUntil([&] { return !w.curveArea().isLayoutAnimating(); }, 3000);
          },
          [](Window& w) -> juce::Component& { return *w.curveArea().getCurveView(); },
          [](juce::Component& c)
          {
              const auto plot = static_cast<ui_core::WaveformVisualizer&>(c).getPlotBounds();
              return std::pair { plot.getRelativePoint(0.3f, 0.2f), plot.getRelativePoint(0.6f, 0.3f) };
          },
          {}, { E::drag }, withToolSwitch, lane0CurveSum },
        { "morph recording", false, "Record Morph Gesture", showMorphRecording,
          [](Window& w) -> juce::Component& { return *w.curveArea().getMorphEditTool(); },
          [](juce::Component& c)
          {
              const auto& mapping = static_cast<transfer_function_editor::MorphEditTool&>(c).getPlotMapping();
              return std::pair { mapping.toScreen(0.0, 0.1), mapping.toScreen(0.12, 0.4) };
          },
          {}, { E::drag }, withToolSwitch, splineAnchorReading },
        { "spline anchor", false, "Drag Anchor", showSplineLane,
          [](Window& w) -> juce::Component& { return *w.curveArea().getToolCoordinator().getSplineTool(); },
          [](juce::Component& c)
          {
              const auto& mapping = static_cast<transfer_function_editor::SplineTool&>(c).getPlotMapping();
              return std::pair { mapping.toScreen(0.0, 0.1), mapping.toScreen(0.12, 0.4) };
          },
          // (Backspace deletes the selected anchors here, not a lane.)
          {}, { E::drag }, { N::release, N::closeWindow, N::disable, N::undo, N::laneAdd, N::toolSwitch },
          splineAnchorReading },
        // The card opened from the tone dial, its value field being edited.
        { "value card", true, "Adjust Tone Cutoff", [](Window& w) { w.toneDial(); },
          [](Window& w) -> juce::Component& { return w.editor->getToneControlsPanel()->getMainDial(); }, upward,
          // The tone dial the card was opened from is bound again.
          [](Window& w)
          {
              w.set("tonePreType", 3.0f);
              w.editor->bindToneDials(PluginProcessorEditor::pre, 3);
          },
          { E::typed }, { N::release, N::escape, N::closeWindow, N::rebind, N::undo },
          [](Window& w) { return (double) w.plain("tonePreCutoff"); }, true },
    };
}

// Starts the edit and leaves it open (a drag still held, a burst or key run still
// inside its idle time, a value typed on the card); a typed commit on a box is
// complete at once.
void startEdit(Window& w, juce::Component& s, const Kind& kind, Edit edit)
{
    const auto [from, to] = kind.dragPath(s);
    switch (edit)
    {
        case Edit::drag:
        {
            const auto a = w.inWindow(s, from), b = w.inWindow(s, to);
            ASSERT_TRUE(w.reaches(s, a)) << "the press does not reach the control: "
                                         << (w.editor->getComponentAt(a.roundToInt()) ? typeid(*w.editor->getComponentAt(a.roundToInt())).name() : "none")
                                         << " at " << a.toString() << " box " << w.editor->getLocalArea(&s, s.getLocalBounds()).toString();
            w.mouse(a, {});
            w.mouse(a, left);
            for (int i = 1; i <= 5; ++i)
                w.mouse(a + (b - a) * ((float) i / 5.0f), left);
            break;
        }
        case Edit::wheel:
        {
            const auto at = w.inWindow(s, from);
            ASSERT_TRUE(w.reaches(s, at));
            w.wheel(at, 3);
            break;
        }
        case Edit::keys:
            if (!test_support::waitForKeyboardFocus(s))
                GTEST_SKIP() << "no keyboard focus in this display";
            for (int i = 0; i < 3; ++i)
                w.key(juce::KeyPress(juce::KeyPress::upKey));
            break;
        case Edit::typed:
        {
            // A double-click on the knob opens the card, a click on a box its entry.
            const auto at = w.inWindow(s, s.getLocalBounds().getCentre().toFloat());
            ASSERT_TRUE(w.reaches(s, at));
            const auto entryOpen = [&] {
                return kind.card ? w.editor->getDialEditCard()->isCardOpen()
                                 : static_cast<ui_core::NumberBox&>(s).getEditor() != nullptr;
            };
            // On a loaded machine the entry the clicks opened was once found closed again
            // (whatever ends every open edit may still have been on its way from the
            // set-up): as a user would, the test clicks again.
            for (int attempt = 0; attempt < 2 && ! entryOpen(); ++attempt)
            {
                if (attempt > 0)
                {
                    pump(200);
                    w.time += 2000; // a new click, not a further one of the last
                }
                w.mouse(at, {});
                for (int i = 0; i < (kind.card ? 2 : 1); ++i)
                {
                    w.mouse(at, left);
                    w.mouse(at, {});
                }
                pumpUntil(entryOpen, 500);
            }
            pump(20);
            juce::TextEditor* field = nullptr;
            if (kind.card)
            {
                ASSERT_TRUE(w.editor->getDialEditCard()->isCardOpen());
                field = &w.editor->getDialEditCard()->getField(0);
                w.host.begun = w.host.ended = 0; // the clicks' own empty gestures
            }
            else
                field = static_cast<ui_core::NumberBox&>(s).getEditor();
            ASSERT_NE(field, nullptr);
            if (!test_support::waitForKeyboardFocus(*field))
                GTEST_SKIP() << "no keyboard focus in this display";
            field->selectAll();
            w.type(kind.hostParameter ? "1234" : "-40");
            if (kind.card)
                break; // still being edited
            w.key(juce::KeyPress(juce::KeyPress::returnKey));
            pumpUntil([&] { return static_cast<ui_core::NumberBox&>(s).getEditor() == nullptr; }, 2000); // posted
            break;
        }
    }
}

void endEdit(Window& w, juce::Component& s, const Kind& kind, Edit edit, Ending ending)
{
    // Taken now: a lane added or removed rebuilds the lane sliders, and a closed window takes every control.
    const auto releaseAt = w.inWindow(s, kind.dragPath(s).second);
    const juce::Component::SafePointer<juce::Component> control(&s);
    switch (ending)
    {
        case Ending::release:
            if (edit == Edit::drag)
                w.mouse(releaseAt, {});
            if (kind.card)
                w.key(juce::KeyPress(juce::KeyPress::returnKey));
            // A burst or key run ends half a second after its last event.
            EXPECT_TRUE(pumpUntil([&] { return !isOpenNow(w, kind, control.getComponent()); }, 5000));
            break;
        case Ending::escape: w.key(juce::KeyPress(juce::KeyPress::escapeKey)); break;
        case Ending::closeWindow: w.closeWindow(); break;
        case Ending::rebind: kind.rebind(w); break;
        case Ending::disable: s.setEnabled(false); break;
        case Ending::undo: w.undoKey(); break;
        case Ending::laneAdd: w.plusKey(); break;
        case Ending::laneRemove: w.backspaceKey(); break;
        case Ending::toolSwitch: w.curveArea().getButton("equationEditor")->onClick(); break;
    }
    if (ending != Ending::release)
    {
        // At once, before the message loop runs (where an idle timer would close a burst too).
        EXPECT_EQ(ui_core::ValueGesture::countOpen(), 0) << "left open";
        EXPECT_EQ(w.host.begun, w.host.ended) << "the host saw no end";
        EXPECT_FALSE(w.controller().isGestureOpen()) << "the controller's gesture left open";
        EXPECT_FALSE(isOpenNow(w, kind, control.getComponent())) << "the edit left open";
    }
    pump(20);
    if (w.editor != nullptr && edit == Edit::drag && ending != Ending::release)
        w.mouse(releaseAt, {}); // the late release ends nothing more
    pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
}
} // namespace

TEST(EditorGestureLifecycle, EveryEditOnEveryControlIsOneGestureAndOneStepWhateverEndsIt)
{
    const editor_test::SharedTablesKept tables;
    QVX_REQUIRE_DISPLAY();
    const Edit edits[] = { Edit::drag, Edit::wheel, Edit::keys, Edit::typed };
    const Ending endings[] = { Ending::release, Ending::escape,  Ending::closeWindow, Ending::rebind,    Ending::disable,
                               Ending::undo,    Ending::laneAdd, Ending::laneRemove,  Ending::toolSwitch };
    for (const auto& kind : kinds())
        for (auto edit : edits)
            for (auto ending : endings)
            {
                if (!applies(kind, edit, ending))
                    continue;
                SCOPED_TRACE((juce::String(kind.name) + ", " + editName(edit) + ", " + endingName(ending)).toStdString());
                Window w;
                kind.show(w);
                pump(50);
                auto& s = kind.control(w);
                pumpUntil([&] { return s.getHeight() > 0 && s.isShowing(); }, 3000);
                if (!s.isShowing())
                {
                    juce::String chain;
                    for (juce::Component* c = &s; c != nullptr; c = c->getParentComponent())
                        chain << typeid(*c).name() << (c->isVisible() ? "+" : "-") << " ";
                    ADD_FAILURE() << "the control is not shown " << chain;
                    continue;
                }
                // A slider from the middle of its range, so that every edit can move it.
                auto* slider = dynamic_cast<juce::Slider*>(&s);
                if (slider != nullptr)
                    slider->setValue(slider->proportionOfLengthToValue(0.5), juce::sendNotificationSync);
                const auto reading = [&] { return kind.reading ? kind.reading(w) : slider->getValue(); };
                pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
                w.rig.history().clearUndoHistory();
                w.host.begun = w.host.ended = 0;
                const double before = reading();
                startEdit(w, s, kind, edit);
                if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
                    return;
                if (!kind.card)
                    EXPECT_NE(reading(), before) << "the edit moved nothing";
                const int lanesBefore = w.rig.laneCount();
                endEdit(w, s, kind, edit, ending);

                // The host saw every gesture end, and the history holds the edit as one named step.
                EXPECT_EQ(w.host.begun, w.host.ended);
                EXPECT_GE(w.host.begun, kind.hostParameter && ending != Ending::escape ? 1 : 0);
                EXPECT_EQ(ui_core::ValueGesture::countOpen(), 0);
                EXPECT_FALSE(w.controller().isGestureOpen());
                auto steps = w.steps();
                if (ending == Ending::escape)
                {
                    EXPECT_TRUE(steps.isEmpty()) << steps.joinIntoString(", ");
                    EXPECT_EQ(w.host.begun, 0);
                    EXPECT_EQ(reading(), before);
                }
                else if (ending == Ending::undo)
                {
                    EXPECT_TRUE(steps.isEmpty()) << steps.joinIntoString(", ");
                    EXPECT_EQ(w.rig.history().getRedoDescriptions(), juce::StringArray(kind.stepName))
                        << w.rig.history().getRedoDescriptions().joinIntoString(", ");
                    EXPECT_TRUE(pumpUntil([&] { return reading() == before; }, 2000)) << "the undo took the edit back";
                }
                else if (const auto own = endingStep(ending); own.isNotEmpty())
                {
                    if (ending != Ending::toolSwitch)
                        EXPECT_EQ(w.rig.laneCount(), lanesBefore + (ending == Ending::laneAdd ? 1 : -1));
                    EXPECT_EQ(steps, juce::StringArray(own, kind.stepName)) << steps.joinIntoString(", ");
                }
                else
                {
                    EXPECT_EQ(steps, juce::StringArray(kind.stepName)) << steps.joinIntoString(", ");
                    if (kind.card)
                        EXPECT_NE(reading(), before) << "the typed value was not committed";
                }

                // Later steps are still recorded: a rename is undoable.
                const int count = w.steps().size();
                const auto name = w.controller().laneCustomNameAt(0);
                w.controller().setLaneCustomName(0, "Renamed");
                EXPECT_EQ(w.steps().size(), count + 1);
                EXPECT_EQ(w.rig.history().getUndoDescription(), "Rename Lane");
                w.controller().undo();
                EXPECT_EQ(w.controller().laneCustomNameAt(0), name);
            }
}

TEST(EditorGestureLifecycle, RingDoubleClickIsOneStepToTheResetValue)
{
    QVX_REQUIRE_DISPLAY();
    Window w;
    w.editor->setOpenOptionsPage(0);
    w.mixerKnob(w.editor->getMixerControlsPanel()->inKnob);
    auto& ring = *w.editor->getMixerControlsPanel()->inKnob.getDepthRing();
    ASSERT_TRUE(ring.isShowing());
    w.set("modDepth_slot1_inputGain", 0.4f);
    w.rig.history().clearUndoHistory();
    w.host.begun = w.host.ended = 0;
    ASSERT_NEAR(ring.getValue(), 0.4, 1e-6);

    // Two clicks on the ring's right side, as one double-click.
    const auto c = ring.getLocalBounds().getCentre().toFloat();
    const auto at = w.inWindow(ring, c + juce::Point<float>(ring.getRingRadius(), 0.0f));
    ASSERT_TRUE(w.reaches(ring, at));
    w.mouse(at, {});
    for (int i = 0; i < 2; ++i)
    {
        w.mouse(at, left);
        w.mouse(at, {});
    }
    pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
    EXPECT_EQ(ring.getValue(), 0.0);
    EXPECT_EQ(w.host.begun, 1);
    EXPECT_EQ(w.host.ended, 1);
    EXPECT_EQ(w.steps(), juce::StringArray("Adjust Slot 1 Input Gain Mod Depth"));
    w.controller().undo();
    EXPECT_NEAR(ring.getValue(), 0.4, 1e-3) << "the step goes back to the value before the first click";
}

TEST(EditorGestureLifecycle, HoldingAnArrowKeyIsOneStepAndKeepsTheEarlierHistory)
{
    QVX_REQUIRE_DISPLAY();
    Window w;
    auto& controller = w.controller();
    // Earlier history: a full list of renames.
    for (int i = 0; i < 50; ++i)
        controller.setLaneCustomName(0, "Name " + juce::String(i));
    ASSERT_EQ(w.steps().size(), 50);

    struct Held
    {
        const char* name;
        std::function<juce::Slider&()> control;
        bool host;
        juce::String stepName;
    };
    const Held held[] = {
        { "lane slider", [&]() -> juce::Slider& { return *w.editor->getCurveArea()->getLaneMixerPanel().getSlider(0); },
          false, "Adjust Harmonics" },
        { "knob", [&]() -> juce::Slider& { return w.toneDial(); }, true,
          "Adjust Tone Cutoff" },
    };
    for (const auto& h : held)
    {
        SCOPED_TRACE(h.name);
        auto& s = h.control();
        s.setValue(s.getMinimum(), juce::sendNotificationSync);
        pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
        const auto history = w.steps();
        w.host.begun = w.host.ended = 0;
        if (!test_support::waitForKeyboardFocus(s))
            QVX_SKIP_OR_FAIL("no keyboard focus in this display");
        for (int i = 0; i < 60; ++i)
            w.key(juce::KeyPress(juce::KeyPress::upKey));
        EXPECT_GT(s.getValue(), s.getMinimum());
        EXPECT_TRUE(pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000));
        const auto after = w.steps();
        // One step more (the list runs from the latest); the earlier ones are all still
        // there, but the oldest when the history was full.
        ASSERT_EQ(after.size(), std::min(history.size() + 1, 50));
        EXPECT_EQ(after[0], h.stepName);
        for (int i = 1; i < after.size(); ++i)
            EXPECT_EQ(after[i], history[i - 1]);
        if (h.host)
        {
            EXPECT_EQ(w.host.begun, 1);
            EXPECT_EQ(w.host.ended, 1);
        }
        w.controller().undo();
        EXPECT_EQ(s.getValue(), s.getMinimum());
    }
}

TEST(EditorGestureLifecycle, ValueCardReadsTextAsTheBoxesDoAndEscapeCancels)
{
    QVX_REQUIRE_DISPLAY();
    test_support::takeDisplayKeyboard(); // every case types
    Window w;
    w.editor->setOpenOptionsPage(2);
    pump(50);
    auto& card = *w.editor->getDialEditCard();
    auto& tone = *w.editor->getToneOptionsPanel();
    auto& cutoffDial = w.editor->getToneControlsPanel()->getMainDial();
    auto& mixer = *w.editor->getMixerControlsPanel();

    struct Row
    {
        const char* text;
        ui_core::Rotary3DKnob* knob;
        const char* parameter;
        float start;
        int field; // 0 the value, 1 the slot 1 depth
        ui_core::NumberBox* box; // a box over the same kind of value, or none
        std::optional<double> expected; // nothing: the text changes nothing
        bool escape = false;
    };
    const juce::String minus = juce::String::charToString(juce::juce_wchar(0x2212));
    const auto minus3dB = minus + "3 dB";
    const auto minusQuarter = minus + "0,25";
    const Row rows[] = {
        { minus3dB.toRawUTF8(), &mixer.outKnob, "outputGain", 0.0f, 0, &tone.gainBox, -3.0 },
        { "0,5", &cutoffDial, "tonePreCutoff", 2000.0f, 0, &tone.freqBox, 500.0 },
        { "1,5 kHz", &cutoffDial, "tonePreCutoff", 2000.0f, 0, &tone.freqBox, 1500.0 },
        { "abc", &cutoffDial, "tonePreCutoff", 2000.0f, 0, &tone.freqBox, std::nullopt },
        { "50", &mixer.mixKnob, "dry_wet_mix", 0.37f, 0, nullptr, std::nullopt, true },
        { "-", &mixer.inKnob, "modDepth_slot1_inputGain", 0.4f, 1, nullptr, std::nullopt },
        { ".", &mixer.inKnob, "modDepth_slot1_inputGain", 0.4f, 1, nullptr, std::nullopt },
        { "+", &mixer.inKnob, "modDepth_slot1_inputGain", 0.4f, 1, nullptr, std::nullopt },
        { "-3 dB", &mixer.inKnob, "modDepth_slot1_inputGain", 0.4f, 1, nullptr, std::nullopt },
        { "50 %", &mixer.inKnob, "modDepth_slot1_inputGain", 0.4f, 1, nullptr, 0.5 },
        { minusQuarter.toRawUTF8(), &mixer.inKnob, "modDepth_slot1_inputGain", 0.4f, 1, nullptr, -0.25 },
    };
    for (const auto& row : rows)
    {
        const auto text = juce::String::fromUTF8(row.text);
        SCOPED_TRACE((text + " in " + row.parameter).toStdString());
        w.set(row.parameter, row.start);
        w.rig.history().clearUndoHistory();
        w.host.begun = w.host.ended = 0;
        const float start = w.plain(row.parameter);

        // What a box over the same kind of value makes of the text.
        if (row.box != nullptr)
        {
            row.box->setValue(start, juce::dontSendNotification);
            const auto boxReading = row.box->parseTypedValue(text);
            EXPECT_EQ(boxReading.has_value(), row.expected.has_value());
            if (boxReading.has_value() && row.expected.has_value())
                EXPECT_NEAR(*boxReading, *row.expected, 1e-6);
        }

        // A double-click on the knob opens the card; the text is typed into the field.
        auto& knob = row.knob == &cutoffDial ? w.toneDial() : w.mixerKnob(*row.knob);
        ASSERT_TRUE(knob.isShowing());
        const auto at = w.inWindow(knob, knob.getLocalBounds().getCentre().toFloat());
        w.time += 2000; // not a further click of the last row's double-click
        w.mouse(at, {});
        for (int i = 0; i < 2; ++i)
        {
            w.mouse(at, left);
            w.mouse(at, {});
        }
        pump(20);
        ASSERT_TRUE(card.isCardOpen());
        w.host.begun = w.host.ended = 0; // the clicks' own empty gestures
        auto& field = card.getField(row.field);
        if (!test_support::waitForKeyboardFocus(field))
            QVX_SKIP_OR_FAIL("no keyboard focus in this display");
        field.selectAll();
        w.type(text);
        EXPECT_EQ(field.getText(), text) << "the field keeps what was typed";
        const ui_core::RefusalNote::ScopedHold hold;
        w.key(juce::KeyPress(row.escape ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
        pump(20);
        // A refused text keeps the card open, the field saying why; Escape then closes it.
        const bool refused = !row.expected.has_value() && !row.escape;
        EXPECT_EQ(card.isCardOpen(), refused);
        EXPECT_EQ(card.getRefusalNote(row.field).isShown(), refused);
        if (refused)
        {
            // Back into the field first, should another test's window have taken the
            // display's focus meanwhile.
            if (!test_support::waitForKeyboardFocus(field))
                QVX_SKIP_OR_FAIL("no keyboard focus in this display");
            w.key(juce::KeyPress(juce::KeyPress::escapeKey));
            pump(20);
            EXPECT_FALSE(card.isCardOpen());
        }

        if (row.expected.has_value())
        {
            EXPECT_NEAR(w.plain(row.parameter), *row.expected, 0.01 * std::max(1.0, std::abs(*row.expected)));
            EXPECT_EQ(w.steps().size(), 1);
            EXPECT_EQ(w.host.begun, 1);
            EXPECT_EQ(w.host.ended, 1);
        }
        else
        {
            EXPECT_EQ(w.plain(row.parameter), start);
            EXPECT_TRUE(w.steps().isEmpty()) << w.steps().joinIntoString(", ");
        }
    }
}


namespace
{
// Steps the processor takes, each of which must first end whatever edit is open.
enum class Step { presetBar, manager, curveLoad, modePick, newPatch, hostRestore, addButton };

const char* stepName(Step e)
{
    switch (e)
    {
        case Step::presetBar: return "patch loaded by the preset bar";
        case Step::manager: return "patch loaded by the manager";
        case Step::curveLoad: return "curve loaded";
        case Step::modePick: return "mixer mode picked";
        case Step::newPatch: return "Ctrl+N";
        case Step::hostRestore: return "host's restore";
        case Step::addButton: return "lane + button";
    }
    return "";
}

// How the step's own name begins; a host's restore records none.
juce::String stepPrefix(Step e)
{
    switch (e)
    {
        case Step::presetBar:
        case Step::manager: return "Load Plugin Preset: Patch";
        case Step::curveLoad: return "Load Preset";
        case Step::modePick: return "Change Mixer Mode";
        case Step::newPatch: return "Initialize Preset";
        case Step::hostRestore: return {};
        case Step::addButton: return "Duplicate Lane";
    }
    return {};
}

void takeStep(Window& w, Step step, const juce::File& patch, const juce::File& curve, const juce::MemoryBlock& restored)
{
    auto& processor = *w.rig.processor;
    switch (step)
    {
        case Step::presetBar:
            w.editor->getPresetBar()->getNextButton().onClick();
            waitForPresetBarSteps(*w.editor);
            break;
        case Step::manager: processor.getPluginPresetManager().loadPreset(patch); break;
        case Step::curveLoad:
            processor.getTransferFunctionPresetManager().loadPreset(curve);
            // The load itself runs on the message loop, soon enough for any burst's idle time.
            pumpUntil([&] { return w.rig.history().getUndoDescription().startsWith("Load Preset"); }, 3000);
            break;
        case Step::modePick:
            panel_test::pickMenuItem(w.lanes().getModeSelector().buildPopupMenu(), 1 + ((int) w.mixer().getMixerMode() + 1) % 3);
            break;
        case Step::newPatch: w.key(juce::KeyPress('n', juce::ModifierKeys::commandModifier, 'n')); break;
        case Step::hostRestore: processor.setStateInformation(restored.getData(), (int) restored.getSize()); break;
        case Step::addButton: w.lanes().getAddButton().onClick(); break;
    }
}
} // namespace

// A patch loaded from the preset bar or the manager, a curve loaded, a mixer mode
// picked, Ctrl+N, a host's restore and the lane "+" button each end the edit still
// open first, as a step of its own: undo all gives the start, redo all the end, and
// a held drag moves nothing more. A control kind or two per step (the cross product
// is long under a sanitizer), every gesture the curve editor owns with every step.
TEST(EditorGestureLifecycle, EveryStepOfTheProcessorEndsTheOpenEditFirstAsItsOwnStep)
{
    const editor_test::SharedTablesKept tables;
    QVX_REQUIRE_DISPLAY();
    using S = Step;
    const std::vector<Step> every { S::presetBar, S::manager, S::curveLoad, S::modePick, S::newPatch, S::hostRestore, S::addButton };
    struct Case
    {
        const char* kind;
        Edit edit;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "knob", Edit::wheel, { S::presetBar, S::manager } },
        { "knob", Edit::keys, { S::newPatch, S::hostRestore } },
        { "lane slider", Edit::wheel, { S::presetBar, S::curveLoad } },
        { "lane slider", Edit::keys, { S::manager, S::modePick } },
        { "number box", Edit::drag, { S::newPatch } },
        { "depth ring", Edit::drag, { S::modePick } },
        { "harmonic box", Edit::wheel, { S::addButton } },
        { "value card", Edit::typed, { S::hostRestore, S::curveLoad } },
        { "depth thumb", Edit::drag, every },
        { "paint stroke", Edit::drag, every },
        { "morph recording", Edit::drag, every },
        { "spline anchor", Edit::drag, every },
    };
    const auto all = kinds();
    for (const auto& c : cases)
        for (const auto step : c.steps)
        {
            const auto& kind = *std::find_if(all.begin(), all.end(), [&](const Kind& k) { return juce::String(k.name) == c.kind; });
            SCOPED_TRACE((juce::String(kind.name) + ", " + editName(c.edit) + ", " + stepName(step)).toStdString());
            Window w;
            auto& patches = w.rig.processor->getPluginPresetManager();
            const auto patch = writePatchFile(*w.rig.processor, patches.userFolder.getChildFile("Patch.qvxpreset"));
            patches.rescan();
            auto& curves = w.rig.processor->getTransferFunctionPresetManager();
            const auto curve = writeCurveFile(curves.userFolder.getChildFile("Bend.tfunc"), 0.6);
            curves.rescan();

            kind.show(w);
            pump(50);
            auto& s = kind.control(w);
            pumpUntil([&] { return s.getHeight() > 0 && s.isShowing(); }, 3000);
            if (!s.isShowing())
            {
                ADD_FAILURE() << "the control is not shown";
                continue;
            }
            auto* slider = dynamic_cast<juce::Slider*>(&s);
            if (slider != nullptr)
                slider->setValue(slider->proportionOfLengthToValue(0.5), juce::sendNotificationSync);
            // Loads and new lanes may build the lane sliders again: lane 0's amplitude is read instead.
            const bool laneSlider = juce::String(kind.name) == "lane slider";
            const juce::Component::SafePointer<juce::Slider> shown(slider);
            const auto reading = [&]
            {
                if (kind.reading)
                    return kind.reading(w);
                if (laneSlider)
                    return w.mixer().getLane(0).amplitude.load();
                return shown != nullptr ? shown->getValue() : std::numeric_limits<double>::quiet_NaN();
            };
            pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
            w.settle();
            w.rig.history().clearUndoHistory();
            w.host.begun = w.host.ended = 0;
            const auto start = w.saved();
            const double before = reading();
            const auto releaseAt = w.inWindow(s, kind.dragPath(s).second);

            startEdit(w, s, kind, c.edit);
            if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
                return;
            const double edited = kind.card ? before : reading();
            if (!kind.card)
                ASSERT_NE(edited, before) << "the edit moved nothing";

            const juce::Component::SafePointer<juce::Component> control(&s);
            takeStep(w, step, patch, curve, start);
            EXPECT_EQ(ui_core::ValueGesture::countOpen(), 0) << "left open";
            EXPECT_EQ(w.host.begun, w.host.ended) << "the host saw no end";
            EXPECT_FALSE(w.controller().isGestureOpen()) << "the controller's gesture left open";
            EXPECT_FALSE(isOpenNow(w, kind, control.getComponent())) << "the edit left open";
            w.settle();
            pump(20);
            const auto end = w.saved();
            if (c.edit == Edit::drag)
            {
                // The rest of the held drag and its release move nothing.
                w.mouse(releaseAt + juce::Point<float>(8.0f, 12.0f), left);
                w.mouse(releaseAt, {});
                pump(20);
                if (const auto d = difference(end, w.saved()))
                    ADD_FAILURE() << "the drag went on after the step: " << *d;
            }
            pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);

            // The edit is a step of its own, under the step that ended it.
            const auto steps = w.steps();
            const auto own = stepPrefix(step);
            if (own.isEmpty())
            {
                EXPECT_EQ(steps, juce::StringArray(kind.stepName)) << steps.joinIntoString(", ");
                if (const auto d = difference(start, end))
                    ADD_FAILURE() << "the restore did not give the restored state: " << *d;
            }
            else
            {
                ASSERT_EQ(steps.size(), 2) << steps.joinIntoString(", ");
                EXPECT_TRUE(steps[0].startsWith(own)) << steps.joinIntoString(", ");
                EXPECT_EQ(steps[1], kind.stepName) << steps.joinIntoString(", ");
            }
            EXPECT_EQ(w.host.begun, w.host.ended);

            w.undoAll();
            EXPECT_FALSE(w.controller().canUndo());
            if (const auto d = difference(start, w.saved()))
                ADD_FAILURE() << "undo all did not give the start: " << *d;
            EXPECT_EQ(reading(), before);
            w.redoAll();
            EXPECT_FALSE(w.controller().canRedo());
            if (own.isNotEmpty())
            {
                if (const auto d = difference(end, w.saved()))
                    ADD_FAILURE() << "redo all did not give the end: " << *d;
            }
            else
            {
                // The restore recorded nothing: redo gives back what the edit left.
                EXPECT_NE(reading(), before);
                if (!kind.card && juce::String(kind.name) != "morph recording")
                    EXPECT_EQ(reading(), edited);
            }
        }
}

// The anchor a Morph Edit recording moved goes where Morph places it once the
// recording ends (not part of the step); redo gives back that state, saved state
// included, and undo the one before the press.
TEST(EditorGestureLifecycle, RedoOfAMorphRecordingGivesWhatTheRecordingLeft)
{
    QVX_REQUIRE_DISPLAY();
    Window w;
    showMorphRecording(w);
    auto& tool = static_cast<transfer_function_editor::MorphEditTool&>(*w.curveArea().getMorphEditTool());
    pumpUntil([&] { return tool.isShowing(); }, 3000);
    ASSERT_TRUE(tool.isShowing());
    w.rig.history().clearUndoHistory();
    const auto start = w.saved();
    const auto& mapping = tool.getPlotMapping();
    const auto a = w.inWindow(tool, mapping.toScreen(0.0, 0.1)), b = w.inWindow(tool, mapping.toScreen(0.15, 0.45));
    ASSERT_TRUE(w.reaches(tool, a));
    w.mouse(a, {});
    w.mouse(a, left);
    for (int i = 1; i <= 8; ++i)
        w.mouse(a + (b - a) * ((float) i / 8.0f), left);
    w.mouse(b, {});
    pump(20);
    ASSERT_EQ(w.steps(), juce::StringArray("Record Morph Gesture"));
    const auto recorded = w.saved();
    const auto& anchor = w.mixer().getLane(2).splineAnchors[2];
    EXPECT_GE(anchor.gesture.size(), 2u);
    // With Morph at its start the anchor is back at its home, not at the release point.
    ASSERT_EQ(w.controller().getMorphPosition(), 0.0);
    EXPECT_NEAR(anchor.x, 0.0, 0.02);
    EXPECT_NEAR(anchor.y, 0.1, 0.02);

    w.undoAll();
    if (const auto d = difference(start, w.saved()))
        ADD_FAILURE() << "undo: " << *d;
    w.redoAll();
    if (const auto d = difference(recorded, w.saved()))
        ADD_FAILURE() << "redo: " << *d;
}

// A lane selected while an anchor drag or a stroke is held (by automation, a host, a
// menu) switches the tool: the held edit ends first, as a step made on its own lane
// with its own tool, so that its redo shows that lane with that tool.
TEST(EditorGestureLifecycle, ALaneSelectedDuringAHeldDragEndsItBeforeTheToolSwitches)
{
    QVX_REQUIRE_DISPLAY();
    using transfer_function_editor::EditingTool;
    const auto all = kinds();
    for (const char* name : { "spline anchor", "paint stroke" })
    {
        SCOPED_TRACE(name);
        const auto& kind = *std::find_if(all.begin(), all.end(), [&](const Kind& k) { return juce::String(k.name) == name; });
        Window w;
        kind.show(w);
        pump(50);
        auto& s = kind.control(w);
        pumpUntil([&] { return s.isShowing(); }, 3000);
        ASSERT_TRUE(s.isShowing());
        const int lane = w.controller().getSelectedLane();
        const auto tool = w.curveArea().getToolCoordinator().getActiveToolType();
        // Another lane of another content type.
        const int other = lane == 2 ? 0 : 2;
        if (other == 2)
            w.mixer().getLane(2).contentType = dsp_core::LaneMixer::ContentType::Spline;
        w.rig.history().clearUndoHistory();
        const auto releaseAt = w.inWindow(s, kind.dragPath(s).second);
        startEdit(w, s, kind, Edit::drag);
        if (::testing::Test::HasFatalFailure())
            return;

        w.controller().selectLane(other);
        EXPECT_FALSE(w.controller().isGestureOpen());
        w.mouse(releaseAt, {});
        pump(20);
        ASSERT_EQ(w.steps(), juce::StringArray(kind.stepName));
        ASSERT_NE(w.curveArea().getToolCoordinator().getActiveToolType(), tool);

        w.undoKey();
        w.settle();
        w.redoAll();
        EXPECT_EQ(w.controller().getSelectedLane(), lane) << "redo shows the lane the edit was made on";
        EXPECT_EQ(w.curveArea().getToolCoordinator().getActiveToolType(), tool) << "with the tool it was made with";
    }
}

namespace
{
// Lane 2 as the spline lane, its middle anchor carrying a recorded morph gesture:
// Morph m places it at (0.2 m, 0.1 + 0.4 m), the only anchor with one.
void showSplineLaneWithMorphGesture(Window& w)
{
    showSplineLane(w);
    auto& a = w.mixer().getLane(2).splineAnchors[2];
    a.homeX = 0.0;
    a.homeY = 0.1;
    a.gesture = { { 0.0, 0.0 }, { 0.2, 0.4 } };
    w.controller().applyMorphPosition(w.controller().getMorphPosition());
    pump(20);
}

void expectAnchorWhereMorphPlacesIt(Window& w, const char* when)
{
    SCOPED_TRACE(when);
    const double m = w.plain("morph");
    EXPECT_NEAR(w.controller().getMorphPosition(), m, 1e-6);
    const auto& anchors = w.mixer().getLane(2).splineAnchors;
    const auto it = std::find_if(anchors.begin(), anchors.end(), [](const auto& a) { return a.gesture.size() >= 2; });
    ASSERT_NE(it, anchors.end()) << "the gesture is gone";
    const auto& a = *it;
    EXPECT_NEAR(a.x, 0.2 * m, 1e-6);
    EXPECT_NEAR(a.y, 0.1 + 0.4 * m, 1e-6);
}
} // namespace

// An anchor added or nudged while a wheel burst on the Morph knob is still open
// ends the burst first, as its own step under the anchor's: undo all gives the start
// and redo all the end, with the anchor of a recorded morph gesture where Morph
// places it at each end.
TEST(EditorGestureLifecycle, AnAnchorAddedOrNudgedInAMorphWheelBurstIsAStepAboveTheBurst)
{
    QVX_REQUIRE_DISPLAY();
    test_support::takeDisplayKeyboard(); // it types, from before its entries open
    for (const bool nudge : { false, true })
    {
        const juce::String stepName = nudge ? "Nudge Anchors" : "Add Anchor";
        SCOPED_TRACE(stepName.toStdString());
        Window w;
        showSplineLaneWithMorphGesture(w);
        auto& tool = *w.curveArea().getToolCoordinator().getSplineTool();
        auto& knob = *w.editor->getMorphKnob();
        pumpUntil([&] { return tool.isShowing() && knob.isShowing(); }, 3000);
        ASSERT_TRUE(tool.isShowing() && knob.isShowing());
        const auto& mapping = tool.getPlotMapping();
        if (nudge)
        {
            // Anchor 3 clicked: selected, and the tool has the keys.
            const auto at = w.inWindow(tool, mapping.toScreen(0.5, 0.5));
            ASSERT_TRUE(w.reaches(tool, at));
            w.mouse(at, {});
            w.mouse(at, left);
            w.mouse(at, {});
            if (!test_support::waitForKeyboardFocus(tool))
                QVX_SKIP_OR_FAIL("no keyboard focus in this display");
        }
        pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
        w.settle();
        w.rig.history().clearUndoHistory();
        ASSERT_EQ(w.plain("morph"), 0.0f);
        expectAnchorWhereMorphPlacesIt(w, "at the start");
        const auto start = w.saved();

        w.wheel(w.inWindow(knob, knob.getLocalBounds().getCentre().toFloat()), 12);
        ASSERT_GT(w.plain("morph"), 0.1f) << "the wheel moved too little";
        ASSERT_EQ(ui_core::ValueGesture::countOpen(), 1) << "the burst is not open";
        if (nudge)
        {
            // Another test's window may have taken the display's focus during the wheel:
            // the tool is given the keys back first, as the user's click would.
            if (!tool.hasKeyboardFocus(false) && !test_support::waitForKeyboardFocus(tool))
                QVX_SKIP_OR_FAIL("no keyboard focus in this display");
            w.key(juce::KeyPress(juce::KeyPress::upKey));
        }
        else
        {
            const auto at = w.inWindow(tool, mapping.toScreen(-0.75, 0.3));
            ASSERT_TRUE(w.reaches(tool, at));
            w.mouse(at, {});
            for (int click = 0; click < 2; ++click)
            {
                w.mouse(at, left);
                w.mouse(at, {});
            }
        }
        // At once, before any idle time could end the burst.
        EXPECT_EQ(ui_core::ValueGesture::countOpen(), 0) << "the burst is still open";
        EXPECT_EQ(w.steps(), nudge ? juce::StringArray("Adjust Morph") : juce::StringArray("Add Anchor", "Adjust Morph"))
            << w.steps().joinIntoString(", ");

        pumpUntil([&] { return !w.controller().hasPendingEdit(); }, 5000);
        w.settle();
        pump(50);
        EXPECT_EQ(w.steps(), juce::StringArray(stepName, "Adjust Morph")) << w.steps().joinIntoString(", ");
        expectAnchorWhereMorphPlacesIt(w, "at the end");
        const auto end = w.saved();

        w.undoAll();
        pump(50);
        if (const auto d = difference(start, w.saved()))
            ADD_FAILURE() << "undo all did not give the start: " << *d;
        expectAnchorWhereMorphPlacesIt(w, "after undo all");
        w.redoAll();
        pump(50);
        if (const auto d = difference(end, w.saved()))
            ADD_FAILURE() << "redo all did not give the end: " << *d;
        expectAnchorWhereMorphPlacesIt(w, "after redo all");
    }
}

// A value typed on a box ends when its entry loses the focus, which the framework
// reports after the press that took the focus: a press that starts a drag of the
// Morph knob. The typed value is recorded as the end of its edit and leaves that
// drag be: the rest of the drag moves Morph, and each is a step of its own.
TEST(EditorGestureLifecycle, AValueTypedOnABoxEndingOnAKnobsPressLeavesItsDragBe)
{
    QVX_REQUIRE_DISPLAY();
    test_support::takeDisplayKeyboard(); // it types, from before its entries open
    Window w;
    w.controller().selectLane(-1);
    w.controller().selectLane(0);
    auto& box = w.editor->getCurveArea()->getToolCoordinator().getHarmonicTool()->getStrengthBox();
    auto& knob = *w.editor->getMorphKnob();
    pumpUntil([&] { return box.isShowing() && knob.isShowing(); }, 3000);
    ASSERT_TRUE(box.isShowing() && knob.isShowing());
    w.rig.history().clearUndoHistory();
    const double strength = box.getValue();

    const auto boxAt = w.inWindow(box, box.getLocalBounds().getCentre().toFloat());
    tryAgainUntil(
        3, 500,
        [&]
        {
            w.time += 2000;
            w.mouse(boxAt, {});
            w.mouse(boxAt, left);
            w.mouse(boxAt, {});
        },
        [&] { return box.getEditor() != nullptr; });
    ASSERT_NE(box.getEditor(), nullptr) << "the box's entry did not open";
    if (!test_support::waitForKeyboardFocus(*box.getEditor()))
        QVX_SKIP_OR_FAIL("no keyboard focus in this display");
    box.getEditor()->selectAll();
    w.type("-40");

    const auto [from, to] = upward(knob);
    const auto a = w.inWindow(knob, from), b = w.inWindow(knob, to);
    ASSERT_TRUE(w.reaches(knob, a));
    w.mouse(a, {});
    w.mouse(a, left);
    w.mouse(a + (b - a) * 0.3f, left);
    // The entry hears of its focus loss now, and commits.
    if (!pumpUntil([&] { return box.getEditor() == nullptr; }, 3000))
    {
        // The framework moves the focus only while the window has the system's.
        if (!knob.hasKeyboardFocus(true))
            QVX_SKIP_OR_FAIL("no keyboard focus in this display");
        FAIL() << "the entry kept its value open after losing the focus";
    }
    ASSERT_NE(box.getValue(), strength) << "the typed value was not committed";
    const float midway = w.plain("morph");
    w.mouse(a + (b - a) * 0.7f, left);
    w.mouse(b, left);
    EXPECT_GT(w.plain("morph"), midway) << "the rest of the drag moved nothing";
    w.mouse(b, {});
    pump(20);
    EXPECT_EQ(w.steps(), juce::StringArray("Adjust Morph", "Set Harmonic Strength")) << w.steps().joinIntoString(", ");
    EXPECT_EQ(w.host.begun, w.host.ended);
}

namespace
{
// The Morph knob of the lane mixer, dragged.
Kind morphKnobKind()
{
    return { "Morph knob", true, "Adjust Morph",
             [](Window& w)
             {
                 w.controller().selectLane(0);
                 pumpUntil([&] { return !w.curveArea().isLayoutAnimating(); }, 3000);
             },
             [](Window& w) -> juce::Component& { return *w.editor->getMorphKnob(); }, upward, {}, { Edit::drag }, {},
             [](Window& w) { return (double) w.plain("morph"); } };
}

// What a host restores: the window's state with other values on the controls the
// cases edit (the tone cutoff, Morph) and elsewhere, and another lane 0.
juce::MemoryBlock otherState(const juce::MemoryBlock& start)
{
    PluginAudioProcessor other;
    other.setStateInformation(start.getData(), (int) start.getSize());
    for (const auto& [id, plain] : { std::pair { "tonePreCutoff", 700.0f }, { "morph", 0.8f }, { "dry_wet_mix", 61.0f } })
    {
        auto* p = other.getValueTreeState().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    other.getEngine().getMixer().setLaneAmplitude(0, 0.35);
    juce::MemoryBlock state;
    other.getStateInformation(state);
    return state;
}

// A host's restore on its own thread while this, the message thread, waits for that
// thread without running its loop (a host's window thread joining its loader). True
// when the restore came back while this thread waited; the deadline only keeps a hang
// from stopping the run, after which the loop runs until the restore is back.
bool restoreWhileTheMessageThreadWaits(PluginAudioProcessor& processor, const juce::MemoryBlock& state)
{
    std::promise<void> back;
    auto returned = back.get_future();
    std::thread host([&]
    {
        processor.setStateInformation(state.getData(), (int) state.getSize());
        back.set_value();
    });
    const bool whileWaiting = returned.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!whileWaiting)
        pumpUntil([&] { return returned.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
    host.join();
    return whileWaiting;
}
} // namespace

// A host restoring on its own thread while the message thread waits for that thread
// (and so can end nothing): the restore comes back without the message thread. An
// edit open then (a held drag, a stroke, the Morph knob, a typed value) is dropped,
// since the restore replaced what it changed: it ends, the host sees its end, the
// held drag moves nothing more, and it records no step, so that undo and redo never
// give the restored state as what the user did. The state is the restored one
// throughout.
TEST(EditorGestureLifecycle, AHostRestoreOnItsOwnThreadNeverWaitsAndDropsTheEditItReplaced)
{
    const editor_test::SharedTablesKept tables;
    QVX_REQUIRE_DISPLAY();
    const auto all = kinds();
    const auto kindNamed = [&](const char* name) { return *std::find_if(all.begin(), all.end(), [&](const Kind& k) { return juce::String(k.name) == name; }); };
    struct Case
    {
        std::optional<Kind> kind;
        Edit edit;
    };
    const Case cases[] = {
        { std::nullopt, Edit::drag },
        { kindNamed("spline anchor"), Edit::drag },
        { kindNamed("paint stroke"), Edit::drag },
        { morphKnobKind(), Edit::drag },
        { kindNamed("value card"), Edit::typed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind ? c.kind->name : "nothing held");
        Window w;
        juce::Component* control = nullptr;
        juce::Point<float> releaseAt;
        if (c.kind)
        {
            c.kind->show(w);
            pump(50);
            auto& s = c.kind->control(w);
            pumpUntil([&] { return s.getHeight() > 0 && s.isShowing(); }, 3000);
            ASSERT_TRUE(s.isShowing());
            control = &s;
            releaseAt = w.inWindow(s, c.kind->dragPath(s).second);
        }
        pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
        w.settle();
        const auto start = w.saved();
        const auto restored = otherState(start);
        w.rig.history().clearUndoHistory();
        w.host.begun = w.host.ended = 0;
        double before = 0.0;
        if (c.kind)
        {
            before = c.kind->reading(w);
            startEdit(w, *control, *c.kind, c.edit);
            if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
                return;
            if (!c.kind->card)
                ASSERT_NE(c.kind->reading(w), before) << "the edit moved nothing";
            ASSERT_TRUE(isOpenNow(w, *c.kind, control)) << "the edit is not held";
        }

        EXPECT_TRUE(restoreWhileTheMessageThreadWaits(*w.rig.processor, restored)) << "the restore waited for the message thread";
        // The restore is in place when it returns, before the message thread ran.
        if (const auto d = difference(restored, w.saved()))
            ADD_FAILURE() << "the restore is not in place: " << *d;

        w.settle();
        pump(20);
        EXPECT_EQ(ui_core::ValueGesture::countOpen(), 0) << "left open";
        EXPECT_FALSE(w.controller().isGestureOpen()) << "the controller's gesture left open";
        if (c.kind)
            EXPECT_FALSE(isOpenNow(w, *c.kind, control)) << "the edit left open";
        EXPECT_EQ(w.host.begun, w.host.ended) << "the host saw no end";
        if (c.kind && c.edit == Edit::drag)
        {
            // The rest of the held drag and its release move nothing.
            w.mouse(releaseAt + juce::Point<float>(8.0f, 12.0f), left);
            w.mouse(releaseAt, {});
            pump(20);
        }
        pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
        if (const auto d = difference(restored, w.saved()))
            ADD_FAILURE() << "the state is not the restored one: " << *d;
        EXPECT_TRUE(w.steps().isEmpty()) << "a step holds the restore as the edit's result: " << w.steps().joinIntoString(", ");

        // Undo all and redo all give the restored state.
        w.undoAll();
        if (const auto d = difference(restored, w.saved()))
            ADD_FAILURE() << "undo all: " << *d;
        w.redoAll();
        if (const auto d = difference(restored, w.saved()))
            ADD_FAILURE() << "redo all: " << *d;

        // The window's edits record their steps again.
        if (c.kind && c.edit == Edit::drag && control != nullptr && control->isShowing())
        {
            startEdit(w, *control, *c.kind, c.edit);
            w.mouse(releaseAt, {});
            pump(20);
            w.settle();
            EXPECT_EQ(w.steps(), juce::StringArray(c.kind->stepName));
        }
    }
}

// A host that takes a lock of its own around its restore and in its gesture-end
// callback, with a Morph drag held: whatever ends the drag on the message thread may
// wait there for the host's lock while the restore sets parameters, so the restore
// must not need the message thread, nor anything it holds meanwhile.
TEST(EditorGestureLifecycle, AHostLockingItsGestureEndsAroundItsRestoreDoesNotHang)
{
    QVX_REQUIRE_DISPLAY();
    struct LockingHost : juce::AudioProcessorListener
    {
        std::recursive_mutex lock;
        std::atomic<int> ends { 0 }, refused { 0 };
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override
        {
            // Asked for again and again until a bound, which only keeps a lock cycle
            // from hanging the run.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!lock.try_lock())
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    ++refused;
                    return;
                }
                std::this_thread::yield();
            }
            ++ends;
            lock.unlock();
        }
    };
    Window w;
    const auto knob = morphKnobKind();
    knob.show(w);
    pump(50);
    auto& s = knob.control(w);
    pumpUntil([&] { return s.isShowing(); }, 3000);
    ASSERT_TRUE(s.isShowing());
    w.settle();
    const auto restored = otherState(w.saved());
    LockingHost host;
    w.rig.processor->addListener(&host);
    const double before = knob.reading(w);
    startEdit(w, s, knob, Edit::drag);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_NE(knob.reading(w), before);

    std::atomic<bool> done { false };
    std::thread hostThread([&]
    {
        const std::lock_guard<std::recursive_mutex> held(host.lock);
        w.rig.processor->setStateInformation(restored.getData(), (int) restored.getSize());
        done = true;
    });
    // The message thread runs on meanwhile, taking whatever the restore posts.
    pumpUntil([&] { return done.load(); }, 60000);
    hostThread.join();
    w.settle();
    pump(20);
    w.rig.processor->removeListener(&host);
    EXPECT_EQ(host.refused.load(), 0) << "the host's gesture end waited on a lock cycle with the restore";
    EXPECT_GE(host.ends.load(), 1) << "the drag's gesture ended";
    EXPECT_EQ(ui_core::ValueGesture::countOpen(), 0);
    if (const auto d = difference(restored, w.saved()))
        ADD_FAILURE() << "the state is not the restored one: " << *d;
}
