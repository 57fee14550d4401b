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

    void setTree(const Service::FolderTree& tree, int totalCount, bool laneBrowser);
    // Stores the selected row (no range test) and repaints.
    void selectRow(int row);
    int getSelectedRow() const noexcept { return content.selectedRow; }
    void setThumbColour(juce::Colour colour);

    const std::vector<Row>& getRows() const noexcept { return rows; }
    Content& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    void resized() override;

private:
    void sizeContent();

    std::vector<Row> rows;
    juce::Viewport viewport;
    Content content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserTreeView)
};
} // namespace Gui
