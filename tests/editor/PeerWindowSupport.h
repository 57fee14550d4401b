#pragma once

// The editor's window on the desktop, driven through its peer as a user drives it,
// with the typed entries of its kinds of control (a number box, a knob's entry, the
// value card) and how each is opened.
#include "DesktopEditorSupport.h"
#include "support/SkipOrFail.h"

#include "curve_editor/HarmonicTool.h"
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/ToolCoordinator.h"
#include "panels/CharacterControlsPanel.h"
#include "panels/DialValueEditCard.h"
#include "panels/ToneOptionsPanel.h"
#include "widgets/NumberBox.h"
#include "widgets/Rotary3DKnob.h"

namespace editor_test
{
// The window on the desktop with slot 1 following the input (so the depth rings
// show with the first options page) and lane 0 a harmonic lane. Its hover logic
// reads the pointer where the events sent to the peer put it.
struct PeerWindow : DesktopEditor
{
    GestureCounter host;
    PluginProcessorEditor::PointerState pointer;

    PeerWindow()
    {
        rig.processor->addListener(&host);
        set("slot1_env_input", 1.0f);
        set("tonePreType", 2.0f);
        controller().selectLane(0);
        controller().setSelectedLaneHarmonic(3);
        editor->pointerSource = [this] { return pointer; };
        editor->setSize(1100, 800);
        pump(100);
    }
    ~PeerWindow() { rig.processor->removeListener(&host); }

    void set(const char* id, float plain)
    {
        auto* p = rig.tree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    double plain(const char* id)
    {
        auto* p = rig.tree().getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }

    void move(juce::Point<float> at, juce::ModifierKeys mods)
    {
        pointer.screenPosition = editor->localPointToGlobal(at);
        pointer.buttonsDown = mods.isAnyMouseButtonDown();
        mouse(at, mods);
        pointer.dragged = pointer.buttonsDown ? juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() : nullptr;
    }
    // Moves the held pointer in `steps` even steps.
    void dragTo(juce::Point<float> from, juce::Point<float> to, int steps)
    {
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * ((float) i / (float) steps), left);
    }
    void undoKey() { key(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)); }
    void redoKey()
    {
        key(juce::KeyPress('z', juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier), 0));
    }
    void type(const juce::String& text)
    {
        for (auto c : text)
            key(juce::KeyPress((int) c, {}, c));
    }
    // Moves the pointer over a component and lets the window's timer react (hover
    // pop-ups show while the pointer is over their chip or over them).
    void hover(juce::Component& c)
    {
        move(inWindow(c, c.getLocalBounds().getCentre().toFloat()), {});
        pump(80);
    }
    // Clicks a component's centre `clicks` times in a row (two: a double-click).
    void clickOn(juce::Component& c, int clicks)
    {
        const auto at = inWindow(c, c.getLocalBounds().getCentre().toFloat());
        move(at, {});
        for (int i = 0; i < clicks; ++i)
        {
            move(at, left);
            move(at, {});
        }
        pump(20);
    }
    // The window closes as a host closes it: off the desktop, then deleted.
    void closeWindow()
    {
        editor->removeFromDesktop();
        rig.editor.reset();
        editor = nullptr;
        pump();
    }
    juce::StringArray steps() { return rig.history().getUndoDescriptions(); }
    juce::StringArray redoSteps() { return rig.history().getRedoDescriptions(); }
    bool reaches(juce::Component& c, juce::Point<float> at)
    {
        auto* hit = editor->getComponentAt(at.roundToInt());
        return hit != nullptr && (hit == &c || c.isParentOf(hit));
    }
};

// A control whose value is typed in the window: how its entry is opened, what is
// typed, the step it makes and what it moves.
struct TypedRow
{
    const char* name;
    juce::String stepName;
    bool hostParameter;
    // Opens the entry and returns its field.
    std::function<juce::TextEditor*(PeerWindow&)> open;
    juce::String text;
    std::function<double(PeerWindow&)> reading;
    double expected;
};

inline juce::TextEditor* openBoxEntry(PeerWindow& w, ui_core::NumberBox& box)
{
    test_support::takeDisplayKeyboard(); // an entry open loses what it holds with the focus
    // On a loaded machine the box can still be on its way in when the click comes, and
    // the click lands on what was there: the user clicks again. So does a user whose
    // entry closed before it had the keys (what the window did last may still be
    // delivered after the click); the entry returned has the keyboard focus.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        tryAgainUntil(
            5, 0,
            [&]
            {
                pumpUntil([&] { return box.isShowing() && box.getHeight() > 0 && w.reaches(box, w.inWindow(box, box.getLocalBounds().getCentre().toFloat())); },
                          3000);
                w.time += 2000;
                w.clickOn(box, 1);
            },
            [&] { return box.getEditor() != nullptr; });
        if (auto* entry = box.getEditor(); entry != nullptr && test_support::waitForKeyboardFocus(*entry, 5000))
            return entry;
    }
    return box.getEditor();
}

inline juce::TextEditor* openCard(PeerWindow& w, ui_core::Rotary3DKnob& knob, int field)
{
    test_support::takeDisplayKeyboard(); // an entry open loses what it holds with the focus
    // A double-click whose clicks a loaded machine held too far apart is tried again.
    auto* card = w.editor->getDialEditCard();
    tryAgainUntil(5, 500, [&] { w.clickOn(knob, 2); }, [&] { return card->isCardOpen(); });
    return card->isCardOpen() ? &card->getField(field) : nullptr;
}

inline std::vector<TypedRow> typedRows()
{
    return {
        { "tone frequency box", "Adjust Tone Frequency", true,
          [](PeerWindow& w)
          {
              w.editor->setOpenOptionsPage(2);
              pump(50);
              return openBoxEntry(w, w.editor->getToneOptionsPanel()->freqBox);
          },
          "1234", [](PeerWindow& w) { return w.plain("tonePreCutoff"); }, 1234.0 },
        { "harmonic strength box", "Set Harmonic Strength", false,
          [](PeerWindow& w)
          {
              // Selecting the harmonic lane brings up its tool.
              w.controller().selectLane(-1);
              w.controller().selectLane(0);
              pumpUntil([&] { return !w.panel().isLayoutAnimating(); }, 3000);
              return openBoxEntry(w, w.tools().getHarmonicTool()->getStrengthBox());
          },
          "-40", [](PeerWindow& w) { return w.mixer().getLane(0).harmonicStrength; }, -0.4 },
        { "bias knob entry", "Adjust Bias", true,
          [](PeerWindow& w) -> juce::TextEditor*
          {
              // The character dials show while the pointer is over their chip, then over
              // them. On a loaded machine the dial can still be on its way in, or the two
              // clicks too far apart for a double-click: the user tries again.
              auto& knob = w.editor->getCharacterControlsPanel()->getBiasKnob();
              tryAgainUntil(
                  5, 500,
                  [&]
                  {
                      w.hover(*w.editor->getCharacterChip());
                      pumpUntil([&] { return knob.isShowing(); }, 5000);
                      w.hover(knob);
                      w.clickOn(knob, 2);
                  },
                  [&] { return knob.textEntry.getEditor() != nullptr; });
              return knob.textEntry.getEditor();
          },
          "-40", [](PeerWindow& w) { return w.plain("bias"); }, -0.4 },
        { "value card", "Adjust Morph", true,
          [](PeerWindow& w) { return openCard(w, w.panel().getLaneMixerPanel().getMorphKnob(), 0); }, "25",
          [](PeerWindow& w) { return w.plain("morph"); }, 0.25 },
    };
}
// Opens the row's entry from known values, with the history and the host's counts
// cleared and all of the entry's text selected (a fatal failure, or a skip, when it
// does not open or get the keyboard).
inline void openTypedEntry(PeerWindow& w, const TypedRow& row, juce::TextEditor*& field)
{
    test_support::takeDisplayKeyboard(); // an entry open loses what it holds with the focus
    w.set("morph", 0.5f);
    w.set("bias", 0.0f);
    w.set("tonePreCutoff", 2000.0f);
    pump(50);
    // The entry commits and closes when it loses the focus: on the display the tests
    // share, another test's window may take it before the entry is used. It is opened
    // again then, as a user would.
    bool focused = false;
    for (int attempt = 0; attempt < 3 && !focused; ++attempt)
    {
        field = row.open(w);
        ASSERT_NE(field, nullptr) << "the entry did not open";
        focused = test_support::waitForKeyboardFocus(*field, 5000);
    }
    if (!focused)
        QVX_SKIP_OR_FAIL("no keyboard focus in this display");
    w.rig.history().clearUndoHistory();
    w.host.begun = w.host.ended = 0;
    field->selectAll();
}
} // namespace editor_test
