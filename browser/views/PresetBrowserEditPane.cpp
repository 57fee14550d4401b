/*
 * Edits the selected preset's metadata in a small form: loadSelection copies the controller's
 * selected item into the fields and a local tag list, and save sends them back through
 * saveSelectedMetadata. The tags button edits that local tag list directly through a source made
 * by makeLocalEditSource, so the list and the preset type must live as long as the button does. In
 * publish mode, save first runs publishCheckMessage and shows any message under the buttons. After
 * that, each tag or description change calls recheckError, which removes the message once the
 * check passes.
 */
#include "browser/views/PresetBrowserEditPane.h"

#include "browser/PresetBrowserController.h"
#include "browser/TagVocabulary.h"
#include "browser/TextCase.h"
#include "browser/views/PresetBrowserLook.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
namespace
{
// Height kept free under the buttons for the two-line publish error; reserved only in publish
// mode.
constexpr int errorRoom = 32;
}

PresetBrowserEditPane::PresetBrowserEditPane(Service::PresetBrowserController& c)
    : controller(c), tagsButton(makeLocalEditSource(tags, type), "Tags")
{
    // The description wraps words and takes Return as a newline instead of finishing the edit.
    descEdit.setMultiLine(true, true);
    descEdit.setReturnKeyStartsNewLine(true);
    // Escape goes on to the panel, which leaves edit mode.
    for (auto* field : { &nameEdit, &authorEdit, &descEdit })
        field->setEscapeAndReturnKeysConsumed(false);
    styleChildren();
    for (auto* field : { &nameEdit, &authorEdit })
        addAndMakeVisible(*field);

    tagsButton.setTooltip("Select tags for this preset.");
    tagsButton.onChanged = [this] { recheckError(); };
    addAndMakeVisible(tagsButton);

    descEdit.onTextChange = [this] { recheckError(); };
    addAndMakeVisible(descEdit);

    saveBtn.setText("Save");
    saveBtn.onClick = [this] { save(); };
    addAndMakeVisible(saveBtn);
    cancelBtn.setText("Cancel");
    cancelBtn.onClick = [this] {
        if (onCancelled)
            onCancelled();
    };
    addAndMakeVisible(cancelBtn);
}

PresetBrowserEditPane::~PresetBrowserEditPane() = default;

void PresetBrowserEditPane::styleChildren()
{
    const auto& p = ui_core::getThemePalette();
    const auto fieldStyle = ui_core::makeTextEditorStyle();
    nameEdit.setStyle(fieldStyle);
    authorEdit.setStyle(fieldStyle);
    // The name and artist fields show placeholder text while they are empty.
    nameEdit.setTextToShowWhenEmpty("Title", p[11]);
    authorEdit.setTextToShowWhenEmpty("Artist", p[11]);

    auto descStyle = fieldStyle;
    descStyle.multiLine = true;
    descStyle.justification = juce::Justification::topLeft;
    descStyle.minimumHeight = 60;
    descStyle.scrollBarThumbColour = p[18];
    descEdit.setStyle(descStyle);

    const auto buttonStyle = ui_core::makeTextButtonStyle();
    saveBtn.setStyle(buttonStyle);
    cancelBtn.setStyle(buttonStyle);
}

void PresetBrowserEditPane::applyTheme()
{
    styleChildren();
    repaint();
}

// Nothing happens when the mode is unchanged. Otherwise the button text changes, any old error
// goes, and resized adds or removes the error room.
void PresetBrowserEditPane::setPublishMode(bool shouldPublish)
{
    if (shouldPublish == publishMode)
        return;
    publishMode = shouldPublish;
    saveBtn.setText(publishMode ? "Publish" : "Save");
    errorText.clear();
    resized();
    repaint();
}

void PresetBrowserEditPane::loadSelection()
{
    // With no selection the fields keep whatever they held before.
    const auto* selected = controller.getSelectedItem();
    if (selected == nullptr)
        return;
    const auto item = *selected;

    nameEdit.setText(item.name, false);
    authorEdit.setText(item.artist, false);
    type = item.type;

    // Each stored tag is trimmed and matched against the type's vocabulary ignoring case, and the
    // vocabulary's own spelling is kept, so " warm" can become "Warm". Tags not in the vocabulary
    // are dropped.
    tags.clear();
    const auto vocabulary = TagVocabulary::getTags(type);
    for (const auto& own : item.tags)
    {
        const auto trimmed = own.trim();
        for (const auto& entry : vocabulary)
        {
            if (Service::TextCase::equalsIgnoreCase(entry, trimmed))
            {
                tags.add(entry);
                break;
            }
        }
    }
    // A plugin preset with no matching tags falls back to the lane-config names among its derived
    // tags.
    if (tags.isEmpty() && item.type == Service::PresetType::plugin)
        for (const auto& derived : item.derivedTags)
            if (derived == "Single" || derived == "Blend" || derived == "Scan" || derived == "Series")
                tags.add(derived);

    tagsButton.repaint();
    descEdit.setText(item.description, false);
    // Focus can only be taken once the editor is on screen.
    if (nameEdit.isShowing())
        nameEdit.grabKeyboardFocus();
    errorText.clear();
    repaint();
}

juce::String PresetBrowserEditPane::publishCheckMessage() const
{
    // Whitespace alone does not count as a description.
    const bool noDescription = descEdit.getText().trim().isEmpty();
    const bool noTags = tags.isEmpty();
    if (noDescription && noTags)
        return "Please add tags and description before publishing so people can discover your preset.";
    if (noTags)
        return "Please add tags before publishing so people can discover your preset.";
    if (noDescription)
        return "Please add a description before publishing so people can discover your preset.";
    return {};
}

void PresetBrowserEditPane::save()
{
    if (publishMode)
    {
        // Any missing tags or description block the save and leave the message showing, with
        // nothing sent to the controller.
        const auto message = publishCheckMessage();
        if (message.isNotEmpty())
        {
            errorText = message;
            repaint();
            return;
        }
    }
    errorText.clear();

    Service::PresetBrowserController::MetadataEdit edit;
    // Name and artist are trimmed but the description is kept exactly as typed; tags are stored as
    // one comma-separated string.
    edit.name = nameEdit.getText().trim();
    edit.description = descEdit.getText();
    edit.tags = tags.joinIntoString(", ");
    edit.artist = authorEdit.getText().trim();
    // onSaved fires only when the controller reports the save succeeded.
    if (controller.saveSelectedMetadata(edit) && onSaved)
        onSaved();
}

void PresetBrowserEditPane::recheckError()
{
    // Typing never adds a new error here; it only clears the current one once every check passes.
    if (errorText.isNotEmpty() && publishCheckMessage().isEmpty())
    {
        errorText.clear();
        repaint();
    }
}

void PresetBrowserEditPane::resized()
{
    // With a width of 416, inner is 400 wide: Save and Cancel get (400 - 4) / 2 = 198 each, the
    // name field round(388 * 0.4) = 155, and the artist field 116. The tags button takes the
    // remaining 239 - 116 - 6 = 117.
    auto inner = juce::Rectangle<int>(8, 8, std::max(0, getWidth() - 16), std::max(0, getHeight() - 16));
    if (publishMode)
    {
        inner.removeFromBottom(errorRoom);
        inner.removeFromBottom(4);
    }
    const int innerWidth = inner.getWidth();
    auto buttons = inner.removeFromBottom(26);
    saveBtn.setBounds(buttons.removeFromLeft(std::max(0, (innerWidth - 4) / 2)));
    buttons.removeFromLeft(4);
    cancelBtn.setBounds(buttons);
    inner.removeFromBottom(4);

    auto top = inner.removeFromTop(26);
    nameEdit.setBounds(top.removeFromLeft(juce::roundToInt(std::max(0, innerWidth - 12) * 0.4)));
    top.removeFromLeft(6);
    authorEdit.setBounds(top.removeFromLeft(std::min(top.getWidth(), juce::roundToInt(std::max(0, innerWidth - 12) * 0.3))));
    top.removeFromLeft(6);
    tagsButton.setBounds(top);

    // These 20 pixels leave the strip at y 40 (8 + 26 + 6) where paint draws the 14-pixel
    // "Description" label.
    inner.removeFromTop(6);
    inner.removeFromTop(14);
    descEdit.setBounds(inner);
}

void PresetBrowserEditPane::paint(juce::Graphics& g)
{
    const auto& p = ui_core::getThemePalette();
    const int w = getWidth();
    g.setFont(browserSmallFont());
    g.setColour(p[11]);
    g.drawText("Description", juce::Rectangle<int> { 8, 40, std::max(0, w - 16), 14 }, juce::Justification::centredLeft, true);

    if (errorText.isNotEmpty())
    {
        // The error sits under the buttons, in the room resized reserved, drawn on at most two
        // lines at full size.
        const int top = saveBtn.getBottom() + 4;
        const juce::Rectangle<int> area(8, top, std::max(0, w - 16), std::max(0, getHeight() - 8 - top));
        g.setColour(juce::Colour(0xffcc4444));
        g.drawFittedText(errorText, area, juce::Justification::centredLeft, 2, 1.0f);
    }
}
} // namespace Gui
