#pragma once

// The saved state of a processor compared with an expected one, for tests that walk
// an undo history.
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>
#include <string>

namespace editor_test
{
inline std::array<juce::ValueTree, 4> streamsOf(const juce::MemoryBlock& saved)
{
    juce::MemoryInputStream in(saved, false);
    std::array<juce::ValueTree, 4> streams;
    for (auto& tree : streams)
        tree = juce::ValueTree::readFromStream(in);
    return streams;
}

inline juce::MemoryBlock writeStreams(const std::array<juce::ValueTree, 4>& streams)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    for (auto& tree : streams)
        tree.writeToStream(out);
    return block;
}

// Where the saved state differs from the expected one, stream by stream, as XML
// lines; nothing when they are the same byte for byte. The lane mixer's next lane
// id is not compared: ids once handed out are never handed out again, so undoing a
// duplicate leaves it where the duplicate took it. With a view given, the selected
// lane and the tool are expected as they were in it.
inline std::optional<std::string> difference(const juce::MemoryBlock& expected, const juce::MemoryBlock& actual,
                                      const juce::MemoryBlock* view = nullptr)
{
    auto e = streamsOf(expected);
    auto a = streamsOf(actual);
    if (! a[2].isValid() || ! e[2].isValid())
        return expected == actual ? std::nullopt : std::optional<std::string>("the saved state is unreadable");
    a[2].setProperty("nextLaneId", e[2]["nextLaneId"], nullptr);
    if (view != nullptr)
    {
        const auto v = streamsOf(*view);
        e[1].setProperty("lastSelectedLane", v[1]["lastSelectedLane"], nullptr);
        e[2].setProperty("editingMode", v[2]["editingMode"], nullptr);
    }
    if (writeStreams(e) == writeStreams(a))
        return std::nullopt;
    for (int stream = 0; stream < 4; ++stream)
    {
        const auto le = juce::StringArray::fromLines(e[(size_t) stream].toXmlString());
        const auto la = juce::StringArray::fromLines(a[(size_t) stream].toXmlString());
        for (int i = 0; i < juce::jmax(le.size(), la.size()); ++i)
            if (le[i] != la[i])
                return "stream " + std::to_string(stream) + ": expected `" + le[i].trim().substring(0, 300).toStdString() + "`, saved `"
                       + la[i].trim().substring(0, 300).toStdString() + "`";
    }
    return "the streams differ in their binary form only";
}

} // namespace editor_test
