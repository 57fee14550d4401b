/*
 * Counts the X requests one client sends, by opcode, with the RECORD extension; libX11 and libXtst
 * are loaded once at run time. The constructor opens two connections: control creates and enables
 * a record context for the client owning the given window, and data receives the recorded requests
 * asynchronously. countFor drains data for a span of time while intercept tallies each request's
 * first byte. Small helpers open a fresh connection per call to warp the pointer or read window
 * and screen bounds.
 */
#include "support/XRequestCounter.h"

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <cstdlib>
#include <dlfcn.h>

namespace test_support
{
namespace
{
// libX11 and libXtst, opened at run time the way the framework opens libX11.
struct Libraries
{
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XSync) sync = nullptr;
    decltype(&::XWarpPointer) warpPointer = nullptr;
    decltype(&::XGetWindowAttributes) getAttributes = nullptr;
    decltype(&::XTranslateCoordinates) translate = nullptr;
    decltype(&::XRecordQueryVersion) recordVersion = nullptr;
    decltype(&::XRecordAllocRange) allocRange = nullptr;
    decltype(&::XRecordCreateContext) createContext = nullptr;
    decltype(&::XRecordEnableContextAsync) enableAsync = nullptr;
    decltype(&::XRecordProcessReplies) processReplies = nullptr;
    decltype(&::XRecordDisableContext) disableContext = nullptr;
    decltype(&::XRecordFreeContext) freeContext = nullptr;
    decltype(&::XRecordFreeData) freeData = nullptr;
    decltype(&::XFree) free = nullptr;
    bool ok = false;

    Libraries()
    {
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        void* xtst = dlopen("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        // Stores each symbol in the field passed and reports whether it was found; the && chain
        // stops at the first missing one, leaving ok false.
        const auto load = [](void* lib, auto& fn, const char* name)
        {
            fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        ok = load(x11, openDisplay, "XOpenDisplay") && load(x11, closeDisplay, "XCloseDisplay") && load(x11, sync, "XSync")
             && load(x11, warpPointer, "XWarpPointer") && load(x11, getAttributes, "XGetWindowAttributes")
             && load(x11, translate, "XTranslateCoordinates") && load(x11, free, "XFree")
             && load(xtst, recordVersion, "XRecordQueryVersion") && load(xtst, allocRange, "XRecordAllocRange")
             && load(xtst, createContext, "XRecordCreateContext") && load(xtst, enableAsync, "XRecordEnableContextAsync")
             && load(xtst, processReplies, "XRecordProcessReplies")
             && load(xtst, disableContext, "XRecordDisableContext") && load(xtst, freeContext, "XRecordFreeContext")
             && load(xtst, freeData, "XRecordFreeData");
    }
};

const Libraries& libs()
{
    // Loaded once on first use and shared by every caller.
    static Libraries l;
    return l;
}

Display* openDisplay()
{
    // Gives null without the libraries or DISPLAY, which each caller treats as no display.
    return libs().ok && std::getenv("DISPLAY") != nullptr ? libs().openDisplay(nullptr) : nullptr;
}

const char* requestName(int opcode)
{
    switch (opcode)
    {
        case 14: return "GetGeometry";
        case 15: return "QueryTree";
        case 18: return "ChangeProperty";
        case 20: return "GetProperty";
        case 38: return "QueryPointer";
        case 40: return "TranslateCoordinates";
        case 43: return "GetInputFocus";
        case 72: return "PutImage";
        case 73: return "GetImage";
        default: return nullptr;
    }
}
} // namespace

struct XRequestCounter::Impl
{
    // The data connection only carries the asynchronous record stream; control does everything
    // else.
    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;
    std::map<int, int> counts;

    static void intercept(XPointer closure, XRecordInterceptData* d)
    {
        auto& self = *reinterpret_cast<Impl*>(closure);
        // Only requests from the client count, keyed by the first byte, which is the major opcode.
        // Every record is freed, whatever its category.
        if (d->category == XRecordFromClient && d->data != nullptr && d->data_len > 0)
            ++self.counts[static_cast<int>(d->data[0])];
        libs().freeData(d);
    }
};

XRequestCounter::XRequestCounter(unsigned long windowOfClient)
    : impl(std::make_unique<Impl>())
{
    const auto& x = libs();
    if (! x.ok)
    {
        error = "libX11 or libXtst is missing";
        return;
    }
    impl->control = openDisplay();
    impl->data = openDisplay();
    int major = 0, minor = 0;
    if (impl->control == nullptr || impl->data == nullptr)
    {
        error = "no X display";
        return;
    }
    if (x.recordVersion(impl->control, &major, &minor) == 0)
    {
        error = "the X server has no RECORD extension";
        return;
    }
    XRecordRange* range = x.allocRange();
    if (range == nullptr)
    {
        error = "no record range";
        return;
    }
    // Every core request and every extension request (shared-memory images included).
    range->core_requests.first = 1;
    range->core_requests.last = 127;
    range->ext_requests.ext_major.first = 128;
    range->ext_requests.ext_major.last = 255;
    range->ext_requests.ext_minor.first = 0;
    range->ext_requests.ext_minor.last = 255;
    // A window id names the client that created the window.
    XRecordClientSpec client = static_cast<XRecordClientSpec>(windowOfClient);
    impl->context = x.createContext(impl->control, 0, &client, 1, &range, 1);
    x.free(range);
    if (impl->context == 0)
    {
        error = "no record context";
        return;
    }
    // Makes sure the server has the context before the other connection enables it.
    x.sync(impl->control, False);
    if (x.enableAsync(impl->data, impl->context, &Impl::intercept, reinterpret_cast<XPointer>(impl.get())) == 0)
    {
        error = "the record context could not be enabled";
        return;
    }
    ready = true;
}

XRequestCounter::~XRequestCounter()
{
    const auto& x = libs();
    if (impl->context != 0)
    {
        x.disableContext(impl->control, impl->context);
        x.sync(impl->control, False);
        // Remaining replies are drained on the data connection so that the asynchronous enable
        // completes before the context is freed.
        if (ready)
            x.processReplies(impl->data);
        x.freeContext(impl->control, impl->context);
        x.sync(impl->control, False);
    }
    if (impl->data != nullptr)
        x.closeDisplay(impl->data);
    if (impl->control != nullptr)
        x.closeDisplay(impl->control);
}

std::map<int, int> XRequestCounter::countFor(int ms)
{
    if (! ready)
        return {};
    // What arrived before this window of time is not counted.
    libs().processReplies(impl->data);
    impl->counts.clear();
    // Polls every 5 ms until ms milliseconds pass, then drains once more; for example, 500 ms
    // gives about 100 polls.
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        libs().processReplies(impl->data);
        juce::Thread::sleep(5);
    }
    libs().processReplies(impl->data);
    // intercept only runs inside processReplies on this thread, so the map is complete once the
    // loop ends.
    return impl->counts;
}

int XRequestCounter::total(const std::map<int, int>& counts)
{
    int sum = 0;
    for (const auto& [opcode, n] : counts)
        sum += n;
    return sum;
}

juce::String XRequestCounter::describe(const std::map<int, int>& counts)
{
    juce::StringArray parts;
    for (const auto& [opcode, n] : counts)
    {
        const char* name = requestName(opcode);
        // Unknown opcodes read as "request N"; for example, {38: 2, 140: 1} gives "QueryPointer x
        // 2, request 140 x 1".
        parts.add((name != nullptr ? juce::String(name) : "request " + juce::String(opcode)) + " x " + juce::String(n));
    }
    return parts.isEmpty() ? juce::String("none") : parts.joinIntoString(", ");
}

bool warpXPointer(juce::Point<int> to)
{
    Display* d = openDisplay();
    if (d == nullptr)
        return false;
    libs().warpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, to.x, to.y);
    // Makes the server apply the move before the connection closes.
    libs().sync(d, False);
    libs().closeDisplay(d);
    return true;
}

juce::Rectangle<int> getXWindowScreenBounds(unsigned long window)
{
    Display* d = openDisplay();
    if (d == nullptr)
        return {};
    XWindowAttributes a {};
    int x = 0, y = 0;
    Window child = 0;
    juce::Rectangle<int> bounds;
    // The size comes from the attributes and the position from translating the window's origin to
    // the root, so both are in screen coordinates; the result is empty when either call fails.
    if (libs().getAttributes(d, (Window) window, &a) != 0
        && libs().translate(d, (Window) window, DefaultRootWindow(d), 0, 0, &x, &y, &child) != 0)
        bounds = { x, y, a.width, a.height };
    libs().closeDisplay(d);
    return bounds;
}

juce::Rectangle<int> getXScreenBounds()
{
    Display* d = openDisplay();
    if (d == nullptr)
        return {};
    XWindowAttributes a {};
    juce::Rectangle<int> bounds;
    if (libs().getAttributes(d, DefaultRootWindow(d), &a) != 0)
        bounds = { 0, 0, a.width, a.height };
    libs().closeDisplay(d);
    return bounds;
}
} // namespace test_support
