#pragma once

#include "presets/PresetTypes.h"
#include "widgets/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Service
{
class PresetBrowserController;
}

namespace Gui
{
// Where a tag picker's entries live: the sections to show, whether an entry
// is checked, how to toggle it, and the number its button shows.
struct TagCheckboxSource
{
    struct Section
    {
        juce::String title;  // empty: no header
        juce::StringArray tags;
    };

    std::function<std::vector<Section>()> sections;
    std::function<bool(const juce::String& tag)> isChecked;
    std::function<void(const juce::String& tag)> toggle;
    std::function<int()> count;
};

// The browser's filter: "Type" (top-level browser only), "Lane Config" and
// "Sound Character" from the tags of the matching local presets; checking an
// entry changes the controller's query.
TagCheckboxSource makeControllerFilterSource(Service::PresetBrowserController& controller);
std::vector<TagCheckboxSource::Section> buildFilterSections(const Service::PresetBrowserController& controller);

// The edit pane's picker: the tag vocabulary of the preset's kind over a tag
// list. Both are held by reference and must outlive the source.
TagCheckboxSource makeLocalEditSource(juce::StringArray& tags, const Service::PresetType& type);

// A searchable list of checkboxes in titled sections.
class PresetBrowserFilterDropdown : public juce::Component
{
public:
    static constexpr int rowHeight = 26;

    struct Row
    {
        juce::String text;
        bool isHeader = false;
    };

    class Content : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
        void mouseMove(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        void mouseDown(const juce::MouseEvent& event) override;

        const TagCheckboxSource* source = nullptr;
        juce::Point<int> lastPointer { -1, -1 };
        std::vector<Row> rows;
        juce::String filterText;
    };

    explicit PresetBrowserFilterDropdown(TagCheckboxSource source);
    ~PresetBrowserFilterDropdown() override;

    std::function<void()> onChanged;
    std::function<void()> onDismiss;

    // Rebuilds the rows from the source and the filter text.
    void refreshRows();
    // Forgets the filter text and empties the search field without notification.
    void clearFilter();

    const std::vector<Row>& getRows() const noexcept { return content.rows; }
    Content& getContent() noexcept { return content; }
    ui_core::TextEditor& getSearchField() noexcept { return searchField; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void sizeContent();

    TagCheckboxSource source;
    juce::String filterText;
    ui_core::TextEditor searchField { "tagSearch" };
    juce::Viewport viewport;
    Content content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserFilterDropdown)
};

// A button with a label and the number of checked entries, opening the
// dropdown under itself in its own parent.
class PresetBrowserFilterButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    PresetBrowserFilterButton(TagCheckboxSource source, juce::String label);
    ~PresetBrowserFilterButton() override;

    std::function<void()> onChanged;

    void toggleDropdown();
    void closeDropdown();
    void positionDropdown();

    bool isOpen() const noexcept { return open; }
    PresetBrowserFilterDropdown& getDropdown() noexcept { return *dropdown; }
    // The label and, when entries are checked, their number: "Filter (3)".
    juce::String getDisplayText() const;

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    int checkedCount() const;

    TagCheckboxSource source;
    juce::String label;
    std::unique_ptr<PresetBrowserFilterDropdown> dropdown;
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserFilterButton)
};
} // namespace Gui
