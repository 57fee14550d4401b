// The preset folders' one change signal, shared by every instance of the
// plug-in in this process: each instance has its own two managers over the
// same folders, and a change made through one reaches every manager's list
// and, through their listeners, every library and window.
#include "presets/PresetManager.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Service
{
namespace
{
// Every manager of this process: each instance of the plug-in has its own
// two, over the same folders. Managers may come and go on any thread.
std::mutex& managersLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<PresetManager*>& managersOfProcess()
{
    static std::vector<PresetManager*> managers;
    return managers;
}

std::vector<PresetManager*> liveManagers()
{
    const std::scoped_lock lock(managersLock());
    return managersOfProcess();
}

bool isLive(const PresetManager* manager)
{
    const std::scoped_lock lock(managersLock());
    const auto& managers = managersOfProcess();
    return std::find(managers.begin(), managers.end(), manager) != managers.end();
}
} // namespace

void PresetManager::enterProcess()
{
    const std::scoped_lock lock(managersLock());
    managersOfProcess().push_back(this);
}

void PresetManager::leaveProcess()
{
    const std::scoped_lock lock(managersLock());
    auto& managers = managersOfProcess();
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

bool PresetManager::isListening(const Listener* listener, const std::vector<PresetManager*>& managers)
{
    // An earlier call may have closed a window and let its library go.
    for (auto* manager : managers)
        if (isLive(manager) && manager->listeners.contains(const_cast<Listener*>(listener)))
            return true;
    return false;
}

void PresetManager::announceFileChange(const juce::File& file, PresetManager* writer, const Listener* alreadyTold)
{
    const auto managers = liveManagers();
    for (auto* manager : managers)
        if (isLive(manager))
            manager->refreshEntry(file);

    // Each listener once (a library listens to both managers of its instance), the writer's first.
    std::vector<std::pair<Listener*, bool>> told;
    const auto collect = [&](const PresetManager& manager, bool written)
    {
        for (auto* listener : manager.listeners)
            if (listener != alreadyTold
                && std::none_of(told.begin(), told.end(), [&](const auto& t) { return t.first == listener; }))
                told.emplace_back(listener, written);
    };
    if (writer != nullptr)
        collect(*writer, true);
    for (auto* manager : managers)
        if (manager != writer && isLive(manager))
            collect(*manager, false);

    for (const auto& [listener, written] : told)
    {
        if (!isListening(listener, managers))
            continue;
        if (written)
            listener->presetFileWritten(file);
        else
            listener->presetFileChanged(file);
    }
}

void PresetManager::announceFoldersChanged(const Listener* origin)
{
    const auto managers = liveManagers();
    std::vector<Listener*> asked;
    for (auto* manager : managers)
        if (isLive(manager))
            for (auto* listener : manager->listeners)
                if (listener != origin && std::find(asked.begin(), asked.end(), listener) == asked.end())
                    asked.push_back(listener);

    // The origin's lists are the ones it just installed.
    std::vector<Listener*> following;
    for (auto* listener : asked)
        if (isListening(listener, managers) && listener->presetFoldersChanged())
            following.push_back(listener);
    if (origin != nullptr)
        following.push_back(const_cast<Listener*>(origin));

    for (auto* manager : managers)
    {
        if (!isLive(manager))
            continue;
        const bool followed = std::any_of(following.begin(), following.end(),
                                          [&](Listener* l) { return manager->listeners.contains(l); });
        if (!followed)
            manager->dropList();
    }
}
} // namespace Service
