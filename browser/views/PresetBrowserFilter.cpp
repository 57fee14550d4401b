/*
 * Turns two kinds of tag lists into TagCheckboxSource callbacks and shows them in a searchable
 * checkbox dropdown opened by a button. makeControllerFilterSource reads and changes the
 * controller's query. makeLocalEditSource works on a caller-owned tag list. The button keeps one
 * copy of the source for its count and hands another to the dropdown. The dropdown's Content reads
 * that copy through a pointer. toggleDropdown rebuilds and places the dropdown inside the button's
 * parent. A click on a row toggles the tag through the source, then fires the dropdown's
 * onChanged, which the button sets to rebuild, reposition, repaint and pass the change on.
 */
#include "browser/views/PresetBrowserFilter.h"

#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "browser/TagVocabulary.h"
#include "browser/TextCase.h"
#include "browser/views/PresetBrowserLook.h"
#include "widgets/DesignTokens.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

#include <algorithm>

namespace Gui
{
namespace
{
const juce::String fullPatchEntry { "Full Patch" };
const juce::String transferFunctionEntry { "Transfer Function" };

// The match is exact and case-sensitive. "QVX" and "Single" never reach this check because
// isHiddenFacet skips them first, so Lane Config can only hold "Blend", "Scan" and "Series".
bool isLaneConfigTag(const juce::String& tag)
{
    return tag == "QVX" || tag == "Blend" || tag == "Scan" || tag == "Series" || tag == "Single";
}

// Case is ignored here, so "single" is hidden as well as "Single".
bool isHiddenFacet(const juce::String& tag)
{
    using Service::TextCase::equalsIgnoreCase;
    return equalsIgnoreCase(tag, "QVX") || equalsIgnoreCase(tag, "Single") || equalsIgnoreCase(tag, transferFunctionEntry);
}

void recompute(Service::PresetBrowserController& controller)
{
    // The query is re-run against whichever source the browser currently shows.
    if (controller.onlineMode)
        controller.refreshOnlineResults();
    else
        controller.refresh();
}
} // namespace

// Sections come in a fixed order (Type, Lane Config, Sound Character), and empty ones are left
// out. Without a library, only Type can appear, and only when kind is 0. Tags keep the order
// countTags returns them in.
std::vector<TagCheckboxSource::Section> buildFilterSections(const Service::PresetBrowserController& controller)
{
    std::vector<TagCheckboxSource::Section> sections;
    if (controller.kind == 0)
        sections.push_back({ "Type", { fullPatchEntry, transferFunctionEntry } });

    TagCheckboxSource::Section laneConfig { "Lane Config", {} };
    TagCheckboxSource::Section character { "Sound Character", {} };
    if (controller.library != nullptr)
    {
        for (const auto& facet : controller.countTags())
        {
            if (isHiddenFacet(facet.tag))
                continue;
            (isLaneConfigTag(facet.tag) ? laneConfig : character).tags.add(facet.tag);
        }
    }
    if (!laneConfig.tags.isEmpty())
        sections.push_back(std::move(laneConfig));
    if (!character.tags.isEmpty())
        sections.push_back(std::move(character));
    return sections;
}

TagCheckboxSource makeControllerFilterSource(Service::PresetBrowserController& controller)
{
    TagCheckboxSource source;
    // The lambdas keep a raw pointer, so the controller must outlive every copy of this source.
    auto* c = &controller;
    source.sections = [c] { return buildFilterSections(*c); };
    // The two Type entries map to typeFilter values 1 and 2. Because typeFilter holds one value,
    // at most one of them is checked at a time.
    source.isChecked = [c](const juce::String& tag) {
        if (tag == fullPatchEntry)
            return c->query.typeFilter == 1;
        if (tag == transferFunctionEntry)
            return c->query.typeFilter == 2;
        return c->isTagSelected(tag);
    };
    source.toggle = [c](const juce::String& tag) {
        // Clicking the entry that is on sets typeFilter back to 0, and clicking the other one
        // switches to it. When kind is 1, Full Patch cannot be chosen, and Transfer Function
        // cannot be unticked once it is set.
        if (tag == fullPatchEntry)
        {
            if (c->kind == 1)
                return;
            c->query.typeFilter = c->query.typeFilter == 1 ? 0 : 1;
            recompute(*c);
        }
        else if (tag == transferFunctionEntry)
        {
            if (c->kind == 1 && c->query.typeFilter == 2)
                return;
            c->query.typeFilter = c->query.typeFilter == 2 ? 0 : 2;
            recompute(*c);
        }
        else
        {
            // Other tags go straight to the controller's own toggle, with no recompute here.
            c->toggleTag(tag);
        }
    };
    // The lane browser's curve filter is fixed and offers no "Type" entry to
    // untick, so it is not counted there.
    source.count = [c] { return (c->kind != 1 && c->query.typeFilter != 0 ? 1 : 0) + c->query.tags.size(); };
    return source;
}

// Holds pointers to both arguments; the list and type are read live on every call.
TagCheckboxSource makeLocalEditSource(juce::StringArray& tags, const Service::PresetType& type)
{
    TagCheckboxSource source;
    auto* list = &tags;
    const auto* kind = &type;
    // One section with an empty title, so the dropdown draws no header row.
    source.sections = [kind] { return std::vector<TagCheckboxSource::Section> { { {}, TagVocabulary::getTags(*kind) } }; };
    // StringArray::contains compares case-sensitively by default, so the tag list has to use the
    // vocabulary's spelling.
    source.isChecked = [list](const juce::String& tag) { return list->contains(tag); };
    source.toggle = [list](const juce::String& tag) {
        if (list->contains(tag))
            list->removeString(tag);
        else
            list->add(tag);
    };
    source.count = [list] { return list->size(); };
    return source;
}

//==============================================================================
PresetBrowserFilterDropdown::PresetBrowserFilterDropdown(TagCheckboxSource s) : source(std::move(s))
{
    const auto& p = ui_core::getThemePalette();
    searchField.setStyle(ui_core::makeTextEditorStyle());
    searchField.setTextToShowWhenEmpty("Search tags...", p[11]);
    // Each keystroke trims the text and rebuilds the rows.
    searchField.onTextChange = [this] {
        filterText = searchField.getText().trim();
        refreshRows();
    };
    // The first Escape clears the search and rebuilds the rows through the notified text change; a
    // second Escape on an empty field dismisses the dropdown.
    searchField.onEscapePressed = [this] {
        if (searchField.getText().isNotEmpty())
            searchField.setText({}, true);
        else if (onDismiss)
            onDismiss();
    };
    addAndMakeVisible(searchField);

    viewport.setScrollBarsShown(true, false);
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, p[18]);
    // The viewport does not own the content; the content is a member of this dropdown.
    viewport.setViewedComponent(&content, false);
    addAndMakeVisible(viewport);
    // Points at this dropdown's own copy of the source, which lives as long as the content does.
    content.source = &source;
}

PresetBrowserFilterDropdown::~PresetBrowserFilterDropdown()
{
    // The content is declared after the viewport and is destroyed first, so it is detached here to
    // keep the viewport from holding a component that is already gone.
    viewport.setViewedComponent(nullptr, false);
}

// The text is set without notification, so the rows are not rebuilt; toggleDropdown calls
// refreshRows right after.
void PresetBrowserFilterDropdown::clearFilter()
{
    filterText.clear();
    searchField.setText({}, false);
}

void PresetBrowserFilterDropdown::refreshRows()
{
    auto& rows = content.rows;
    rows.clear();
    content.filterText = filterText;
    // Filtering keeps tags that contain the search text ignoring case. For example, "wa" against
    // Warm, Wide and Dark keeps only Warm, together with its section header.
    const auto needle = Service::TextCase::toLowerCase(filterText);
    if (source.sections)
    {
        for (const auto& section : source.sections())
        {
            juce::StringArray kept;
            for (const auto& tag : section.tags)
                if (needle.isEmpty() || Service::TextCase::toLowerCase(tag).contains(needle))
                    kept.add(tag);
            // A section with no matching tags loses its header too.
            if (kept.isEmpty())
                continue;
            if (section.title.isNotEmpty())
                rows.push_back({ section.title, true });
            for (const auto& tag : kept)
                rows.push_back({ tag, false });
        }
    }
    // "No matches" is added as a header so it has no checkbox and ignores clicks. An empty source
    // with no search text shows no rows at all.
    if (rows.empty() && filterText.isNotEmpty())
        rows.push_back({ "No matches", true });
    sizeContent();
    content.repaint();
}

void PresetBrowserFilterDropdown::sizeContent()
{
    // The width leaves room for the vertical scrollbar, and the height is 26 per row; for example,
    // 5 rows give 130.
    content.setSize(std::max(0, viewport.getWidth() - viewport.getScrollBarThickness()),
                    rowHeight * static_cast<int>(content.rows.size()));
}

void PresetBrowserFilterDropdown::paint(juce::Graphics& g)
{
    const auto& p = ui_core::getThemePalette();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(p[1]);
    g.fillRoundedRectangle(bounds, 6.0f);
    g.setColour(p[17]);
    g.drawRoundedRectangle(bounds.reduced(0.5f), 6.0f, 1.0f);
}

void PresetBrowserFilterDropdown::resized()
{
    const int w = getWidth(), h = getHeight();
    // The search field is at most 22 tall at the top, and the list fills from y 30 down to 4
    // pixels above the bottom.
    searchField.setBounds(6, 4, std::max(0, w - 12), std::max(0, std::min(h - 8, 22)));
    viewport.setBounds(0, 30, w, std::max(0, h - 4 - 30));
    sizeContent();
}

void PresetBrowserFilterDropdown::Content::paint(juce::Graphics& g)
{
    const auto& p = ui_core::getThemePalette();
    const int w = getWidth();
    g.setFont(browserSmallFont());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int y = rowHeight * static_cast<int>(i);
        const auto& row = rows[i];
        if (row.isHeader)
        {
            g.setColour(p[11]);
            g.drawText(row.text, juce::Rectangle<int> { 10, y, std::max(0, w - 20), rowHeight }, juce::Justification::centredLeft, true);
            continue;
        }
        // Header rows return earlier without asking the source, so only tag rows are checked.
        const bool checked = source != nullptr && source->isChecked && source->isChecked(row.text);
        const juce::Rectangle<int> rowArea(0, y, w, rowHeight);
        if (rowArea.contains(lastPointer))
        {
            g.setColour(p[8].withAlpha(static_cast<juce::uint8>(13)));
            g.fillRect(rowArea);
        }
        g.setColour(checked ? p[45] : p[17]);
        // The 12-pixel box starts at y + 7, which centres it in the 26-pixel row. When checked, an
        // 8-pixel square fills it, inset by 2.
        g.drawRoundedRectangle(juce::Rectangle<float>(10.0f, static_cast<float>(y + 7), 12.0f, 12.0f), 2.0f, 1.0f);
        if (checked)
        {
            g.setColour(p[45]);
            g.fillRoundedRectangle(juce::Rectangle<float>(12.0f, static_cast<float>(y + 9), 8.0f, 8.0f), 1.0f);
        }
        g.setColour(p[8]);
        g.drawText(row.text, juce::Rectangle<int> { 30, y, std::max(0, w - 20 - 12 - 8), rowHeight }, juce::Justification::centredLeft, true);
    }
}

void PresetBrowserFilterDropdown::Content::mouseMove(const juce::MouseEvent& event)
{
    // Every move repaints so the highlighted row follows the pointer.
    lastPointer = event.getPosition();
    repaint();
}

void PresetBrowserFilterDropdown::Content::mouseExit(const juce::MouseEvent&)
{
    // (-1, -1) lies outside every row, so no row stays highlighted.
    lastPointer = { -1, -1 };
    repaint();
}

void PresetBrowserFilterDropdown::Content::mouseDown(const juce::MouseEvent& event)
{
    const int index = event.getPosition().y / rowHeight;
    // Clicks above the first row, below the last row or on a header row do nothing.
    if (event.getPosition().y < 0 || index >= static_cast<int>(rows.size()) || rows[size_t(index)].isHeader)
        return;
    const auto tag = rows[size_t(index)].text;
    if (source != nullptr && source->toggle)
        source->toggle(tag);
    repaint();
    // Notifies the owning dropdown, which the filter button set up to rebuild rows and refresh its
    // count.
    if (auto* dropdown = findParentComponentOfClass<PresetBrowserFilterDropdown>())
        if (dropdown->onChanged)
            dropdown->onChanged();
}

//==============================================================================
PresetBrowserFilterButton::PresetBrowserFilterButton(TagCheckboxSource s, juce::String buttonLabel)
    : source(s), label(std::move(buttonLabel)), dropdown(std::make_unique<PresetBrowserFilterDropdown>(std::move(s)))
{
    // Clicks stay on the button itself and never go to child components.
    setInterceptsMouseClicks(true, false);
}

PresetBrowserFilterButton::~PresetBrowserFilterButton()
{
    // The dropdown may still be a child of the parent, so it is removed there before the
    // unique_ptr deletes it.
    closeDropdown();
}

int PresetBrowserFilterButton::checkedCount() const
{
    return source.count ? source.count() : 0;
}

juce::String PresetBrowserFilterButton::getDisplayText() const
{
    const int n = checkedCount();
    return n > 0 ? label + " (" + juce::String(n) + ")" : label;
}

// Opening without a parent does nothing, because the dropdown is placed in the parent so it can
// extend past the button.
void PresetBrowserFilterButton::toggleDropdown()
{
    if (open)
    {
        closeDropdown();
        return;
    }
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // The rows are rebuilt before positioning because the dropdown's height depends on how many
    // rows there are.
    dropdown->clearFilter();
    dropdown->refreshRows();
    positionDropdown();
    // A toggle can change the rows (counts and sections come from the source), so each change
    // rebuilds and re-places the dropdown before passing it on.
    dropdown->onChanged = [this] {
        dropdown->refreshRows();
        positionDropdown();
        repaint();
        if (onChanged)
            onChanged();
    };
    dropdown->onDismiss = [this] {
        closeDropdown();
        repaint();
    };
    parent->addAndMakeVisible(*dropdown);
    // Brought to the front without taking focus; the search field takes focus below, and only once
    // it is on screen.
    dropdown->toFront(false);
    open = true;
    if (dropdown->isShowing())
        dropdown->getSearchField().grabKeyboardFocus();
}

void PresetBrowserFilterButton::closeDropdown()
{
    // Safe to call when closed; the dropdown is only detached, never deleted.
    if (!open)
        return;
    if (auto* parent = dropdown->getParentComponent())
        parent->removeChildComponent(dropdown.get());
    open = false;
}

void PresetBrowserFilterButton::positionDropdown()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const auto b = getBounds();
    const int top = b.getBottom() + 4;
    const int rowsHeight = PresetBrowserFilterDropdown::rowHeight * static_cast<int>(dropdown->getRows().size());
    // The height fits the rows plus 34 pixels for the search strip, with at most 300, at most the
    // room left in the parent, and always at least 80. For example, 6 rows give 156 + 34 = 190,
    // and 20 rows are capped at 300.
    const int height = std::max(80, std::min(parent->getHeight() - top - 4, std::min(rowsHeight + 34, 300)));
    // The dropdown is 136 wide, right-aligned with the button and placed 4 pixels under it.
    dropdown->setBounds(b.getRight() - 136, top, 136, height);
}

void PresetBrowserFilterButton::paint(juce::Graphics& g)
{
    const auto& p = ui_core::getThemePalette();
    const int n = checkedCount();
    const bool hover = isMouseOver();
    juce::Colour textColour;
    // With nothing checked the button uses the shared frame; otherwise an accent fill and border
    // show an active filter, stronger on hover.
    if (n <= 0)
    {
        textColour = paintBrowserButtonFrame(g, getWidth(), getHeight(), hover);
    }
    else
    {
        const auto bounds = getLocalBounds().toFloat();
        const float radius = ui_core::getRadiusTokens()[3];
        g.setColour(p[45].withAlpha(hover ? 0.25f : 0.15f));
        g.fillRoundedRectangle(bounds, radius);
        g.setColour(p[45].withAlpha(hover ? 0.6f : 0.4f));
        g.drawRoundedRectangle(bounds.reduced(0.5f), radius, 1.0f);
        textColour = hover ? p[46] : p[45];
    }
    drawBrowserButtonText(g, getDisplayText(), { 8, 0, std::max(0, getWidth() - 16), getHeight() },
                          juce::Justification::centred, textColour);
}

void PresetBrowserFilterButton::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void PresetBrowserFilterButton::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void PresetBrowserFilterButton::mouseDown(const juce::MouseEvent&)
{
    toggleDropdown();
}
} // namespace Gui
