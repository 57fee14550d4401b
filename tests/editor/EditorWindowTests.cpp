// The window's size rules, layout and painting, headless.
#include "EditorTestSupport.h"
#include "support/WindowScreenshot.h"

#include <gtest/gtest.h>

using namespace editor_test;

TEST(EditorWindow, OpensAtTheStoredSizeWithinItsLimits)
{
    struct Case
    {
        int storedW, storedH, expectedW, expectedH;
    };
    for (const auto& c : { Case { 0, 0, 550, 550 }, Case { 300, 2500, 500, 2000 }, Case { 1700, 600, 1600, 600 },
                           Case { -4, 700, 550, 700 }, Case { 1000, 900, 1000, 900 } })
    {
        EditorRig rig;
        rig.processor->editorWidth = c.storedW;
        rig.processor->editorHeight = c.storedH;
        auto& editor = rig.open();
        EXPECT_EQ(editor.getWidth(), c.expectedW) << c.storedW << "x" << c.storedH;
        EXPECT_EQ(editor.getHeight(), c.expectedH) << c.storedW << "x" << c.storedH;
        EXPECT_TRUE(editor.isConstructionComplete());
        // The constructor's own layout does not write the size back.
        EXPECT_EQ(rig.processor->editorWidth, c.storedW);
        EXPECT_EQ(rig.processor->editorHeight, c.storedH);

        editor.setSize(800, editor.getHeight());
        EXPECT_EQ(rig.processor->editorWidth, 800);
        EXPECT_EQ(rig.processor->editorHeight, c.expectedH);
    }
}

TEST(EditorWindow, LaysOutTopRowCurveAreaAndBottomBlock)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setSize(500, 500);

    EXPECT_EQ(editor.getTopStrip()->getBounds(), juce::Rectangle<int>(0, 0, 500, 32));
    EXPECT_EQ(editor.getCurveArea()->getBounds(), juce::Rectangle<int>(0, 32, 500, 410));
    EXPECT_EQ(editor.getBottomBlockBounds(), juce::Rectangle<int>(0, 442, 500, 58));
    // The status line sits below the settings row, right of the logo column, 4 px off the bottom;
    // the pills' column on its right is the DC pill's width plus 62.
    const int pillColumn = editor.getDcPill()->getPreferredWidth() + 62;
    EXPECT_EQ(editor.getStatusLine()->getBounds(), juce::Rectangle<int>(62, 482, 500 - 58 - pillColumn - 8, 14));
    EXPECT_EQ(editor.getLogoButton()->getBounds(), juce::Rectangle<int>(0, 442, 58, 58));
    EXPECT_EQ(editor.getSettingsStrip()->getBounds(), juce::Rectangle<int>(58, 442, 442, 40));
    EXPECT_EQ(editor.getDcPill()->getY(), 483);
    EXPECT_EQ(editor.getMixerIndicator()->getX(), editor.getDcPill()->getRight() + 4);

    // Top row, left to right: menu, oversampling, preset bar (stretching), undo, redo.
    const auto menu = editor.getMenuButton()->getBounds(), os = editor.getOversamplingCombo()->getBounds();
    const auto bar = editor.getPresetBar()->getBounds(), undo = editor.getUndoButton()->getBounds(),
               redo = editor.getRedoButton()->getBounds();
    EXPECT_LT(menu.getRight(), os.getX());
    EXPECT_LT(os.getRight(), bar.getX());
    EXPECT_LT(bar.getRight(), undo.getX());
    EXPECT_LT(undo.getRight(), redo.getX());
    EXPECT_GT(bar.getWidth(), 200);
    EXPECT_EQ(menu.getWidth(), 24);
    EXPECT_EQ(undo.getHeight(), 24);

    // Tiny windows never give negative sizes.
    editor.setBounds(0, 0, 40, 20);
    for (auto* child : editor.getChildren())
        EXPECT_GE(child->getHeight(), 0);
}

TEST(EditorWindow, PaintsWindowAndBottomBlockBackgrounds)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setSize(550, 550);
    const auto image = paintEditor(editor);
    const auto& palette = ui_core::getThemePalette();
    // Below the status line, right of the logo, where no child paints: the bottom block's colour.
    EXPECT_EQ(image.getPixelAt(70, 548).getARGB(), palette[1].getARGB());
    EXPECT_GT(colourCount(image, editor.getCurveArea()->getBounds().reduced(10)), 8);
}

TEST(EditorWindow, ScreenshotsOfTheWindow)
{
    // What the saved picture shows of the window: its size, the bottom block's colour
    // where no child paints, and a drawn curve over the grid.
    const auto checkShot = [](PluginProcessorEditor& editor, const juce::File& file)
    {
        const auto image = juce::ImageFileFormat::loadFrom(file);
        ASSERT_TRUE(image.isValid()) << file.getFullPathName();
        // The window keeps the content where it placed it, below its title bar.
        const auto content = editor.getBounds();
        EXPECT_GE(image.getWidth(), content.getRight());
        EXPECT_GE(image.getHeight(), content.getBottom());
        const auto at = [&](int x, int y) { return image.getPixelAt(content.getX() + x, content.getY() + y); };
        EXPECT_EQ(at(70, editor.getHeight() - 2).getARGB(), ui_core::getThemePalette()[1].getARGB());
        const auto curve = editor.getCurveArea()->getBounds().reduced(editor.getCurveArea()->getWidth() / 6,
                                                                     editor.getCurveArea()->getHeight() / 6)
                               + content.getPosition();
        EXPECT_GT(colourCount(image, curve, 2), 12);
    };

    EditorRig rig;
    {
        auto& editor = rig.open();
        checkShot(editor, test_support::saveWindowScreenshot(editor, "Quorvex", "editor-window-headless.png"));
        rig.editor.reset();
    }
    // A selected lane with its tools, the hysteresis loop and an offset bias, in a larger window.
    rig.processor->lastSelectedLane = 0;
    rig.processor->editorWidth = 800;
    rig.processor->editorHeight = 700;
    rig.setNormalised("hysteresisEnabled", 1.0f);
    rig.setNormalised("bias", rig.tree().getParameter("bias")->convertTo0to1(0.3f));
    auto& editor = rig.open();
    EXPECT_TRUE(pumpUntil([&] { editor.timerCallback(); return editor.getLoopComputeCount() > 0; }));
    checkShot(editor, test_support::saveWindowScreenshot(editor, "Quorvex", "editor-window-lane-loop.png"));
    EXPECT_EQ(editor.getWidth(), 800);
}
