// The widget gallery. Run without arguments it shows the window until closed;
// with --screenshot PATH it saves a PNG of the window once painted and quits.
// --page NAME shows one page of CurveViewPages.h instead; its screenshot waits for
// 60 display refreshes.
#include "CurveViewPages.h"
#include "GalleryComponent.h"
#include "widgets/WaveformVisualizer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// The window owns whichever content it shows: a page when one is passed in, otherwise a new
// GalleryComponent.
class GalleryWindow : public juce::DocumentWindow
{
public:
    // Shows the whole gallery, or one page when one is given.
    explicit GalleryWindow(std::unique_ptr<gallery::GalleryPage> page = nullptr)
        : juce::DocumentWindow("Widget gallery", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(true);
        // This stays null when a page is given, so applyStates runs only for the full gallery.
        gallery::GalleryComponent* gallery = nullptr;
        if (page != nullptr)
            setContentOwned(page.release(), true);
        else
            setContentOwned(gallery = new gallery::GalleryComponent(), true);
        setResizable(false, false);
        setTopLeftPosition(0, 0);
        setVisible(true);
        // applyStates comes after setVisible, because the gallery expects to be called once the
        // window is up.
        if (gallery != nullptr)
            gallery->applyStates();
    }

    // The close button goes through the application's systemRequestedQuit, which quits.
    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

// This snapshots the content at scale 1 with its children and writes it as a PNG. It returns false
// if the stream cannot be opened or the write fails.
bool saveScreenshot(juce::Component& content, const juce::File& file)
{
    const auto image = content.createComponentSnapshot(content.getLocalBounds(), true, 1.0f);
    file.getParentDirectory().createDirectory();
    // The old file is deleted first, because juce::FileOutputStream appends to an existing file
    // rather than replacing it.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, out);
}

class GalleryApplication : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "Widget gallery"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        // The command line is split on whitespace with quoted strings kept whole, so a path with
        // spaces must be quoted; unquoted() then strips the quotes.
        const auto args = juce::StringArray::fromTokens(commandLine, true);
        const int index = args.indexOf("--screenshot");
        // A flag given as the last argument with no value after it is ignored, and no screenshot
        // is taken.
        if (index >= 0 && index + 1 < args.size())
            screenshotPath = args[index + 1].unquoted();
        // A screenshot shows the curve views' full look however busy the machine is.
        if (screenshotPath.isNotEmpty())
            ui_core::WaveformVisualizer::setAdaptiveQuality(false);

        const int pageIndex = args.indexOf("--page");
        if (pageIndex >= 0 && pageIndex + 1 < args.size())
        {
            auto made = gallery::makePage(args[pageIndex + 1].unquoted());
            // For an unknown page name, the app reports it, sets return value 1 and quits before
            // any window or timer exists.
            if (made == nullptr)
            {
                std::cerr << "widget_gallery: no page " << args[pageIndex + 1] << "\n";
                setApplicationReturnValue(1);
                quit();
                return;
            }
            // This pointer does not own the page; it stays valid only while the window that now
            // owns the page is alive.
            page = made.get();
            window = std::make_unique<GalleryWindow>(std::move(made));
        }
        else
        {
            window = std::make_unique<GalleryWindow>();
        }
        if (screenshotPath.isNotEmpty())
            startTimer(page != nullptr ? 50 : 1500); // let the window come up and paint first
    }

    // Destroying the window here also destroys the page that page points to.
    void shutdown() override { window.reset(); }

    void systemRequestedQuit() override { quit(); }

private:
    void timerCallback() override
    {
        // Page mode polls every 50 ms until 60 refreshes have been counted. After 15000 ms, about
        // 300 ticks, it gives up waiting and saves anyway.
        waitedMs += getTimerInterval();
        if (page != nullptr && page->getRefreshCount() < 60 && waitedMs < 15000)
            return;
        stopTimer();
        auto* content = window != nullptr ? window->getContentComponent() : nullptr;
        // Missing content or a window not on the desktop counts as a failed save, the same as a
        // write error.
        if (content == nullptr || !window->isOnDesktop() || !saveScreenshot(*content, juce::File(screenshotPath)))
        {
            std::cerr << "widget_gallery: could not save " << screenshotPath << "\n";
            setApplicationReturnValue(1);
        }
        else if (page != nullptr)
        {
            // After a successful save in page mode, the page's status goes to stdout.
            std::cout << page->getStatus() << std::endl;
        }
        // Every path through the callback ends the application.
        quit();
    }

    juce::String screenshotPath;
    std::unique_ptr<GalleryWindow> window;
    gallery::GalleryPage* page = nullptr;
    int waitedMs = 0;
};
} // namespace

START_JUCE_APPLICATION(GalleryApplication)
