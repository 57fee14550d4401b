/*
 * Converts lane curves and spline anchors to and from compact forms stored in a juce::ValueTree.
 * Curves are written as zlib-compressed little-endian 32-bit floats. They are read back from
 * either float or double streams, with inflation capped at the expected size, and then resampled
 * linearly onto the transferTableSize grid. Anchors become Anchor children of a SplineAnchors
 * node, each with an optional tangent and an optional Gesture child whose samples are packed x,y
 * doubles. Every number read back passes through finiteOrZero.
 */
#include "engine/LaneState.h"

#include "engine/TableGrid.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

namespace dsp_core::lane_state
{

namespace
{
const juce::Identifier splineAnchorsType { "SplineAnchors" };
const juce::Identifier anchorType { "Anchor" };
const juce::Identifier gestureType { "Gesture" };
const juce::Identifier xId { "x" };
const juce::Identifier yId { "y" };
const juce::Identifier tangentId { "tangent" };
const juce::Identifier homeXId { "homeX" };
const juce::Identifier homeYId { "homeY" };
const juce::Identifier samplesId { "samples" };
const juce::Identifier countId { "count" };

// Stores the low bytes of bits least significant first, so the byte order is the same on any host.
void writeLE(uint64_t bits, int bytes, unsigned char* out)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = (unsigned char) (bits >> (8 * i));
}

uint64_t readLE(const unsigned char* in, int bytes)
{
    uint64_t bits = 0;
    for (int i = 0; i < bytes; ++i)
        bits |= (uint64_t) in[i] << (8 * i);
    return bits;
}

double readDoubleLE(const unsigned char* in)
{
    const uint64_t bits = readLE(in, 8);
    double v;
    // memcpy copies the bit pattern into the double, whereas a cast would convert the value
    // instead.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float readFloatLE(const unsigned char* in)
{
    const auto bits = (uint32_t) readLE(in, 4);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void writeDoubleLE(double v, unsigned char* out)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof v);
    writeLE(bits, 8, out);
}

// Inflates a zlib stream up to maxBytes. Empty on a zlib error; a stream that
// is cut short yields what could be inflated.
std::vector<unsigned char> inflateLimited(const juce::MemoryBlock& block, size_t maxBytes)
{
    std::vector<unsigned char> out;
    // Empty input or a zero cap returns empty without starting zlib.
    if (block.getSize() == 0 || maxBytes == 0)
        return out;

    z_stream zs {};
    // A window-bits value of 15 makes inflate expect a zlib-wrapped stream, the form
    // encodeCurveF32 writes.
    if (inflateInit2(&zs, 15) != Z_OK)
        return out;
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(block.getData()));
    zs.avail_in = (uInt) block.getSize();

    constexpr size_t chunk = 1 << 16;
    bool failed = false;
    while (out.size() < maxBytes)
    {
        const size_t used = out.size();
        // Output grows by at most 64 KiB per step and never past maxBytes, so a stream that would
        // inflate larger stops at the cap.
        const size_t room = std::min(chunk, maxBytes - used);
        out.resize(used + room);
        zs.next_out = out.data() + used;
        zs.avail_out = (uInt) room;
        const int ret = inflate(&zs, Z_NO_FLUSH);
        // Trims the buffer to what inflate actually wrote during this step.
        out.resize(used + (room - zs.avail_out));
        if (ret == Z_STREAM_END)
            break;
        // Z_OK means progress was made; the loop keeps going until the cap is reached, and any
        // stream left over is not read.
        if (ret == Z_OK)
            continue;
        if (ret == Z_BUF_ERROR && zs.avail_in == 0)
            break; // the data ended before the stream did
        // Any other result, such as a data error, discards everything inflated so far and returns
        // empty.
        failed = true;
        break;
    }
    inflateEnd(&zs);
    if (failed)
        out.clear();
    return out;
}

template <typename Sample>
bool decodeCurve(const juce::var& value, int expected, std::vector<double>& curve)
{
    const auto* block = value.getBinaryData();
    if (block == nullptr || expected <= 0)
        return false;
    constexpr size_t width = sizeof(Sample);
    // The cap is the expected sample count, but never more than maxStoredCurveSamples, times the
    // sample width. For example, 16384 expected floats cap inflation at 65536 bytes.
    const size_t limit = (size_t) std::min(expected, maxStoredCurveSamples) * width;
    const auto bytes = inflateLimited(*block, limit);
    // A trailing partial sample is dropped. Fewer bytes than one sample give false and leave curve
    // untouched.
    const size_t n = bytes.size() / width;
    if (n == 0)
        return false;

    std::vector<double> samples(n);
    for (size_t i = 0; i < n; ++i)
    {
        if constexpr (width == 4)
            samples[i] = finiteOrZero(readFloatLE(bytes.data() + 4 * i));
        else
            samples[i] = finiteOrZero(readDoubleLE(bytes.data() + 8 * i));
    }
    // A full-size curve resamples onto itself exactly.
    resampleToTable(samples.data(), n, curve);
    return true;
}

template <typename Sample>
void resample(const Sample* s, size_t n, std::vector<double>& curve)
{
    // The output always has transferTableSize points, whatever n is.
    curve.assign(transferTableSize, 0.0);
    if (n == 0)
        return;
    if (n == 1)
    {
        // A single stored sample gives a flat curve at that value.
        std::fill(curve.begin(), curve.end(), (double) s[0]);
        return;
    }
    // The step maps the first and last table points onto the first and last samples. With n equal
    // to transferTableSize the step is 1, and every point copies one sample.
    const double step = double(n - 1) / double(transferTableSize - 1);
    for (int i = 0; i < transferTableSize; ++i)
    {
        const double p = i * step;
        const auto k = (size_t) p;
        const double f = p - (double) k;
        // The min keeps the right neighbour inside the samples at the last point.
        curve[(size_t) i] = (1.0 - f) * (double) s[k] + f * (double) s[std::min(k + 1, n - 1)];
    }
}
} // namespace

std::vector<double> doublesFromBlock(const juce::MemoryBlock& block)
{
    std::vector<double> samples(block.getSize() / 8);
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = finiteOrZero(readDoubleLE(bytes + 8 * i));
    return samples;
}

juce::MemoryBlock encodeCurveF32(const std::vector<double>& curve)
{
    std::vector<unsigned char> raw(curve.size() * 4);
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const auto f = (float) curve[i];
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof f);
        writeLE(bits, 4, raw.data() + 4 * i);
    }

    z_stream zs {};
    // Default level with 15 window bits writes a zlib-wrapped stream, which is the form
    // inflateLimited reads back.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound sizes the buffer so that a single Z_FINISH call can end the stream. Any other
    // outcome returns an empty block.
    std::vector<unsigned char> out(deflateBound(&zs, (uLong) raw.size()));
    zs.next_in = raw.data();
    zs.avail_in = (uInt) raw.size();
    zs.next_out = out.data();
    zs.avail_out = (uInt) out.size();
    const int ret = deflate(&zs, Z_FINISH);
    const size_t produced = out.size() - zs.avail_out;
    deflateEnd(&zs);
    if (ret != Z_STREAM_END)
        return {};
    return juce::MemoryBlock(out.data(), produced);
}

bool decodeCurveF32(const juce::var& value, int expected, std::vector<double>& curve)
{
    return decodeCurve<float>(value, expected, curve);
}

bool decodeCurveF64(const juce::var& value, int expected, std::vector<double>& curve)
{
    return decodeCurve<double>(value, expected, curve);
}

void resampleToTable(const double* samples, size_t n, std::vector<double>& curve)
{
    resample(samples, n, curve);
}

void resampleToTable(const float* samples, size_t n, std::vector<double>& curve)
{
    resample(samples, n, curve);
}

juce::ValueTree gestureToValueTree(const std::vector<MorphGestureSample>& gesture)
{
    juce::ValueTree tree(gestureType);
    // Each sample takes 16 bytes: x as a little-endian double, then y.
    juce::MemoryBlock block(gesture.size() * 16);
    auto* bytes = static_cast<unsigned char*>(block.getData());
    for (size_t i = 0; i < gesture.size(); ++i)
    {
        writeDoubleLE(gesture[i].x, bytes + 16 * i);
        writeDoubleLE(gesture[i].y, bytes + 16 * i + 8);
    }
    tree.setProperty(samplesId, block, nullptr);
    // The count is stored apart from the block and checked against the block size when reading.
    tree.setProperty(countId, (int) gesture.size(), nullptr);
    return tree;
}

juce::ValueTree anchorToValueTree(const SplineAnchorPoint& anchor)
{
    juce::ValueTree tree(anchorType);
    tree.setProperty(xId, anchor.x, nullptr);
    tree.setProperty(yId, anchor.y, nullptr);
    // The tangent is written only when it is custom, and its presence is what sets
    // hasCustomTangent when reading.
    if (anchor.hasCustomTangent)
        tree.setProperty(tangentId, anchor.tangent, nullptr);
    // A gesture of fewer than two samples is not stored, and neither are the home coordinates.
    if (anchor.gesture.size() >= 2)
    {
        tree.setProperty(homeXId, anchor.homeX, nullptr);
        tree.setProperty(homeYId, anchor.homeY, nullptr);
        tree.appendChild(gestureToValueTree(anchor.gesture), nullptr);
    }
    return tree;
}

juce::ValueTree anchorsToValueTree(const std::vector<SplineAnchorPoint>& anchors)
{
    juce::ValueTree tree(splineAnchorsType);
    for (const auto& anchor : anchors)
        tree.appendChild(anchorToValueTree(anchor), nullptr);
    return tree;
}

std::vector<MorphGestureSample> gestureFromValueTree(const juce::ValueTree& tree)
{
    std::vector<MorphGestureSample> gesture;
    if (!tree.isValid() || !tree.hasType(gestureType))
        return gesture;
    const auto* block = tree.getProperty(samplesId).getBinaryData();
    if (block == nullptr)
        return gesture;
    const int count = tree.getProperty(countId, 0);
    // A count that the block cannot hold in full yields no gesture rather than a partial one, and
    // surplus bytes are ignored.
    if (count <= 0 || block->getSize() / 16 < (size_t) count)
        return gesture;
    const auto* bytes = static_cast<const unsigned char*>(block->getData());
    gesture.resize((size_t) count);
    for (size_t i = 0; i < gesture.size(); ++i)
    {
        gesture[i].x = finiteOrZero(readDoubleLE(bytes + 16 * i));
        gesture[i].y = finiteOrZero(readDoubleLE(bytes + 16 * i + 8));
    }
    return gesture;
}

SplineAnchorPoint anchorFromValueTree(const juce::ValueTree& tree)
{
    SplineAnchorPoint anchor;
    anchor.x = finiteOrZero(tree.getProperty(xId, 0.0));
    anchor.y = finiteOrZero(tree.getProperty(yId, 0.0));
    if (tree.hasProperty(tangentId))
    {
        anchor.hasCustomTangent = true;
        anchor.tangent = finiteOrZero(tree.getProperty(tangentId, 0.0));
    }
    // Home coordinates are read only when a Gesture child exists, which matches how they are
    // written.
    const auto gesture = tree.getChildWithName(gestureType);
    if (gesture.isValid())
    {
        anchor.gesture = gestureFromValueTree(gesture);
        // Missing home coordinates default to the anchor's own position.
        anchor.homeX = finiteOrZero(tree.getProperty(homeXId, anchor.x));
        anchor.homeY = finiteOrZero(tree.getProperty(homeYId, anchor.y));
    }
    return anchor;
}

std::vector<SplineAnchorPoint> anchorsFromValueTree(const juce::ValueTree& tree)
{
    std::vector<SplineAnchorPoint> anchors;
    if (!tree.isValid())
        return anchors;
    // Every child becomes an anchor whatever its type, and the root's type is not checked.
    for (const auto& child : tree)
        anchors.push_back(anchorFromValueTree(child));
    return anchors;
}

} // namespace dsp_core::lane_state
