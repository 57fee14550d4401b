// One file's change brought into LocalBrowserSource's caches: the text
// matches, the tag numbers and counts, the folder shape and the sort orders
// are patched at the changed row instead of being built again over every row
// of a library that may hold a hundred thousand.
#include "browser/LocalBrowserSource.h"
#include "browser/TextCase.h"

#include <algorithm>

namespace Service
{
// Brings every cache along after one row at `row` was replaced, inserted or erased. `old` is the
// row's previous item and may be null. `oldGeneration` and `oldCount` are the stamps the library
// had before the change. A cache is patched only when it carried exactly those stamps. A stale
// cache is left stale, and a browser's tallies are dropped so they are counted again. Text matches
// go first, because the tag and tree tallies need to know whether the row matched before and
// after.
void LocalBrowserSource::patchCaches(RowChange change, size_t row, const BrowserItem* old,
                                     std::uint64_t oldGeneration, size_t oldCount)
{
    // A cache built for another generation or row count is already out of step, and patching it
    // would only add this change on top of wrong data.
    const auto wasCurrent = [&](bool built, std::uint64_t stamp, size_t rowCount)
    { return built && stamp == oldGeneration && rowCount == oldCount; };
    // Marks a patched cache as current for the new generation and row count, so the next single
    // change can patch it again.
    const auto restamp = [&](auto& cache)
    {
        cache.generation = generation;
        cache.rowCount = items.size();
    };

    // Only the path index's stamps move here; this function leaves its entries as they are.
    if (wasCurrent(pathIndex.built, pathIndex.generation, pathIndex.rowCount))
        restamp(pathIndex);

    // Each browser's matches follow the row: whether it matched before and
    // whether it matches now, for that browser's own text.
    struct Followed
    {
        // The browser whose match cache is followed; the other fields are filled in as that cache
        // is patched.
        Matches* matches;
        // `oldMatched` is false for an inserted row and `newMatched` is false for an erased one.
        // The two `Current` flags say whether the tallies may take the row's difference instead of
        // a full recount.
        bool oldMatched, newMatched, tagsCurrent, treeCurrent;
    };
    std::vector<Followed> followed;
    followed.reserve(liveMatches.size());
    for (auto* matches : liveMatches)
    {
        auto& text = matches->text;
        // Tallies derived from stale text matches cannot be trusted either, so they are dropped
        // along with them.
        if (!wasCurrent(text.valid, text.generation, text.rowCount))
        {
            matches->tags.valid = false;
            matches->tree.valid = false;
            continue;
        }
        // `matched[row]` is read before `patchTextMatches` shifts the flags; for an inserted row
        // nothing matched before.
        Followed f { matches, change != RowChange::inserted && text.matched[row] != 0, false, false, false };
        patchTextMatches(text, items, change, row);
        restamp(text);
        // After an erase, `matched[row]` belongs to the next row, so the removed row counts as
        // matching nothing.
        f.newMatched = change != RowChange::erased && text.matched[row] != 0;
        // The counts follow the row only when they were counted for the
        // text the matches hold now.
        f.tagsCurrent = matches->tags.valid && matches->tags.generation == oldGeneration
                     && matches->tags.textVersion == text.version;
        f.treeCurrent = matches->tree.valid && matches->tree.generation == oldGeneration
                     && matches->tree.textVersion == text.version;
        // Both tallies are dropped up front; only those that were current are made valid again
        // below, so any that cannot be patched stay invalid and get recounted.
        matches->tags.valid = false;
        matches->tree.valid = false;
        followed.push_back(f);
    }

    // `first[row]` to `first[row + 1]` is the row's slice of `numbers`; for example, with `first =
    // {0,2,5}` row 1 owns `numbers[2..5)`.
    if (wasCurrent(tagNumbering.built, tagNumbering.generation, tagNumbering.rowCount))
    {
        const auto& numbering = tagNumbering;
        std::vector<std::uint32_t> oldNumbers;
        // The old slice is copied now, because `patchTags` rewrites it in place.
        if (change != RowChange::inserted)
            oldNumbers.assign(numbering.numbers.begin() + std::ptrdiff_t(numbering.first[row]),
                              numbering.numbers.begin() + std::ptrdiff_t(numbering.first[row + 1]));
        patchTags(change, row, old);
        restamp(tagNumbering);
        for (const auto& f : followed)
        {
            if (!f.tagsCurrent)
                continue;
            auto& tally = f.matches->tags;
            auto& counts = tally.counts;
            // `patchTags` may have numbered new tag names; their counts start at zero.
            counts.resize(numbering.names.size(), 0);
            // The old row is subtracted only if it was counted before, that is, it matched the
            // text and lay in the tally's folder.
            if (f.oldMatched && old != nullptr && folderMatches(old->folder, tally.folder))
                for (const auto number : oldNumbers)
                    --counts[number];
            // The new row is added from the slice `patchTags` just wrote.
            if (f.newMatched && folderMatches(items[row].folder, tally.folder))
                for (auto i = numbering.first[row]; i < numbering.first[row + 1]; ++i)
                    ++counts[numbering.numbers[i]];
            tally.generation = generation;
            tally.valid = true;
        }
    }

    if (wasCurrent(shape.built, shape.generation, shape.rowCount))
    {
        // The row's node is captured before the patch; `patchFolderShape` updates it when inserted
        // nodes shift the indices.
        int oldNode = change != RowChange::inserted ? shape.rowNode[row] : -1;
        if (patchFolderShape(change, row, old, oldNode))
        {
            restamp(shape);
            // An erased row has no new node.
            const int newNode = change != RowChange::erased ? shape.rowNode[row] : -1;
            for (const auto& f : followed)
            {
                if (!f.treeCurrent)
                    continue;
                auto& tally = f.matches->tree;
                // `total` counts every matching row, while the per-type, per-node counts take only
                // rows that have a node (node -1 has none).
                if (f.oldMatched && old != nullptr && old->matchesFilters(tally.query))
                {
                    --tally.total;
                    if (oldNode >= 0)
                        --tally.counts[int(old->type)][size_t(oldNode)];
                }
                if (f.newMatched && items[row].matchesFilters(tally.query))
                {
                    ++tally.total;
                    if (newNode >= 0)
                        ++tally.counts[int(items[row].type)][size_t(newNode)];
                }
                tally.generation = generation;
                tally.valid = true;
            }
        }
        else
        {
            // An unpatchable shape is marked unbuilt so it is made afresh; its tree tallies were
            // already dropped above.
            shape.built = false;
        }
    }

    // Per-mode built flags are checked inside `patchSortOrders`.
    if (orders.generation == oldGeneration && orders.rowCount == oldCount)
    {
        patchSortOrders(change, row);
        restamp(orders);
    }
}

// `rows` is the sorted list of matching row indices and `matched` holds one 0/1 flag per row;
// `place` is where `row` sits or would sit in `rows`.
void LocalBrowserSource::patchTextMatches(TextMatches& textMatches, const BrowserRows& items, RowChange change,
                                          size_t row)
{
    auto& rows = textMatches.rows;
    auto& matched = textMatches.matched;
    const auto at = std::uint32_t(row);
    const auto place = std::lower_bound(rows.begin(), rows.end(), at);
    switch (change)
    {
        case RowChange::replaced:
        {
            const bool matches = items[row].matchesWords(textMatches.words);
            // The match did not change, so neither list moves.
            if (matches == (matched[row] != 0))
                return;
            matched[row] = matches ? 1 : 0;
            if (matches)
                rows.insert(place, at);
            else
                rows.erase(place);
            return;
        }
        case RowChange::inserted:
        {
            const bool matches = items[row].matchesWords(textMatches.words);
            matched.insert(matched.begin() + std::ptrdiff_t(row), matches ? 1 : 0);
            // Indices at and after the new row move up by one before it is added. For example,
            // rows `{2,5,7}` with an insert at 5 become `{2,6,8}`, then `{2,5,6,8}`.
            for (auto it = place; it != rows.end(); ++it)
                ++*it;
            if (matches)
                rows.insert(place, at);
            return;
        }
        case RowChange::erased:
        {
            const bool was = matched[row] != 0;
            matched.erase(matched.begin() + std::ptrdiff_t(row));
            // For example, rows `{2,5,7}` with row 5 erased become `{2,7}` and then `{2,6}`.
            auto it = was ? rows.erase(place) : place;
            for (; it != rows.end(); ++it)
                --*it;
            return;
        }
    }
}

// Rewrites the row's slice of `numbers` with the numbers of its tags followed by its derived tags.
// A name seen for the first time takes the next free number. A tag listed twice is numbered twice.
void LocalBrowserSource::patchTags(RowChange change, size_t row, const BrowserItem*)
{
    auto& numbering = tagNumbering;
    auto& first = numbering.first;
    auto& numbers = numbering.numbers;
    std::vector<std::uint32_t> added;
    if (change != RowChange::erased)
        for (const auto* list : { &items[row].tags, &items[row].derivedTags })
            for (const auto& tag : *list)
            {
                // An existing entry is returned for a known name; otherwise the current size of
                // `names` becomes the new number before the name is appended.
                const auto [found, isNew] = numbering.numberOf.emplace(tag, std::uint32_t(numbering.names.size()));
                if (isNew)
                    numbering.names.push_back(tag);
                added.push_back(found->second);
            }

    const auto start = first[row];
    // On insert nothing is removed, and `first[row]` (the old occupant's start) is where the new
    // slice begins.
    const auto removed = change == RowChange::inserted ? 0u : first[row + 1] - start;
    numbers.erase(numbers.begin() + std::ptrdiff_t(start), numbers.begin() + std::ptrdiff_t(start + removed));
    numbers.insert(numbers.begin() + std::ptrdiff_t(start), added.begin(), added.end());

    // Example insert at row 1 with two tags: `first {0,2,5}` becomes `{0,2,2,5}`, and shifting
    // from index 2 by +2 gives `{0,2,4,7}`.
    if (change == RowChange::inserted)
        first.insert(first.begin() + std::ptrdiff_t(row), start);
    else if (change == RowChange::erased)
        first.erase(first.begin() + std::ptrdiff_t(row));
    // Example erase of row 1 holding three tags: `{0,2,5,6}` becomes `{0,5,6}`, and shifting from
    // index 1 by -3 gives `{0,2,3}`.
    const auto from = change == RowChange::erased ? row : row + 1;
    const auto delta = std::int64_t(added.size()) - std::int64_t(removed);
    if (delta != 0)
        for (auto q = from; q < first.size(); ++q)
            first[q] = std::uint32_t(std::int64_t(first[q]) + delta);
}

// A kind's nodes are kept in depth-first order, with the root at 0 and each node carrying its
// depth and parent index. The missing tail of the folder's path goes in as one contiguous run, so
// that order holds. Returns the deepest new node, or -1 when the shape must be built afresh.
int LocalBrowserSource::addFolderNodes(int kind, const juce::String& folder)
{
    auto& nodes = shape.nodes[kind];
    juce::StringArray pieces;
    pieces.addTokens(folder, "/", "");
    // Empty pieces are dropped, so `a//b` walks as `a` then `b`.
    pieces.removeEmptyStrings(false);
    // In depth-first order a subtree ends at the first later node that is no deeper than it.
    const auto subtreeEnd = [&](size_t node)
    {
        auto end = node + 1;
        while (end < nodes.size() && nodes[end].depth > nodes[node].depth)
            ++end;
        return end;
    };

    // Down from the root along the folders that are there: the first piece
    // missing and every piece after it become new nodes, in one run placed
    // among its siblings by name, as a shape built afresh orders them.
    size_t node = 0;
    juce::String path;
    int piece = 0;
    size_t at = 0;
    for (; piece < pieces.size(); ++piece)
    {
        const auto end = subtreeEnd(node);
        size_t child = end;
        // The insertion point defaults to after the whole subtree and moves to the first child
        // that sorts after the piece, ignoring case.
        at = end;
        for (auto j = node + 1; j < end; ++j)
        {
            if (nodes[j].parent != int(node))
                continue;
            if (TextCase::equalsIgnoreCase(nodes[j].name, pieces[piece]))
            {
                child = j;
                break;
            }
            if (at == end && TextCase::compareIgnoreCase(nodes[j].name, pieces[piece]) > 0)
                at = j;
        }
        if (child == end)
            break;
        // A folder spelled another way takes the first spelling: built afresh.
        if (nodes[child].name != pieces[piece])
            return -1;
        node = child;
        path = nodes[child].path;
    }
    // Also reached when the folder yields no pieces, since the root then stands for it.
    if (piece == pieces.size())
        return -1;  // every piece is there, yet the label is not: spelled otherwise

    std::vector<FolderShapeNode> added;
    // The first new node's parent is the found node, which lies before `at` and does not shift;
    // each later node's parent is the node added just before it, at `at` plus its place in the
    // run.
    for (int parent = int(node), depth = nodes[node].depth + 1; piece < pieces.size(); ++piece, ++depth)
    {
        path = path.isEmpty() ? pieces[piece] : path + "/" + pieces[piece];
        added.push_back({ pieces[piece], path, parent, depth });
        parent = int(at + added.size() - 1);
    }
    // The path rebuilt from the pieces differs from the folder text when that text had empty
    // pieces; `a//b` rebuilds as `a/b`.
    if (path != folder)
        return -1;  // empty pieces: a shape built afresh marks it spelled otherwise

    // Every node from `at` on moves down by the run's length, and so does
    // whatever refers to it: parents, the path index, the rows lying in it,
    // and each browser's folder counts.
    const auto count = int(added.size());
    // Indices before `at` stay as they are, as does -1. Shifting happens before the insert, so the
    // new nodes' parents, which are already final, are not moved twice.
    const auto shift = [&](int& index) { index += index >= int(at) ? count : 0; };
    for (auto& each : nodes)
        shift(each.parent);
    for (auto& entry : shape.indexOfPath[kind])
        shift(entry.second);
    for (size_t r = 0; r < shape.rowNode.size(); ++r)
        if (shape.rowKind[r] == kind)
            shift(shape.rowNode[r]);
    nodes.insert(nodes.begin() + std::ptrdiff_t(at), added.begin(), added.end());
    for (int i = 0; i < count; ++i)
        shape.indexOfPath[kind].emplace(added[size_t(i)].path, int(at) + i);
    auto& rowsIn = shape.rowsInNode[kind];
    // The new nodes hold no rows yet.
    rowsIn.insert(rowsIn.begin() + std::ptrdiff_t(at), size_t(count), 0);
    for (auto* matches : liveMatches)
        if (auto& counts = matches->tree.counts[kind]; counts.size() + size_t(count) == nodes.size())
            counts.insert(counts.begin() + std::ptrdiff_t(at), size_t(count), 0);
    return int(at) + count - 1;
}

// Returns false when the shape cannot be patched and must be built afresh. Only plugin and
// transfer-function rows get a node. `oldRowNode` is updated when the new nodes move the row's old
// node.
bool LocalBrowserSource::patchFolderShape(RowChange change, size_t row, const BrowserItem* old, int& oldRowNode)
{
    // The row's folder becomes a node when it is not one yet; a folder
    // spelled two ways reshapes the tree. A folder left without rows keeps
    // its node: the tree leaves out folders counting none.
    if (shape.spelledOtherwise)
        return false;
    int newNode = -1, newKind = -1;
    if (change != RowChange::erased)
    {
        const auto& item = items[row];
        if (item.type == PresetType::plugin || item.type == PresetType::transferFunction)
        {
            newKind = int(item.type);
            const auto found = shape.indexOfPath[newKind].find(item.folder);
            if (found != shape.indexOfPath[newKind].end())
            {
                newNode = found->second;
            }
            else
            {
                newNode = addFolderNodes(newKind, item.folder);
                if (newNode < 0)
                    return false;
                // The nodes after the new ones moved, the row's old one among them.
                oldRowNode = change == RowChange::replaced ? shape.rowNode[row] : -1;
            }
        }
    }
    if (change != RowChange::inserted && old != nullptr)
        if (const int oldNode = shape.rowNode[row]; oldNode >= 0)
            --shape.rowsInNode[int(old->type)][size_t(oldNode)];
    if (newNode >= 0)
        ++shape.rowsInNode[newKind][size_t(newNode)];

    auto& rowNode = shape.rowNode;
    auto& rowKind = shape.rowKind;
    // Rows without a node store kind -1.
    const auto kind = std::int8_t(newNode >= 0 ? newKind : -1);
    if (change == RowChange::replaced)
    {
        rowNode[row] = newNode;
        rowKind[row] = kind;
    }
    else if (change == RowChange::inserted)
    {
        rowNode.insert(rowNode.begin() + std::ptrdiff_t(row), newNode);
        rowKind.insert(rowKind.begin() + std::ptrdiff_t(row), kind);
    }
    else
    {
        rowNode.erase(rowNode.begin() + std::ptrdiff_t(row));
        rowKind.erase(rowKind.begin() + std::ptrdiff_t(row));
    }
    return true;
}

// Each built mode keeps row indices sorted by `BrowserOrder`. The row's entry is taken out (unless
// inserted), the other indices are renumbered for an insert or erase, and the row goes back at its
// sorted place.
void LocalBrowserSource::patchSortOrders(RowChange change, size_t row)
{
    const auto at = std::uint32_t(row);
    for (int mode = 0; mode < SortOrders::count; ++mode)
    {
        if (!orders.built[mode])
            continue;
        auto& order = orders.rows[mode];
        if (change != RowChange::inserted)
            order.erase(std::find(order.begin(), order.end(), at));
        if (change == RowChange::inserted)
        {
            for (auto& each : order)
                each += each >= at ? 1 : 0;
        }
        else if (change == RowChange::erased)
        {
            for (auto& each : order)
                each -= each > at ? 1 : 0;
            continue;
        }
        const BrowserOrder before { mode };
        // `upper_bound` places the row after every row that sorts equal to it under this mode.
        const auto place = std::upper_bound(order.begin(), order.end(), at,
                                            [&](std::uint32_t a, std::uint32_t b) { return before(items[a], items[b]); });
        order.insert(place, at);
    }
}
} // namespace Service
