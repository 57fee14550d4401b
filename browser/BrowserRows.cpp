/*
 * Implements BrowserRows, a list of shared const rows. Building or editing it wraps each new
 * BrowserItem in its own shared pointer once, while sorting and searching move only pointers.
 * searchBrowserRows shares the matching rows of an existing list instead of copying them, then
 * orders them and reserves spare room.
 */
#include "browser/BrowserRows.h"

#include <algorithm>

namespace Service
{
// Takes the vector by value and moves each item into its shared row, so a caller handing over an
// rvalue copies no strings.
BrowserRows::BrowserRows(std::vector<BrowserItem> items)
{
    rows.reserve(items.size());
    for (auto& item : items)
        rows.push_back(std::make_shared<const BrowserItem>(std::move(item)));
}

BrowserRows::BrowserRows(std::initializer_list<BrowserItem> items)
{
    rows.reserve(items.size());
    // Initializer-list elements are const, so each item is copied.
    for (const auto& item : items)
        rows.push_back(std::make_shared<const BrowserItem>(item));
}

void BrowserRows::resize(size_t n)
{
    // A larger n is ignored, as there is no row to add.
    if (n < rows.size())
        rows.resize(n);
}

void BrowserRows::push_back(BrowserItem item)
{
    rows.push_back(std::make_shared<const BrowserItem>(std::move(item)));
}

void BrowserRows::replace(size_t i, BrowserItem item)
{
    // Swaps the pointer, not the row, so another list still holding the old row keeps it
    // unchanged.
    rows[i] = std::make_shared<const BrowserItem>(std::move(item));
}

void BrowserRows::insert(size_t i, BrowserItem item)
{
    rows.insert(rows.begin() + std::ptrdiff_t(i), std::make_shared<const BrowserItem>(std::move(item)));
}

void BrowserRows::sort(int sortMode)
{
    const BrowserOrder order { sortMode };
    if (!order.sorts())
        return;
    const auto before = [&order](const Shared& a, const Shared& b) { return order(*a, *b); };
    // Rows taken from the library in its order are "A-Z" already.
    if (sortMode == sortAtoZ && std::is_sorted(rows.begin(), rows.end(), before))
        return;
    std::sort(rows.begin(), rows.end(), before);
}

std::vector<BrowserItem> BrowserRows::copyRows() const
{
    // Dereferences each shared row, giving copies the caller owns.
    return { begin(), end() };
}

BrowserRows searchBrowserRows(const BrowserRows& rows, const BrowserQuery& query)
{
    const auto words = makeQueryWords(query.text);
    BrowserRows result;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].matches(query, words))
            result.push_back(rows.shared(i));
    result.sort(query.sortMode);
    // E.g. 1600 matches reserve 1600 + 100 + 64 = 1764 places.
    result.reserve(capacityForRows(result.size()));
    return result;
}
} // namespace Service
