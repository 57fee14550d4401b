#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace transfer_function_editor
{
// Curve tables shared by content, keyed by the XXH3-64 hash of their bytes.
// Thread-safe; stored tables are immutable.
//
// A table stays in the store while anything outside the store holds it (a
// snapshot keeps the tables it refers to). Tables that nobody holds any more
// are released when the store has doubled in size since its last sweep, so a
// long editing session does not grow the store without bound.
class ContentStore
{
public:
    using Table = std::vector<double>;
    using TableRef = std::shared_ptr<const Table>;

    ContentStore();

    // Stores the table unless an equal one is already held; returns its key
    // (0 for an empty table).
    std::uint64_t store(const Table& table);

    // Like store, and also hands back the shared table so that the caller can
    // keep it alive.
    TableRef storeShared(const Table& table, std::uint64_t& key);

    // The table stored under key, or null. Key 0 gives an empty table.
    TableRef lookup(std::uint64_t key) const;

    // Releases every table that only the store still holds; returns how many.
    std::size_t releaseUnreferenced();

    std::size_t size() const;

    static std::uint64_t keyOf(const Table& table) noexcept;

private:
    std::size_t releaseUnreferencedLocked();

    mutable std::mutex mutex;
    std::unordered_map<std::uint64_t, TableRef> tables;
    TableRef emptyTable;
    std::size_t sweepThreshold;
};
} // namespace transfer_function_editor
