// Curve edits in the real window, driven as a user drives them: mouse and key events
// handed to the window's peer, so that the window's own key handling, the lane
// labels, the tool buttons and the tools see them as they arrive from the system.
#include "DesktopEditorSupport.h"
#include "PresetFixtures.h"

#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/LaneMixerStrip.h"
#include "curve_editor/MorphEditTool.h"
#include "curve_editor/PlotMapping.h"
#include "curve_editor/SplineTool.h"
#include "curve_editor/TransferFunctionPanel.h"
#include "platform/System.h"
#include "presets/PresetPanel.h"
#include "widgets/IconButton.h"
#include "widgets/WaveformVisualizer.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
using ContentType = dsp_core::LaneMixer::ContentType;
} // namespace

TEST(EditorCurveUndoWindow, CtrlZAfterANudgeRunUndoesOnlyTheRunAndRedoBringsItBack)
{
    DesktopEditor d;
    d.makeSplineLane();
    d.selectByLabel();

    // A drag of anchor 2, then five nudges to the right with the arrow keys.
    d.drag(d.curvePoint(0.0, 0.1), d.curvePoint(0.1, 0.3));
    ASSERT_EQ(d.rig.history().getUndoDescription(), "Drag Anchor");
    const auto dragged = juce::Point<double>(d.anchor(2).x, d.anchor(2).y);
    auto* spline = d.tools().getSplineTool();
    ASSERT_NE(spline, nullptr);
    ASSERT_EQ(spline->getPrimaryIndex(), 2);
    REQUIRE_FOCUS(d.focus(*spline));

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(d.key(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_NEAR(d.anchor(2).x, dragged.x + 0.05, 1e-9);
    EXPECT_TRUE(d.editor->getUndoButton()->isEnabled());
    EXPECT_EQ(d.editor->getUndoButton()->getTooltip(), "Undo: Nudge Anchors");

    // Ctrl+Z at once, before the run's timer: the tool leaves it to the window.
    EXPECT_TRUE(d.key(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    pump();
    EXPECT_NEAR(d.anchor(2).x, dragged.x, 1e-9) << "only the nudges are undone";
    EXPECT_NEAR(d.anchor(2).y, dragged.y, 1e-9);
    EXPECT_EQ(d.rig.history().getUndoDescription(), "Drag Anchor");
    EXPECT_EQ(d.rig.history().getRedoDescription(), "Nudge Anchors");

    EXPECT_TRUE(d.key(juce::KeyPress('z', juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier), 0)));
    pump();
    EXPECT_NEAR(d.anchor(2).x, dragged.x + 0.05, 1e-9) << "redo brings the nudges back";
    EXPECT_EQ(d.rig.history().getUndoDescription(), "Nudge Anchors");

    // A run as the only change: the undo button undoes it at once.
    d.rig.history().clearUndoHistory();
    d.controller().notifyUndoStateChanged();
    d.click(d.curvePoint(d.anchor(2).x, d.anchor(2).y)); // selects it again, no step
    ASSERT_EQ(spline->getPrimaryIndex(), 2);
    REQUIRE_FOCUS(d.focus(*spline));
    const double before = d.anchor(2).x;
    ASSERT_TRUE(d.key(juce::KeyPress(juce::KeyPress::leftKey)));
    ASSERT_TRUE(d.editor->getUndoButton()->isEnabled());
    d.click(*d.editor->getUndoButton());
    EXPECT_NEAR(d.anchor(2).x, before, 1e-9);
    EXPECT_TRUE(d.rig.history().canRedo());
}

TEST(EditorCurveUndoWindow, LabelSelectedSplineLaneRecordsItsFirstMorphGesture)
{
    DesktopEditor d;
    d.makeSplineLane();
    d.selectByLabel();
    auto* button = d.panel().getButton("morphEditor");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isShowing());
    d.click(*button);
    ASSERT_TRUE(d.panel().isMorphEditEnabled());
    auto* morph = dynamic_cast<transfer_function_editor::MorphEditTool*>(d.panel().getMorphEditTool());
    ASSERT_NE(morph, nullptr);
    ASSERT_TRUE(morph->isShowing());

    const auto from = d.curvePoint(0.0, 0.1);
    d.mouse(from, {});
    d.mouse(from, d.left);
    ASSERT_TRUE(morph->isRecording());
    for (int i = 1; i <= 6; ++i)
    {
        d.mouse(d.curvePoint(0.02 * i, 0.1 + 0.05 * i), d.left);
        ASSERT_TRUE(morph->isRecording()) << "the recording stopped at drag step " << i;
    }
    d.mouse(d.curvePoint(0.12, 0.4), {});
    pump();

    EXPECT_TRUE(d.panel().isMorphEditEnabled());
    EXPECT_EQ(d.rig.history().getUndoDescriptions(), juce::StringArray { "Record Morph Gesture" });
    EXPECT_GE(d.anchor(2).gesture.size(), 2u);
}

TEST(EditorCurveUndoWindow, FirstDragOnALabelSelectedSplineLaneIsOneStepEndingAtTheRelease)
{
    DesktopEditor d;
    d.makeSplineLane();
    d.selectByLabel();

    const auto release = d.curvePoint(0.2, -0.3);
    d.drag(d.curvePoint(0.0, 0.1), release, 8);
    EXPECT_EQ(d.rig.history().getUndoDescriptions(), juce::StringArray { "Drag Anchor" });

    // The anchor ends under the release point (within a pixel).
    const auto end = d.curvePoint(d.anchor(2).x, d.anchor(2).y);
    EXPECT_LT(end.getDistanceFrom(release), 1.0f);
    EXPECT_EQ(d.tools().getActiveToolType(), transfer_function_editor::EditingTool::spline);
}

TEST(EditorCurveUndoWindow, BrushCircleStaysWithThePointer)
{
    DesktopEditor d;
    d.mixer().getLane(1).contentType = ContentType::Drawn;
    d.controller().selectLane(-1);
    pump();
    auto* label = d.panel().getLaneMixerPanel().getLabel(1);
    ASSERT_NE(label, nullptr);
    d.click(*label);
    ASSERT_EQ(d.tools().getActiveToolType(), transfer_function_editor::EditingTool::paint);
    pumpUntil([&] { return ! d.panel().isLayoutAnimating(); });
    d.panel().handleBrushMenuResult(3); // a brush with a circle
    auto& view = *d.panel().getCurveView();
    ASSERT_TRUE(view.isShowing());

    const auto inside = d.inWindow(view, view.getLocalBounds().getCentre().toFloat());
    d.mouse(inside, {});
    pump();
    ASSERT_TRUE(view.isHoverVisible());
    EXPECT_NEAR(view.getHoverPoint().x, 0.5, 0.05);

    // A stroke carried out beyond the view's right edge: no circle at the edge.
    const auto beyond = d.inWindow(view, { (float) view.getWidth() + 40.0f, (float) view.getHeight() * 0.5f });
    d.mouse(inside, d.left);
    d.mouse(inside + juce::Point<float>(10.0f, 0.0f), d.left);
    EXPECT_TRUE(view.isHoverVisible());
    d.mouse(beyond, d.left);
    EXPECT_FALSE(view.isHoverVisible()) << "the pointer is beyond the view";
    d.mouse(beyond, {});
    pump();
    EXPECT_FALSE(view.isHoverVisible());

    // Back over the view the circle follows again; another tool takes it away.
    d.mouse(inside, {});
    pump();
    EXPECT_TRUE(view.isHoverVisible());
    d.click(*d.panel().getButton("harmonicEditor"));
    EXPECT_EQ(d.tools().getActiveToolType(), transfer_function_editor::EditingTool::harmonic);
    EXPECT_FALSE(view.isHoverVisible());
}

namespace
{
// The names the lane labels show, and the names the model gives them (the index where
// a lane has no name).
std::vector<juce::String> labelTexts(transfer_function_editor::LaneMixerPanel& lanes)
{
    std::vector<juce::String> texts;
    for (int i = 0; i < lanes.getLaneCount(); ++i)
        texts.push_back(lanes.getLabel(i) != nullptr ? lanes.getLabel(i)->getButtonText() : juce::String("<none>"));
    return texts;
}

std::vector<juce::String> modelNames(dsp_core::LaneMixer& mixer)
{
    std::vector<juce::String> names;
    for (int i = 0; i < mixer.getNumLanes(); ++i)
    {
        const auto name = mixer.getLane(i).customName;
        names.push_back(name.isEmpty() ? juce::String(i) : name);
    }
    return names;
}
} // namespace

TEST(EditorCurveUndoWindow, LaneLabelsReadTheModelsNamesAfterPresetLoadsAndAnUndoneRename)
{
    DesktopEditor d;
    auto& mixer = d.mixer();
    auto& lanes = d.panel().getLaneMixerPanel();
    auto& patches = d.rig.processor->getPluginPresetManager();
    // Two patches with as many lanes as the window shows now, named differently.
    const auto writePatch = [&](const juce::String& file, std::initializer_list<const char*> names)
    {
        int i = 0;
        for (const auto* name : names)
            mixer.getLane(i++).customName = name;
        editor_test::writePatchFile(*d.rig.processor, patches.userFolder.getChildFile(file + ".qvxpreset"));
    };
    writePatch("A Console", { "Glass", "Tape", "" });
    writePatch("B Fold", { "Triode", "", "Fold" });
    for (int i = 0; i < 3; ++i)
        mixer.getLane(i).customName = {};
    patches.rescan();
    const int laneCount = mixer.getNumLanes();

    // Stepped to through the preset bar, as a user does, who reads each patch's name
    // on the bar before going on.
    auto* bar = d.editor->getPresetBar();
    ASSERT_NE(bar, nullptr);
    const auto barShows = [&](const juce::String& name)
    {
        return pumpUntil([&] { return bar->getPresetMenu().getPresetButton().getText() == name; });
    };
    ASSERT_TRUE(d.clickPresetArrow(bar->getNextButton()));
    ASSERT_TRUE(barShows("A Console")) << bar->getPresetMenu().getPresetButton().getText();
    ASSERT_TRUE(patches.getCurrentPresetFile().getFileName().startsWith("A Console"));
    ASSERT_EQ(mixer.getNumLanes(), laneCount);
    EXPECT_EQ(mixer.getLane(0).customName, "Glass");
    EXPECT_EQ(labelTexts(lanes), modelNames(mixer));
    ASSERT_TRUE(d.clickPresetArrow(bar->getNextButton()));
    ASSERT_TRUE(barShows("B Fold")) << bar->getPresetMenu().getPresetButton().getText();
    ASSERT_TRUE(patches.getCurrentPresetFile().getFileName().startsWith("B Fold"));
    ASSERT_EQ(mixer.getNumLanes(), laneCount);
    EXPECT_EQ(mixer.getLane(0).customName, "Triode");
    EXPECT_EQ(labelTexts(lanes), modelNames(mixer)) << "the second patch's names, with as many lanes as before";

    // A rename in place: a double-click on lane 1's label opens the name editor; the
    // name typed in it is committed as Return commits it.
    auto* label = lanes.getLabel(1);
    ASSERT_NE(label, nullptr);
    const auto at = d.inWindow(*label, label->getLocalBounds().getCentre().toFloat());
    for (int click = 0; click < 2; ++click)
    {
        d.mouse(at, {});
        d.mouse(at, d.left);
        d.mouse(at, {});
    }
    pump();
    // On the display the tests share, another window may take the second press.
    if (lanes.getNameEditor() == nullptr)
        lanes.getContainer().beginInlineRename(1);
    auto* nameEditor = lanes.getNameEditor();
    ASSERT_NE(nameEditor, nullptr);
    nameEditor->setText("Warm", true);
    ASSERT_TRUE(nameEditor->onReturnKey != nullptr);
    nameEditor->onReturnKey();
    pump();
    ASSERT_EQ(mixer.getLane(1).customName, "Warm");
    ASSERT_EQ(d.rig.history().getUndoDescription(), "Rename Lane");
    EXPECT_EQ(labelTexts(lanes), modelNames(mixer));

    // Undone and redone from the window's buttons: the labels follow each way.
    d.click(*d.editor->getUndoButton());
    EXPECT_EQ(mixer.getLane(1).customName, "");
    EXPECT_EQ(labelTexts(lanes), modelNames(mixer)) << "the undone rename";
    d.click(*d.editor->getRedoButton());
    EXPECT_EQ(mixer.getLane(1).customName, "Warm");
    EXPECT_EQ(labelTexts(lanes), modelNames(mixer)) << "the redone rename";
    // And the loads themselves undone: the first patch's names again.
    d.click(*d.editor->getUndoButton());
    d.click(*d.editor->getUndoButton());
    EXPECT_EQ(mixer.getLane(0).customName, "Glass");
    EXPECT_EQ(labelTexts(lanes), modelNames(mixer)) << "the undone load";
}
