/*
 * Runs the built app as a child process with its own HOME and XDG config folder, finds its X
 * window by process id, watches its main thread in /proc to tell when it is idle, and reads back
 * the settings it saves on quit. closeAndWait reaps the child and sets pid to -1, after which the
 * destructor does nothing.
 */
#include "support/StandaloneApp.h"

#include "support/TestPaths.h"
#include "support/XWindowGrab.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support
{
StandaloneApp::StandaloneApp() : StandaloneApp(standaloneBinary())
{
}

StandaloneApp::StandaloneApp(const juce::File& app)
{
    // Without the binary or the private home folder, pid stays -1 and every method gives its empty
    // answer.
    if (! app.existsAsFile() || ! home.getFile().createDirectory())
        return;
    pid = fork();
    if (pid == 0)
    {
        // These are set only in the child, so the test process keeps its own environment.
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
    // A window smaller than 550 by 550 counts as not up yet.
    return window != 0 && size.getWidth() >= 550 && size.getHeight() >= 550 ? window : 0;
}

bool StandaloneApp::waitUntilIdle() const
{
    if (pid <= 0)
        return false;
    // The main thread's state and the call it waits in: asleep in poll with nothing to
    // read, several samples in a row (a pending event would have woken it).
    const auto task = juce::File("/proc/" + juce::String(pid));
    const auto asleepWaitingForEvents = [&] {
        const auto stat = task.getChildFile("stat").loadFileAsString();
        // The state letter follows the last ')', since the command name in parentheses may itself
        // hold spaces or ')'.
        const auto state = stat.fromLastOccurrenceOf(")", false, false).trim().substring(0, 1);
        const int call = task.getChildFile("syscall").loadFileAsString().upToFirstOccurrenceOf(" ", false, false).getIntValue();
        // poll, ppoll, epoll_wait, epoll_pwait (x86-64)
        return state == "S" && (call == 7 || call == 271 || call == 232 || call == 281);
    };
    int inARow = 0;
    // Five idle samples 10 ms apart are needed, capped at 20 seconds; any busy sample starts the
    // count again.
    for (int waited = 0; waited < 20000 && inARow < 5; waited += 10)
    {
        inARow = asleepWaitingForEvents() ? inARow + 1 : 0;
        juce::Thread::sleep(10);
    }
    return inARow >= 5;
}

bool StandaloneApp::closeAndWait(unsigned long window)
{
    if (pid <= 0 || ! closeXWindow(window))
        return false;
    int status = 0;
    for (int waited = 0; waited < 30000; waited += 20)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            // With the child reaped, pid becomes -1, so the destructor sends no signal to a
            // process id that may since be reused.
            pid = -1;
            return true;
        }
        juce::Thread::sleep(20);
    }
    return false;
}

juce::MemoryBlock StandaloneApp::savedPluginState() const
{
    // The Standalone keeps its settings, the plug-in's state among them, in a
    // properties file named after the app.
    juce::MemoryBlock state;
    // The search is recursive under the private home; when there are several matches, the last one
    // read wins.
    for (const auto& file : home.getFile().findChildFiles(juce::File::findFiles, true, "Quorvex.settings"))
        if (const auto xml = juce::parseXML(file))
            for (auto* value : xml->getChildWithTagNameIterator("VALUE"))
                if (value->getStringAttribute("name") == "filterState")
                    state.fromBase64Encoding(value->getStringAttribute("val"));
    return state;
}

unsigned long StandaloneApp::waitForWindow() const
{
    // Up to 600 tries 50 ms apart, about 30 seconds, stopping early once pid is not positive.
    for (int i = 0; i < 600 && pid > 0; ++i)
    {
        if (const auto window = fullSizeWindow(); window != 0)
            return window;
        juce::Thread::sleep(50);
    }
    return 0;
}
} // namespace test_support
