#include "support/StandaloneApp.h"

#include "support/TestPaths.h"
#include "support/XWindowGrab.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support
{
StandaloneApp::StandaloneApp()
{
    const juce::File app = standaloneBinary();
    if (! app.existsAsFile() || ! home.getFile().createDirectory())
        return;
    pid = fork();
    if (pid == 0)
    {
        setenv("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home.getFile().getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        execl(app.getFullPathName().toRawUTF8(), "Quorvex", (char*) nullptr);
        _exit(127);
    }
}

StandaloneApp::~StandaloneApp()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) != pid; ++i)
        juce::Thread::sleep(100);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

unsigned long StandaloneApp::fullSizeWindow() const
{
    if (pid <= 0)
        return 0;
    const auto window = findXWindowOfProcess((int) pid);
    const auto size = getXWindowSize(window);
    return window != 0 && size.getWidth() >= 550 && size.getHeight() >= 550 ? window : 0;
}

unsigned long StandaloneApp::waitForWindow() const
{
    for (int i = 0; i < 600 && pid > 0; ++i)
    {
        if (const auto window = fullSizeWindow(); window != 0)
            return window;
        juce::Thread::sleep(50);
    }
    return 0;
}
} // namespace test_support
