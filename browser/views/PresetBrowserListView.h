#pragma once

#include "browser/BrowserItem.h"
#include "browser/BrowserRows.h"
#include "widgets/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Service
{
class PresetBrowserController;
}

namespace Gui
{
// The controller's results as 32-pixel rows in a scrolling viewport: name,
// artist, the selected local row's edit, delete and publish icons and every
// online row's download icon; an empty message with buttons to search online,
// locally or to retry. Reports clicks by row index; never changes the
// controller itself.
class PresetBrowserListView : public juce::Component
{
public:
    static constexpr int rowHeight = 32;
    static constexpr int slotWidth = 28;
    static constexpr int emptyButtonGap = 8;  // between the empty message and its buttons
    // The mark and colour of a row whose file could not be read.
    static constexpr const char* unreadableMark = "Unreadable";
    static constexpr juce::uint32 unreadableColour = 0xffcc4444;

    enum class HoverTarget : std::uint8_t
    {
        none = 0,
        edit = 1,
        remove = 2,
        download = 3,
        publish = 4
    };

    // The catalogue's sync states as the editor passes them on.
    enum SyncState : std::uint8_t
    {
        idle = 0,
        syncing = 1,
        failed = 2,
        offline = 3
    };

    // Icons in the content's order: edit, delete, edit hover, delete hover,
    // download, download hover, publish, publish hover.
    using Icons = std::array<const juce::Drawable*, 8>;

    class Content : public juce::Component, public juce::TooltipClient
    {
    public:
        std::function<void(int)> onRowClicked, onRowDoubleClicked, onEditClicked, onDeleteClicked,
            onDownloadClicked, onPublishClicked, onRowRightClicked;

        void setModel(const Service::BrowserRows* results,
                      const Service::PresetBrowserController* controller,
                      const Icons& icons);

        // The icon under a point of the content, by the row it lies in.
        HoverTarget targetAt(juce::Point<int> position) const;
        HoverTarget getHoverTarget() const noexcept { return hoverTarget; }
        // The row under the last pointer position, or -1.
        int getHoveredRow() const;
        int numRows() const;
        // What an empty list says: "No presets found", or online "Connecting..."
        // or "Can't connect right now".
        juce::String getEmptyMessage() const;

        void paint(juce::Graphics& g) override;
        void mouseMove(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDoubleClick(const juce::MouseEvent& event) override;
        juce::String getTooltip() override;

        std::uint8_t syncState = idle;

    private:
        void paintRow(juce::Graphics& g, int row, int selected) const;
        static bool canPublish(const Service::BrowserItem& item);

        const Service::BrowserRows* results = nullptr;
        const Service::PresetBrowserController* controller = nullptr;
        Icons icons {};
        HoverTarget hoverTarget = HoverTarget::none;
        juce::Point<int> lastPointer { -1, -1 };
    };

    explicit PresetBrowserListView(Service::PresetBrowserController& controller);
    ~PresetBrowserListView() override;

    std::function<void(int)> onRowClicked, onRowDoubleClicked, onEditClicked, onDeleteClicked, onDownloadClicked,
        onPublishClicked, onRowRightClicked;
    std::function<void()> onSearchOnline, onSearchLocal, onRetry;

    void wireCallbacks();
    void updateContent();
    void applyTheme();
    void setSyncState(int state);
    int getSyncState() const noexcept { return syncState; }
    int getHoveredRow() const;
    HoverTarget getHoverTarget() const noexcept { return content.getHoverTarget(); }

    // Shows the empty-state buttons that fit the mode, sync state, results and text.
    void updateEmptyState();
    void layoutEmptyStateButtons();

    // Scrolls the viewport so that the row is visible.
    void scrollToRow(int row);

    Content& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    ui_core::TextButton& getSearchOnlineButton() noexcept { return searchOnlineBtn; }
    ui_core::TextButton& getSearchLocalButton() noexcept { return searchLocalBtn; }
    ui_core::TextButton& getRetryButton() noexcept { return retryBtn; }

    void resized() override;

private:
    void makeIcons();
    void sizeContent();

    Service::PresetBrowserController& controller;
    juce::Viewport viewport;
    Content content;
    std::array<std::unique_ptr<juce::Drawable>, 8> icons;
    ui_core::TextButton searchOnlineBtn { "searchOnlineBtn" };
    ui_core::TextButton searchLocalBtn { "searchLocalBtn" };
    ui_core::TextButton retryBtn { "retryBtn" };
    int syncState = idle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserListView)
};

// Scrolls a viewport of rows so that one row is visible, moving as little as
// it can; the horizontal position is always 0.
void scrollRowIntoView(juce::Viewport& viewport, int row, int rowHeight);
} // namespace Gui
