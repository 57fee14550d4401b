/*
 * Checks a store that keys tables of doubles by the XXH3 64-bit hash of their raw bytes. Equal
 * tables share one key and one shared object, and unknown keys look up as null. Tables that no
 * caller still holds are released, both while the store grows and on an explicit release pass.
 * Store and lookup are also used from several threads at once. Each test builds its own store, so
 * no state passes between tests.
 */
#include "editing/ContentStore.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cmath>
#include <limits>
#include <thread>

using transfer_function_editor::ContentStore;

namespace
{
// Builds a 16384-point ramp from -1 to 1, shifted by offset. With offset 0, i = 0 gives -1, i =
// 8191 gives about -0.00006, and i = 16383 gives 1.
ContentStore::Table ramp(double offset)
{
    ContentStore::Table t(16384);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = (2.0 * static_cast<double>(i)) / 16383.0 - 1.0 + offset;
    return t;
}
} // namespace

TEST(ContentStore, SharesEqualTablesUnderTheirXxh3Key)
{
    ContentStore store;
    const auto table = ramp(0.0);
    const auto key = store.store(table);
    // The key must be the hash over all 16384 * 8 = 131072 bytes of the table, so a key can be
    // computed without asking the store.
    EXPECT_EQ(key, XXH3_64bits(table.data(), table.size() * sizeof(double)));
    const auto first = store.lookup(key);
    EXPECT_EQ(store.store(table), key);
    // This compares shared pointers, not contents: storing an equal table a second time must hand
    // back the very same object.
    EXPECT_EQ(store.lookup(key), first) << "an equal table is not copied again";
    EXPECT_EQ(store.size(), 1u);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, table);
}

TEST(ContentStore, KeysAndLookupsAtTheEdges)
{
    ContentStore store;
    // Storing an empty table yields key 0, and that key then resolves to an empty table rather
    // than to null.
    EXPECT_EQ(store.store({}), 0u);
    ASSERT_TRUE(store.lookup(0));
    EXPECT_TRUE(store.lookup(0)->empty());
    EXPECT_EQ(store.lookup(12345), nullptr);

    auto a = ramp(0.0);
    auto b = a;
    // Changing one value of 16384 by only 1e-12 must already give a different key, so nearly equal
    // tables are never merged.
    b[8000] += 1e-12;
    const auto ka = store.store(a);
    const auto kb = store.store(b);
    EXPECT_NE(ka, kb);
    EXPECT_EQ(*store.lookup(ka), a);
    EXPECT_EQ(*store.lookup(kb), b);
}

TEST(ContentStore, TableWithNanKeepsItsKeyAndTheLatestCopy)
{
    ContentStore store;
    auto t = ramp(0.0);
    // A table holding NaN never compares equal to itself. The store is expected to keep the same
    // key for it, but to hand out a new object, the latest copy, on the second store.
    t[3] = std::numeric_limits<double>::quiet_NaN();
    const auto k1 = store.store(t);
    const auto copy1 = store.lookup(k1);
    const auto k2 = store.store(t);
    EXPECT_EQ(k1, k2);
    EXPECT_NE(store.lookup(k2), copy1);
    EXPECT_TRUE(std::isnan((*store.lookup(k2))[3]));
}

TEST(ContentStore, ReleasesTablesNobodyHoldsAndKeepsHeldOnes)
{
    ContentStore store;
    std::uint64_t heldKey = 0;
    // storeShared writes the key through its out parameter and returns a shared pointer. As long
    // as that pointer is held, the table stays in the store.
    auto held = store.storeShared(ramp(0.5), heldKey);
    for (int i = 0; i < 1000; ++i)
        store.store(ramp(i * 1e-6)); // nobody keeps these
    // After 1000 stores of distinct unheld tables, fewer than 200 may remain. Pruning must
    // therefore happen during store itself, not only in releaseUnreferenced.
    EXPECT_LT(store.size(), 200u) << "unheld tables must be released as the store grows";
    EXPECT_EQ(store.lookup(heldKey), held);

    store.releaseUnreferenced();
    EXPECT_EQ(store.size(), 1u);
    held.reset();
    // Once the last outside holder lets go, one release pass reports exactly one table freed, and
    // the key then looks up as null.
    EXPECT_EQ(store.releaseUnreferenced(), 1u);
    EXPECT_EQ(store.lookup(heldKey), nullptr);
}

TEST(ContentStore, StoresAndLooksUpFromSeveralThreads)
{
    ContentStore store;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t]
        {
            for (int i = 0; i < 50; ++i)
            {
                std::uint64_t key = 0;
                // Offsets give each thread five distinct tables, each stored ten times, so threads
                // both add new keys and hit existing ones; across four threads that is 20 distinct
                // tables.
                const auto table = ramp(t * 0.01 + (i % 5) * 1e-3);
                // ref is held until the end of the iteration, so the table cannot be released
                // between the store and the lookup.
                auto ref = store.storeShared(table, key);
                auto found = store.lookup(key);
                if (!found || *found != table)
                    ++mismatches;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
