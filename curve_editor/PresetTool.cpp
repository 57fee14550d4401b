/*
 * Builds a row of preset controls: two stacked arrows, a name button, a hidden search field in the
 * name's place and a save button. Each control forwards to a public std::function that the owner
 * may leave empty. activate shows the selected lane's preset name and enables the buttons.
 * deactivate leaves search mode, drops every callback and disables them. setSearchMode swaps the
 * name button and the search field within the same bounds and lays the row out again.
 */
#include "curve_editor/PresetTool.h"

#include "widgets/SearchField.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

#include <algorithm>

namespace transfer_function_editor
{
namespace
{
// Outline icon handed to the save button's setIcon.
const char* const floppyDiskSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none">)"
    R"(<path d="M5 3.5 H16.5 L20.5 7.5 V19 A1.5 1.5 0 0 1 19 20.5 H5 A1.5 1.5 0 0 1 3.5 19 V5 A1.5 1.5 0 0 1 5 3.5 Z" )"
    R"(stroke="#000000" stroke-width="1.5" stroke-linejoin="round" fill="none"/>)"
    R"(<path d="M7.5 3.5 V8.5 H15 V3.5" stroke="#000000" stroke-width="1.5" stroke-linejoin="round" fill="none"/>)"
    R"(<path d="M7 20.5 V14 H17 V20.5" stroke="#000000" stroke-width="1.5" stroke-linejoin="round" fill="none"/></svg>)";

ui_core::TextButton::Style nameButtonStyle()
{
    auto style = ui_core::makeTextButtonStyle();
    // Only the name button's border colours, on and while hovered, differ from the default text
    // button style.
    const auto accent = ui_core::getThemePalette()[25];
    style.borderOnColour = accent;
    style.borderOnHoverColour = accent;
    return style;
}
} // namespace

PresetTool::PresetTool(Controllers::CurveEditorController& c) : EditingToolBase(c)
{
    previousButton = ui_core::makePreviousPresetButton();
    // The callback is checked at click time, so a click after deactivate, which clears it, does
    // nothing.
    previousButton->onClick = [this] { if (onPreviousPreset) onPreviousPreset(); };
    addAndMakeVisible(*previousButton);
    nextButton = ui_core::makeNextPresetButton();
    nextButton->onClick = [this] { if (onNextPreset) onNextPreset(); };
    addAndMakeVisible(*nextButton);

    nameButton = std::make_unique<ui_core::TextButton>("presetName");
    nameButton->setText(noPresetText);
    nameButton->setTooltip("Browse Curve Presets");
    nameButton->onClick = [this] { if (onBrowsePresets) onBrowsePresets(); };
    addAndMakeVisible(*nameButton);

    searchField = std::make_unique<ui_core::TextEditor>("lanePresetSearch");
    // Fires on every edit with the whole current text.
    searchField->onTextChange = [this] { if (onSearchTextChanged) onSearchTextChanged(searchField->getText()); };
    // Added hidden; only search mode makes it visible.
    addChildComponent(*searchField);

    saveButton = std::make_unique<ui_core::IconButton>("saveCurve");
    saveButton->setIcon(floppyDiskSvg);
    saveButton->setTooltip("Save Transfer Function");
    saveButton->onClick = [this] { if (onSaveCurve) onSaveCurve(); };
    addAndMakeVisible(*saveButton);

    applyStyles();
}

PresetTool::~PresetTool() = default;

void PresetTool::applyStyles()
{
    previousButton->setStyle(ui_core::makeNavIconButtonStyle());
    nextButton->setStyle(ui_core::makeNavIconButtonStyle());
    nameButton->setStyle(nameButtonStyle());
    saveButton->setStyle(ui_core::makeToolIconButtonStyle());
    ui_core::styleSearchField(*searchField);
}

void PresetTool::refreshStyle()
{
    applyStyles();
    repaint();
}

void PresetTool::resized()
{
    const int width = getWidth();
    // Layout: the height is capped at 32 and the row starts 9 pixels in. take hands out up to the
    // wanted width from the left and shrinks to 0 once the width runs out. With a width of 300,
    // the arrows take 9 to 34, a gap brings x to 38, the name takes 228 up to 266, a gap brings x
    // to 270, and save takes 270 to 294, leaving a 6-pixel margin.
    const int h = std::min(getHeight(), 32);
    int x = std::min(width, 9);
    auto take = [&](int wanted)
    {
        const int w = std::clamp(width - x, 0, wanted);
        const int at = x;
        x += w;
        return std::pair<int, int>(at, w);
    };

    const auto [arrowX, arrowW] = take(25);
    // At a height of 32 the two 10-pixel arrows sit at y 3 and y 18.
    previousButton->setBounds(arrowX, (h - 25) / 2, arrowW, 10);
    nextButton->setBounds(arrowX, (h - 25) / 2 + 15, arrowW, 10);
    take(4);
    // What remains after the fixed parts on the right goes to the name.
    const int nameWidth = std::max(width - x - 4 - 24 - 6, 0);
    const auto [nameX, nameW] = take(nameWidth);
    nameButton->setBounds(nameX, 0, nameW, h);
    // The name and the search field share bounds because only one of them is visible.
    searchField->setBounds(nameX, 0, nameW, h);
    take(4);
    const auto [saveX, saveW] = take(24);
    saveButton->setBounds(saveX, (h - 24) / 2, saveW, 24);
}

juce::String PresetTool::presetNameFromPath(const juce::String& path)
{
    if (path.isEmpty())
        return {};
    // Each lastIndexOfChar gives -1 when that separator is absent, so a bare file name is kept
    // whole; "a/b\\c.curve" gives "c".
    const int slash = std::max(path.lastIndexOfChar('\\'), path.lastIndexOfChar('/'));
    auto name = path.substring(slash + 1);
    const int dot = name.lastIndexOfChar('.');
    // The dot > 0 test keeps a name that starts with its only dot, such as ".curve", unchanged.
    if (dot > 0)
        name = name.substring(0, dot);
    return name;
}

void PresetTool::activate(const Snapshot& snapshot)
{
    const int lane = snapshot.selectedLane;
    // An out-of-range selected lane leaves the previously shown name.
    if (lane >= 0 && lane < static_cast<int>(snapshot.lanes.size()))
        setPresetName(presetNameFromPath(snapshot.lanes[static_cast<size_t>(lane)].presetSourcePath));
    for (auto* b : { static_cast<juce::Component*>(previousButton.get()), static_cast<juce::Component*>(nextButton.get()),
                     static_cast<juce::Component*>(nameButton.get()), static_cast<juce::Component*>(saveButton.get()) })
        b->setEnabled(true);
}

void PresetTool::deactivate()
{
    setSearchMode(false);
    onSearchTextChanged = nullptr;
    // The search field's key callbacks are dropped along with the tool's own, so a hidden field
    // reports nothing.
    searchField->onEscapePressed = nullptr;
    searchField->onUpPressed = nullptr;
    searchField->onDownPressed = nullptr;
    for (auto* b : { static_cast<juce::Component*>(previousButton.get()), static_cast<juce::Component*>(nextButton.get()),
                     static_cast<juce::Component*>(nameButton.get()), static_cast<juce::Component*>(saveButton.get()) })
        b->setEnabled(false);
    onPreviousPreset = nullptr;
    onNextPreset = nullptr;
    onBrowsePresets = nullptr;
    onSaveCurve = nullptr;
}

void PresetTool::setSearchMode(bool on)
{
    // Repeating the current mode returns early, so the field is cleared and focused only on
    // entering search mode.
    if (on == searchMode)
        return;
    searchMode = on;
    if (on)
    {
        nameButton->setVisible(false);
        searchField->clear();
        searchField->setVisible(true);
        // Focus is taken only while the field is actually on screen.
        if (searchField->isShowing())
            searchField->grabKeyboardFocus();
    }
    else
    {
        searchField->setVisible(false);
        nameButton->setVisible(true);
    }
    resized();
}

void PresetTool::setOnSearchTextChanged(std::function<void(const juce::String&)> callback)
{
    onSearchTextChanged = std::move(callback);
}

void PresetTool::setSearchNavigationCallbacks(std::function<void()> up, std::function<void()> down)
{
    searchField->onUpPressed = std::move(up);
    searchField->onDownPressed = std::move(down);
}

void PresetTool::setOnSearchEscape(std::function<void()> callback)
{
    searchField->onEscapePressed = std::move(callback);
}

void PresetTool::setPresetName(const juce::String& name)
{
    presetName = name;
    // An empty name shows the placeholder text, but presetName stays empty, so the tooltip goes
    // back to the browse hint.
    nameButton->setText(name.isEmpty() ? juce::String(noPresetText) : name);
    updatePresetTooltip();
}

void PresetTool::setPresetAuthor(const juce::String& author)
{
    presetAuthor = author;
    updatePresetTooltip();
}

void PresetTool::updatePresetTooltip()
{
    if (presetName.isEmpty())
        nameButton->setTooltip("Browse Curve Presets");
    else
        nameButton->setTooltip("Curve Preset: " + presetName + (presetAuthor.isNotEmpty() ? " by " + presetAuthor : juce::String()));
}
} // namespace transfer_function_editor
