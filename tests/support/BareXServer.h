#pragma once

// Xvfb runs without a window manager, so the window-type atoms that a window
// manager would create are missing, and the framework then sets a property
// with no atom when it opens an undecorated window (a pop-up menu), which ends
// the process with an X error. Creating those atoms before the framework opens
// its display avoids that. Does nothing without a display.
void prepareBareXServer();

// The same for an app started on a server that keeps its atoms (one started with
// -noreset): the protocol atoms a window manager would create must exist before the app
// opens its display, or the framework cannot tell a request to close its window.
void prepareBareXServerOfApp();
