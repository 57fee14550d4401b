// The plug-in's window over the installed factory library, driven through the
// window's peer: the top-level browser, the curve preset tool's lane browser and
// its stepping, saved as PNGs and checked for what they show.
#include "tests/tools/FactoryLibraryTestSupport.h"

#include "browser/views/PresetBrowserPanel.h"
#include "curve_editor/PresetTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "editor/PluginProcessorEditor.h"
#include "presets/PresetMenu.h"
#include "presets/PresetPanel.h"
#include "processor/PluginAudioProcessor.h"
#include "tests/editor/EditorScreenshotSupport.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "support/PeerMouse.h"

using namespace factory_test;

namespace
{
// Depth-first search that checks a component before its children and children in their order, so
// the first match in that order wins; nullptr when no component in the tree has the name.
juce::Component* findNamed(juce::Component& root, const juce::String& name)
{
    if (root.getName() == name)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findNamed(*child, name))
            return found;
    return nullptr;
}

// A click (or double click) at the centre of a part of the window, through its peer.
void click(juce::Component& window, juce::Component& target, juce::Point<int> at = {}, int clicks = 1)
{
    // Shared by every call, so event times keep rising across clicks: starting from 1000, a double
    // click sends the move at 1300, presses at 1340 and 1420 and releases at 1380 and 1460, and
    // the next click starts 300 later.
    static juce::int64 time = 1000;
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    // An empty point means the centre, so the target's own origin cannot be asked for.
    const auto local = at == juce::Point<int>() ? target.getLocalBounds().getCentre() : at;
    // The peer takes positions in the window's coordinates, so the target's point is mapped up
    // into the editor.
    const auto position = window.getLocalPoint(&target, local).toFloat();
    // A buttonless move first puts the pointer at the spot before any press.
    test_support::sendMouseEvent(*peer, position, {}, time += 300);
    for (int i = 0; i < clicks; ++i)
    {
        test_support::sendMouseEvent(*peer, position, juce::ModifierKeys::leftButtonModifier, time += 40);
        test_support::sendMouseEvent(*peer, position, {}, time += 40);
    }
    // Lets the work queued by the clicks run before the caller checks its result.
    editor_test::pump();
}

// The rows of the list the image shows: each visible row has its text drawn.
int rowsWithText(const juce::Image& image, juce::Component& window, Gui::PresetBrowserPanel& panel, int rows)
{
    // Rows are laid out in the list content at rowHeight each, while only the viewport's area is
    // on screen.
    auto& list = panel.getListView();
    auto& content = list.getContent();
    const auto visible = window.getLocalArea(&list.getViewport(), list.getViewport().getLocalBounds());
    int withText = 0;
    for (int r = 0; r < rows; ++r)
    {
        // Row r spans from r * rowHeight to (r + 1) * rowHeight in the content, mapped into window
        // coordinates to match the grabbed image.
        const auto row = window.getLocalArea(&content, juce::Rectangle<int>(0, r * Gui::PresetBrowserListView::rowHeight, content.getWidth(),
                                                                            Gui::PresetBrowserListView::rowHeight));
        // Only a row lying wholly in the visible area counts, and only when its inset area (4
        // pixels in from each side, 6 from top and bottom) has at least 6 colours.
        if (visible.contains(row) && editor_test::colourCount(image, row.reduced(4, 6), 1) >= 6)
            ++withText;
    }
    return withText;
}

bool settled(PluginProcessorEditor& editor)
{
    // False when pumpUntil gives up while the curve area is still animating its layout.
    return editor_test::pumpUntil([&] { return ! editor.getCurveArea()->isLayoutAnimating(); });
}
} // namespace

TEST(FactoryLibraryScreenshots, BothBrowsersAndTheCurveToolShowTheLibrary)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display: run the suite under xvfb-run";
    widget_test::DefaultThemeGuard theme;
    // Declared before the processor and editor, so it is destroyed after them.
    FactoryRoots roots;
    ASSERT_TRUE(factory().files.ok) << factory().files.error;
    PluginAudioProcessor processor;
    PluginProcessorEditor editor(processor);
    editor.setSize(900, 760);
    editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible(true);
    editor_test::pump(100);

    // The preset bar's name opens the top-level browser: every preset of the library, as factory rows.
    auto* presetName = findNamed(editor, "presetButton");
    ASSERT_NE(presetName, nullptr);
    click(editor, *presetName);
    auto& top = *editor.getTopLevelBrowserController();
    ASSERT_TRUE(top.isOpen);
    ASSERT_TRUE(settled(editor));
    auto* topPanel = editor.getTopLevelBrowserPanel();
    ASSERT_NE(topPanel, nullptr);
    const auto presets = libraryPresets();
    // The top-level browser lists every library preset, curves and patches alike.
    EXPECT_EQ(top.results.size(), presets.size());
    EXPECT_TRUE(std::all_of(top.results.begin(), top.results.end(), [](const auto& item) { return item.isFactory; }));
    EXPECT_EQ(topPanel->getListView().getContent().numRows(), (int) presets.size());
    const auto topImage = editor_test::grabEditorWindow(editor, "factory-library-top-browser.png", topPanel->getBounds());
    EXPECT_GE(rowsWithText(topImage, editor, *topPanel, 6), 6);
    EXPECT_GT(editor_test::colourCount(topImage, editor.getLocalArea(&topPanel->getTreeView(), topPanel->getTreeView().getLocalBounds()), 2), 8)
        << "the folder tree shows the factory folders";

    // A double click on the first row loads it: the preset bar names it.
    const auto first = top.results.front();
    // At x 60 and half a row down, the double click lands inside the first row.
    click(editor, topPanel->getListView().getContent(), { 60, Gui::PresetBrowserListView::rowHeight / 2 }, 2);
    EXPECT_EQ(processor.pluginPresetPath.get(), first.file.getFullPathName());
    EXPECT_EQ(editor.getPresetBar()->getPresetMenu().getPresetButton().getText(), first.file.getFileNameWithoutExtension());
    // Closed only when still open, since loading a preset may already have closed it.
    if (top.isOpen)
        top.close();
    ASSERT_TRUE(settled(editor));

    // The curve preset tool: its name opens the lane browser with the curve presets.
    processor.getController()->selectLane(0);
    editor.getCurveArea()->getToolCoordinator().setActiveTool(transfer_function_editor::EditingTool::preset);
    auto* tool = editor.getCurveArea()->getToolCoordinator().getPresetTool();
    ASSERT_NE(tool, nullptr);
    // The click aims at the button's bounds, so it must be showing and the layout at rest first.
    ASSERT_TRUE(editor_test::pumpUntil([&] { return tool->getNameButton().isShowing() && ! editor.getCurveArea()->isLayoutAnimating(); }));
    click(editor, tool->getNameButton());
    auto& lane = *editor.getLaneBrowserController();
    ASSERT_TRUE(lane.isOpen);
    ASSERT_TRUE(settled(editor));
    auto* lanePanel = editor.getLaneBrowserPanel();
    ASSERT_NE(lanePanel, nullptr);
    // The lane browser lists only the curve presets, one row for each written curve file.
    EXPECT_EQ(lane.results.size(), (size_t) factory().files.curves.size());
    EXPECT_TRUE(std::all_of(lane.results.begin(), lane.results.end(), [](const auto& item) { return item.isFactory && item.type == Service::PresetType::transferFunction; }));
    const auto laneImage = editor_test::grabEditorWindow(editor, "factory-library-lane-browser.png", lanePanel->getBounds());
    EXPECT_GE(rowsWithText(laneImage, editor, *lanePanel, 4), 4);

    // Loading a row puts the factory curve into the lane; the tool's arrows step through the library.
    lane.setSelectedIndex(0);
    const auto firstCurve = lane.results.front();
    ASSERT_TRUE(lane.loadSelected());
    editor_test::pump();
    EXPECT_EQ(tool->getPresetName(), firstCurve.file.getFileNameWithoutExtension());
    if (lane.isOpen)
        lane.close();
    ASSERT_TRUE(settled(editor));
    juce::StringArray stepped;
    for (int i = 0; i < 3; ++i)
    {
        click(editor, tool->getNextButton());
        // Waits up to 3000 for a non-empty name not seen among the earlier steps.
        editor_test::pumpUntil([&] { return ! stepped.contains(tool->getPresetName()) && tool->getPresetName().isNotEmpty(); }, 3000);
        stepped.add(tool->getPresetName());
    }
    for (const auto& name : stepped)
        EXPECT_TRUE(std::any_of(presets.begin(), presets.end(), [&](const auto& p) { return p.isCurve && p.text.name == name; })) << name;
    EXPECT_EQ(stepped.size(), 3);
    const auto toolImage = editor_test::grabEditorWindow(editor, "factory-library-curve-tool.png", tool->getBounds());
    // More than 4 colours over the name button means its text is drawn.
    EXPECT_GT(editor_test::colourCount(toolImage, editor.getLocalArea(&tool->getNameButton(), tool->getNameButton().getLocalBounds()), 1), 4)
        << "the tool shows the curve's name";
}
