/*
 * Implements the one-click edits of the selected lane's curve. Each command hands a lambda to
 * runOnSelectedCurve. That helper opens a gesture, locks the lane mixer, applies the edit only
 * when the selected index names an existing lane, marks the lane as drawn content and publishes
 * the change, then commits the gesture under the step's name. renderMix keeps the same begin,
 * lock, publish, commit order. It mixes every lane into one table by mixer mode, writes that table
 * to the selected lane and silences the other lanes. menuItems holds a static table of ids, labels
 * and function pointers, and runMenuItem dispatches through it.
 */
#include "editing/MagicCommands.h"

#include "editing/CurveEditorController.h"
#include "engine/CurveOps.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace transfer_function_editor::MagicCommands
{
namespace
{
// Cast to LaneMixer::ContentType and stored on every lane a command rewrites.
constexpr int contentDrawn = 1;
// renderMix allocates this many points and passes only the raw data pointer to the mix call.
constexpr int tablePoints = 16384;

using Curve = std::vector<double>;

// True only for 0..numLanes-1. With 3 lanes, both -1 and 3 fail, so the command edits nothing but
// still opens and commits its gesture.
bool selectedLaneInUse(Controller& c)
{
    const int sel = c.getSelectedLane();
    return sel >= 0 && sel < c.getLaneMixer().getNumLanes();
}

// Applies op to the selected lane's curve as one gesture named stepName.
template <typename Operation>
void runOnSelectedCurve(Controller& c, const char* stepName, Operation&& op)
{
    auto& mixer = c.getLaneMixer();
    // A command is a step of its own: edits still open end first.
    c.beginGesture();
    {
        // Some operations replace the curve's storage while a mix may read it, and a
        // host restoring on its own thread rewrites the lanes under the same lock.
        dsp_core::LaneMixer::ScopedLaneLock lock(mixer);
        if (selectedLaneInUse(c))
        {
            auto& lane = mixer.getLane(c.getSelectedLane());
            op(lane.curve);
            lane.contentType = static_cast<dsp_core::LaneMixer::ContentType>(contentDrawn);
            mixer.publishContentChange();
        }
    }
    // Published a second time after the lock is released, and also when no lane was edited.
    mixer.publishContentChange();
    c.commitGesture(stepName);
}

// Searches outward from the middle sample for a zero crossing and warps the first one found to x =
// 0. Curves with 0 or 1 points, and curves with no crossing, are left unchanged.
void shiftCurveToZeroCrossing(Curve& curve)
{
    const int n = static_cast<int>(curve.size());
    if (n <= 1)
        return;
    const int centre = n / 2;
    // This is far enough to reach both ends. For n = 8, centre = 4 and limit = max(4, 3) = 4, so
    // the left starts run 4, 3, 2, 1, 0 and the right starts run 4, 5, 6, 7.
    const int limit = std::max(centre, n - centre - 1);
    for (int i = 0; i <= limit; ++i)
    {
        const auto left = dsp_core::curve_ops::findZeroCrossing(curve, centre - i, n);
        dsp_core::curve_ops::ZeroCrossing right {};
        right.found = false;
        if (i > 0)
            right = dsp_core::curve_ops::findZeroCrossing(curve, centre + i - 1, n);

        if (left.found)
        {
            // When both searches find a crossing, the right one wins only if its x is strictly
            // nearer 0. Ties go to the left.
            const auto& chosen = (right.found && std::abs(right.x) < std::abs(left.x)) ? right : left;
            dsp_core::curve_ops::warpHorizontal(curve, chosen.x, 0.0);
            return;
        }
        if (right.found)
        {
            dsp_core::curve_ops::warpHorizontal(curve, right.x, 0.0);
            return;
        }
    }
}
} // namespace

void invert(Controller& c)
{
    runOnSelectedCurve(c, "Invert", [](Curve& y) { for (auto& v : y) v = -v; });
}

void invertHorizontal(Controller& c)
{
    runOnSelectedCurve(c, "Invert Horizontal", [](Curve& y) { std::reverse(y.begin(), y.end()); });
}

void removeDcInstantaneous(Controller& c)
{
    runOnSelectedCurve(c, "Remove DC (Instantaneous)", [](Curve& y)
    {
        if (y.empty())
            return;
        // The offset is the middle sample. For 5 points that is y[2], which becomes exactly 0.
        const double offset = y[y.size() / 2];
        for (auto& v : y)
            v -= offset;
    });
}

void removeDcSteadyState(Controller& c)
{
    runOnSelectedCurve(c, "Remove DC (Steady State)", [](Curve& y)
    {
        if (y.empty())
            return;
        // Subtracting the mean makes the values sum to about zero. For example, {1, 2, 3} has mean
        // 2 and becomes {-1, 0, 1}.
        const double mean = std::accumulate(y.begin(), y.end(), 0.0) / static_cast<double>(y.size());
        for (auto& v : y)
            v -= mean;
    });
}

void normalize(Controller& c)
{
    runOnSelectedCurve(c, "Normalize", [](Curve& y) { dsp_core::curve_ops::normalizeToPeak(y); });
}

void smooth(Controller& c)
{
    runOnSelectedCurve(c, "Smooth", [](Curve& y) { dsp_core::curve_ops::smooth(y, 100); });
}

void smoother(Controller& c)
{
    runOnSelectedCurve(c, "Smoother", [](Curve& y) { dsp_core::curve_ops::smooth(y, 300); });
}

void linearize(Controller& c)
{
    runOnSelectedCurve(c, "Linearize", [](Curve& y)
    {
        // Curves with fewer than two points are passed over rather than sent to linearize.
        if (y.size() >= 2)
            dsp_core::curve_ops::linearize(y);
    });
}

void shiftLeft(Controller& c)
{
    runOnSelectedCurve(c, "Shift Left", [](Curve& y) { dsp_core::curve_ops::warpHorizontal(y, 0.0, -0.05); });
}

void shiftRight(Controller& c)
{
    runOnSelectedCurve(c, "Shift Right", [](Curve& y) { dsp_core::curve_ops::warpHorizontal(y, 0.0, 0.05); });
}

void shiftToZeroCrossing(Controller& c)
{
    runOnSelectedCurve(c, "Shift to Zero Crossing", shiftCurveToZeroCrossing);
}

void renderMix(Controller& c)
{
    auto& mixer = c.getLaneMixer();
    c.beginGesture();

    Curve mix(tablePoints, 0.0);
    {
        // The mix, the selected lane's rewrite and the other lanes' silencing see one
        // set of lanes: a host restoring on its own thread waits meanwhile.
        dsp_core::LaneMixer::ScopedLaneLock lock(mixer);
        // Mode 1 mixes by scan and mode 2 by series. Any other value, 0 included, falls back to
        // blend.
        switch (static_cast<int>(mixer.getMixerMode()))
        {
            case 1: mixer.mixScan(mix.data()); break;
            case 2: mixer.mixSeries(mix.data()); break;
            default: mixer.mixBlend(mix.data()); break;
        }

        // sel also drives the silencing loop. When sel is out of range, no lane is rewritten and
        // every lane with a nonzero amplitude is set to 0.
        const int sel = c.getSelectedLane();
        if (selectedLaneInUse(c))
        {
            mixer.setLaneCurve(sel, mix);
            // The selected lane takes amplitude 1.0, and the loop below zeroes every other nonzero
            // lane. After that, only the rendered lane keeps a nonzero amplitude.
            mixer.setLaneAmplitude(sel, 1.0);
            auto& lane = mixer.getLane(sel);
            lane.contentType = static_cast<dsp_core::LaneMixer::ContentType>(contentDrawn);
            mixer.publishContentChange();
            // The anchors, equation text and preset path are cleared along with the switch to
            // drawn content.
            lane.splineAnchors.clear();
            lane.equationText = {};
            lane.presetSourcePath = {};
        }
        for (int i = 0; i < mixer.getNumLanes(); ++i)
            if (i != sel && mixer.getLane(i).amplitude != 0.0)
                mixer.setLaneAmplitude(i, 0.0);
    }

    mixer.publishContentChange();
    c.commitGesture("Render Mix");
}

const std::vector<MenuItem>& menuItems()
{
    // Built once, on the first call. Entries are listed in menu order, which differs from id
    // order: id 7 follows id 1, and id 9 comes last.
    static const std::vector<MenuItem> items {
        { 1, "Invert (Vertical)", invert, false },
        { 7, "Invert (Horizontal)", invertHorizontal, false },
        { 2, "Remove DC (Instantaneous)", removeDcInstantaneous, false },
        { 3, "Remove DC (Steady State)", removeDcSteadyState, false },
        { 4, "Normalize", normalize, false },
        { 5, "Smooth", smooth, false },
        { 6, "Smoother", smoother, false },
        { 8, "Linearize", linearize, false },
        { 10, "Shift Left 5%", shiftLeft, true },
        { 11, "Shift Right 5%", shiftRight, false },
        { 12, "Shift to Zero Crossing", shiftToZeroCrossing, false },
        { 9, "Render Mix", renderMix, true },
    };
    return items;
}

bool runMenuItem(Controller& c, int itemId)
{
    // Linear search where the first entry with a matching id runs. For example, runMenuItem(c, 9)
    // calls renderMix and returns true.
    for (const auto& item : menuItems())
        if (item.itemId == itemId)
        {
            item.command(c);
            return true;
        }
    return false;
}
} // namespace transfer_function_editor::MagicCommands
