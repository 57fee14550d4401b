/*
 * Keeps up to maxLanes lanes in a fixed array, each holding a curve of transferTableSize points
 * and atomic weights. Lane operations move and reset slots inside that array under the recursive
 * lane lock. Setters store a value and then publish either a content change (version bump and
 * callback) or a weight change (also bumping weightChangeCount). Between beginBatchUpdate and
 * endBatchUpdate nothing is published; the end of the batch bumps version once, and bumps
 * weightChangeCount once if any weight setter ran. Construction builds the harmonic basis and
 * loads ten default harmonic lanes without publishing anything.
 */
#include "engine/LaneMixer.h"

#include "engine/CurveOps.h"

#include <algorithm>
#include <cmath>

namespace dsp_core
{
namespace
{
// One row of the default lane table: the harmonic to draw, the fixed amplitude, and the depth that
// blendAmount scales.
struct DefaultLaneSpec
{
    int harmonic;
    double amplitude;
    double blendDepth;
};

// Only harmonic 1 sounds at amplitude 1. The odd harmonics 3 to 19 start at amplitude 0, and their
// blend depth halves at each step, so at blendAmount 1 lane H5 weighs 0.5 and H19 weighs about
// 0.0039.
constexpr std::array<DefaultLaneSpec, LaneMixer::defaultLaneCount> defaultLanes { {
    { 1, 1.0, 0.0 },
    { 3, 0.0, 1.0 },
    { 5, 0.0, 0.5 },
    { 7, 0.0, 0.25 },
    { 9, 0.0, 0.125 },
    { 11, 0.0, 0.0625 },
    { 13, 0.0, 0.03125 },
    { 15, 0.0, 0.015625 },
    { 17, 0.0, 0.0078125 },
    { 19, 0.0, 0.00390625 },
} };

// Odd n gives sin(n·asin x), which is ±T_n(x) with the sign alternating. For example n = 3 at x =
// 1 gives sin(3π/2) = −1, and n = 5 gives +1. Even n gives T_n(x) = cos(n·acos x). The clamp keeps
// asin and acos defined for inputs just outside [-1, 1].
double laneShape(int n, double x) noexcept
{
    x = std::clamp(x, -1.0, 1.0);
    if (n == 1)
        return x;
    if ((n % 2) != 0)
        return std::sin(n * std::asin(x));
    return std::cos(n * std::acos(x));
}

// Setters use this to skip publishing when the new value equals the stored one.
bool sameValue(double a, double b) noexcept
{
    return a == b; // NaN never counts as equal
}

// Clamps and stores a weight; false when the value is NaN or equals the stored one.
bool storeClamped(dsp_core::AtomicDouble& stored, double value, double lo, double hi) noexcept
{
    if (std::isnan(value))
        return false;
    value = std::clamp(value, lo, hi);
    // The comparison runs after clamping, so setting 1.5 when 1.0 is stored publishes nothing.
    if (sameValue(stored.load(), value))
        return false;
    stored = value;
    return true;
}
} // namespace

double LaneMixer::Lane::weight(double blendAmountIn, double modulator1, double modulator2) const noexcept
{
    return blendAmountIn * blendDepth.load() + amplitude.load() + modulator1 * modulationDepth[0].load()
           + modulator2 * modulationDepth[1].load();
}

// The basis has to exist before the default lanes are filled. resetToDefaults publishes nothing,
// so a new mixer starts with both counters at 0.
LaneMixer::LaneMixer() : harmonicBasis(HarmonicBasis::onGrid(numHarmonics))
{
    resetToDefaults();
}

LaneMixer::~LaneMixer() = default;

LaneMixer::Lane& LaneMixer::getLane(int index) noexcept
{
    // An out-of-range index is clamped rather than rejected: −3 reads slot 0 and 150 reads slot
    // 99. A slot at or past the lane count holds a default lane.
    return lanes[static_cast<std::size_t>(std::clamp(index, 0, maxLanes - 1))];
}

const LaneMixer::Lane& LaneMixer::getLane(int index) const noexcept
{
    return lanes[static_cast<std::size_t>(std::clamp(index, 0, maxLanes - 1))];
}

double LaneMixer::getModulatorValue(int slot) const noexcept
{
    // Slots other than 0 and 1 read as 0.
    if (slot < 0 || slot > 1)
        return 0.0;
    return modulatorValues[static_cast<std::size_t>(slot)].load();
}

//==============================================================================
// Publishing

void LaneMixer::callOnChange()
{
    if (onChange)
        onChange();
}

void LaneMixer::publishContent()
{
    // Inside a batch a content change is not recorded, because endBatchUpdate bumps version
    // unconditionally anyway.
    if (batching.load())
        return;
    version.fetch_add(1);
    callOnChange();
}

void LaneMixer::publishWeight()
{
    if (batching.load())
    {
        // The flag lets the end of the batch count all weight changes made during the batch as
        // one.
        weightDirty.store(true);
        return;
    }
    weightChangeCount.fetch_add(1);
    version.fetch_add(1);
    callOnChange();
}

void LaneMixer::publishContentChange()
{
    publishContent();
}

void LaneMixer::publishWeightChange()
{
    publishWeight();
}

void LaneMixer::beginBatchUpdate() noexcept
{
    batching.store(true);
    // A batch starts with no weight change recorded.
    weightDirty.store(false);
}

void LaneMixer::endBatchUpdate()
{
    // Batching is cleared before the callback runs, so the callback sees the batch as over and any
    // setter it calls publishes normally.
    batching.store(false);
    // version rises even when nothing changed during the batch.
    version.fetch_add(1);
    // exchange both reads and clears the flag, so weightChangeCount rises at most once per batch.
    if (weightDirty.exchange(false))
        weightChangeCount.fetch_add(1);
    // ScopedBatch calls this from its destructor, where an exception escaping the callback would
    // end the program, so any exception is swallowed here.
    try
    {
        callOnChange();
    }
    catch (...)
    {
    }
}

void LaneMixer::setOnChange(std::function<void()> callback)
{
    onChange = std::move(callback);
}

//==============================================================================
// Lane management

void LaneMixer::makeDefaultLane(int slot)
{
    // A value-initialised lane has an empty curve, zero weights, Harmonic content with harmonic 0,
    // no anchors and laneId 0.
    lanes[static_cast<std::size_t>(slot)] = Lane {};
}

// Opens a gap at index by moving lanes index to n−1 up one slot. numLanes is not changed; the
// caller stores the new count. Nothing happens when index is outside the active lanes or the array
// is full.
void LaneMixer::shiftLanesUp(int index)
{
    ScopedLaneLock lock(*this);
    const int n = numLanes.load();
    if (index < 0 || index >= n || n >= maxLanes)
        return;
    // The loop copies from the top down, so each lane is moved before its slot is overwritten. For
    // n = 5 and index 2 the moves are 4→5, 3→4, then 2→3.
    for (int i = n; i > index; --i)
        lanes[static_cast<std::size_t>(i)] = std::move(lanes[static_cast<std::size_t>(i - 1)]);
    auto& freed = lanes[static_cast<std::size_t>(index)];
    // Only the curve and the anchors of the freed slot are cleared; the caller fills in the rest.
    freed.curve.clear();
    freed.splineAnchors.clear();
}

int LaneMixer::takeLaneId(int slot) noexcept
{
    // The current value is returned and the counter then advances.
    if (nextLaneId < maxLaneId)
        return nextLaneId++;
    // Every id below the bound (the largest a reader accepts) has been handed out
    // once: the smallest that no other lane holds now. With at most maxLanes
    // lanes one of the first maxLanes ids is always free.
    const int n = numLanes.load();
    for (int id = 0;; ++id)
    {
        bool used = false;
        for (int i = 0; i < n && ! used; ++i)
            used = i != slot && lanes[static_cast<std::size_t>(i)].laneId == id;
        if (! used)
            return id;
    }
}

int LaneMixer::addLane()
{
    // Returns the new lane's index, or −1 when all maxLanes slots are in use.
    int k = 0;
    {
        ScopedLaneLock lock(*this);
        k = numLanes.load();
        if (k >= maxLanes)
            return -1;
        shiftLanesUp(k);
        numLanes.store(k + 1);
        // The new slot starts as a default lane whatever it held before.
        makeDefaultLane(k);

        // Indexed by harmonic number from 1 to numHarmonics; entry 0 is unused.
        std::array<bool, numHarmonics + 1> used {};
        for (int i = 0; i < k; ++i)
        {
            const auto& lane = lanes[static_cast<std::size_t>(i)];
            if (lane.contentType == ContentType::Harmonic && lane.harmonicNumber >= 1 && lane.harmonicNumber <= numHarmonics)
                used[static_cast<std::size_t>(lane.harmonicNumber)] = true;
        }
        // Picks the lowest harmonic that no Harmonic lane uses yet. For example, lanes on 1, 2 and
        // 3 give 4. When all 200 harmonics are taken, the choice falls back to 1.
        int harmonic = 1;
        while (harmonic <= numHarmonics && used[static_cast<std::size_t>(harmonic)])
            ++harmonic;
        if (harmonic > numHarmonics)
            harmonic = 1;

        auto& lane = lanes[static_cast<std::size_t>(k)];
        // Blend and modulation depths are already 0 after makeDefaultLane, so the new lane adds
        // nothing to a mix until a weight is set.
        lane.amplitude = 0.0;
        lane.laneId = takeLaneId(k);
        lane.harmonicNumber = harmonic; // read by setLaneHarmonic below
    }
    // Called after the lock block ends; setLaneHarmonic takes the lock itself. Because the
    // harmonic here is never 0, it publishes a content change. Together with the publishContent
    // below, adding a lane outside a batch bumps version twice and calls onChange twice.
    setLaneHarmonic(k, lanes[static_cast<std::size_t>(k)].harmonicNumber, 1.0);
    publishContent();
    return k;
}

int LaneMixer::duplicateLane(int index)
{
    const int n = numLanes.load();
    if (n >= maxLanes || index < 0 || index >= n)
        return -1;

    {
        ScopedLaneLock lock(*this);
        // The copy is taken before the shift, because the shift moves the source lane's
        // neighbours.
        Lane copy = lanes[static_cast<std::size_t>(index)];

        if (n > 1)
        {
            // (n − 1)·scanPosition is the fractional lane index being scanned. If it reaches past
            // the source lane, it moves up one so it stays on the same lane after the insert. The
            // result is divided by n, the new count minus one. Example: n = 3, scan 0.5 (lane 1),
            // duplicating lane 0: p becomes 2, s = 2/3, and with 4 lanes 3·2/3 = 2, which is the
            // old lane 1.
            double p = (n - 1) * scanPosition.load();
            if (std::ceil(p) >= index + 1)
                p += 1.0;
            const double s = p / n;
            if (std::isfinite(s))
                scanPosition.store(std::clamp(s, 0.0, 1.0));
        }

        // When the source is the last lane, index + 1 equals n and the shift moves nothing; the
        // copy simply lands in the unused slot n.
        shiftLanesUp(index + 1);
        numLanes.store(n + 1);
        auto& slot = lanes[static_cast<std::size_t>(index + 1)];
        slot = std::move(copy);
        slot.laneId = takeLaneId(index + 1);
        // Content, name and depths are copied; only the id and the amplitude differ, so the
        // duplicate starts without its own amplitude.
        slot.amplitude = 0.0;
    }
    publishContent();
    return index + 1;
}

bool LaneMixer::removeLane(int index)
{
    {
        ScopedLaneLock lock(*this);
        const int n = numLanes.load();
        // The last remaining lane is never removed.
        if (index < 0 || index >= n || n <= 1)
            return false;
        // Swapping with an empty vector releases the curve's storage, not just its contents,
        // before later lanes move down over the slot.
        std::vector<double>().swap(lanes[static_cast<std::size_t>(index)].curve);
        for (int i = index; i < n - 1; ++i)
            lanes[static_cast<std::size_t>(i)] = std::move(lanes[static_cast<std::size_t>(i + 1)]);
        // The top slot, left holding a moved-from lane, is reset to a default lane.
        makeDefaultLane(n - 1);
        numLanes.store(n - 1);
    }
    publishContent();
    return true;
}

//==============================================================================
// Weights

void LaneMixer::setLaneAmplitude(int index, double amplitude)
{
    // Unlike the depth setters, any finite amplitude is stored unclamped; NaN and infinities are
    // ignored.
    if (!isValidLane(index) || !std::isfinite(amplitude))
        return;
    auto& stored = lanes[static_cast<std::size_t>(index)].amplitude;
    if (sameValue(stored.load(), amplitude))
        return;
    stored = amplitude;
    publishWeight();
}

void LaneMixer::setLaneBlendDepth(int index, double depth)
{
    // NaN is ignored, and an infinite depth clamps to ±1.
    if (isValidLane(index) && storeClamped(lanes[static_cast<std::size_t>(index)].blendDepth, depth, -1.0, 1.0))
        publishWeight();
}

void LaneMixer::setLaneModulationDepth(int index, int slot, double depth)
{
    if (!isValidLane(index) || slot < 0 || slot > 1)
        return;
    if (storeClamped(lanes[static_cast<std::size_t>(index)].modulationDepth[static_cast<std::size_t>(slot)], depth, -1.0, 1.0))
        publishWeight();
}

void LaneMixer::setModulatorValue(int slot, double value)
{
    // Modulator values are not clamped, only required to be finite.
    if (slot < 0 || slot > 1 || !std::isfinite(value))
        return;
    auto& stored = modulatorValues[static_cast<std::size_t>(slot)];
    if (sameValue(stored.load(), value))
        return;
    stored = value;

    const int n = numLanes.load();
    // The value is stored regardless, but a weight change is published only when some active lane
    // has a nonzero depth on this slot; otherwise no lane's weight moves.
    for (int i = 0; i < n; ++i)
    {
        if (lanes[static_cast<std::size_t>(i)].modulationDepth[static_cast<std::size_t>(slot)].load() != 0.0)
        {
            publishWeight();
            return;
        }
    }
}

void LaneMixer::setScanPosition(double position)
{
    // Scan position and blend amount are both clamped to [0, 1].
    if (storeClamped(scanPosition, position, 0.0, 1.0))
        publishWeight();
}

void LaneMixer::setBlendAmount(double amount)
{
    if (storeClamped(blendAmount, amount, 0.0, 1.0))
        publishWeight();
}

//==============================================================================
// Content

void LaneMixer::fillHarmonicCurve(std::vector<double>& curve, int harmonicNumber, double strength)
{
    curve.resize(static_cast<std::size_t>(transferTableSize));
    // Each point is the lane shape at gridX(i) times strength, so strength −1 gives the inverted
    // shape.
    for (int i = 0; i < transferTableSize; ++i)
        curve[static_cast<std::size_t>(i)] = laneShape(harmonicNumber, gridX(i)) * strength;
}

void LaneMixer::fillTanhCurve(std::vector<double>& curve)
{
    curve.resize(static_cast<std::size_t>(transferTableSize));
    for (int i = 0; i < transferTableSize; ++i)
        curve[static_cast<std::size_t>(i)] = std::tanh(2.0 * gridX(i));
    curve_ops::normalizeToPeak(curve);
}

void LaneMixer::setLaneCurve(int index, const std::vector<double>& samples)
{
    if (!isValidLane(index))
        return;
    {
        ScopedLaneLock lock(*this);
        auto& curve = lanes[static_cast<std::size_t>(index)].curve;
        // Longer input is truncated to transferTableSize, and shorter input is padded with zeros;
        // 10 samples give those 10 values followed by zeros. The lane's contentType is not
        // changed.
        const auto count = std::min(samples.size(), static_cast<std::size_t>(transferTableSize));
        curve.assign(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count));
        curve.resize(static_cast<std::size_t>(transferTableSize), 0.0);
    }
    publishContent();
}

void LaneMixer::setLaneHarmonic(int index, int harmonicNumber, double strength)
{
    if (!isValidLane(index))
        return;
    auto& lane = lanes[static_cast<std::size_t>(index)];
    {
        ScopedLaneLock lock(*this);
        // The curve reaches full size under the lock before any branch below writes to it.
        lane.curve.resize(static_cast<std::size_t>(transferTableSize));
        lane.harmonicNumber = harmonicNumber;
        lane.contentType = ContentType::Harmonic;
    }
    // Harmonic number 0 selects the tanh curve instead. strength is not used in this branch, and
    // resetLaneToTanh publishes the one content change.
    if (harmonicNumber == 0)
    {
        resetLaneToTanh(index);
        lane.harmonicNumber = 0;
        lane.harmonicStrength = 1.0;
        return;
    }
    // A NaN strength becomes 0, which gives a flat curve. Other values clamp to [−1, 1], so 2
    // becomes 1.
    strength = std::isnan(strength) ? 0.0 : std::clamp(strength, -1.0, 1.0);
    lane.harmonicStrength = strength;
    {
        ScopedLaneLock lock(*this);
        fillHarmonicCurve(lane.curve, harmonicNumber, strength);
    }
    publishContent();
}

void LaneMixer::resetLaneToTanh(int index)
{
    if (!isValidLane(index))
        return;
    {
        ScopedLaneLock lock(*this);
        // Only the curve changes; contentType and harmonicNumber stay as they are.
        fillTanhCurve(lanes[static_cast<std::size_t>(index)].curve);
    }
    publishContent();
}

void LaneMixer::setMixerMode(MixerMode mode)
{
    // No equality check here, so every call publishes even when the mode is unchanged; the same
    // holds for the edge-mode and soft-clip setters.
    mixerMode.store(static_cast<int>(mode));
    publishContent();
}

void LaneMixer::setEdgeMode(EdgeMode mode)
{
    edgeMode.store(static_cast<int>(mode));
    publishContent();
}

void LaneMixer::setSoftClipEnabled(bool enabled)
{
    softClipEnabled.store(enabled);
    publishContent();
}

void LaneMixer::resetToDefaultsLocked()
{
    // Every slot is cleared first, so lanes past the first ten lose any earlier content.
    for (int i = 0; i < maxLanes; ++i)
        makeDefaultLane(i);

    for (int i = 0; i < defaultLaneCount; ++i)
    {
        const auto& spec = defaultLanes[static_cast<std::size_t>(i)];
        auto& lane = lanes[static_cast<std::size_t>(i)];
        lane.contentType = ContentType::Harmonic;
        lane.harmonicNumber = spec.harmonic;
        lane.harmonicStrength = 1.0;
        lane.amplitude = spec.amplitude;
        lane.blendDepth = spec.blendDepth;
        lane.modulationDepth[0] = 0.0;
        lane.modulationDepth[1] = 0.0;
        lane.oddSymmetryEnabled = true;
        // Ids 0 to 9 go to the ten default lanes, and nextLaneId becomes 10, so the next added
        // lane gets id 10. Names follow the harmonic: "H1", "H3" and so on.
        lane.laneId = i;
        lane.customName = "H" + juce::String(spec.harmonic);
        fillHarmonicCurve(lane.curve, spec.harmonic, 1.0);
    }
    numLanes.store(defaultLaneCount);
    nextLaneId = defaultLaneCount;
    // Only the mixer mode is reset. Scan position, blend amount, modulator values, edge mode and
    // soft clip keep their current values.
    mixerMode.store(static_cast<int>(MixerMode::Blend));
}

void LaneMixer::resetToDefaults()
{
    // Holds the lock only; nothing is published, which is why the constructor can call this.
    ScopedLaneLock lock(*this);
    resetToDefaultsLocked();
}

void LaneMixer::reset()
{
    // The content change is published after the lock has been released.
    resetToDefaults();
    publishContent();
}
} // namespace dsp_core
