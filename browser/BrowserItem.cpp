/*
 * Builds preset-browser rows and filters and orders them. Each row carries a lower-case search
 * text made once by makeSearchText, and a query's text becomes lower-case words once per search.
 * Every row is then checked against the query's kind, folder and tag filters before its words.
 * Matching rows are copied out and ordered by BrowserOrder, which compares by the mode's own key
 * and falls back to a case-insensitive name order. wordsNarrow tells whether new query words can
 * only shrink an earlier result, and folderMatches tests a row's folder label against a folder
 * filter.
 */
#include "browser/BrowserItem.h"
#include "browser/TextCase.h"

#include <algorithm>
#include <cstring>

namespace Service
{
namespace
{
// Linear scan with a case-insensitive compare, so the query tag "bass" finds a row tag "Bass".
bool containsIgnoreCase(const juce::StringArray& list, const juce::String& value)
{
    for (const auto& entry : list)
        if (TextCase::equalsIgnoreCase(entry, value))
            return true;
    return false;
}

// The last tie-breaker of every sort mode.
bool nameBefore(const BrowserItem& a, const BrowserItem& b)
{
    return TextCase::compareIgnoreCase(a.name, b.name) < 0;
}
} // namespace

juce::String makeSearchText(const BrowserItem& item)
{
    juce::String text;
    // Reserves the three text fields' UTF-8 bytes plus 64 for the separators and the tags; longer
    // tag lists just grow the string.
    text.preallocateBytes(item.name.getNumBytesAsUTF8() + item.artist.getNumBytesAsUTF8()
                          + item.description.getNumBytesAsUTF8() + 64);
    text << item.name << ' ' << item.artist << ' ' << item.description << ' '
         << item.tags.joinIntoString(" ") << ' ' << item.derivedTags.joinIntoString(" ");
    // Lowered once here, so matchesWords can compare bytes for every query without folding case.
    return TextCase::toLowerCase(text);
}

juce::StringArray makeQueryWords(const juce::String& text)
{
    juce::StringArray words;
    words.addTokens(TextCase::toLowerCase(text), " \t\n\r", "");
    // Runs of separators leave empty tokens; an empty word would be found in every row, so they
    // are dropped.
    words.removeEmptyStrings(false);
    return words;
}

bool wordsNarrow(const juce::StringArray& before, const juce::StringArray& after)
{
    // E.g. before {"bas"}, after {"bass","lead"}: "bas" lies inside "bass", so true; before
    // {"lead"}, after {"le"} is false. An empty `before` gives true.
    return std::all_of(before.begin(), before.end(),
                       [&](const juce::String& old)
                       {
                           return std::any_of(after.begin(), after.end(),
                                              [&](const juce::String& word) { return word.contains(old); });
                       });
}

bool folderMatches(const juce::String& rowFolder, const juce::String& filter)
{
    if (filter.isEmpty())
        return true;
    auto row = rowFolder.getCharPointer();
    auto wanted = filter.getCharPointer();
    for (;;)
    {
        const auto w = wanted.getAndAdvance();
        if (w == 0)
        {
            // The filter is used up: the row must end here or go on into a subfolder, so filter
            // "User/Bass" takes "User/Bass" and "User/Bass/Soft" but not "User/Bassline".
            const auto next = *row;
            return next == 0 || next == '/';
        }
        const auto r = row.getAndAdvance();
        // A row that ends first yields 0 against a non-zero filter character and fails here;
        // upper-casing runs only when the raw characters differ.
        if (r != w && TextCase::toUpper(r) != TextCase::toUpper(w))
            return false;
    }
}

bool BrowserItem::matches(const BrowserQuery& query, const juce::StringArray& words) const
{
    return matchesFilters(query) && matchesWords(words);
}

bool BrowserItem::matchesFilters(const BrowserQuery& query) const
{
    // Filter 0 lets every kind through.
    if (query.typeFilter == 1 && type != PresetType::plugin)
        return false;
    if (query.typeFilter == 2 && type != PresetType::transferFunction)
        return false;
    // Compares the PresetType's numeric value; 2 takes any kind.
    if (query.folderType != 2 && int(type) != query.folderType)
        return false;
    if (query.folder.isNotEmpty() && !folderMatches(folder, query.folder))
        return false;
    // Each query tag must appear in the row's own tags or its derived tags.
    for (const auto& tag : query.tags)
        if (!containsIgnoreCase(tags, tag) && !containsIgnoreCase(derivedTags, tag))
            return false;
    return true;
}

bool BrowserItem::matchesWords(const juce::StringArray& words) const
{
    // Both sides are lower-case UTF-8, in which a run of bytes matches only
    // at character boundaries: a byte search finds what a character search does.
    const char* text = searchText.toRawUTF8();
    // An empty word list matches every row.
    for (const auto& word : words)
        if (std::strstr(text, word.toRawUTF8()) == nullptr)
            return false;
    return true;
}

bool BrowserOrder::operator()(const BrowserItem& a, const BrowserItem& b) const
{
    switch (sortMode)
    {
        case sortLogical:
            if (a.type != b.type)
                return int(a.type) < int(b.type);
            if (const int c = TextCase::compareIgnoreCase(a.folder, b.folder); c != 0)
                return c < 0;
            break;
        case sortNewest:
            // Larger times are newer and come first; rows with equal times fall through to name
            // order.
            if (a.createdAt != b.createdAt)
                return a.createdAt > b.createdAt;
            break;
        case sortOldest:
            if (a.createdAt != b.createdAt)
                return a.createdAt < b.createdAt;
            break;
        case sortMostDownloaded:
            if (a.downloadCount != b.downloadCount)
                return a.downloadCount > b.downloadCount;
            break;
        case sortAtoZ:
            break;
        default:
            // Unknown modes say false for every pair, so all rows count as equal; sortBrowserItems
            // returns before using such a mode.
            return false;
    }
    return nameBefore(a, b);
}

void sortBrowserItems(std::vector<BrowserItem>& items, int sortMode)
{
    const BrowserOrder order { sortMode };
    if (!order.sorts())
        return;
    // Search results keep the library's order, which is "A-Z" already: one
    // pass to see that beats sorting them again.
    if (sortMode == sortAtoZ && std::is_sorted(items.begin(), items.end(), order))
        return;
    // std::sort is not stable: rows equal in key and name may come out in any order.
    std::sort(items.begin(), items.end(), order);
}

// Filters copies of the matching rows, leaving the input untouched.
std::vector<BrowserItem> searchBrowserItems(const std::vector<BrowserItem>& items, const BrowserQuery& query)
{
    const auto words = makeQueryWords(query.text);
    std::vector<BrowserItem> result;
    for (const auto& item : items)
        if (item.matches(query, words))
            result.push_back(item);
    sortBrowserItems(result, query.sortMode);
    return result;
}
} // namespace Service
