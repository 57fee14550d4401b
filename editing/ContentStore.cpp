/*
 * Implements a table store addressed by content. keyOf hashes a table's bytes with XXH3.
 * storeShared hands back the copy already held for an equal table, or stores a new immutable copy,
 * and lookup finds a table by its key. Key 0 always means the shared empty table and never enters
 * the map.
 */
#include "editing/ContentStore.h"

#include <xxhash.h>

#include <algorithm>

namespace transfer_function_editor
{
namespace
{
// When the map reaches the sweep threshold, tables held only by the map are released.
constexpr std::size_t minimumSweepThreshold = 64;
}

ContentStore::ContentStore()
    : emptyTable(std::make_shared<const Table>()), sweepThreshold(minimumSweepThreshold)
{
    tables.reserve(8);
    tables.max_load_factor(1.0f);
}

std::uint64_t ContentStore::keyOf(const Table& table) noexcept
{
    if (table.empty())
        return 0;
    return XXH3_64bits(table.data(), table.size() * sizeof(double));
}

std::uint64_t ContentStore::store(const Table& table)
{
    std::uint64_t key = 0;
    storeShared(table, key);
    return key;
}

ContentStore::TableRef ContentStore::storeShared(const Table& table, std::uint64_t& key)
{
    key = keyOf(table);
    if (key == 0)
        return emptyTable;

    const std::lock_guard<std::mutex> lock(mutex);

    if (auto it = tables.find(key); it != tables.end())
    {
        const auto& existing = *it->second;
        // Different tables can share a hash, so a found key is confirmed by comparing the
        // contents. If the contents differ, the new copy is stored under that key in place of the
        // old entry.
        if (existing.size() == table.size() && std::equal(existing.begin(), existing.end(), table.begin()))
            return it->second;
    }

    if (tables.size() >= sweepThreshold)
    {
        releaseUnreferencedLocked();
        // The next sweep comes when the map has doubled. For example, 50 survivors set the
        // threshold to 100, and 10 survivors keep it at the floor of 64.
        sweepThreshold = std::max(minimumSweepThreshold, tables.size() * 2);
    }

    auto copy = std::make_shared<const Table>(table);
    tables[key] = copy;
    return copy;
}

ContentStore::TableRef ContentStore::lookup(std::uint64_t key) const
{
    if (key == 0)
        return emptyTable;

    const std::lock_guard<std::mutex> lock(mutex);
    if (auto it = tables.find(key); it != tables.end())
        return it->second;
    return nullptr;
}

std::size_t ContentStore::releaseUnreferenced()
{
    const std::lock_guard<std::mutex> lock(mutex);
    const auto released = releaseUnreferencedLocked();
    sweepThreshold = std::max(minimumSweepThreshold, tables.size() * 2);
    return released;
}

std::size_t ContentStore::releaseUnreferencedLocked()
{
    // A use count of 1 means only the map holds the table; nobody can take a
    // new reference without this mutex, so the check cannot race.
    return std::erase_if(tables, [](const auto& item) { return item.second.use_count() == 1; });
}

std::size_t ContentStore::size() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return tables.size();
}
} // namespace transfer_function_editor
