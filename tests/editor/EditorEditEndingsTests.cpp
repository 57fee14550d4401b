// How edits end in the real window, driven through its peer as a user drives it:
// a drag that something else ended (Ctrl+Z, the control disabled or bound again)
// moves nothing more; a value still being typed when the window closes is kept,
// in a box, a knob's entry or the value card alike; the card takes a typed value
// against the parameter's value now; text whose number has no one meaning is
// refused by every entry.
#include "PeerWindowSupport.h"

#include "widgets/Chips.h"
#include "widgets/ModDepthRing.h"
#include "widgets/VerticalSlider.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
enum class Cut { undoKey, disable, rebind };

const char* cutName(Cut c)
{
    switch (c)
    {
        case Cut::undoKey: return "Ctrl+Z";
        case Cut::disable: return "disabled";
        case Cut::rebind: return "bound again";
    }
    return "";
}

// Where a drag presses, where it is when it is cut, and where the pointer goes on to.
struct DragPath
{
    juce::Point<float> press, cutAt, onTo;
};

DragPath upwards(juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    return { centre, centre - juce::Point<float>(0.0f, 12.0f), centre - juce::Point<float>(0.0f, 40.0f) };
}

struct Row
{
    const char* name;
    juce::String stepName;
    std::function<juce::Slider&(PeerWindow&)> show;
    std::function<DragPath(juce::Component&)> path;
    std::function<double(PeerWindow&)> reading;
    std::vector<Cut> cuts;
    std::function<void(PeerWindow&)> rebind;
};

std::vector<Row> rows()
{
    return {
        { "lane slider", "Adjust Harmonics",
          [](PeerWindow& w) -> juce::Slider& { return *w.panel().getLaneMixerPanel().getSlider(0); }, upwards,
          [](PeerWindow& w) { return w.mixer().getLane(0).amplitude.load(); }, { Cut::undoKey, Cut::disable }, {} },
        { "morph knob", "Adjust Morph", [](PeerWindow& w) -> juce::Slider& { return w.panel().getLaneMixerPanel().getMorphKnob(); },
          upwards, [](PeerWindow& w) { return w.plain("morph"); }, { Cut::undoKey, Cut::disable }, {} },
        { "number box", "Adjust Tone Frequency",
          [](PeerWindow& w) -> juce::Slider&
          {
              w.editor->setOpenOptionsPage(2);
              return w.editor->getToneOptionsPanel()->freqBox;
          },
          upwards, [](PeerWindow& w) { return w.plain("tonePreCutoff"); }, { Cut::undoKey, Cut::disable, Cut::rebind },
          // The tone page binds its boxes again, as it does when it changes sides.
          [](PeerWindow& w) { w.editor->bindToneOptionsPanel(PluginProcessorEditor::pre); } },
        { "depth ring", "Adjust Slot 1 Morph Mod Depth",
          [](PeerWindow& w) -> juce::Slider&
          {
              // The first slot's page shows the rings, bound to its depths.
              w.editor->setOpenOptionsPage(0);
              auto& knob = w.panel().getLaneMixerPanel().getMorphKnob();
              pumpUntil([&] { return knob.getDepthRing() != nullptr && knob.getDepthRing()->isShowing(); }, 3000);
              return *knob.getDepthRing();
          },
          [](juce::Component& c)
          {
              // Clockwise round the ring from its top.
              const auto centre = c.getLocalBounds().getCentre().toFloat();
              const float r = static_cast<ui_core::ModDepthRing&>(c).getRingRadius();
              return DragPath { centre - juce::Point<float>(0.0f, r), centre + juce::Point<float>(r * 0.5f, -r * 0.85f),
                                centre + juce::Point<float>(r, r * 0.2f) };
          },
          [](PeerWindow& w) { return w.plain("modDepth_slot1_morph") + 10.0 * w.plain("modDepth_slot2_morph"); },
          { Cut::undoKey, Cut::rebind },
          // The second slot's page binds the rings to that slot's depths.
          [](PeerWindow& w) { w.editor->setOpenOptionsPage(1); } },
    };
}
} // namespace

TEST(EditorEditEndings, PointerMovedOnAfterACutChangesNothingAndKeepsTheRedo)
{
    const editor_test::SharedTablesKept tables;
    QVX_REQUIRE_DISPLAY();
    for (const auto& row : rows())
        for (auto cut : row.cuts)
        {
            SCOPED_TRACE((juce::String(row.name) + ", " + cutName(cut)).toStdString());
            PeerWindow w;
            auto& control = row.show(w);
            pumpUntil([&] { return control.isShowing() && control.getHeight() > 0; }, 3000);
            ASSERT_TRUE(control.isShowing());
            control.setValue(control.proportionOfLengthToValue(0.5), juce::sendNotificationSync);
            pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
            w.rig.history().clearUndoHistory();
            w.host.begun = w.host.ended = 0;
            const double before = row.reading(w);

            // A drag held and cut half-way.
            const auto path = row.path(control);
            const auto press = w.inWindow(control, path.press), cutAt = w.inWindow(control, path.cutAt),
                       onTo = w.inWindow(control, path.onTo);
            ASSERT_TRUE(w.reaches(control, press));
            w.move(press, {});
            w.move(press, w.left);
            w.dragTo(press, cutAt, 3);
            const double atCut = row.reading(w);
            ASSERT_NE(atCut, before) << "the drag moved nothing";
            switch (cut)
            {
                case Cut::undoKey: w.undoKey(); break;
                case Cut::disable: control.setEnabled(false); break;
                case Cut::rebind: row.rebind(w); break;
            }
            EXPECT_EQ(ui_core::ValueGesture::countOpen(), 0) << "the cut left the drag open";
            const double afterCut = row.reading(w);
            const auto historyAfterCut = w.steps();
            const auto redoAfterCut = w.redoSteps();

            // The pointer goes on, still held, and is released away from where it was cut.
            w.dragTo(cutAt, onTo, 7);
            w.move(onTo, {});
            pump(20);
            pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);

            EXPECT_EQ(row.reading(w), afterCut) << "the pointer moved the value after the cut";
            EXPECT_EQ(w.steps(), historyAfterCut) << w.steps().joinIntoString(", ");
            EXPECT_EQ(w.redoSteps(), redoAfterCut) << w.redoSteps().joinIntoString(", ");
            EXPECT_EQ(w.host.begun, w.host.ended) << "the host saw a gesture left open";
            EXPECT_EQ(ui_core::ValueGesture::countOpen(), 0);

            // The cut edit is one step, undone and redone as it stood at the cut.
            if (cut == Cut::undoKey)
            {
                EXPECT_TRUE(w.steps().isEmpty()) << w.steps().joinIntoString(", ");
                EXPECT_EQ(w.redoSteps(), juce::StringArray(row.stepName)) << w.redoSteps().joinIntoString(", ");
                EXPECT_EQ(row.reading(w), before);
            }
            else
            {
                EXPECT_EQ(w.steps(), juce::StringArray(row.stepName)) << w.steps().joinIntoString(", ");
                EXPECT_EQ(row.reading(w), atCut);
                w.undoKey();
                EXPECT_EQ(row.reading(w), before);
            }
            w.redoKey();
            EXPECT_EQ(row.reading(w), atCut) << "redo gives back the drag as it stood at the cut";
        }
}


TEST(EditorEditEndings, ClosingTheWindowKeepsWhatIsTypedInABoxAKnobOrTheCardAsOneStepEach)
{
    const editor_test::SharedTablesKept tables;
    QVX_REQUIRE_DISPLAY();
    for (const auto& row : typedRows())
    {
        SCOPED_TRACE(row.name);
        PeerWindow w;
        juce::TextEditor* field = nullptr;
        openTypedEntry(w, row, field);
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        const double before = row.reading(w);
        w.type(row.text);
        EXPECT_EQ(field->getText(), row.text);
        EXPECT_EQ(row.reading(w), before) << "typing alone commits nothing";

        // Closed while the text is still being typed: kept, as one gesture and one step.
        w.closeWindow();
        EXPECT_NEAR(row.reading(w), row.expected, 1e-3 * std::max(1.0, std::abs(row.expected)));
        EXPECT_EQ(w.steps(), juce::StringArray(row.stepName)) << w.steps().joinIntoString(", ");
        EXPECT_EQ(w.host.begun, w.host.ended);
        EXPECT_EQ(w.host.begun, row.hostParameter ? 1 : 0);
        EXPECT_EQ(ui_core::ValueGesture::countOpen(), 0);
        EXPECT_TRUE(w.rig.history().undo());
        EXPECT_NEAR(row.reading(w), before, 1e-6 * std::max(1.0, std::abs(before)));
    }
}

TEST(EditorEditEndings, TextWhoseCommaMayGroupThousandsIsRefusedByEveryEntry)
{
    const editor_test::SharedTablesKept tables;
    QVX_REQUIRE_DISPLAY();
    // "1,234" may be a thousand and more or one and a bit: no entry reads a number
    // into it, each leaves the value as it was.
    for (const auto& row : typedRows())
        for (const juce::String text : { "1,234", "12,000 Hz", "-1,500" })
        {
            SCOPED_TRACE((juce::String(row.name) + ": " + text).toStdString());
            PeerWindow w;
            juce::TextEditor* field = nullptr;
            openTypedEntry(w, row, field);
            if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
                return;
            const double before = row.reading(w);
            w.type(text);
            w.key(juce::KeyPress(juce::KeyPress::returnKey));
            pump(50);
            EXPECT_EQ(row.reading(w), before);
            EXPECT_TRUE(w.steps().isEmpty()) << w.steps().joinIntoString(", ");
            EXPECT_EQ(w.host.begun, 0);
        }
}

TEST(EditorEditEndings, ValueCardTakesTheOpeningValueTypedBackAfterAutomationMovedIt)
{
    QVX_REQUIRE_DISPLAY();
    struct Case
    {
        const char* name;
        int field;
        const char* parameter;
        float opening, automated;
        juce::String stepName;
    };
    const Case cases[] = {
        { "value", 0, "morph", 0.5f, 0.8f, "Adjust Morph" },
        { "slot 1 depth", 1, "modDepth_slot1_morph", 0.5f, 0.25f, "Adjust Slot 1 Morph Mod Depth" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PeerWindow w;
        w.set(c.parameter, c.opening);
        pump(50);
        auto* field = openCard(w, w.panel().getLaneMixerPanel().getMorphKnob(), c.field);
        ASSERT_NE(field, nullptr) << "the card did not open";
        if (!test_support::waitForKeyboardFocus(*field))
            QVX_SKIP_OR_FAIL("no keyboard focus in this display");
        const auto opened = field->getText();

        // Automation moves the parameter while the card is open; the user types back
        // the text the card opened with.
        w.set(c.parameter, c.automated);
        w.rig.history().clearUndoHistory();
        w.host.begun = w.host.ended = 0;
        field->selectAll();
        w.type(opened);
        w.key(juce::KeyPress(juce::KeyPress::returnKey));
        pump(20);

        EXPECT_FALSE(w.editor->getDialEditCard()->isCardOpen());
        EXPECT_NEAR(w.plain(c.parameter), c.opening, 1e-3) << "the typed value was dropped";
        EXPECT_EQ(w.steps(), juce::StringArray(c.stepName)) << w.steps().joinIntoString(", ");
        EXPECT_EQ(w.host.begun, 1);
        EXPECT_EQ(w.host.ended, 1);
        EXPECT_TRUE(w.rig.history().undo());
        EXPECT_NEAR(w.plain(c.parameter), c.automated, 1e-3);
    }
}
