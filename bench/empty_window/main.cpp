// An empty JUCE window: the reference against which bench/idle_cost.py measures the
// Standalone's cost at rest. The same kind of window the Standalone shows (a document
// window with JUCE's own title bar, minimise and close buttons), holding a component
// that fills itself with one colour and does nothing else.
//   quorvex_empty_window [--size WIDTHxHEIGHT]   (the content's size, 550x550 by default)
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class EmptyContent : public juce::Component
{
public:
    EmptyContent(int width, int height) { setSize(width, height); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff202226)); }
};

class EmptyWindow : public juce::DocumentWindow
{
public:
    EmptyWindow(int width, int height)
        : juce::DocumentWindow("Empty window", juce::Colours::darkgrey,
                               juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    {
        setContentOwned(new EmptyContent(width, height), true);
        setResizable(true, false);
        setTopLeftPosition(0, 0);
        setVisible(true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class EmptyWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Empty window"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        int width = 550, height = 550;
        const auto args = juce::StringArray::fromTokens(commandLine, true);
        if (const int index = args.indexOf("--size"); index >= 0 && index + 1 < args.size())
        {
            const auto size = args[index + 1];
            width = juce::jlimit(100, 4000, size.upToFirstOccurrenceOf("x", false, true).getIntValue());
            height = juce::jlimit(100, 4000, size.fromFirstOccurrenceOf("x", false, true).getIntValue());
        }
        window = std::make_unique<EmptyWindow>(width, height);
    }

    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<EmptyWindow> window;
};
} // namespace

START_JUCE_APPLICATION(EmptyWindowApplication)
