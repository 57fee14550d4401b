/*
 * Starts Xvfb as a child process on a display number the server picks itself, reads that number
 * back through a pipe, and points DISPLAY at it until destruction. startWindowManager can then
 * launch openbox on it and poll the root window, through libX11 loaded at run time, until the
 * window manager's check property appears. The destructor stops openbox first, puts DISPLAY back,
 * then stops the server.
 */
#include "PrivateXServer.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <dlfcn.h>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support
{
namespace
{
// Whether a window manager has put its check window on the root window of $DISPLAY.
bool windowManagerIsUp()
{
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr)
        return false;
    const auto open = reinterpret_cast<decltype(&::XOpenDisplay)>(dlsym(lib, "XOpenDisplay"));
    const auto close = reinterpret_cast<decltype(&::XCloseDisplay)>(dlsym(lib, "XCloseDisplay"));
    const auto intern = reinterpret_cast<decltype(&::XInternAtom)>(dlsym(lib, "XInternAtom"));
    const auto property = reinterpret_cast<decltype(&::XGetWindowProperty)>(dlsym(lib, "XGetWindowProperty"));
    const auto release = reinterpret_cast<decltype(&::XFree)>(dlsym(lib, "XFree"));
    if (open == nullptr || close == nullptr || intern == nullptr || property == nullptr || release == nullptr)
        return false;
    Display* display = open(nullptr);
    if (display == nullptr)
        return false;
    bool up = false;
    // With only_if_exists set to True, the atom is 0 until some client, usually the window
    // manager, has created it.
    const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (check != 0
        && property(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                    &data)
               == Success
        && data != nullptr)
    {
        up = items == 1;
        release(data);
    }
    close(display);
    return up;
}
// Ends a child process politely, then for good after two seconds.
void endChild(pid_t child)
{
    if (child <= 0)
        return;
    kill(child, SIGTERM);
    int status = 0;
    // Up to 100 checks 20 ms apart, about two seconds, stopping as soon as the child is reaped.
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) != child; ++i)
        juce::Thread::sleep(20);
    // A result of 0 means the child still runs; a child already reaped above makes this return an
    // error, so no SIGKILL is sent.
    if (waitpid(child, &status, WNOHANG) == 0)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
}
} // namespace

PrivateXServer::PrivateXServer()
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        error = "no pipe for the X server's display number";
        return;
    }
    pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        error = "could not start the X server";
        return;
    }
    if (pid == 0)
    {
        close(fds[0]);
        // The write end stays open in the child and its number goes to -displayfd, where Xvfb
        // writes the chosen display number and a newline.
        const auto fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               (char*) nullptr);
        _exit(127);
    }
    // The parent closes its write end so that the read sees end of file if the server dies without
    // writing.
    close(fds[1]);

    // The server writes its display number once it accepts connections; a
    // loaded machine may take a while.
    std::string number;
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            break;
        pollfd p { fds[0], POLLIN, 0 };
        // Waits only for the time left before the 30 second deadline; an interrupted poll is
        // retried.
        const int ready = poll(&p, 1, (int) (deadline - now));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char c = 0;
        const auto got = read(fds[0], &c, 1);
        // Reads byte by byte up to the newline: for example "99\n" gives number "99" and DISPLAY
        // ":99".
        if (got <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);

    if (number.empty())
    {
        error = "Xvfb gave no display number (is it installed?)";
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return;
    }
    display = ":" + juce::String(number);
    if (const char* current = std::getenv("DISPLAY"))
    {
        hadPrevious = true;
        previous = current;
    }
    setenv("DISPLAY", display.toRawUTF8(), 1);
}

bool PrivateXServer::startWindowManager()
{
    // A second call returns true at once while openbox runs; without a server it returns false.
    if (! isRunning() || windowManager > 0)
        return windowManager > 0;
    windowManager = fork();
    if (windowManager < 0)
        return false;
    if (windowManager == 0)
    {
        execlp("openbox", "openbox", "--sm-disable", (char*) nullptr);
        _exit(127);
    }
    // A window manager announces itself with a check window named on the root window.
    for (int waited = 0; waited < 30000; waited += 50)
    {
        // An early exit means openbox could not start; it is reaped here and windowManager reset,
        // so the destructor leaves it alone.
        if (waitpid(windowManager, nullptr, WNOHANG) == windowManager)
        {
            windowManager = -1;
            error = "the window manager ended at once (is openbox installed?)";
            return false;
        }
        if (windowManagerIsUp())
            return true;
        juce::Thread::sleep(50);
    }
    error = "the window manager did not come up";
    return false;
}

PrivateXServer::~PrivateXServer()
{
    endChild(windowManager);
    // DISPLAY was only set when the server gave a number, so only then is it restored or removed.
    if (display.isNotEmpty())
    {
        if (hadPrevious)
            setenv("DISPLAY", previous.toRawUTF8(), 1);
        else
            unsetenv("DISPLAY");
    }
    endChild(pid);
}
} // namespace test_support
