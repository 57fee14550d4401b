#pragma once

#include "engine/AtomicDouble.h"
#include "engine/HarmonicBasis.h"
#include "engine/SplineAnchorPoint.h"
#include "engine/TableGrid.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dsp_core
{
// The lanes from which the transfer-function table is mixed, and the mixer-wide settings.
//
// Every change is published through two atomic counters and the change callback:
// version counts every published change, weightChangeCount those that touched only
// weights (amplitudes, depths, modulator values, scan position, blend amount).
//
// Threads: lane operations and content setters run on the message thread. The
// weight setters may also run on the audio thread; weights are atomics. Operations
// that replace, resize or move curve storage hold the lane lock, and every mix holds
// it too, so a mix never reads storage that is being released. Code that writes a
// lane's curve directly (replacing, resizing or filling it) or moves lanes must hold a
// ScopedLaneLock while it does, then publish the change. The lock is always taken
// before the renderer's own lock; never wait for the renderer while holding it.
class LaneMixer
{
public:
    static constexpr int maxLanes = 100;
    static constexpr int defaultLaneCount = 10;
    static constexpr int numHarmonics = 200;
    // Lane ids read from a state or preset lie in 0 .. maxLaneId - 1.
    static constexpr int maxLaneId = 1 << 24;

    enum class ContentType : int
    {
        Harmonic = 0,
        Drawn = 1,
        Spline = 2,
        Equation = 3,
        Preset = 4
    };

    enum class MixerMode : int
    {
        Blend = 0,
        Scan = 1,
        Series = 2
    };

    enum class EdgeMode : int
    {
        Clamp = 0,
        Linear = 1,
        Mirror = 2
    };

    struct Lane
    {
        std::vector<double> curve;
        AtomicDouble amplitude { 0.0 };
        AtomicDouble blendDepth { 0.0 };
        std::array<AtomicDouble, 2> modulationDepth {};
        ContentType contentType = ContentType::Harmonic;
        int harmonicNumber = 0;
        double harmonicStrength = 1.0;
        std::vector<SplineAnchorPoint> splineAnchors;
        juce::String equationText;
        juce::String presetSourcePath;
        juce::String customName;
        bool oddSymmetryEnabled = false;
        int laneId = 0;

        // weight = blendAmount * blendDepth + amplitude + modulator terms, in that order.
        double weight(double blendAmount, double modulator1, double modulator2) const noexcept;
    };

    // Holds the lane lock (recursive) for its lifetime.
    class ScopedLaneLock
    {
    public:
        explicit ScopedLaneLock(const LaneMixer& mixer) : lock(mixer.laneMutex) {}

    private:
        std::unique_lock<std::recursive_mutex> lock;
    };

    // Opens a batch while alive. Batches do not nest: the first close ends it.
    class ScopedBatch
    {
    public:
        explicit ScopedBatch(LaneMixer& m) : mixer(&m) { mixer->beginBatchUpdate(); }
        ~ScopedBatch() { mixer->endBatchUpdate(); }

    private:
        LaneMixer* mixer;
        JUCE_DECLARE_NON_COPYABLE(ScopedBatch)
    };

    LaneMixer();
    ~LaneMixer();

    // Lane management
    int addLane();
    int duplicateLane(int index);
    bool removeLane(int index);
    void shiftLanesUp(int index);

    // Weights: clamp, then publish a weight change unless the stored value is equal.
    void setLaneAmplitude(int index, double amplitude);
    void setLaneBlendDepth(int index, double depth);
    void setLaneModulationDepth(int index, int slot, double depth);
    void setModulatorValue(int slot, double value);
    void setScanPosition(double position);
    void setBlendAmount(double amount);

    // Content: each publishes a content change.
    void setLaneCurve(int index, const std::vector<double>& samples);
    void setLaneHarmonic(int index, int harmonicNumber, double strength);
    void resetLaneToTanh(int index);
    void setMixerMode(MixerMode mode);
    void setEdgeMode(EdgeMode mode);
    void setSoftClipEnabled(bool enabled);

    // The default set of ten harmonic lanes; reset publishes one content change,
    // resetToDefaults publishes nothing.
    void reset();
    void resetToDefaults();

    // For code that changes lane fields directly: publish what it changed.
    void publishContentChange();
    void publishWeightChange();

    void beginBatchUpdate() noexcept;
    void endBatchUpdate();
    bool isBatching() const noexcept { return batching.load(); }

    void setOnChange(std::function<void()> callback);

    // Mixing into a caller's table of transferTableSize points (allocates nothing).
    void mixBlend(double* out) const;
    void mixScan(double* out) const;
    void mixSeries(double* out) const;
    // Mixes by the current mixer mode.
    void mix(double* out) const;

    // Engine state tree and procedural lanes; defined beside the state-tree code.
    juce::ValueTree toValueTree() const;
    void fromValueTree(const juce::ValueTree& tree);
    void renderProceduralLanes(double morph);
    void importLegacyState(const juce::ValueTree& tree, bool harmonicLayout, bool oddSymmetry);

    // Five rows of 128 floats, row r mixed at morph position positions[r] with the
    // procedural lanes rendered at that position; true when every value is finite.
    bool renderThumbnail(float* out, const float* positions) const;

    // Accessors
    int getNumLanes() const noexcept { return numLanes.load(); }
    int getNextLaneId() const noexcept { return nextLaneId; }
    // The next id handed out becomes at least atLeast (capped at maxLaneId); it never goes down.
    void raiseNextLaneId(int atLeast);
    bool isValidLane(int index) const noexcept { return index >= 0 && index < getNumLanes(); }

    // Slot 0 ... maxLanes - 1 (other indices are clamped into that range).
    Lane& getLane(int index) noexcept;
    const Lane& getLane(int index) const noexcept;

    MixerMode getMixerMode() const noexcept { return static_cast<MixerMode>(mixerMode.load()); }
    EdgeMode getEdgeMode() const noexcept { return static_cast<EdgeMode>(edgeMode.load()); }
    bool isSoftClipEnabled() const noexcept { return softClipEnabled.load(); }
    double getScanPosition() const noexcept { return scanPosition.load(); }
    double getBlendAmount() const noexcept { return blendAmount.load(); }
    double getModulatorValue(int slot) const noexcept;

    std::uint64_t getVersion() const noexcept { return version.load(); }
    std::uint64_t getWeightChangeCount() const noexcept { return weightChangeCount.load(); }

    const HarmonicBasis& getHarmonicBasis() const noexcept { return *harmonicBasis; }

    // Fills a curve (resized to transferTableSize) with a harmonic shape times strength.
    static void fillHarmonicCurve(std::vector<double>& curve, int harmonicNumber, double strength);
    // Fills a curve with tanh(2x) scaled to peak 1.
    static void fillTanhCurve(std::vector<double>& curve);

private:
    void publishContent();
    void publishWeight();
    void callOnChange();
    void makeDefaultLane(int slot);
    void resetToDefaultsLocked();
    // Each active lane keeps a stored id that is in range and not taken by an earlier
    // lane; the others get fresh ids. The next id lies above every id. Lane lock held.
    void validateLaneIds(int storedNextLaneId);
    // The id for a lane new in `slot`: the next one while ids below maxLaneId remain,
    // then the smallest no other lane holds. Lane lock held.
    int takeLaneId(int slot) noexcept;
    static void normalizeTable(double* out) noexcept;

    std::array<Lane, maxLanes> lanes;
    std::atomic<int> numLanes { 0 };
    int nextLaneId = 0;
    std::atomic<int> mixerMode { static_cast<int>(MixerMode::Blend) };
    AtomicDouble scanPosition { 0.0 };
    AtomicDouble blendAmount { 0.0 };
    std::array<AtomicDouble, 2> modulatorValues {};
    std::atomic<int> edgeMode { static_cast<int>(EdgeMode::Clamp) };
    std::atomic<bool> softClipEnabled { false };
    std::shared_ptr<const HarmonicBasis> harmonicBasis;

    std::atomic<std::uint64_t> version { 0 };
    std::atomic<std::uint64_t> weightChangeCount { 0 };
    std::atomic<bool> batching { false };
    std::atomic<bool> weightDirty { false };
    std::function<void()> onChange;

    mutable std::recursive_mutex laneMutex;

    JUCE_DECLARE_NON_COPYABLE(LaneMixer)
};

// The curve read at x in [-1, 1] by linear interpolation. Points missing from a short
// curve read as 0; a non-finite x reads as 0.
double sampleCurveLinear(const std::vector<double>& curve, double x) noexcept;
} // namespace dsp_core
