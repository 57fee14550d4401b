/*
 * Tests a single-event emitter whose subscribe returns a SubscriptionToken. Subscribers are called
 * in subscription order. A subscription ends when its token is reset, assigned over or destroyed,
 * and moving a token passes the subscription to the new token. Changes made during emit are
 * covered too: a subscriber removed mid-emit is not called later in the same pass, one added
 * mid-emit waits for the next emit, and the emitter may be destroyed mid-emit or before its
 * tokens.
 */
#include "editing/EventEmitter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
struct Ping
{
    int value = 0;
};

using Emitter = tfe::EventEmitter<Ping>;
} // namespace

TEST(EventEmitter, CallsSubscribersInOrderUntilTheirTokensGo)
{
    Emitter emitter;
    std::vector<std::string> calls;
    auto a = emitter.subscribe([&](const Ping& p) { calls.push_back("a" + std::to_string(p.value)); });
    auto b = emitter.subscribe([&](const Ping& p) { calls.push_back("b" + std::to_string(p.value)); });
    emitter.emit({ 1 });
    {
        // c lives only in this block, so emit 2 reaches a, b and c, while emit 3 no longer reaches
        // c.
        auto c = emitter.subscribe([&](const Ping& p) { calls.push_back("c" + std::to_string(p.value)); });
        emitter.emit({ 2 });
    }
    a.reset();
    emitter.emit({ 3 });
    // Assigning an empty token to b ends b's subscription, so emit 4 reaches no one and the count
    // drops to 0.
    b = tfe::SubscriptionToken {};
    emitter.emit({ 4 });
    EXPECT_EQ(calls, (std::vector<std::string> { "a1", "b1", "a2", "b2", "c2", "b3" }));
    EXPECT_EQ(emitter.subscriberCount(), 0u);

    Emitter silent;
    silent.emit({ 9 }); // no subscribers: nothing happens
}

TEST(EventEmitter, TokensDestroyedInEitherOrderLeaveTheOtherWorking)
{
    for (const bool firstGoesFirst : { true, false })
    {
        Emitter emitter;
        int first = 0, second = 0;
        std::optional<tfe::SubscriptionToken> t1 = emitter.subscribe([&](const Ping&) { ++first; });
        std::optional<tfe::SubscriptionToken> t2 = emitter.subscribe([&](const Ping&) { ++second; });
        (firstGoesFirst ? t1 : t2).reset();
        emitter.emit({});
        EXPECT_EQ(first, firstGoesFirst ? 0 : 1);
        EXPECT_EQ(second, firstGoesFirst ? 1 : 0);
    }
}

TEST(EventEmitter, MoveAssignmentEndsTheOldSubscriptionAtOnce)
{
    Emitter emitter;
    int oldCalls = 0, newCalls = 0;
    auto token = emitter.subscribe([&](const Ping&) { ++oldCalls; });
    auto other = emitter.subscribe([&](const Ping&) { ++newCalls; });
    // Move-assigning ends the subscription token held before at once. One subscriber remains, the
    // one from other, now owned by token.
    token = std::move(other);
    EXPECT_EQ(emitter.subscriberCount(), 1u);
    emitter.emit({});
    EXPECT_EQ(oldCalls, 0);
    EXPECT_EQ(newCalls, 1);

    // Move construction passes the subscription on: token becomes inactive, yet the callback still
    // runs.
    tfe::SubscriptionToken moved(std::move(token));
    EXPECT_FALSE(token.isActive());
    emitter.emit({});
    EXPECT_EQ(newCalls, 2);
}

TEST(EventEmitter, SelfUnsubscribeDuringEmitIsCalledOnceThenNever)
{
    Emitter emitter;
    int calls = 0;
    tfe::SubscriptionToken self;
    self = emitter.subscribe([&](const Ping&)
    {
        ++calls;
        self.reset(); // destroys the running callback's subscription
    });
    emitter.emit({});
    // The first emit already removed the callback, so this second emit calls nothing.
    emitter.emit({});
    EXPECT_EQ(calls, 1);
}

TEST(EventEmitter, SubscriberRemovedByAnotherDuringEmitIsNotCalledAfterwards)
{
    Emitter emitter;
    int victimCalls = 0;
    auto victimOwner = std::make_unique<int>(0);
    tfe::SubscriptionToken victim;
    // killer subscribed first, so it runs first and ends victim in the same pass. victim must then
    // be skipped, because the object it increments is already gone.
    auto killer = emitter.subscribe([&](const Ping&)
    {
        victim.reset();
        victimOwner.reset(); // what the victim would touch is gone
    });
    victim = emitter.subscribe([&](const Ping&)
    {
        ++victimCalls;
        ++*victimOwner;
    });
    emitter.emit({});
    EXPECT_EQ(victimCalls, 0);
}

TEST(EventEmitter, SubscriberAddedDuringEmitWaitsForTheNextEmit)
{
    Emitter emitter;
    int lateCalls = 0;
    tfe::SubscriptionToken late;
    auto adder = emitter.subscribe([&](const Ping&)
    {
        // The isActive check makes adder subscribe only once. A subscriber added during emit 1 is
        // first called on emit 2.
        if (!late.isActive())
            late = emitter.subscribe([&](const Ping&) { ++lateCalls; });
    });
    emitter.emit({});
    EXPECT_EQ(lateCalls, 0);
    emitter.emit({});
    EXPECT_EQ(lateCalls, 1);
}

TEST(EventEmitter, EmptyCallbackIsRefusedAtSubscribe)
{
    Emitter emitter;
    // A default-constructed callback is refused: the token is inactive and no subscriber is added.
    auto token = emitter.subscribe(Emitter::Callback {});
    EXPECT_FALSE(token.isActive());
    EXPECT_EQ(emitter.subscriberCount(), 0u);
    emitter.emit({}); // must not throw
}

TEST(EventEmitter, TokenMayOutliveItsEmitterAndEmitterMayDieDuringEmit)
{
    tfe::SubscriptionToken survivor;
    {
        Emitter emitter;
        survivor = emitter.subscribe([](const Ping&) {});
    }
    survivor.reset(); // emitter already gone: nothing to do, no crash

    auto emitter = std::make_unique<Emitter>();
    int after = 0;
    // first destroys the emitter from inside its own callback. The emit must then stop without
    // calling second, and resetting both tokens afterwards must find no emitter to act on.
    auto first = emitter->subscribe([&](const Ping&) { emitter.reset(); });
    auto second = emitter->subscribe([&](const Ping&) { ++after; });
    emitter->emit({});
    EXPECT_EQ(after, 0);
    first.reset();
    second.reset();
}
