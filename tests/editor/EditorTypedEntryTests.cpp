// What a musician types or drags is what the plug-in and the host get: every control
// with a text entry reads back what it shows, and every drag, wheel burst and typed
// commit on any control is one host gesture and at most one undo step.
#include "EditorTestSupport.h"
#include "support/XWindowGrab.h"

#include "curve_editor/HarmonicTool.h"
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/ToolCoordinator.h"
#include "curve_editor/TransferFunctionPanel.h"
#include "panels/CharacterControlsPanel.h"
#include "panels/CharacterOptionsPanel.h"
#include "panels/DialValueEditCard.h"
#include "panels/MixerControlsPanel.h"
#include "panels/ModulatorAmountPanel.h"
#include "panels/ModulatorSlotPanel.h"
#include "panels/ToneControlsPanel.h"
#include "panels/ToneOptionsPanel.h"
#include "widgets/NumberBox.h"
#include "widgets/Rotary3DKnob.h"
#include "widgets/VerticalSlider.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
// What the control's own listeners (attachments, undo recorders, tools) see.
struct SliderGestures : juce::Slider::Listener
{
    // Both counters rise only through the slider's own drag callbacks, so an open wheel burst
    // shows up as begins running one ahead of ends.
    int begins = 0, ends = 0;
    void sliderValueChanged(juce::Slider*) override {}
    void sliderDragStarted(juce::Slider*) override { ++begins; }
    void sliderDragEnded(juce::Slider*) override { ++ends; }
};

// One control with a text entry, and what the table does with it.
struct Entry
{
    // Passed to SCOPED_TRACE, so a failing check names the control it failed on.
    juce::String name;
    juce::Slider* slider = nullptr;
    // When false, the typed-entry test skips the host begin/end counts; the lane slider and both
    // harmonic boxes are built with false.
    bool hostParameter = true;
    // Each entry's checks start by setting the control to this value, so the opened text is a
    // rounded one and the read-back check has something to round.
    double odd = 0.0;            // a value the display rounds
    juce::String variant;        // typed text in another spelling
    double variantValue = 0.0;   // what it means
    // These five callbacks hide whether the control is a NumberBox or a control with a textEntry
    // member, so one test body serves both kinds.
    std::function<void()> open;
    std::function<juce::TextEditor*()> editor;
    std::function<juce::String(double)> shown;
    std::function<std::optional<double>(const juce::String&)> parse;
    // Read-back tolerance: the parsed shown text may differ from the real value by at most this
    // step, widened by 1.0001 in the test.
    std::function<double(double)> displayStep;
};

// The lambdas capture the box by reference, so an Entry is usable only while the Rig's editor that
// owns the box is alive.
Entry boxEntry(const juce::String& name, ui_core::NumberBox& box, double odd, const juce::String& variant,
               double variantValue, bool hostParameter = true)
{
    // Aggregate order follows Entry's fields: name, slider, hostParameter, odd, variant,
    // variantValue; the std::function members are filled in below.
    Entry e { name, &box, hostParameter, odd, variant, variantValue };
    e.open = [&box] { box.startTextEditing(); };
    e.editor = [&box] { return box.getEditor(); };
    e.shown = [&box](double v) { return box.formatShownValue(v); };
    e.parse = [&box](const juce::String& t) { return box.parseTypedValue(t); };
    e.displayStep = [&box](double v)
    {
        // Prefers the value format's own step; without one, a box stepping by whole units
        // (interval 1 or more) allows 1.0, any finer box 0.1.
        if (const auto& f = box.getValueFormat())
            return f->displayStep(v);
        return box.getInterval() >= 1.0 ? 1.0 : 0.1;
    };
    return e;
}

// Builds the same Entry for controls that expose a textEntry member, such as the knobs and the
// lane slider.
template <typename Control>
Entry entryOf(const juce::String& name, Control& control, double odd, const juce::String& variant, double variantValue,
              bool hostParameter = true)
{
    Entry e { name, &control, hostParameter, odd, variant, variantValue };
    e.open = [&control] { control.textEntry.tryStart(); };
    e.editor = [&control] { return control.textEntry.getEditor(); };
    e.shown = [&control](double v) { return control.textEntry.textFor(v); };
    e.parse = [&control](const juce::String& t) { return control.textEntry.parse(t); };
    // With no format on the text entry, the read-back tolerance falls back to 0.01.
    e.displayStep = [&control](double v) { return control.textEntry.format.has_value() ? control.textEntry.format->displayStep(v) : 0.01; };
    return e;
}

// A synthetic mouse event at a time stamp; a left button is held when `held`.
juce::MouseEvent widget_test_mouse(juce::Component& c, juce::Point<float> position, juce::Point<float> down, bool held,
                                   juce::Time time = juce::Time::getCurrentTime())
{
    // Only held events carry the left-button modifier; the wheel notches below pass held as false.
    const juce::ModifierKeys mods = held ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    // The time serves as both the event time and the mouse-down time; the click count is 1, and
    // the event counts as a drag whenever position differs from down.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, time, down, time, 1, position != down);
}

// Return or Escape as the framework editor reports them (it posts them, and a
// control that its page disables, greyed out, would refuse the key itself).
void press(Entry& entry, int key)
{
    // A failed ASSERT here returns only from press, so the calling test goes on to its next
    // statement.
    auto* editor = entry.editor();
    ASSERT_NE(editor, nullptr);
    // Any key other than Return is delivered as Escape.
    if (key == juce::KeyPress::returnKey)
        editor->onReturnKey();
    else
        editor->onEscapeKey();
}

// Opens the editor at 550 by 550, counts host gestures, selects a harmonic lane, and starts every
// test with an empty undo history.
struct Rig : EditorRig
{
    // Initialised through open() as a member, so the editor exists before the constructor body
    // sizes it and registers the listener.
    PluginProcessorEditor& editor = open();
    GestureCounter host;

    Rig()
    {
        editor.setSize(550, 550);
        // Counts the begin and end gesture notifications that reach the host; the destructor
        // removes the listener again.
        processor->addListener(&host);
        // A harmonic lane for the harmonic tool's boxes.
        auto& c = *processor->getController();
        c.selectLane(0);
        c.setSelectedLaneHarmonic(3);
        // Cleared after the lane setup, so the selection itself is not counted as an undo step.
        history().clearUndoHistory();
    }
    ~Rig() { processor->removeListener(&host); }

    // Number of undoable steps recorded; the tests clear the history first and compare this with
    // an exact count.
    int steps() { return history().getUndoDescriptions().size(); }
    // Converts the plain value to the normalised range and notifies the host, as automation would.
    void set(const char* id, float plainValue)
    {
        auto* p = tree().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plainValue));
    }
    // Converts the parameter's current normalised value back into plain units.
    float plain(const char* id)
    {
        auto* p = tree().getParameter(id);
        return p->convertFrom0to1(p->getValue());
    }

    // Rebuilt on every call: six boxes per slot for two slots, eight tone boxes, three character
    // boxes, two character knobs, two amount knobs, the lane slider and two harmonic boxes, thirty
    // entries in all.
    std::vector<Entry> entries()
    {
        auto& e = editor;
        std::vector<Entry> list;
        for (int slot = 0; slot < 2; ++slot)
        {
            auto& env = e.getSlotPanel(slot)->envelopePanel;
            auto& lfo = e.getSlotPanel(slot)->lfoPanel;
            const juce::String s = "slot " + juce::String(slot + 1) + " ";
            list.push_back(boxEntry(s + "env gain", env.gainBox, 5.0, "-12 dB", -12.0));
            list.push_back(boxEntry(s + "env rise", env.riseBox, 1537.0, "250 ms", 250.0));
            // A variant typed in seconds must land in the box's millisecond units: 1.2 s is 1200.
            list.push_back(boxEntry(s + "env fall", env.fallBox, 153.0, "1.2 s", 1200.0));
            list.push_back(boxEntry(s + "env hpf", env.hpfBox, 37.0, "120 Hz", 120.0));
            list.push_back(boxEntry(s + "lfo rate", lfo.rateBox, 0.7614, "2 Hz", 2.0));
            list.push_back(boxEntry(s + "lfo phase", lfo.phaseBox, 45.0, "-90", -90.0));
        }
        auto& tone = *e.getToneOptionsPanel();
        // A percentage is stored as a fraction: 50 % is 0.5.
        list.push_back(boxEntry("tone res", tone.resBox, 0.3731, "50 %", 0.5));
        list.push_back(boxEntry("tone fat", tone.fatBox, 12.6, "40", 40.0));
        list.push_back(boxEntry("tone freq", tone.freqBox, 893.3672485, "2 kHz", 2000.0));
        list.push_back(boxEntry("tone gain", tone.gainBox, 3.137, "-3 dB", -3.0));
        // Here 50 % spans the range from 0.015 up by 0.485, so it maps to 0.015 + 0.2425 = 0.2575.
        list.push_back(boxEntry("tone low", tone.lowBox, 0.2, "50 %", 0.015 + 0.5 * 0.485));
        list.push_back(boxEntry("tone q", tone.qBox, 1.234, "2.5", 2.5));
        list.push_back(boxEntry("tone mix", tone.mixBox, 0.4567, "75", 0.75));
        list.push_back(boxEntry("tone choke", tone.chokeBox, 2.345, "3", 3.0));
        auto& character = *e.getCharacterOptionsPanel();
        list.push_back(boxEntry("coercivity box", character.coercivityBox, 0.4567, "20 %", 0.2));
        list.push_back(boxEntry("bias box", character.biasBox, 0.1234, "-25 %", -0.25));
        list.push_back(boxEntry("surge box", character.surgeBox, 1.2345, "0.5 ms", 0.5));
        list.push_back(entryOf("bias knob", e.getCharacterControlsPanel()->getBiasKnob(), 0.1234, "-40 %", -0.4));
        list.push_back(entryOf("width knob", e.getCharacterControlsPanel()->getCoercivityKnob(), 0.4567, "70 %", 0.7));
        for (int slot = 0; slot < 2; ++slot)
            list.push_back(entryOf("amount knob " + juce::String(slot + 1), e.getSlotAmountPanel(slot)->amountKnob, 0.6789,
                                   "25 %", 0.25));
        auto& lanes = e.getCurveArea()->getLaneMixerPanel();
        // The lane slider and the harmonic boxes below pass false, so no host gesture counts are
        // checked for them.
        list.push_back(entryOf("lane slider", *lanes.getSlider(0), 0.4567, "0.25", 0.25, false));
        auto* harmonic = e.getCurveArea()->getToolCoordinator().getHarmonicTool();
        list.push_back(boxEntry("harmonic number", harmonic->getHarmonicBox(), 7.0, "12", 12.0, false));
        list.push_back(boxEntry("harmonic strength", harmonic->getStrengthBox(), 45.678, "-50", -50.0, false));
        return list;
    }
};
} // namespace

TEST(EditorTypedEntry, EveryEntryOpensWithItsTextReadsItBackAndCommitsOneStep)
{
    Rig rig;
    for (auto& entry : rig.entries())
    {
        SCOPED_TRACE(entry.name.toStdString());
        auto& slider = *entry.slider;
        // Set with synchronous notification, and the history is cleared after it, so this setting
        // never counts as a step.
        slider.setValue(entry.odd, juce::sendNotificationSync);
        rig.history().clearUndoHistory();
        const double before = slider.getValue();
        // The expected text is computed before the entry opens, so the editor's text is compared
        // with what the control would display.
        const auto shown = entry.shown(before);

        // Opens with exactly the shown text, all selected; left untouched it changes nothing.
        entry.open();
        auto* editor = entry.editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getText(), shown);
        EXPECT_EQ(editor->getHighlightedRegion(), juce::Range<int>(0, shown.length()));
        // Return over unchanged text must close the editor and leave both the value and the undo
        // history untouched.
        press(entry, juce::KeyPress::returnKey);
        EXPECT_EQ(entry.editor(), nullptr);
        EXPECT_EQ(slider.getValue(), before);
        EXPECT_EQ(rig.steps(), 0);

        // Left by a focus loss: nothing either.
        entry.open();
        // A focus loss with nothing typed must also leave the value as it was.
        entry.editor()->onFocusLost();
        EXPECT_EQ(slider.getValue(), before);

        // What it shows reads back within one display step.
        const auto back = entry.parse(shown);
        ASSERT_TRUE(back.has_value()) << shown;
        // For example, a whole-unit box with no format allows a difference of up to 1.0001.
        EXPECT_LE(std::abs(*back - before), entry.displayStep(before) * 1.0001) << shown;

        // Empty text, and Escape over a typed value: nothing.
        entry.open();
        // Empty text committed with Return, then the variant typed and abandoned with Escape:
        // neither may change the value or add a step.
        entry.editor()->setText({}, false);
        press(entry, juce::KeyPress::returnKey);
        entry.open();
        entry.editor()->setText(entry.variant, false);
        press(entry, juce::KeyPress::escapeKey);
        EXPECT_EQ(slider.getValue(), before);
        EXPECT_EQ(rig.steps(), 0);

        // A typed variant: its value, one host gesture, one named step.
        const int begins = rig.host.begun, ends = rig.host.ended;
        entry.open();
        entry.editor()->setText(entry.variant, false);
        press(entry, juce::KeyPress::returnKey);
        // The tolerance scales with the value: 1e-3 for 0.5, but 2.0 for 2000 Hz.
        EXPECT_NEAR(slider.getValue(), entry.variantValue, 1e-3 * std::max(1.0, std::abs(entry.variantValue)));
        EXPECT_EQ(rig.steps(), 1);
        EXPECT_TRUE(rig.history().getUndoDescription().isNotEmpty());
        if (entry.hostParameter)
        {
            EXPECT_EQ(rig.host.begun - begins, 1);
            EXPECT_EQ(rig.host.ended - ends, 1);
        }
        // Undoing the one step must restore the value the entry opened with.
        ASSERT_TRUE(rig.history().undo());
        EXPECT_NEAR(slider.getValue(), before, 1e-6 * std::max(1.0, std::abs(before)));
    }
}

namespace
{
// The part of a component the window can show: its bounds, clipped by every parent's.
juce::Rectangle<int> shownArea(juce::Component& c)
{
    // Starts from the component's own bounds and intersects them with each ancestor's bounds
    // converted into its coordinates, so any parent that clips it shrinks the area.
    auto area = c.getLocalBounds();
    for (auto* parent = c.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        area = area.getIntersection(c.getLocalArea(parent, parent->getLocalBounds()));
    return area;
}

// Depth-first search returning the first CaretComponent found among the children, or null when
// there is none.
juce::CaretComponent* caretOf(juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* caret = dynamic_cast<juce::CaretComponent*>(child))
            return caret;
        if (auto* inner = caretOf(*child))
            return inner;
    }
    return nullptr;
}
} // namespace

TEST(EditorTypedEntry, EveryEntryShowsItsLongestTextWholeWithTheCaretBesideIt)
{
    Rig rig; // the window at its default size
    // Layout of the final sheet: six columns of 110 by 60 cells, all drawn three times enlarged.
    const int columns = 6, cellW = 110, cellH = 60, scale = 3;
    std::vector<juce::Image> shots;
    auto& e = rig.editor;
    // Each control where a user finds it: its options page open, its pop-up shown.
    const auto show = [&e](const juce::String& name)
    {
        for (int slot = 0; slot < 2; ++slot)
            if (name.startsWith("slot " + juce::String(slot + 1)))
            {
                // LFO entries switch the slot to type 1 and envelope entries to type 0 before the
                // slot's page opens.
                e.setSlotTypeWithUndo(slot, name.contains("lfo") ? 1 : 0);
                e.handleSlotChipClick(slot, slot); // turns the slot on as it opens its page
            }
        // Tone entries open options page 2, and the character boxes (names ending in " box") open
        // page 3.
        if (name.startsWith("tone "))
            e.setOpenOptionsPage(2);
        if (name.endsWith(" box"))
            e.setOpenOptionsPage(3);
        // Character knobs are shown only for knob entries, and each amount panel only for its own
        // knob.
        e.getCharacterControlsPanel()->setVisible(name.endsWith(" knob"));
        for (int slot = 0; slot < 2; ++slot)
            e.getSlotAmountPanel(slot)->setVisible(name == "amount knob " + juce::String(slot + 1));
    };
    int checked = 0;
    for (auto& entry : rig.entries())
    {
        SCOPED_TRACE(entry.name.toStdString());
        auto& slider = *entry.slider;
        show(entry.name);
        // Tone boxes the current filter type does not use stay hidden; a control its
        // settings make meaningless is disabled and opens no caret.
        bool visible = slider.isEnabled();
        for (juce::Component* c = &slider; c != nullptr && c != &e; c = c->getParentComponent())
            visible = visible && c->isVisible();
        if (! visible)
            continue;
        // An options page opens with a short animation of its row. A pop-up that only
        // the pointer places (the slot amount knobs) has no place here.
        pumpUntil([&] { return slider.getHeight() >= 20; }, 5000);
        // Skips controls that no ancestor lets show, such as the pointer-placed amount knobs.
        if (shownArea(slider).isEmpty())
            continue;
        ++checked;
        // Both range ends and the odd value, since these give the longest texts the entry must
        // fit.
        for (double value : { slider.getMinimum(), slider.getMaximum(), entry.odd })
        {
            slider.setValue(value, juce::sendNotificationSync);
            entry.open();
            auto* editor = entry.editor();
            ASSERT_NE(editor, nullptr);
            const auto text = editor->getText();
            SCOPED_TRACE(text.toStdString());
            // Every glyph inside the entry and inside what the window shows of it: not
            // scrolled away, not cut by the control or a panel around it.
            const auto glyphs = editor->getTextBounds({ 0, text.length() }).getBounds();
            EXPECT_TRUE(editor->getLocalBounds().contains(glyphs)) << glyphs.toString() << " in " << editor->getLocalBounds().toString();
            EXPECT_TRUE(shownArea(*editor).contains(glyphs)) << glyphs.toString() << " shown " << shownArea(*editor).toString();
            // The caret, at the start where the entry opens, stands before the first glyph.
            auto* caret = caretOf(*editor);
            ASSERT_NE(caret, nullptr);
            // Caret bounds converted into the editor's coordinates, so they compare directly with
            // the glyph bounds.
            const auto caretArea = editor->getLocalArea(caret, caret->getLocalBounds());
            EXPECT_LE(caretArea.getRight(), glyphs.getX()) << "the caret covers the first glyph";
            // Forced visible so the snapshot shows the caret whatever its blink state.
            caret->setVisible(true);
            shots.push_back(editor->createComponentSnapshot(editor->getLocalBounds()));
            // Escape closes the entry without committing before the next value is set.
            press(entry, juce::KeyPress::escapeKey);
        }
    }
    // At least 14 entries must have passed the visibility checks and been examined.
    EXPECT_GE(checked, 14) << "entries shown";
    // Each entry as it opens at either end of its range and at an odd value, three times
    // enlarged, on the entry backdrop's dark ground.
    const int rows = ((int) shots.size() + columns - 1) / columns;
    juce::Image sheet(juce::Image::RGB, columns * cellW * scale, rows * cellH * scale, true);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xff202428));
    for (size_t i = 0; i < shots.size(); ++i)
    {
        // Cell origin for shot i; each shot is drawn 4 pixels in from that corner.
        const int x = (int) (i % columns) * cellW * scale, y = (int) (i / columns) * cellH * scale;
        g.setColour(juce::Colour(0xff101214));
        // A darker rectangle sized to the enlarged shot sits beneath it.
        g.fillRect(x + 4, y + 4, shots[i].getWidth() * scale, shots[i].getHeight() * scale);
        g.drawImageTransformed(shots[i], juce::AffineTransform::scale((float) scale).translated((float) x + 4, (float) y + 4));
    }
    test_support::saveScreenshotImage(sheet, "editor-typed-entries.png");
}

TEST(EditorTypedEntry, ValueCardTypesInTheUnitsTheKnobShows)
{
    Rig rig;
    auto& e = rig.editor;
    auto& card = *e.getDialEditCard();
    auto set = [&](const char* id, float value)
    {
        // Each setup change is followed by clearing the history, so only the card's commit is
        // counted.
        rig.set(id, value);
        rig.history().clearUndoHistory();
    };
    auto plain = [&](const char* id) { return rig.plain(id); };
    set("tonePreType", 2.0f);
    set("tonePreCutoff", 893.3672485f);
    set("tonePreResonance", 0.37f);
    auto& cutoff = e.getToneControlsPanel()->getMainDial();
    // The card opens on the cutoff rounded for display: 893.367 Hz reads as "893 Hz".
    cutoff.onDoubleClick();
    ASSERT_TRUE(card.isCardOpen());
    EXPECT_EQ(card.getField(0).getText(), "893 Hz");
    card.getField(0).setText("2 kHz", false);
    card.getField(0).keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The typed 2 kHz must arrive as 2000 Hz, within 0.5 Hz.
    EXPECT_NEAR(plain("tonePreCutoff"), 2000.0f, 0.5f);
    EXPECT_EQ(rig.history().getUndoDescription(), "Adjust Tone Cutoff");
    // After the commit the dial's tooltip shows the new cutoff with one decimal in kHz.
    EXPECT_EQ(cutoff.getTooltip(), "Cutoff Frequency: 2.0 kHz");

    auto& resonance = e.getToneControlsPanel()->getSecondDial();
    resonance.onDoubleClick();
    EXPECT_EQ(card.getField(0).getText(), "37 %");
    card.getField(0).setText("50 %", false);
    card.getField(0).keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_NEAR(plain("tonePreResonance"), 0.5f, 1e-4f);
}

TEST(EditorGestures, EveryControlKindIsOneGestureAndOneStepPerDragWheelBurstAndTypedCommit)
{
    Rig rig;
    auto& e = rig.editor;
    // Sized to 60 by 60 so the knob drag's press at (30, 30) falls at its centre.
    e.getMixerControlsPanel()->inKnob.setBounds(0, 0, 60, 60);

    struct Kind
    {
        const char* name;
        juce::Slider* slider;
        bool hostParameter;
        std::function<void(juce::Slider&)> drag;
    };
    const auto boxDrag = [](juce::Slider& s)
    {
        // Presses at (40, 30) and moves up by 10 and then 15 pixels before releasing: one drag
        // made of two moves.
        s.mouseDown(widget_test_mouse(s, { 40, 30 }, { 40, 30 }, true));
        s.mouseDrag(widget_test_mouse(s, { 40, 20 }, { 40, 30 }, true));
        s.mouseDrag(widget_test_mouse(s, { 40, 5 }, { 40, 30 }, true));
        s.mouseUp(widget_test_mouse(s, { 40, 5 }, { 40, 30 }, true));
    };
    const auto knobDrag = [](juce::Slider& s)
    {
        s.mouseDown(widget_test_mouse(s, { 30, 30 }, { 30, 30 }, true));
        s.mouseDrag(widget_test_mouse(s, { 30, 20 }, { 30, 30 }, true));
        s.mouseDrag(widget_test_mouse(s, { 30, 5 }, { 30, 30 }, true));
        s.mouseUp(widget_test_mouse(s, { 30, 5 }, { 30, 30 }, true));
    };
    auto& in = e.getMixerControlsPanel()->inKnob;
    in.ensureDepthRing();
    auto* ring = in.getDepthRing();
    ASSERT_NE(ring, nullptr);
    const auto ringDrag = [](juce::Slider& s)
    {
        // Presses at the top of the ring, at (c, c - r), and drags to its right side, at (c + r,
        // c): a quarter turn.
        const float c = s.getWidth() / 2.0f;
        // Used only on the depth ring, so the cast holds for the one kind that is given this drag.
        const float r = static_cast<ui_core::ModDepthRing&>(s).getRingRadius();
        s.mouseDown(widget_test_mouse(s, { c, c - r }, { c, c - r }, true));
        s.mouseDrag(widget_test_mouse(s, { c + r, c }, { c, c - r }, true));
        s.mouseUp(widget_test_mouse(s, { c + r, c }, { c, c - r }, true));
    };
    auto& lanes = e.getCurveArea()->getLaneMixerPanel();
    auto* lane = lanes.getSlider(0);
    // Given a tall, narrow shape so the vertical drag has travel.
    lane->setBounds(0, 0, 20, 120);
    auto* harmonic = e.getCurveArea()->getToolCoordinator().getHarmonicTool();

    const Kind kinds[] = {
        { "number box", &e.getToneOptionsPanel()->freqBox, true, boxDrag },
        { "knob", &in, true, knobDrag },
        { "depth ring", ring, true, ringDrag },
        { "lane slider", lane, false, boxDrag },
        { "harmonic strength box", &harmonic->getStrengthBox(), false, boxDrag },
        { "harmonic number box", &harmonic->getHarmonicBox(), false, boxDrag },
    };
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        auto& s = *kind.slider;
        const auto range = s.getRange();
        // Starts at 30 % of the range so the drag, the wheel and the typed commit all move the
        // value.
        s.setValue(s.proportionOfLengthToValue(0.3), juce::sendNotificationSync);
        rig.history().clearUndoHistory();
        SliderGestures own;
        s.addListener(&own);
        auto expect = [&](int gestures, int steps, const char* what)
        {
            EXPECT_EQ(own.begins, gestures) << what;
            EXPECT_EQ(own.ends, gestures) << what;
            if (kind.hostParameter)
            {
                EXPECT_EQ(rig.host.begun, gestures) << what;
                EXPECT_EQ(rig.host.ended, gestures) << what;
            }
            EXPECT_EQ(rig.steps(), steps) << what;
        };
        // Reset for each kind, so expect can compare the host counters with absolute totals.
        rig.host.begun = rig.host.ended = 0;

        const double start = s.getValue();
        kind.drag(s);
        // The drag must move the value, or the gesture counts would prove nothing.
        EXPECT_NE(s.getValue(), start);
        expect(1, 1, "drag");

        // Five notches 100 ms apart: one burst, closed by the idle timer (run here).
        const auto t0 = juce::Time::getCurrentTime() + juce::RelativeTime::hours(1);
        // Notches carry times 100 ms apart from a common base, so the burst timing depends only on
        // these stamps.
        juce::MouseWheelDetails notch { 0.0f, 0.1f, false, false, false };
        for (int i = 0; i < 5; ++i)
            s.mouseWheelMove(widget_test_mouse(s, { 10, 10 }, { 10, 10 }, false, t0 + juce::RelativeTime::milliseconds(100 * i)), notch);
        // Five notches start one gesture (two begins so far) and leave it open (still one end).
        EXPECT_EQ(own.begins, 2);
        EXPECT_EQ(own.ends, 1) << "the burst is still open";
        EXPECT_EQ(rig.steps(), 1);
        ui_core::ValueGesture* gesture = nullptr;
        // Finds the ValueGesture of whichever widget kind this is; box, knob, ring and vertical
        // slider each expose one.
        if (auto* box = dynamic_cast<ui_core::NumberBox*>(&s))
            gesture = &box->getGesture();
        else if (auto* knob = dynamic_cast<ui_core::Rotary3DKnob*>(&s))
            gesture = &knob->getGesture();
        else if (auto* r = dynamic_cast<ui_core::ModDepthRing*>(&s))
            gesture = &r->getGesture();
        else if (auto* v = dynamic_cast<ui_core::VerticalSlider*>(&s))
            gesture = &v->getGesture();
        ASSERT_NE(gesture, nullptr);
        EXPECT_TRUE(gesture->isWheelBurst());
        // A notch half a second or more after the last starts a new burst.
        s.mouseWheelMove(widget_test_mouse(s, { 10, 10 }, { 10, 10 }, false, t0 + juce::RelativeTime::milliseconds(1000)),
                         notch);
        EXPECT_EQ(own.begins, 3);
        EXPECT_EQ(own.ends, 2);
        // Closes the second burst as the idle timer would, leaving three gestures and three steps.
        gesture->endBurst();
        expect(3, 3, "two bursts");

        // A typed commit: one more.
        ASSERT_TRUE(gesture->commit(s.proportionOfLengthToValue(0.2)));
        expect(4, 4, "typed commit");
        // Removed before the loop ends, because the listener is destroyed with this iteration.
        s.removeListener(&own);
    }
}

TEST(EditorTypedEntry, ToneTypeSevenDialMovesTheWidthItIsCaptionedWith)
{
    Rig rig;
    auto& e = rig.editor;
    auto set = [&](const char* id, float value) { rig.set(id, value); };
    auto plain = [&](const char* id) { return rig.plain(id); };
    set("hysteresisWidth", 0.25f);
    set("tonePreCutoff", 3000.0f);
    // Reached by automation, a preset or undo: never from the menu.
    set("tonePreType", 7.0f);
    // One editor tick lets the tone panel take on the type 7 layout.
    e.timerCallback();
    auto& tone = *e.getToneControlsPanel();
    EXPECT_EQ(tone.getMainCaption().getText(), "Width");
    auto& dial = tone.getMainDial();
    // In this mode the main dial spans 0 to 1 and carries the width, 0.25, rather than the cutoff.
    EXPECT_EQ(dial.getMinimum(), 0.0);
    EXPECT_EQ(dial.getMaximum(), 1.0);
    EXPECT_NEAR(dial.getValue(), 0.25, 1e-6);
    EXPECT_EQ(dial.getTooltip(), "Hysteresis Width: 25 %");
    EXPECT_FALSE(tone.getSecondDial().isVisible());

    rig.history().clearUndoHistory();
    // Commits 0.6 to the width, and the cutoff must stay at 3000 Hz.
    ASSERT_TRUE(dial.getGesture().commit(0.6));
    EXPECT_NEAR(plain("hysteresisWidth"), 0.6f, 1e-6f);
    EXPECT_NEAR(plain("tonePreCutoff"), 3000.0f, 0.01f);
    EXPECT_EQ(rig.history().getUndoDescription(), "Adjust Hysteresis Width");

    // The card over it types the width too.
    dial.onDoubleClick();
    ASSERT_TRUE(e.getDialEditCard()->isCardOpen());
    // The card opened over the dial shows the committed width as a percentage.
    EXPECT_EQ(e.getDialEditCard()->getField(0).getText(), "60 %");
    e.getDialEditCard()->dismiss();

    // The type box names the type it cannot offer.
    auto& combo = e.getToneOptionsPanel()->typeCombo;
    // With type 7 set, the combo selects item id 8 and shows "WIDTH" even though the menu does not
    // offer it.
    EXPECT_EQ(combo.getSelectedId(), 8);
    EXPECT_EQ(combo.getShownText(), "WIDTH");
}
