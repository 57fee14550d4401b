#pragma once

#include "browser/BrowserItem.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace Service
{
// An ordered list of browser rows that shares the rows themselves: copying,
// filtering or sorting the list moves pointers, never a row. A row is never
// changed once listed; replacing it puts a new one in its place, so a list
// taken earlier keeps showing what it listed.
class BrowserRows
{
public:
    using Shared = std::shared_ptr<const BrowserItem>;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = BrowserItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const BrowserItem*;
        using reference = const BrowserItem&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Shared>::const_iterator at) : it(at) {}
        reference operator*() const { return **it; }
        pointer operator->() const { return it->get(); }
        reference operator[](difference_type n) const { return *it[n]; }
        const_iterator& operator++() { ++it; return *this; }
        const_iterator operator++(int) { auto old = *this; ++it; return old; }
        const_iterator& operator--() { --it; return *this; }
        const_iterator operator--(int) { auto old = *this; --it; return old; }
        const_iterator& operator+=(difference_type n) { it += n; return *this; }
        const_iterator& operator-=(difference_type n) { it -= n; return *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.it - b.it; }
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        std::vector<Shared>::const_iterator it;
    };
    using iterator = const_iterator;

    BrowserRows() = default;
    BrowserRows(std::vector<BrowserItem> rows);  // NOLINT: rows handed over as they are
    BrowserRows(std::initializer_list<BrowserItem> rows);

    size_t size() const noexcept { return rows.size(); }
    bool empty() const noexcept { return rows.empty(); }
    const BrowserItem& operator[](size_t i) const { return *rows[i]; }
    const BrowserItem& front() const { return *rows.front(); }
    const BrowserItem& back() const { return *rows.back(); }
    const_iterator begin() const noexcept { return const_iterator(rows.begin()); }
    const_iterator end() const noexcept { return const_iterator(rows.end()); }
    const Shared& shared(size_t i) const { return rows[i]; }

    void reserve(size_t n) { rows.reserve(n); }
    void clear() noexcept { rows.clear(); }
    // Keeps the first n rows (never adds any).
    void resize(size_t n);
    void push_back(BrowserItem item);
    void push_back(Shared row) { rows.push_back(std::move(row)); }
    void replace(size_t i, BrowserItem item);
    void insert(size_t i, BrowserItem item);
    void insert(size_t i, Shared row) { rows.insert(rows.begin() + std::ptrdiff_t(i), std::move(row)); }
    void erase(size_t i) { rows.erase(rows.begin() + std::ptrdiff_t(i)); }

    // Drops the rows for which the predicate holds, keeping the others' order.
    template <typename Predicate>
    void removeIf(Predicate&& drop)
    {
        size_t kept = 0;
        for (auto& row : rows)
            if (!drop(*row))
                rows[kept++] = std::move(row);
        rows.resize(kept);
    }

    // Sorts in one of the five orders (see sortBrowserItems); other values leave the order.
    void sort(int sortMode);

    // Copies of the rows, for whoever needs rows of its own.
    std::vector<BrowserItem> copyRows() const;

private:
    std::vector<Shared> rows;
};

// The room a list built over this many rows reserves: the single-file changes
// that follow put rows in without moving a list of a hundred thousand rows to
// freshly mapped memory, which costs the message thread tens of milliseconds.
constexpr size_t capacityForRows(size_t rows) noexcept
{
    return rows + rows / 16 + 64;
}

// The rows that match the query, shared, in the query's order.
BrowserRows searchBrowserRows(const BrowserRows& rows, const BrowserQuery& query);
} // namespace Service
