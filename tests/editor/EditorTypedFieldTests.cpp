// Typing values in the real window, driven through its peer as a user drives it:
// the lane value card reads text as every entry does and changes only the fields
// the user typed into; a box or a knob's entry takes its opening text typed back
// after automation moved the value; a refused text says why where it was typed; a
// double-click on a box selects all of its text.
#include "PeerWindowSupport.h"

#include "curve_editor/LaneValueEditCard.h"
#include "processor/AutomationSlotBank.h"
#include "support/XWindowGrab.h"
#include "widgets/RefusalNote.h"
#include "widgets/VerticalSlider.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>

using namespace editor_test;

namespace
{
double laneBase(PeerWindow& w) { return w.mixer().getLane(0).amplitude.load(); }
double laneDepth(PeerWindow& w) { return w.mixer().getLane(0).blendDepth.load(); }

// Lane 0 at a known base and depth, with no history.
void setLane(PeerWindow& w, double base, double depth)
{
    w.controller().setLaneAmplitude(0, base);
    w.controller().setLaneBlendDepth(0, depth);
    pump(20);
    w.rig.history().clearUndoHistory();
}

// The card of lane 0, opened as a user opens it: a double-click on the lane's slider.
transfer_function_editor::LaneValueEditCard* openLaneCard(PeerWindow& w)
{
    auto& panel = w.panel().getLaneMixerPanel();
    auto& card = panel.getValueCard();
    tryAgainUntil(
        5, 500,
        [&]
        {
            w.time += 2000; // not a further click of an earlier double-click
            w.clickOn(*panel.getSlider(0), 2);
        },
        [&] { return card.isOpen(); });
    return card.isOpen() ? &card : nullptr;
}

// Gives a card field the keyboard focus with a click on it, all of its text selected.
bool focusField(PeerWindow& w, juce::TextEditor& field)
{
    if (!field.hasKeyboardFocus(false))
        w.clickOn(field, 1);
    if (!test_support::waitForKeyboardFocus(field, 5000))
        return false;
    field.selectAll();
    return true;
}

// The host moves lane 0's base through its automation slot, from its own thread.
void automateBase(PeerWindow& w, double base)
{
    auto* slot = w.rig.processor->getAutomationSlots().getSlot(AutomationSlot::amplitude, 0);
    ASSERT_NE(slot, nullptr);
    std::thread host([slot, base] { slot->setValueNotifyingHost(slot->convertTo0to1((float) base)); });
    host.join();
    ASSERT_TRUE(pumpUntil([&] { return std::abs(laneBase(w) - base) < 1e-6; }, 3000)) << "the slot did not move the lane";
}

// Clicks a point of the card (which covers the window).
void clickCardAt(PeerWindow& w, transfer_function_editor::LaneValueEditCard& card, juce::Point<float> at)
{
    w.time += 2000;
    const auto inWindow = w.inWindow(card, at);
    w.move(inWindow, {});
    w.move(inWindow, w.left);
    w.move(inWindow, {});
    pump(20);
}

// Clicks the dimmed surround of the card, far from it.
void clickBeside(PeerWindow& w, transfer_function_editor::LaneValueEditCard& card)
{
    clickCardAt(w, card, { (float) (card.getCardArea().getX() > 200 ? 20 : card.getWidth() - 20), 20.0f });
}

// The pixels of an area that stand out from its ground (its most frequent colour): the
// leftmost and rightmost columns that hold any.
juce::Range<int> inkColumns(const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt(x, y).getARGB()];
    const auto ground = juce::Colour(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    int first = area.getRight(), last = area.getX() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (std::abs(image.getPixelAt(x, y).getBrightness() - ground.getBrightness()) > 0.25f)
                first = std::min(first, x), last = std::max(last, x);
    return { first, last + 1 };
}
} // namespace

TEST(EditorTypedFields, LaneValueCardReadsTextAsEveryEntryAndSaysWhatItRefuses)
{
    test_support::takeDisplayKeyboard(); // every case types
    const editor_test::SharedTablesKept tables;
    QVX_REQUIRE_DISPLAY();
    const auto minus = juce::String::charToString(juce::juce_wchar(0x2212));
    struct Row
    {
        const char* name;
        juce::String text;
        bool depth;
        std::optional<double> expected; // nothing: the text changes nothing
        juce::String refusal;           // what the field says instead, if anything
    };
    const Row rows[] = {
        { "decimal comma", "0,5", false, 0.5, {} },
        { "typographic minus", minus + "0.5", true, -0.5, {} },
        { "percent", "50 %", false, 0.5, {} },
        { "thousands group", "1,500", false, std::nullopt, "Unclear comma" },
        { "garbage", "abc", true, std::nullopt, "Not a number" },
        { "empty", "", false, std::nullopt, {} },
    };
    PeerWindow w;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        setLane(w, 0.3, 0.2);
        auto* card = openLaneCard(w);
        ASSERT_NE(card, nullptr) << "the card did not open";
        auto& field = row.depth ? card->getDepthField() : card->getBaseField();
        if (!focusField(w, field))
            QVX_SKIP_OR_FAIL("no keyboard focus in this display");
        w.type(row.text);
        if (row.text.isEmpty())
            w.key(juce::KeyPress(juce::KeyPress::backspaceKey));
        EXPECT_EQ(field.getText(), row.text) << "the field keeps what was typed";
        std::optional<ui_core::RefusalNote::ScopedHold> hold(std::in_place);
        w.key(juce::KeyPress(juce::KeyPress::returnKey));
        pump(20);

        const double start = row.depth ? 0.2 : 0.3;
        const auto reading = [&] { return row.depth ? laneDepth(w) : laneBase(w); };
        EXPECT_DOUBLE_EQ(row.depth ? laneBase(w) : laneDepth(w), row.depth ? 0.3 : 0.2) << "the other value moved";
        if (row.expected.has_value())
        {
            EXPECT_FALSE(card->isOpen());
            EXPECT_DOUBLE_EQ(reading(), *row.expected);
            EXPECT_EQ(w.steps(), juce::StringArray(row.depth ? "Adjust Lane Depth" : "Adjust Harmonics"))
                << w.steps().joinIntoString(", ");
            EXPECT_TRUE(w.rig.history().undo());
            EXPECT_DOUBLE_EQ(reading(), start);
            continue;
        }
        EXPECT_DOUBLE_EQ(reading(), start);
        EXPECT_TRUE(w.steps().isEmpty()) << w.steps().joinIntoString(", ");
        const auto& note = card->getRefusalNote(!row.depth);
        if (row.refusal.isEmpty())
        {
            EXPECT_FALSE(card->isOpen()) << "an emptied field is simply left";
            EXPECT_FALSE(note.isShown());
            continue;
        }
        // Refused: the card stays open, the field says why, then shows the lane's value.
        EXPECT_TRUE(card->isOpen());
        EXPECT_TRUE(note.isShown());
        EXPECT_EQ(note.getMessage(), row.refusal);
        EXPECT_TRUE(field.getBounds().contains(note.getBounds()));
        EXPECT_GT(note.getWidth(), field.getWidth() - 6);
        if (row.refusal == "Unclear comma")
        {
            // The card as the user sees it: the note in the field, nothing over the captions.
            const auto image = paintEditor(*w.editor);
            const auto cardArea = w.editor->getLocalArea(card, card->getCardArea());
            test_support::saveScreenshotImage(image.getClippedImage(cardArea.expanded(8).getIntersection(image.getBounds())),
                                              "refused-lane-card.png");
            const auto noteArea = w.editor->getLocalArea(card, note.getBounds()).reduced(2);
            const auto ink = inkColumns(image, noteArea);
            EXPECT_GT(ink.getStart(), noteArea.getX()) << "the note's text starts cut off";
            EXPECT_LT(ink.getEnd(), noteArea.getRight());
            EXPECT_GT(ink.getLength(), noteArea.getWidth() / 3) << "no text in the note";
        }
        hold.reset();
        EXPECT_TRUE(pumpUntil([&] { return !note.isShown(); }, 5000)) << "the note stayed";
        EXPECT_EQ(field.getText(), transfer_function_editor::LaneValueEditCard::formatValue(start));
        // A window of another test may have taken the display's focus meanwhile: the
        // user clicks back into the field before pressing Escape.
        if (!focusField(w, field))
            QVX_SKIP_OR_FAIL("no keyboard focus in this display");
        w.key(juce::KeyPress(juce::KeyPress::escapeKey));
        pump(20);
        EXPECT_FALSE(card->isOpen());
        EXPECT_TRUE(w.steps().isEmpty()) << w.steps().joinIntoString(", ");
    }
}

TEST(EditorTypedFields, LaneValueCardChangesOnlyTheFieldsTypedInto)
{
    test_support::takeDisplayKeyboard(); // every case types
    const editor_test::SharedTablesKept tables;
    QVX_REQUIRE_DISPLAY();
    PeerWindow w;
    auto& panel = w.panel().getLaneMixerPanel();

    // A base dragged to a value the card shows rounded, a depth set to one; closing the
    // card untouched, by its close mark or beside it, changes neither and records nothing.
    for (const bool byCloseMark : { true, false })
    {
        SCOPED_TRACE(byCloseMark ? "close mark" : "beside the card");
        setLane(w, 0.3, 0.123456);
        auto& slider = *panel.getSlider(0);
        const auto centre = w.inWindow(slider, slider.getLocalBounds().getCentre().toFloat());
        // The slider set where the drag starts, as the edit tests do.
        ASSERT_TRUE(pumpUntil([&] { return slider.isShowing() && w.reaches(slider, centre); }, 3000));
        slider.setValue(0.3, juce::sendNotificationSync);
        pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
        w.rig.history().clearUndoHistory();
        const auto to = centre - juce::Point<float>(0.0f, 13.0f);
        w.time += 2000;
        w.move(centre, {});
        w.move(centre, w.left);
        w.dragTo(centre, to, 3);
        w.move(to, {});
        pumpUntil([] { return ui_core::ValueGesture::countOpen() == 0; }, 5000);
        const double dragged = laneBase(w);
        ASSERT_NE(dragged, 0.3) << "the drag moved nothing";
        ASSERT_NE(transfer_function_editor::LaneValueEditCard::formatValue(dragged).getDoubleValue(), dragged)
            << "the drag ended on a value the card shows exactly";
        const auto history = w.steps();

        auto* card = openLaneCard(w);
        ASSERT_NE(card, nullptr) << "the card did not open";
        // The focus goes from field to field without typing.
        focusField(w, card->getDepthField());
        if (byCloseMark)
            clickCardAt(w, *card, card->getCloseArea().getCentre().toFloat());
        else
            clickBeside(w, *card);
        EXPECT_FALSE(card->isOpen());
        EXPECT_EQ(laneBase(w), dragged);
        EXPECT_EQ(laneDepth(w), 0.123456);
        EXPECT_EQ(w.steps(), history) << w.steps().joinIntoString(", ");
    }

    // A depth typed while the host moves the base: the depth is taken, the base keeps
    // the host's value, and the one step undoes the depth alone.
    setLane(w, 0.5, 0.2);
    auto* card = openLaneCard(w);
    ASSERT_NE(card, nullptr) << "the card did not open";
    if (!focusField(w, card->getDepthField()))
        QVX_SKIP_OR_FAIL("no keyboard focus in this display");
    automateBase(w, 0.8);
    if (::testing::Test::HasFatalFailure())
        return;
    w.type("0.25");
    clickBeside(w, *card);
    EXPECT_FALSE(card->isOpen());
    EXPECT_NEAR(laneBase(w), 0.8, 1e-6) << "the base was put back to the value the card showed";
    EXPECT_DOUBLE_EQ(laneDepth(w), 0.25);
    EXPECT_EQ(w.steps(), juce::StringArray("Adjust Lane Depth")) << w.steps().joinIntoString(", ");
    EXPECT_TRUE(w.rig.history().undo());
    EXPECT_DOUBLE_EQ(laneDepth(w), 0.2);
    EXPECT_NEAR(laneBase(w), 0.8, 1e-6);
}

TEST(EditorTypedFields, BoxAndKnobEntriesTakeTheirOpeningTextBackAfterAutomationMovedTheValue)
{
    test_support::takeDisplayKeyboard(); // every case types
    const editor_test::SharedTablesKept tables;
    QVX_REQUIRE_DISPLAY();
    struct Automated
    {
        const char* row;
        const char* parameter;
        float automated;
    };
    const Automated automated[] = { { "tone frequency box", "tonePreCutoff", 8000.0f }, { "bias knob entry", "bias", -0.5f } };
    for (const auto& a : automated)
        for (const bool typedBack : { true, false })
        {
            SCOPED_TRACE(juce::String(a.row) + (typedBack ? ", opening text typed back" : ", left untouched"));
            const auto rows = typedRows();
            const auto& row = *std::find_if(rows.begin(), rows.end(), [&](const TypedRow& r) { return juce::String(r.name) == a.row; });
            PeerWindow w;
            juce::Component::SafePointer<juce::TextEditor> field;
            double opening = 0.0;
            juce::String opened;
            auto* parameter = w.rig.tree().getParameter(a.parameter);
            // An entry commits and closes when it loses the focus: should another test's
            // window take the display's focus while the host moves the value, the entry
            // is gone untouched, and the user opens it again.
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                juce::TextEditor* entry = nullptr;
                openTypedEntry(w, row, entry);
                if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
                    return;
                field = entry;
                opening = w.plain(a.parameter);
                opened = entry->getText();

                // The host moves the parameter from its own thread while the entry is open.
                std::thread host([&] { parameter->setValueNotifyingHost(parameter->convertTo0to1(a.automated)); });
                host.join();
                pump(50);
                if (field != nullptr && test_support::waitForKeyboardFocus(*field, 5000))
                    break;
            }
            ASSERT_NE(field.getComponent(), nullptr) << "the entry did not stay open while the host moved the value";
            w.rig.history().clearUndoHistory();
            w.host.begun = w.host.ended = 0;
            if (typedBack)
            {
                field->selectAll();
                w.type(opened);
            }
            w.key(juce::KeyPress(juce::KeyPress::returnKey));
            pump(20);

            if (!typedBack)
            {
                EXPECT_NEAR(w.plain(a.parameter), a.automated, 1e-3) << "an untouched entry put back its opening value";
                EXPECT_TRUE(w.steps().isEmpty()) << w.steps().joinIntoString(", ");
                EXPECT_EQ(w.host.begun, 0);
                continue;
            }
            EXPECT_NEAR(w.plain(a.parameter), opening, 1e-3) << "the typed value was dropped";
            EXPECT_EQ(w.steps(), juce::StringArray(row.stepName)) << w.steps().joinIntoString(", ");
            EXPECT_EQ(w.host.begun, 1);
            EXPECT_EQ(w.host.ended, 1);
            EXPECT_TRUE(w.rig.history().undo());
            EXPECT_NEAR(w.plain(a.parameter), a.automated, 1e-3);
        }
}

TEST(EditorTypedFields, ARefusedEntrySaysWhyThenShowsTheValueAndADoubleClickSelectsAllOfABox)
{
    test_support::takeDisplayKeyboard(); // every case types
    const editor_test::SharedTablesKept tables;
    QVX_REQUIRE_DISPLAY();
    PeerWindow w;
    w.editor->setOpenOptionsPage(2);
    w.set("tonePreCutoff", 2500.0f);
    pumpUntil([&] { return !w.editor->getOptionsRow()->isAnimating(); }, 5000);
    auto& box = w.editor->getToneOptionsPanel()->freqBox;
    pumpUntil([&] { return box.isShowing() && box.getHeight() > 0; }, 3000);
    ASSERT_TRUE(box.isShowing());

    // A double-click opens the entry with all of its text selected, so typing replaces it.
    tryAgainUntil(5, 500, [&] { w.time += 2000, w.clickOn(box, 2); }, [&] { return box.getEditor() != nullptr; });
    auto* editor = box.getEditor();
    ASSERT_NE(editor, nullptr);
    if (!test_support::waitForKeyboardFocus(*editor, 5000))
        QVX_SKIP_OR_FAIL("no keyboard focus in this display");
    EXPECT_EQ(editor->getHighlightedRegion(), juce::Range<int>(0, editor->getTotalNumChars()));
    w.rig.history().clearUndoHistory();
    w.type("800");
    EXPECT_EQ(editor->getText(), "800");
    w.key(juce::KeyPress(juce::KeyPress::returnKey));
    pump(20);
    EXPECT_NEAR(w.plain("tonePreCutoff"), 800.0, 1e-3);
    EXPECT_EQ(w.steps().size(), 1);

    // A refused text: the box says why where its value shows, then shows the value again.
    w.rig.history().clearUndoHistory();
    w.time += 2000;
    auto* field = openBoxEntry(w, box);
    ASSERT_NE(field, nullptr);
    if (!test_support::waitForKeyboardFocus(*field, 5000))
        QVX_SKIP_OR_FAIL("no keyboard focus in this display");
    field->selectAll();
    w.type("12,000 Hz");
    std::optional<ui_core::RefusalNote::ScopedHold> hold(std::in_place);
    w.key(juce::KeyPress(juce::KeyPress::returnKey));
    pump(20);
    const auto& note = box.getRefusalNote();
    EXPECT_EQ(box.getEditor(), nullptr);
    EXPECT_NEAR(w.plain("tonePreCutoff"), 800.0, 1e-3);
    EXPECT_TRUE(w.steps().isEmpty()) << w.steps().joinIntoString(", ");
    ASSERT_TRUE(note.isShown());
    EXPECT_EQ(note.getMessage(), "Unclear comma");
    EXPECT_TRUE(box.getLocalBounds().contains(note.getBounds()));

    // What the window shows: the note's text in the box, whole or squeezed from its
    // first letter, in the box's entry colour.
    const auto image = paintEditor(*w.editor);
    const auto boxArea = w.editor->getLocalArea(&box, box.getLocalBounds());
    test_support::saveScreenshotImage(image.getClippedImage(boxArea.expanded(60, 30).getIntersection(image.getBounds())),
                                      "refused-number-box.png");
    // Inside the box's outline; text cut off at either side would reach its edges.
    const auto scan = w.editor->getLocalArea(&box, note.getBounds()).reduced(2);
    const auto ink = inkColumns(image, scan);
    EXPECT_GT(ink.getLength(), scan.getWidth() / 3) << "no text in the note";
    EXPECT_GT(ink.getStart(), scan.getX()) << "the note's text starts cut off";
    EXPECT_LT(ink.getEnd(), scan.getRight());

    hold.reset();
    EXPECT_TRUE(pumpUntil([&] { return !note.isShown(); }, 5000)) << "the note stayed";
    EXPECT_GT(colourCount(paintEditor(*w.editor), boxArea, 1), 2) << "the value shows again";

    // A knob's entry says why too, where the entry was.
    auto rows = typedRows();
    const auto& knobRow = *std::find_if(rows.begin(), rows.end(), [](const TypedRow& r) { return juce::String(r.name) == "bias knob entry"; });
    openTypedEntry(w, knobRow, field);
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
        return;
    const double bias = w.plain("bias");
    w.type("abc");
    hold.emplace();
    w.key(juce::KeyPress(juce::KeyPress::returnKey));
    pump(20);
    const auto& knobNote = w.editor->getCharacterControlsPanel()->getBiasKnob().textEntry.getRefusalNote();
    EXPECT_TRUE(knobNote.isShown());
    EXPECT_EQ(knobNote.getMessage(), "Not a number");
    EXPECT_EQ(w.plain("bias"), bias);
    EXPECT_TRUE(w.steps().isEmpty()) << w.steps().joinIntoString(", ");
    hold.reset();
    EXPECT_TRUE(pumpUntil([&] { return !knobNote.isShown(); }, 5000)) << "the note stayed";
}
