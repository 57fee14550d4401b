#pragma once

#include <functional>

// A modal menu or dialog (ours, the framework's, or a Standalone window's own) takes the
// mouse and the keys while it is up: the window hears nothing meanwhile. This calls back
// once the last modal component has ended, from a posted message, so that the modal
// component's own callbacks (which may open another one, restore the focus, or replace
// the window's content) have all run by then. With none up it calls back at once.
// The caller guards what the call back touches (it may come after the caller is gone).
void callWhenModalStateEnds(std::function<void()> then);
