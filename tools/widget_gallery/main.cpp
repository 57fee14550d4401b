// The widget gallery. Run without arguments it shows the window until closed;
// with --screenshot PATH it saves a PNG of the window once painted and quits.
#include "GalleryComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
class GalleryWindow : public juce::DocumentWindow
{
public:
    GalleryWindow() : juce::DocumentWindow("Widget gallery", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(true);
        auto* gallery = new gallery::GalleryComponent();
        setContentOwned(gallery, true);
        setResizable(false, false);
        setTopLeftPosition(0, 0);
        setVisible(true);
        gallery->applyStates();
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

bool saveScreenshot(juce::Component& content, const juce::File& file)
{
    const auto image = content.createComponentSnapshot(content.getLocalBounds(), true, 1.0f);
    file.getParentDirectory().createDirectory();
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
        const auto args = juce::StringArray::fromTokens(commandLine, true);
        const int index = args.indexOf("--screenshot");
        if (index >= 0 && index + 1 < args.size())
            screenshotPath = args[index + 1].unquoted();

        window = std::make_unique<GalleryWindow>();
        if (screenshotPath.isNotEmpty())
            startTimer(1500); // let the window come up and paint first
    }

    void shutdown() override { window.reset(); }

    void systemRequestedQuit() override { quit(); }

private:
    void timerCallback() override
    {
        stopTimer();
        auto* content = window != nullptr ? window->getContentComponent() : nullptr;
        if (content == nullptr || !window->isOnDesktop() || !saveScreenshot(*content, juce::File(screenshotPath)))
        {
            std::cerr << "widget_gallery: could not save " << screenshotPath << "\n";
            setApplicationReturnValue(1);
        }
        quit();
    }

    juce::String screenshotPath;
    std::unique_ptr<GalleryWindow> window;
};
} // namespace

START_JUCE_APPLICATION(GalleryApplication)
