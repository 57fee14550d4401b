#pragma once

#include "platform/DetachedWork.h"

#include <memory>
#include <utility>

namespace Service
{
// Lets go of something large (a whole library's rows, read cache or index)
// on a thread of its own: freeing a hundred thousand rows would hold the
// message thread for longer than a frame. The thing must no longer be used
// by anyone but its shared owners, whose own releases stay safe on any thread.
template <typename Heavy>
void releaseOffThread(Heavy&& heavy)
{
    auto holder = std::make_shared<std::decay_t<Heavy>>(std::forward<Heavy>(heavy));
    // Detached, it only frees memory and ends on its own; counted with the other
    // detached work, so that no such thread outlives the plug-in's code.
    platform::runDetached([held = std::move(holder)]() mutable { held.reset(); });
}
} // namespace Service
