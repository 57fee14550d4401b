/*
 * Adds, removes and deletes anchors and moves the primary anchor with arrow keys. Each edit opens
 * a controller gesture, changes the working copy, pushes it with applyAnchors and commits a named
 * step. Refused edits report through onMessage and return false. Nudges share one open gesture:
 * every nudge restarts a nudgeCommitMs timer, and the run commits when the timer fires or when
 * commitNudgeRun is called first.
 */
#include "curve_editor/SplineTool.h"

#include "engine/SplineEvaluation.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor
{
// Always returns false, so callers can return its result directly.
bool SplineTool::refuse(const juce::String& message)
{
    if (onMessage)
        onMessage(message);
    return false;
}

// Returns the first index, in list order, within the Euclidean tolerance of (x, y), or -1.
int SplineTool::findAnchorNear(double x, double y, double tolerance) const
{
    for (size_t i = 0; i < anchors.size(); ++i)
        if (std::hypot(anchors[i].x - x, anchors[i].y - y) <= tolerance)
            return static_cast<int>(i);
    return -1;
}

// After a stable sort by x, the new anchor is found again by position to learn its index. Its
// identifier goes in at that same index, keeping anchorIds parallel to anchors.
int SplineTool::insertAnchorSorted(double x, double y)
{
    anchors.emplace_back(x, y);
    std::stable_sort(anchors.begin(), anchors.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    const int index = findAnchorNear(x, y, anchorGap);
    if (index >= 0)
        anchorIds.insert(anchorIds.begin() + std::min(index, static_cast<int>(anchorIds.size())), nextId++);
    return index;
}

// Removes the anchor and its identifier together; an out-of-range index does nothing.
void SplineTool::eraseAnchorAt(int index)
{
    if (index < 0 || index >= static_cast<int>(anchors.size()))
        return;
    anchors.erase(anchors.begin() + index);
    if (index < static_cast<int>(anchorIds.size()))
        anchorIds.erase(anchorIds.begin() + index);
}

bool SplineTool::addAnchorAt(juce::Point<float> point)
{
    if (!plotMapping.isUsable())
        return false;
    auto [x, y] = std::pair<double, double>(plotMapping.toCurve(point).x, plotMapping.toCurve(point).y);
    const auto& grid = controller.getGridSnapSettings();
    if (grid.enabled && grid.spacing > 0.0)
        std::tie(x, y) = dsp_core::spline::snapToGrid(grid.spacing, { x, y });

    // Under odd symmetry a mirror anchor at (-x, -y) is added too, unless the point is exactly the
    // origin. With 63 anchors, 63 + 1 + 1 = 65 exceeds maxAnchors and the add is refused.
    const bool withMirror = oddSymmetry() && !(x == 0.0 && y == 0.0);
    if (static_cast<int>(anchors.size()) + 1 + (withMirror ? 1 : 0) > maxAnchors)
        return refuse("Maximum " + juce::String(maxAnchors) + " control points");

    // Two anchors at one x would make a vertical step whose order is undefined.
    auto crowded = [this](double candidate)
    {
        return std::any_of(anchors.begin(), anchors.end(),
                           [candidate](const auto& a) { return std::abs(a.x - candidate) < anchorGap; });
    };
    // With a mirror, x must also be at least half a gap from zero (|2x| < 0.001 refuses |x| <
    // 0.0005), since the pair would otherwise sit closer than anchorGap.
    if (crowded(x) || (withMirror && (crowded(-x) || std::abs(2.0 * x) < anchorGap)))
        return refuse("Too close to an existing control point");

    controller.beginGesture();
    int index = insertAnchorSorted(x, y);
    if (index < 0)
    {
        controller.revertGesture();
        return false;
    }
    if (withMirror)
    {
        // If the mirror cannot be placed, the first insertion is undone before reverting.
        // Otherwise the index is looked up again, because inserting -x may have shifted it.
        if (insertAnchorSorted(-x, -y) < 0)
        {
            eraseAnchorAt(findAnchorNear(x, y, anchorGap));
            controller.revertGesture();
            return false;
        }
        index = findAnchorNear(x, y, anchorGap);
        if (index < 0)
        {
            controller.revertGesture();
            return false;
        }
    }
    applyAnchors();
    if (oddSymmetry())
        rebuildMirrorPairs();
    controller.commitGesture(withMirror ? "Add Anchors" : "Add Anchor");
    // The selection is set after the mirror pairs are rebuilt, so it also picks up the new
    // partner.
    setSelection({ index }, index);
    return true;
}

bool SplineTool::removeAnchor(int index)
{
    if (index < 0 || index >= static_cast<int>(anchors.size()))
        return false;
    // The partner comes from whatever mirrorPairs holds and is removed along with the anchor.
    // Three anchors including a pair leave 1, below minAnchors, so the removal is refused.
    const auto it = mirrorPairs.find(index);
    const int partner = it != mirrorPairs.end() ? it->second : -1;
    const int remaining = static_cast<int>(anchors.size()) - 1 - (partner >= 0 ? 1 : 0);
    if (remaining < minAnchors)
        return refuse("Minimum " + juce::String(minAnchors) + " control points required");

    controller.beginGesture();
    mirrorPairs.erase(index);
    if (partner >= 0)
        mirrorPairs.erase(partner);
    // The larger index is erased first, so the smaller one still names the same anchor.
    eraseAnchorAt(std::max(index, partner));
    if (partner >= 0)
        eraseAnchorAt(std::min(index, partner));
    if (oddSymmetry())
        rebuildMirrorPairs();
    applyAnchors();
    controller.commitGesture(partner >= 0 ? "Remove Anchors" : "Remove Anchor");
    setSelection({}, -1);
    hoveredIndex = -1;
    return true;
}

bool SplineTool::deleteSelectedAnchors()
{
    // Partners join the doomed set only under odd symmetry. With 5 anchors and 4 doomed, only 1
    // would remain, so the deletion is refused.
    std::set<int> doomed;
    const bool odd = oddSymmetry();
    for (int i : selection)
    {
        if (i < 0 || i >= static_cast<int>(anchors.size()))
            continue;
        doomed.insert(i);
        if (odd)
            if (const auto it = mirrorPairs.find(i); it != mirrorPairs.end())
                doomed.insert(it->second);
    }
    if (static_cast<int>(anchors.size()) - static_cast<int>(doomed.size()) < minAnchors)
        return refuse("Cannot delete: minimum 2 control points required");

    controller.beginGesture();
    if (odd)
        for (int i : doomed)
            mirrorPairs.erase(i);
    // Descending order keeps each remaining doomed index valid as earlier erasures shift the list.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        eraseAnchorAt(*it);
    if (odd)
        rebuildMirrorPairs();
    applyAnchors();
    controller.commitGesture("Delete Anchors");
    setSelection({}, -1);
    hoveredIndex = -1;
    return true;
}

//==============================================================================
bool SplineTool::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = !mods.isShiftDown() && !mods.isCommandDown() && !mods.isAltDown();
    const int code = key.getKeyCode();

    // Escape and Delete/Backspace act only with no modifiers and a non-empty selection. Delete
    // reports the key as handled even when the deletion is refused.
    if (plain && code == juce::KeyPress::escapeKey && !selection.empty())
    {
        setSelection({}, -1);
        return true;
    }
    if (plain && (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && !selection.empty())
    {
        deleteSelectedAnchors();
        return true;
    }

    const bool arrow = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey
                    || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    // Arrows need a valid primary. Each step is 0.01, or 0.001 with Shift, and Up increases y.
    if (!arrow || primaryIndex < 0 || primaryIndex >= static_cast<int>(anchors.size()))
        return false;

    const double step = mods.isShiftDown() ? 0.001 : 0.01;
    double dx = 0.0, dy = 0.0;
    if (code == juce::KeyPress::leftKey)
        dx = -step;
    else if (code == juce::KeyPress::rightKey)
        dx = step;
    else if (code == juce::KeyPress::upKey)
        dy = step;
    else
        dy = -step;
    nudge(dx, dy);
    return true;
}

void SplineTool::nudge(double dx, double dy)
{
    // A new run starts when no timer is pending or the gesture was closed elsewhere; an open
    // gesture is reused.
    const bool runStarts = !isNudgeRunOpen() || !controller.isGestureOpen();
    if (!controller.isGestureOpen())
        controller.beginGesture();

    const int n = static_cast<int>(anchors.size());
    const bool odd = oddSymmetry();
    const auto pair = mirrorPairs.find(primaryIndex);
    const int partner = odd && pair != mirrorPairs.end() ? pair->second : -1;

    auto move = [&](int i, double mx, double my)
    {
        auto& a = anchors[static_cast<size_t>(i)];
        // Under odd symmetry, a primary with no partner that lies exactly at the origin does not
        // move.
        if (odd && partner < 0 && a.x == 0.0 && a.y == 0.0)
            return;
        // x is clamped to [-1, 1] and then kept anchorGap from its neighbours. With neighbours at
        // 0.2 and 0.4, 0.395 + 0.01 = 0.405 becomes 0.399.
        double x = std::clamp(a.x + mx, -1.0, 1.0);
        if (i > 0 && x <= anchors[static_cast<size_t>(i - 1)].x)
            x = anchors[static_cast<size_t>(i - 1)].x + anchorGap;
        if (i < n - 1 && x >= anchors[static_cast<size_t>(i + 1)].x)
            x = anchors[static_cast<size_t>(i + 1)].x - anchorGap;
        a.x = x;
        a.y = std::clamp(a.y + my, -1.0, 1.0);
    };
    move(primaryIndex, dx, dy);
    if (partner >= 0 && partner < n)
        move(partner, -dx, -dy);
    applyAnchors();
    // Restarting the timer on every nudge keeps keys pressed within nudgeCommitMs of each other in
    // one step.
    startTimer(nudgeCommitMs);
    // The open run is undoable from its first nudge on (undo commits it first).
    if (runStarts)
        controller.notifyUndoStateChanged();
}

// Does nothing when no run is pending; otherwise it stops the timer and commits the open gesture.
void SplineTool::commitNudgeRun()
{
    if (!isTimerRunning())
        return;
    stopTimer();
    if (controller.isGestureOpen())
        controller.commitGesture("Nudge Anchors");
}

// Fires nudgeCommitMs after the last nudge and commits the run as one step.
void SplineTool::timerCallback()
{
    stopTimer();
    if (controller.isGestureOpen())
        controller.commitGesture("Nudge Anchors");
}
} // namespace transfer_function_editor
