#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Service
{
// An answer callback that reaches its owner only while the owner still
// exists: answers posted to the message thread may arrive after the owner
// (a store, a controller) has gone. Owner declares JUCE_DECLARE_WEAK_REFERENCEABLE;
// the callback runs on the message thread, where the owner is destroyed.
template <typename Result, typename Owner, typename Handler>
std::function<void(Result)> whileAlive(Owner* owner, Handler handler)
{
    return [self = juce::WeakReference<Owner>(owner), handler = std::move(handler)](Result result) {
        if (auto* alive = self.get())
            handler(*alive, result);
    };
}
} // namespace Service
