#include "support/XWindowGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <functional>
#include <vector>
#include <dlfcn.h>
#include "support/TestPaths.h"

namespace test_support
{
namespace
{
// libX11, opened at run time the way the framework itself opens it.
struct X11
{
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XQueryTree) queryTree = nullptr;
    decltype(&::XFetchName) fetchName = nullptr;
    decltype(&::XFree) free = nullptr;
    decltype(&::XGetWindowAttributes) getAttributes = nullptr;
    decltype(&::XGetImage) getImage = nullptr;
    decltype(&::XSync) sync = nullptr;
    decltype(&::XInternAtom) internAtom = nullptr;
    decltype(&::XGetWindowProperty) getProperty = nullptr;
    decltype(&::XRaiseWindow) raise = nullptr;
    decltype(&::XWarpPointer) warpPointer = nullptr;
    decltype(&::XQueryPointer) queryPointer = nullptr;
    decltype(&::XGetInputFocus) getFocus = nullptr;
    decltype(&::XSetInputFocus) setFocus = nullptr;
    decltype(&::XKeysymToKeycode) keysymToKeycode = nullptr;
    decltype(&::XGrabPointer) grabPointer = nullptr;
    decltype(&::XUngrabPointer) ungrabPointer = nullptr;
    bool ok = false;

    X11()
    {
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (lib == nullptr)
            return;
        const auto load = [lib](auto& fn, const char* name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(lib, name)); return fn != nullptr; };
        ok = load(openDisplay, "XOpenDisplay") && load(closeDisplay, "XCloseDisplay") && load(queryTree, "XQueryTree")
             && load(fetchName, "XFetchName") && load(free, "XFree") && load(getAttributes, "XGetWindowAttributes")
             && load(getImage, "XGetImage") && load(sync, "XSync") && load(internAtom, "XInternAtom")
             && load(getProperty, "XGetWindowProperty") && load(raise, "XRaiseWindow")
             && load(warpPointer, "XWarpPointer") && load(queryPointer, "XQueryPointer")
             && load(getFocus, "XGetInputFocus") && load(setFocus, "XSetInputFocus")
             && load(keysymToKeycode, "XKeysymToKeycode") && load(grabPointer, "XGrabPointer")
             && load(ungrabPointer, "XUngrabPointer");
    }
};

const X11& x11()
{
    static X11 lib;
    return lib;
}

// The XTest extension's fake button and key events: what a user presses, as the
// server itself delivers it. Null where the extension is missing.
using FakeEvent = int (*)(Display*, unsigned int, int, unsigned long);
FakeEvent xTest(const char* name)
{
    static void* lib = dlopen("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);
    return lib != nullptr ? reinterpret_cast<FakeEvent>(dlsym(lib, name)) : nullptr;
}

struct DisplayHandle
{
    Display* display = nullptr;
    DisplayHandle()
    {
        if (x11().ok && std::getenv("DISPLAY") != nullptr)
            display = x11().openDisplay(nullptr);
    }
    ~DisplayHandle()
    {
        if (display != nullptr)
            x11().closeDisplay(display);
    }
};

Window search(Display* d, Window w, const juce::String& text, int depth)
{
    const auto& x = x11();
    char* name = nullptr;
    if (x.fetchName(d, w, &name) != 0 && name != nullptr)
    {
        const bool match = juce::String::fromUTF8(name).contains(text);
        x.free(name);
        XWindowAttributes a {};
        if (match && x.getAttributes(d, w, &a) != 0 && a.map_state == IsViewable)
            return w;
    }
    if (depth > 3)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (x.queryTree(d, w, &root, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = search(d, children[i], text, depth + 1);
    if (children != nullptr)
        x.free(children);
    return found;
}
} // namespace

void ignoreXErrors()
{
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr)
        return;
    if (auto setHandler = reinterpret_cast<decltype(&::XSetErrorHandler)>(dlsym(lib, "XSetErrorHandler")))
        setHandler([](Display*, XErrorEvent*) { return 0; });
}

bool xWindowHasInputFocus(unsigned long window)
{
    DisplayHandle h;
    if (h.display == nullptr || window == 0)
        return false;
    const auto& x = x11();
    Window focus = 0;
    int revert = 0;
    x.getFocus(h.display, &focus, &revert);
    // Walk up from the focused window to the root.
    for (int depth = 0; focus != 0 && focus != (Window) PointerRoot && depth < 16; ++depth)
    {
        if (focus == window)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x.queryTree(h.display, focus, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            x.free(children);
        if (parent == root)
            return parent == window;
        focus = parent;
    }
    return false;
}

bool handXFocusTo(unsigned long window)
{
    DisplayHandle h;
    if (h.display == nullptr || window == 0)
        return false;
    x11().setFocus(h.display, PointerRoot, RevertToPointerRoot, CurrentTime);
    x11().sync(h.display, False);
    // The window hears that it lost the focus (it asks the server whether it still
    // has it) before the focus comes back.
    juce::Thread::sleep(300);
    x11().setFocus(h.display, (Window) window, RevertToParent, CurrentTime);
    x11().sync(h.display, False);
    return true;
}

bool typeXKey(juce::juce_wchar character)
{
    static const auto fakeKey = xTest("XTestFakeKeyEvent");
    DisplayHandle h;
    if (h.display == nullptr || fakeKey == nullptr)
        return false;
    // Latin-1 characters are their own key symbols.
    const auto code = x11().keysymToKeycode(h.display, (KeySym) character);
    if (code == 0)
        return false;
    fakeKey(h.display, code, True, 0);
    x11().sync(h.display, False);
    fakeKey(h.display, code, False, 0);
    x11().sync(h.display, False);
    return true;
}

bool moveXPointer(unsigned long window, juce::Point<int> at)
{
    DisplayHandle h;
    if (h.display == nullptr || window == 0)
        return false;
    x11().warpPointer(h.display, None, (Window) window, 0, 0, 0, 0, at.x, at.y);
    x11().sync(h.display, False);
    return true;
}

bool waitUntilXButtonsDelivered(int maxMs)
{
    DisplayHandle h;
    if (h.display == nullptr)
        return false;
    const auto& x = x11();
    const Window root = DefaultRootWindow(h.display);
    // While anyone holds the pointer (the window manager deciding about a press, the
    // window beneath between the press it was given and its release), this test's own
    // grab is refused. Once it is granted, both have been delivered.
    for (int waited = 0; waited <= maxMs; waited += 10)
    {
        if (x.grabPointer(h.display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess)
        {
            x.ungrabPointer(h.display, CurrentTime);
            x.sync(h.display, False);
            return true;
        }
        juce::Thread::sleep(10);
    }
    return false;
}

bool pressXButton(int button, bool down)
{
    static const auto fakeButton = xTest("XTestFakeButtonEvent");
    DisplayHandle h;
    if (h.display == nullptr || fakeButton == nullptr)
        return false;
    fakeButton(h.display, (unsigned int) button, down ? True : False, 0);
    x11().sync(h.display, False);
    return true;
}

namespace
{
// The process's viewable windows at or below this one (a window manager puts each
// top-level window into a frame of its own), down to a few levels.
void collectWindowsOfProcess(Display* d, Window w, Atom pidAtom, int pid, int depth, std::vector<std::pair<Window, long>>& found)
{
    const auto& x = x11();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (x.queryTree(d, w, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a {};
        if (x.getAttributes(d, children[i], &a) == 0 || a.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long owner = -1;
        if (x.getProperty(d, children[i], pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success
            && data != nullptr)
        {
            owner = items == 1 && format == 32 ? *reinterpret_cast<long*>(data) : -1;
            x.free(data);
        }
        if (owner == pid)
            found.emplace_back(children[i], (long) a.width * a.height);
        else if (depth < 2)
            collectWindowsOfProcess(d, children[i], pidAtom, pid, depth + 1, found);
    }
    if (children != nullptr)
        x.free(children);
}

std::vector<std::pair<Window, long>> windowsOfProcess(Display* d, int pid)
{
    std::vector<std::pair<Window, long>> found;
    const Atom pidAtom = x11().internAtom(d, "_NET_WM_PID", True);
    if (pidAtom != 0)
        collectWindowsOfProcess(d, DefaultRootWindow(d), pidAtom, pid, 0, found);
    return found;
}
} // namespace

unsigned long findXWindowOfProcess(int pid)
{
    DisplayHandle h;
    if (h.display == nullptr)
        return 0;
    Window best = 0;
    long bestArea = 0;
    for (auto [window, area] : windowsOfProcess(h.display, pid))
        if (area > bestArea)
        {
            best = window;
            bestArea = area;
        }
    return best;
}

int countXWindowsOfProcess(int pid)
{
    DisplayHandle h;
    return h.display == nullptr ? 0 : (int) windowsOfProcess(h.display, pid).size();
}

bool closeXWindow(unsigned long window)
{
    DisplayHandle h;
    if (h.display == nullptr || window == 0)
        return false;
    const auto& x = x11();
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    event.xclient.message_type = x.internAtom(h.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) x.internAtom(h.display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    static const auto sendEvent = reinterpret_cast<decltype(&::XSendEvent)>(dlsym(dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL), "XSendEvent"));
    if (sendEvent == nullptr || sendEvent(h.display, (Window) window, False, NoEventMask, &event) == 0)
        return false;
    x.sync(h.display, False);
    return true;
}

unsigned long findXWindow(const juce::String& nameContains)
{
    DisplayHandle h;
    if (h.display == nullptr)
        return 0;
    return search(h.display, DefaultRootWindow(h.display), nameContains, 0);
}

juce::Rectangle<int> getXWindowSize(unsigned long window)
{
    DisplayHandle h;
    XWindowAttributes a {};
    if (h.display == nullptr || window == 0 || x11().getAttributes(h.display, (Window) window, &a) == 0)
        return {};
    return { 0, 0, a.width, a.height };
}

juce::Image grabXWindow(unsigned long window)
{
    DisplayHandle h;
    const auto size = getXWindowSize(window);
    if (h.display == nullptr || size.isEmpty())
        return {};
    x11().raise(h.display, (Window) window);
    x11().sync(h.display, False);
    XImage* xi = x11().getImage(h.display, (Window) window, 0, 0, (unsigned) size.getWidth(), (unsigned) size.getHeight(),
                                AllPlanes, ZPixmap);
    if (xi == nullptr)
        return {};
    juce::Image image(juce::Image::RGB, size.getWidth(), size.getHeight(), true);
    for (int y = 0; y < size.getHeight(); ++y)
        for (int x = 0; x < size.getWidth(); ++x)
        {
            const unsigned long p = XGetPixel(xi, x, y);
            image.setPixelAt(x, y, juce::Colour((juce::uint8) ((p & xi->red_mask) >> 16), (juce::uint8) ((p & xi->green_mask) >> 8),
                                                (juce::uint8) (p & xi->blue_mask)));
        }
    XDestroyImage(xi);
    return image;
}

juce::File saveScreenshotImage(const juce::Image& image, const juce::String& fileName)
{
    const auto folder = test_support::screenshotDir();
    folder.createDirectory();
    auto file = folder.getChildFile(fileName);
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}

namespace
{
// The deepest viewable window at or below this one with the given size.
Window deepestWindowOfSize(Display* display, Window window, int width, int height)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (x11().queryTree(display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned i = 0; i < count && found == 0; ++i)
            found = deepestWindowOfSize(display, children[i], width, height);
        if (children != nullptr)
            x11().free(children);
    }
    XWindowAttributes attributes {};
    if (found == 0 && x11().getAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable
        && attributes.width == width && attributes.height == height)
        found = window;
    return found;
}
// Whether the pointer is in this window (or one inside it), as the server stacks
// the windows now: the descent from the root to the deepest window under the
// pointer passes through it.
bool pointerIsIn(Display* display, Window target)
{
    Window w = DefaultRootWindow(display), root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    while (w != target && x11().queryPointer(display, w, &root, &child, &rootX, &rootY, &x, &y, &mask) != 0 && child != None)
        w = child;
    return w == target;
}
} // namespace

bool clickXWindow(unsigned long window, juce::Point<int> size, juce::Point<int> at, const std::function<void()>& whilePressed)
{
    // XTest presses the button as a user would: the framework also asks the server
    // where the pointer and its buttons are while it handles a click.
    static const auto fakeButton = xTest("XTestFakeButtonEvent");
    DisplayHandle h;
    if (h.display == nullptr || fakeButton == nullptr)
        return false;
    const auto target = deepestWindowOfSize(h.display, (Window) window, size.x, size.y);
    if (target == 0)
        return false;
    x11().raise(h.display, (Window) window);
    x11().warpPointer(h.display, None, target, 0, 0, 0, 0, at.x, at.y);
    x11().sync(h.display, False);
    // On a display shared with other tests another window may lie over this one
    // (or the point may be off the screen): the press would go there. Not clicked then.
    if (! pointerIsIn(h.display, target))
        return false;
    fakeButton(h.display, 1, True, 0);
    x11().sync(h.display, False);
    if (whilePressed)
        whilePressed();
    // Another test may have moved the shared pointer while the button was held:
    // the release then lands outside and the click never happened.
    const bool stillIn = pointerIsIn(h.display, target);
    fakeButton(h.display, 1, False, 0);
    x11().sync(h.display, False);
    return stillIn;
}
} // namespace test_support
