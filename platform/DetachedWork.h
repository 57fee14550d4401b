#pragma once

#include <functional>

namespace platform
{
// Runs `work` on a thread of its own that no owner waits for. Meant for work that
// can sit inside a call nothing interrupts (a read from a slow disk or a network
// folder): a window that waited for it would freeze, and a time-out would have to
// kill the thread, which can take the host down. The owner asks the work to end
// (a flag it checks often) and lets go of it; the work therefore owns, or shares,
// everything it touches, and reaches its owner only through a weak reference on
// the message thread.
//
// The code the thread runs must outlive it: when JUCE shuts down (the last
// plug-in instance goes, or the application quits) the work still running is
// waited for, and its thread joined, before the message loop and the module go.
// Any thread.
void runDetached(std::function<void()> work);

// How many detached works are still running, or their threads still leaving (tests).
int countDetachedWork();

// Waits until no detached work runs and every thread that ran one has been
// joined; false when `timeoutMs` (negative: no limit)
// passed first.
bool waitForDetachedWork(int timeoutMs);
} // namespace platform
