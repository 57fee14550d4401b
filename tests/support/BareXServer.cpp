/*
 * Opens the display named by DISPLAY through a dynamically loaded libX11 and interns the atoms a
 * window manager would create, either keeping that connection open or closing it again.
 */
#include "BareXServer.h"

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace
{
// Returns the open connection, or null when DISPLAY is unset or empty, libX11 or either call is
// missing, or the display cannot be opened.
void* openAndCreateAtoms()
{
    const char* displayName = std::getenv("DISPLAY");
    if (displayName == nullptr || *displayName == 0)
        return nullptr;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return nullptr;
    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
    if (openDisplay == nullptr || internAtom == nullptr)
        return nullptr;
    void* display = openDisplay(displayName);
    if (display == nullptr)
        return nullptr;
    // Passing 0 for the only-if-exists argument makes the server create each atom.
    for (const char* name : { "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "WM_PROTOCOLS",
                              "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_CHANGE_STATE", "WM_STATE" })
        internAtom(display, name, 0);
    return display;
}
} // namespace

void prepareBareXServer()
{
    // Kept open for the whole run: the server forgets its atoms when its last client leaves.
    static void* display = openAndCreateAtoms();
    (void) display;
}

// The connection is closed right away: on a server that keeps its atoms, they outlive this client.
void prepareBareXServerOfApp()
{
    if (void* display = openAndCreateAtoms())
        if (void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
            if (auto closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay")))
                closeDisplay(display);
}
