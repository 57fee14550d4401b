#include "support/DisplayKeyboard.h"

// The framework's own Xlib table, the calls its windows make.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace test_support
{
namespace
{
int heldFile = -1;

std::string lockPath(const char* display)
{
    std::string name = "/tmp/qvx-test-keyboard-";
    for (const char* c = display; *c != 0; ++c)
        name += (std::isalnum((unsigned char) *c) != 0) ? *c : '_';
    return name + ".lock";
}

// True when another process of this display holds its keyboard: a shared hold
// cannot be had then.
bool anotherProcessHoldsTheKeyboard()
{
    const auto path = displayKeyboardLockPath();
    if (heldFile >= 0 || path.empty())
        return false;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool held = ::flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(file); // gives back the shared hold, if it was had
    return held;
}

juce::X11Symbols::XSetInputFocus sendFocusRequest = nullptr;

void focusRequestOfATestProcess(::Display* display, ::Window window, int revertTo, ::Time time)
{
    if (!anotherProcessHoldsTheKeyboard())
        sendFocusRequest(display, window, revertTo, time);
}
} // namespace

void takeDisplayKeyboard()
{
    const auto path = displayKeyboardLockPath();
    if (heldFile >= 0 || path.empty())
        return;
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0)
        return; // no lock to be had: the test runs as it did without one
    while (::flock(file, LOCK_EX) != 0)
        if (errno != EINTR)
        {
            ::close(file);
            return;
        }
    heldFile = file;
}

void giveBackDisplayKeyboard()
{
    if (heldFile < 0)
        return;
    ::flock(heldFile, LOCK_UN);
    ::close(heldFile);
    heldFile = -1;
}

std::string displayKeyboardLockPath()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0 ? lockPath(display) : std::string();
}

bool keepDisplayFocusWithTheKeyboardHolder()
{
    if (displayKeyboardLockPath().empty())
        return false;
    auto* windows = juce::XWindowSystem::getInstance(); // loads the framework's Xlib table
    if (windows == nullptr || windows->getDisplay() == nullptr)
        return false;
    auto* symbols = juce::X11Symbols::getInstance();
    if (symbols->xSetInputFocus == &focusRequestOfATestProcess)
        return true;
    // The table must hold Xlib's own call where this file expects it to.
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    void* own = xlib != nullptr ? ::dlsym(xlib, "XSetInputFocus") : nullptr;
    if (xlib != nullptr)
        ::dlclose(xlib);
    if (own == nullptr || reinterpret_cast<void*>(symbols->xSetInputFocus) != own)
        return false;
    sendFocusRequest = symbols->xSetInputFocus;
    symbols->xSetInputFocus = &focusRequestOfATestProcess;
    return true;
}
} // namespace test_support
