#pragma once

#include "browser/LocalBrowserSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Gui
{
// The browser's folder column: "Search Online", in the lane browser "Local",
// then the library's folders as flat indented rows of 28 pixels with their
// counts. Reports clicks by row index; the panel selects.
class PresetBrowserTreeView : public juce::Component
{
public:
    static constexpr int rowHeight = 28;
    static constexpr int countWidth = 40;

    struct Row
    {
        juce::String label;
        juce::String folder;
        Service::PresetType type = Service::PresetType::any;
        int count = 0;
        int depth = 0;
        bool isOnlineRoot = false;
    };

    class Content : public juce::Component
    {
    public:
        std::function<void(int)> onRowClicked, onRowRightClicked;
        const std::vector<Row>* rows = nullptr;
        int selectedRow = 0;

        // Where row i's label and count go at the current width.
        juce::Rectangle<int> labelBounds(int row) const;
        juce::Rectangle<int> countBounds(int row) const;

        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent& event) override;
    };

    PresetBrowserTreeView();
    ~PresetBrowserTreeView() override;

    std::function<void(int)> onRowClicked, onRowRightClicked;

    // Rebuilds the rows; the selection stays on the folder it stood for
    // (none while that folder is not listed).
    void setTree(const Service::FolderTree& tree, int totalCount, bool laneBrowser);
    // Selects the row and remembers the folder it stands for (no range test;
    // -1 selects nothing); repaints.
    void selectRow(int row);
    int getSelectedRow() const noexcept { return content.selectedRow; }
    void setThumbColour(juce::Colour colour);

    const std::vector<Row>& getRows() const noexcept { return rows; }
    Content& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    void resized() override;

private:
    void sizeContent();

    // What the selected row stands for, kept across rebuilds.
    struct SelectedFolder
    {
        bool valid = false;
        bool isOnlineRoot = false;
        Service::PresetType type = Service::PresetType::any;
        juce::String folder;
        bool matches(const Row& row) const
        {
            return valid && row.isOnlineRoot == isOnlineRoot && row.type == type && row.folder == folder;
        }
    };
    SelectedFolder selectedFolder;
    std::vector<Row> rows;
    juce::Viewport viewport;
    Content content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserTreeView)
};
} // namespace Gui
