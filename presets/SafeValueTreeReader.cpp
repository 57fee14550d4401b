#include "presets/SafeValueTreeReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Service::SafeValueTreeReader
{
namespace
{
// Var type markers of JUCE's binary var encoding.
enum : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8
};

// Walks the encoding exactly as ValueTree::readFromStream and var::readFromStream
// consume it, refusing anything those would read past the end, misalign on, or
// blow up in memory or stack.
class Checker
{
public:
    Checker(const std::uint8_t* d, size_t size, const Limits& l)
        : data(d),
          end(std::min({ size, l.maxBytes, size_t(std::numeric_limits<int>::max()) })),
          limits(l)
    {
    }

    size_t run()
    {
        return tree(1) ? pos : 0;
    }

private:
    const std::uint8_t* data;
    size_t end;
    size_t pos = 0;
    size_t items = 0;
    const Limits& limits;

    size_t remaining() const { return end - pos; }

    bool countItem() { return ++items <= limits.maxItems; }

    // A zero-terminated UTF-8 text; its length without the terminator.
    bool text(size_t& length)
    {
        const auto* start = data + pos;
        const auto* zero = static_cast<const std::uint8_t*>(std::memchr(start, 0, remaining()));
        if (zero == nullptr)
            return false;
        length = size_t(zero - start);
        if (!validUtf8(start, length))
            return false;
        pos += length + 1;
        return true;
    }

    static bool validUtf8(const std::uint8_t* bytes, size_t length)
    {
        size_t i = 0;
        while (i < length)
        {
            const auto* segment = bytes + i;
            const auto* zero = static_cast<const std::uint8_t*>(std::memchr(segment, 0, length - i));
            const auto segmentLength = zero != nullptr ? size_t(zero - segment) : length - i;
            if (!juce::CharPointer_UTF8::isValidString(reinterpret_cast<const char*>(segment), int(segmentLength)))
                return false;
            i += segmentLength + 1;
        }
        return true;
    }

    bool compressedInt(int& value)
    {
        if (remaining() < 1)
            return false;
        const auto sizeByte = data[pos++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || size_t(numBytes) > remaining())
            return false;
        std::uint32_t magnitude = 0;
        for (int i = 0; i < numBytes; ++i)
            magnitude |= std::uint32_t(data[pos + size_t(i)]) << (8 * i);
        pos += size_t(numBytes);
        // As JUCE reads it: the magnitude as a signed 32-bit value, negated when flagged.
        const auto signedMagnitude = juce::int64(static_cast<std::int32_t>(magnitude));
        const auto result = (sizeByte & 0x80) != 0 ? -signedMagnitude : signedMagnitude;
        if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
            return false;
        value = int(result);
        return true;
    }

    // A count that must be non-negative and small enough that each element
    // still finds its minimum encoded size in the bytes left.
    bool count(int& value, size_t minBytesEach)
    {
        return compressedInt(value) && value >= 0 && size_t(value) <= remaining() / minBytesEach;
    }

    bool skip(size_t n)
    {
        if (n > remaining())
            return false;
        pos += n;
        return true;
    }

    bool value(int depth)
    {
        int numBytes = 0;
        if (!compressedInt(numBytes) || numBytes < 0 || size_t(numBytes) > remaining() || !countItem())
            return false;
        if (numBytes == 0)
            return true;

        const auto valueEnd = pos + size_t(numBytes);
        const auto marker = data[pos++];
        switch (marker)
        {
            case markerInt:
                return numBytes == 5 && skip(4);
            case markerInt64:
            case markerDouble:
                return numBytes == 9 && skip(8);
            case markerBoolTrue:
            case markerBoolFalse:
                return numBytes == 1;
            case markerString:
            {
                // JUCE decodes the whole payload, zero bytes included.
                const auto payload = size_t(numBytes - 1);
                return validUtf8(data + pos, payload) && skip(payload);
            }
            case markerArray:
            {
                if (depth >= limits.maxDepth)
                    return false;
                int numElements = 0;
                if (!count(numElements, 1))
                    return false;
                for (int i = 0; i < numElements; ++i)
                    if (!value(depth + 1) || pos > valueEnd)
                        return false;
                return pos == valueEnd;
            }
            case markerBinary:
            default:
                // Binary payloads and unknown types are taken or skipped whole.
                return skip(size_t(numBytes - 1));
        }
    }

    bool tree(int depth)
    {
        if (depth > limits.maxDepth || !countItem())
            return false;

        size_t typeLength = 0;
        if (!text(typeLength) || typeLength == 0)
            return false;

        // Each property takes at least a one-letter name, its terminator and a length byte.
        int numProperties = 0;
        if (!count(numProperties, 3))
            return false;
        for (int i = 0; i < numProperties; ++i)
        {
            size_t nameLength = 0;
            if (!text(nameLength) || nameLength == 0 || !countItem() || !value(depth))
                return false;
        }

        // Each child takes at least a one-letter type, its terminator and two counts.
        int numChildren = 0;
        if (!count(numChildren, 4))
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }
};
} // namespace

size_t measure(const void* data, size_t size, const Limits& limits)
{
    if (data == nullptr || size == 0)
        return 0;
    return Checker(static_cast<const std::uint8_t*>(data), size, limits).run();
}

juce::ValueTree readFromData(const void* data, size_t size, const Limits& limits)
{
    const auto length = measure(data, size, limits);
    if (length == 0)
        return {};
    return juce::ValueTree::readFromData(data, length);
}

juce::ValueTree readFromStream(juce::MemoryInputStream& stream, const Limits& limits)
{
    const auto position = size_t(stream.getPosition());
    const auto total = stream.getDataSize();
    if (position >= total)
        return {};
    const auto* start = static_cast<const char*>(stream.getData()) + position;
    const auto length = measure(start, total - position, limits);
    if (length == 0)
        return {};
    auto tree = juce::ValueTree::readFromData(start, length);
    stream.setPosition(juce::int64(position + length));
    return tree;
}
} // namespace Service::SafeValueTreeReader
