#pragma once

#include <juce_events/juce_events.h>

namespace dsp_core
{
// Whether the calling thread is the message thread, answered without a lock:
// juce::MessageManager::isThisTheMessageThread (and existsAndIsCurrentThread)
// takes a mutex in JUCE 7, which the audio thread must never do. This reads the
// message manager's thread id as it stands; the manager sets it when it is made,
// and only setCurrentThreadAsMessageThread changes it, which no plug-in calls
// while audio runs.
inline bool isMessageThread() noexcept
{
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && messages->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}
} // namespace dsp_core
