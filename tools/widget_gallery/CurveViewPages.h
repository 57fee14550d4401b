#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace gallery
{
// A gallery page shown on its own in the window. It counts the display refreshes
// it has seen, so a screenshot can wait until animations such as the glow settle.
class GalleryPage : public juce::Component
{
public:
    GalleryPage();
    ~GalleryPage() override;
    int getRefreshCount() const noexcept { return refreshes; }
    // One line about the page's state, printed with its screenshot.
    virtual juce::String getStatus() const { return {}; }

protected:
    // Called on every display refresh once the page is on screen.
    virtual void refresh() {}

private:
    int refreshes = 0;
    juce::VBlankAttachment vblank;
};

// "curve-view": the curve view with table, lane curve, anchors, bias dot, input
// range, overlays, fine grid and glow, a hysteresis view, the mixer display and pills.
// "theme-overlay": the Customize Colors overlay over a curve view.
// Null for any other name.
std::unique_ptr<GalleryPage> makePage(const juce::String& name);
} // namespace gallery
