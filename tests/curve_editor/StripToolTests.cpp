/*
 * Tests the equation, harmonic and preset strip tools through the coordinator of a plain ToolRig.
 * The tests cover the child layout at given widths, that each strip paints, applying an expression
 * and showing its error overlay, clamping of harmonic number and strength with their undo steps,
 * preset name parsing, button callbacks and search mode. The helpers paint a component into a
 * transparent image and count inked pixels, and pump the message loop until a condition holds.
 */
#include "ToolTestRig.h"

#include "curve_editor/EquationTool.h"
#include "curve_editor/HarmonicTool.h"
#include "curve_editor/PresetTool.h"

#include <gtest/gtest.h>

using namespace tool_test;
using transfer_function_editor::EquationTool;
using transfer_function_editor::HarmonicTool;
using transfer_function_editor::PresetTool;

namespace
{
// Counts the pixels of an image that are not fully transparent.
int inkedPixels(const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

// The image is cleared, so any pixel the component does not paint keeps alpha 0 for `inkedPixels`.
// Children are painted too.
juce::Image paintToImage(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
    return image;
}

// Runs at most 200 rounds of 10 ms each and returns quietly if `done` never holds, so the caller
// must check the condition again.
void pumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 200 && !done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}
} // namespace

// At width 300 the equation strip is laid out as a 4 px margin, a 240 px field, a 4 px gap, a 48
// px toggle and a 4 px margin. At width 8 the margins use everything and both children get zero
// width.
TEST(StripTools, LayoutsByChildBounds)
{
    ToolRig rig;
    auto& equation = *rig.coordinator->getEquationTool();
    equation.setBounds(0, 0, 300, 28);
    EXPECT_EQ(equation.getExpressionField().getBounds(), juce::Rectangle<int>(4, 0, 240, 28));
    EXPECT_EQ(equation.getNormalizeToggle().getBounds(), juce::Rectangle<int>(248, 0, 48, 28));
    equation.setBounds(0, 0, 8, 28);
    EXPECT_EQ(equation.getExpressionField().getWidth(), 0);
    EXPECT_EQ(equation.getNormalizeToggle().getWidth(), 0);
    equation.setBounds(0, 0, 300, 28);

    auto& harmonic = *rig.coordinator->getHarmonicTool();
    harmonic.setBounds(0, 0, 300, 40);
    EXPECT_EQ(harmonic.getPreviousButton().getBounds(), juce::Rectangle<int>(53, 7, 25, 10));
    EXPECT_EQ(harmonic.getNextButton().getBounds(), juce::Rectangle<int>(53, 22, 25, 10));
    // Both boxes are 80 wide, with a 6 px gap between them.
    EXPECT_EQ(harmonic.getHarmonicBox().getBounds(), juce::Rectangle<int>(80, 0, 80, 40));
    EXPECT_EQ(harmonic.getStrengthBox().getBounds(), juce::Rectangle<int>(166, 0, 80, 40));
    // At width 150 everything shifts 53 px left, so the boxes start at 27 and 113. The strength
    // box is cut at the right edge to 150 - 113 = 37 px.
    harmonic.setBounds(0, 0, 150, 40);
    EXPECT_EQ(harmonic.getHarmonicBox().getBounds(), juce::Rectangle<int>(27, 0, 80, 40));
    EXPECT_EQ(harmonic.getStrengthBox().getBounds(), juce::Rectangle<int>(113, 0, 37, 40)) << "shrinks at the edge";

    auto& preset = *rig.coordinator->getPresetTool();
    preset.setBounds(0, 0, 400, 32);
    EXPECT_EQ(preset.getPreviousButton().getBounds(), juce::Rectangle<int>(9, 3, 25, 10));
    EXPECT_EQ(preset.getNextButton().getBounds(), juce::Rectangle<int>(9, 18, 25, 10));
    // The name button fills from 38 to 366. The 24 px save button sits at 370, leaving 6 px at the
    // right.
    EXPECT_EQ(preset.getNameButton().getBounds(), juce::Rectangle<int>(38, 0, 328, 32));
    EXPECT_EQ(preset.getSaveButton().getBounds(), juce::Rectangle<int>(370, 4, 24, 24));
    preset.setSearchMode(true);
    // In search mode the search field takes the name button's place exactly.
    EXPECT_EQ(preset.getSearchField().getBounds(), preset.getNameButton().getBounds());
    preset.setSearchMode(false);

    // Each strip draws something.
    for (juce::Component* c : { static_cast<juce::Component*>(&equation), static_cast<juce::Component*>(&harmonic),
                                static_cast<juce::Component*>(&preset) })
    {
        // Each strip is made visible first, then must paint more than 50 non-transparent pixels.
        c->setVisible(true);
        EXPECT_GT(inkedPixels(paintToImage(*c)), 50) << typeid(*c).name();
    }
}

// A local window is the strip's parent, so the tests can check that the error overlay attaches to
// it and covers it.
TEST(StripTools, EquationAppliesAndReportsErrors)
{
    ToolRig rig;
    juce::Component window;
    window.setSize(800, 600);
    auto& tool = *rig.coordinator->getEquationTool();
    window.addAndMakeVisible(tool);
    tool.setBounds(10, 10, 300, 28);
    rig.drawnLane(4, [](double x) { return x; });

    // Activating the tool fills an empty field with the default expression. Refreshing later keeps
    // whatever text the field holds.
    rig.coordinator->setActiveTool(EditingTool::equation);
    EXPECT_EQ(tool.getExpressionField().getText(), "tanh(2x)") << "an empty field gets the default";
    tool.getExpressionField().setText("sin(3x)", false);
    rig.coordinator->refreshActiveTool();
    EXPECT_EQ(tool.getExpressionField().getText(), "sin(3x)") << "a field with text keeps it";

    // The second apply of the same text leaves a single undo step and the lane set to equation
    // content.
    tool.applyExpression();
    tool.applyExpression();
    EXPECT_EQ(rig.undoNames(), juce::StringArray { "Apply Unified Expression" }) << "the second apply changes nothing";
    EXPECT_EQ(rig.lane(4).contentType, dsp_core::LaneMixer::ContentType::Equation);

    // An empty expression opens the overlay over the whole window and copies its message into the
    // field's tooltip.
    tool.getExpressionField().setText("", false);
    tool.applyExpression();
    ASSERT_NE(tool.getErrorOverlay(), nullptr);
    EXPECT_EQ(tool.getErrorOverlay()->getTitle(), "Invalid Expression");
    EXPECT_EQ(tool.getErrorOverlay()->getMessage(), "Expression cannot be empty");
    EXPECT_EQ(tool.getErrorOverlay()->getParentComponent(), &window);
    EXPECT_EQ(tool.getErrorOverlay()->getBounds(), window.getLocalBounds());
    EXPECT_EQ(tool.getExpressionField().getTooltip(), "Expression cannot be empty");

    // A second error reuses the one overlay with a new message and records no undo step.
    tool.getExpressionField().setText("sin(", false);
    tool.applyExpression();
    const auto secondMessage = tool.getErrorOverlay()->getMessage();
    EXPECT_NE(secondMessage, "Expression cannot be empty");
    int overlays = 0;
    for (auto* child : window.getChildren())
        overlays += dynamic_cast<ui_core::ErrorOverlayPanel*>(child) != nullptr ? 1 : 0;
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(rig.undoNames().size(), 1) << "errors leave the history alone";

    // A valid apply clears the tooltip but leaves the overlay open.
    tool.getExpressionField().setText("x^3", false);
    tool.applyExpression();
    EXPECT_TRUE(tool.getExpressionField().getTooltip().isEmpty());
    ASSERT_NE(tool.getErrorOverlay(), nullptr) << "the overlay stays until dismissed";
    // Dismissing defers deleting the overlay, so the loop is pumped until it is gone and the
    // window holds only the tool again.
    tool.getErrorOverlay()->onDismiss();
    EXPECT_NE(tool.getErrorOverlay(), nullptr) << "never deleted inside its own callback";
    pumpUntil([&] { return tool.getErrorOverlay() == nullptr; });
    EXPECT_EQ(tool.getErrorOverlay(), nullptr);
    EXPECT_EQ(window.getNumChildComponents(), 1);

    // Leaving the equation tool disables the field. The tool is then detached from the local
    // window before the window is destroyed.
    rig.coordinator->setActiveTool(EditingTool::paint);
    EXPECT_FALSE(tool.getExpressionField().isEnabled());
    window.removeChildComponent(&tool);
}

// The harmonic number is clamped to 1..200, and a request that changes nothing records no step.
// Strength is given in percent.
TEST(StripTools, HarmonicSteps)
{
    ToolRig rig;
    auto& tool = *rig.coordinator->getHarmonicTool();
    auto& mixer = rig.mixer;
    rig.controller->selectLane(0);
    rig.coordinator->setActiveTool(EditingTool::harmonic);
    rig.undoManager.clearUndoHistory();
    mixer.setLaneHarmonic(0, 1, 1.0);
    rig.coordinator->refreshActiveTool();
    ASSERT_EQ(tool.getHarmonicNumber(), 1);

    tool.getPreviousButton().triggerClick();
    rig.settle();
    EXPECT_EQ(tool.getHarmonicNumber(), 1) << "nothing below 1";
    EXPECT_TRUE(rig.undoNames().isEmpty());

    struct Row
    {
        int requested, expected;
    };
    // Starting at 1: 0 clamps to 1 (no change, no step), 5 is a step, 500 clamps to 200 (a step),
    // and -3 clamps to 1 (a step). That gives three steps.
    for (const auto& row : { Row { 0, 1 }, Row { 5, 5 }, Row { 500, 200 }, Row { -3, 1 } })
    {
        tool.setHarmonic(row.requested);
        EXPECT_EQ(tool.getHarmonicNumber(), row.expected) << row.requested;
        EXPECT_EQ(rig.lane(0).harmonicNumber, row.expected) << row.requested;
        EXPECT_EQ(tool.getHarmonicBox().getValue(), row.expected);
    }
    EXPECT_EQ(rig.undoNames(), (juce::StringArray { "Set Lane Harmonic", "Set Lane Harmonic", "Set Lane Harmonic" }));
    tool.setHarmonic(200);
    tool.getNextButton().triggerClick();
    rig.settle();
    EXPECT_EQ(tool.getHarmonicNumber(), 200) << "nothing above 200";

    // -50 percent is stored as -0.5, and the lane curve equals the harmonic curve built for 200 at
    // that strength.
    tool.setStrength(-50.0);
    EXPECT_DOUBLE_EQ(rig.lane(0).harmonicStrength, -0.5);
    std::vector<double> expected;
    dsp_core::LaneMixer::fillHarmonicCurve(expected, 200, -0.5);
    EXPECT_EQ(rig.curve(0), expected);
    EXPECT_EQ(rig.undoNames().size(), 5);
    EXPECT_EQ(rig.undoNames()[4], "Set Harmonic Strength");

    // On a spline lane: strength changes only the box; a harmonic makes it a harmonic lane.
    auto& spline = rig.lane(2);
    spline.contentType = dsp_core::LaneMixer::ContentType::Spline;
    spline.harmonicStrength = 0.25;
    rig.controller->selectLane(2);
    rig.coordinator->setActiveTool(EditingTool::harmonic);
    EXPECT_EQ(tool.getHarmonicNumber(), 1) << "a non-harmonic lane shows harmonic 1";
    EXPECT_DOUBLE_EQ(tool.getStrengthPercent(), 100.0);
    const auto before = rig.undoNames().size();
    // On a non-harmonic lane, strength changes only the box, with no undo step and no change of
    // content type.
    tool.setStrength(30.0);
    EXPECT_EQ(rig.undoNames().size(), before);
    EXPECT_EQ(spline.contentType, dsp_core::LaneMixer::ContentType::Spline);
    // Choosing a harmonic converts the lane to harmonic content at the lane's stored strength of
    // 0.25, not at the 30 shown in the box.
    tool.setHarmonic(3);
    EXPECT_EQ(spline.contentType, dsp_core::LaneMixer::ContentType::Harmonic);
    EXPECT_EQ(spline.harmonicNumber, 3);
    EXPECT_DOUBLE_EQ(spline.harmonicStrength, 0.25) << "at the lane's own strength";
    rig.settle();
}

TEST(StripTools, PresetNamesCallbacksAndSearch)
{
    struct Row
    {
        const char* path;
        const char* name;
    };
    // Directories are stripped at either kind of slash, then only the last extension is removed. A
    // leading-dot name is kept whole, and an empty path gives an empty name.
    const Row rows[] = {
        { "/home/me/Curves/Warm Tube.tfunc", "Warm Tube" },
        { "C:\\Curves\\Warm Tube.tfunc", "Warm Tube" },
        { "D:\\mixed/folders\\Edge.v2.tfunc", "Edge.v2" },
        { "Plain", "Plain" },
        { "/folder/.hidden", ".hidden" },
        { "", "" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(PresetTool::presetNameFromPath(row.path), row.name) << row.path;

    ToolRig rig;
    auto& tool = *rig.coordinator->getPresetTool();
    rig.lane(6).presetSourcePath = "/home/me/Curves/Warm Tube.tfunc";
    rig.lane(6).contentType = dsp_core::LaneMixer::ContentType::Preset;
    // Selecting a lane with preset content makes the preset tool active.
    rig.controller->selectLane(6);
    ASSERT_EQ(rig.coordinator->getActiveToolType(), EditingTool::preset);
    EXPECT_EQ(tool.getNameButton().getText(), "Warm Tube");
    EXPECT_EQ(tool.getNameButton().getTooltip(), "Curve Preset: Warm Tube");
    tool.setPresetAuthor("Ada");
    EXPECT_EQ(tool.getNameButton().getTooltip(), "Curve Preset: Warm Tube by Ada");
    // An empty name shows a placeholder, and the tooltip changes to the browse prompt.
    tool.setPresetName({});
    EXPECT_EQ(tool.getNameButton().getText(), "(No Preset)");
    EXPECT_EQ(tool.getNameButton().getTooltip(), "Browse Curve Presets");

    // Each callback adds a different power of ten, so 1111 proves each of the four buttons fired
    // its own callback exactly once.
    int clicks = 0;
    tool.onPreviousPreset = [&] { ++clicks; };
    tool.onNextPreset = [&] { clicks += 10; };
    tool.onBrowsePresets = [&] { clicks += 100; };
    tool.onSaveCurve = [&] { clicks += 1000; };
    for (juce::Button* b : { static_cast<juce::Button*>(&tool.getPreviousButton()), static_cast<juce::Button*>(&tool.getNextButton()),
                             static_cast<juce::Button*>(&tool.getNameButton()), static_cast<juce::Button*>(&tool.getSaveButton()) })
        b->triggerClick();
    rig.settle();
    EXPECT_EQ(clicks, 1111);

    juce::StringArray searches;
    tool.setOnSearchTextChanged([&](const juce::String& t) { searches.add(t); });
    tool.setSearchMode(true);
    tool.getSearchField().setText("warm", true);
    // Turning search mode on again keeps the text already typed. The name button stays hidden
    // while searching.
    tool.setSearchMode(true);
    EXPECT_EQ(tool.getSearchField().getText(), "warm") << "a second switch on empties nothing";
    EXPECT_FALSE(tool.getNameButton().isVisible());

    // Leaving the preset tool ends search, disables the name button and clears its callbacks, so
    // the save click below counts nothing.
    rig.coordinator->setActiveTool(EditingTool::paint);
    EXPECT_FALSE(tool.isSearchMode());
    EXPECT_FALSE(tool.getNameButton().isEnabled());
    EXPECT_FALSE(static_cast<bool>(tool.onPreviousPreset));
    EXPECT_FALSE(static_cast<bool>(tool.onSearchTextChanged));
    clicks = 0;
    tool.getSaveButton().triggerClick();
    rig.settle();
    EXPECT_EQ(clicks, 0);
    rig.coordinator->setActiveTool(EditingTool::preset);
    EXPECT_TRUE(tool.getNameButton().isEnabled());
}
