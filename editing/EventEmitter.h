#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tfe
{
// Handle of one subscription: destroying it (or assigning over it) ends the
// subscription. Safe to outlive the emitter it came from.
class SubscriptionToken
{
public:
    SubscriptionToken() = default;
    explicit SubscriptionToken(std::function<void()> unsubscribeFn) : unsubscribe(std::move(unsubscribeFn)) {}

    SubscriptionToken(SubscriptionToken&& other) noexcept : unsubscribe(std::move(other.unsubscribe))
    {
        other.unsubscribe = nullptr;
    }

    SubscriptionToken& operator=(SubscriptionToken&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            unsubscribe = std::move(other.unsubscribe);
            other.unsubscribe = nullptr;
        }
        return *this;
    }

    SubscriptionToken(const SubscriptionToken&) = delete;
    SubscriptionToken& operator=(const SubscriptionToken&) = delete;

    ~SubscriptionToken() { reset(); }

    // Ends the subscription now; the token is empty afterwards.
    void reset()
    {
        if (unsubscribe)
        {
            auto fn = std::move(unsubscribe);
            unsubscribe = nullptr;
            fn();
        }
    }

    bool isActive() const noexcept { return static_cast<bool>(unsubscribe); }

private:
    std::function<void()> unsubscribe;
};

// A typed list of subscribers, called in subscription order. Message thread only.
//
// A subscriber removed while an emit is running is not called by that emit
// after its removal; one added during an emit is first called by the next emit.
// An empty callback is refused at subscribe and gives an empty token.
template <typename Event>
class EventEmitter
{
public:
    using Callback = std::function<void(const Event&)>;

    EventEmitter() : state(std::make_shared<State>()) {}

    ~EventEmitter()
    {
        for (auto& entry : state->entries)
            entry->active = false;
    }

    EventEmitter(const EventEmitter&) = delete;
    EventEmitter& operator=(const EventEmitter&) = delete;

    [[nodiscard]] SubscriptionToken subscribe(Callback callback)
    {
        if (!callback)
            return {};

        const auto id = state->nextId++;
        state->entries.push_back(std::make_shared<Entry>(Entry { id, std::move(callback), true }));
        std::weak_ptr<State> weakState = state;
        return SubscriptionToken([weakState, id]
        {
            if (auto s = weakState.lock())
                removeFrom(*s, id);
        });
    }

    void emit(const Event& event)
    {
        if (state->entries.empty())
            return;

        // Entries are shared so that a callback stays alive while it runs even
        // when it unsubscribes itself.
        auto current = state->entries;
        for (auto& entry : current)
            if (entry->active)
                entry->callback(event);
    }

    void unsubscribe(std::uint64_t id) { removeFrom(*state, id); }

    std::size_t subscriberCount() const noexcept { return state->entries.size(); }

private:
    struct Entry
    {
        std::uint64_t id;
        Callback callback;
        bool active;
    };

    struct State
    {
        std::vector<std::shared_ptr<Entry>> entries;
        std::uint64_t nextId = 0;
    };

    static void removeFrom(State& s, std::uint64_t id)
    {
        auto& entries = s.entries;
        for (auto it = entries.begin(); it != entries.end();)
        {
            if ((*it)->id == id)
            {
                (*it)->active = false;
                it = entries.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }

    std::shared_ptr<State> state;
};
} // namespace tfe
