#pragma once

#include <memory>
#include <thread>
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
    auto holder = std::make_unique<std::decay_t<Heavy>>(std::forward<Heavy>(heavy));
    // Detached: it only frees memory and ends on its own.
    std::thread([held = std::move(holder)]() mutable { held.reset(); }).detach();
}
} // namespace Service
