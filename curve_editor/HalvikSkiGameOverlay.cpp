/*
 * Animates a skier riding the current transfer curve, which is sampled from the engine's preview
 * table. startGame places the skier at rest at the right end and starts a 33 ms timer. Each tick
 * re-reads the table, advances stepPhysics by a fixed 1/30 s, flips the animation frame every 0.75
 * s, and switches to the ending state on a fall or after 100 s of play. The ending state lasts 0.5
 * s before stopGame hides the overlay. Physics runs in normalised curve space from 0 to 1 on both
 * axes; curveToOverlay maps a point through the curve view's plot bounds and axis warps to place
 * the sprite.
 */
#include "curve_editor/HalvikSkiGameOverlay.h"

#include "curve_editor/TransferFunctionPanel.h"
#include "engine/EventDrivenRenderer.h"
#include "engine/SeamlessTransferFunction.h"
#include "widgets/AxisWarp.h"
#include "widgets/IconButton.h"
#include "widgets/ThemeSettings.h"
#include "widgets/WaveformVisualizer.h"

#include <cmath>

namespace transfer_function_editor
{
namespace
{
// This must equal the preview length, because refreshTable rejects any table of a different size.
constexpr int tableSize = 16384;
// The game advances by this fixed step rather than by measured time. The 33 ms timer therefore
// drives game time slightly slower than wall time.
constexpr double tickSeconds = 1.0 / 30.0;
// Sums of ticks land a hair below round times (15 ticks make 0.49999...).
constexpr double timeEpsilon = 1.0e-9;

// The skier, seen from the side facing +x (the painter mirrors it): skis,
// legs, body, arm with pole, head with cap. Black outlines, white fills. The
// fast pose crouches; the two frames move the pole and the arm.
constexpr const char* skierSprites[4] = {
    // slow, frame 0
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)svg"
    R"svg(<path d="M8 58 H54 Q58 58 59 55" stroke="#000000" stroke-width="3" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<path d="M26 57 L30 42 L36 57" stroke="#000000" stroke-width="4" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<rect x="25" y="24" width="12" height="20" rx="5" fill="#FFFFFF" stroke="#000000" stroke-width="2"/>)svg"
    R"svg(<path d="M35 30 L44 38 L44 58" stroke="#000000" stroke-width="2" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<circle cx="31" cy="16" r="6" fill="#FFFFFF" stroke="#000000" stroke-width="2"/>)svg"
    R"svg(<path d="M25 14 Q31 6 37 14 Z" fill="#000000"/></svg>)svg",
    // slow, frame 1
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)svg"
    R"svg(<path d="M8 58 H54 Q58 58 59 55" stroke="#000000" stroke-width="3" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<path d="M27 57 L31 42 L35 57" stroke="#000000" stroke-width="4" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<rect x="25" y="24" width="12" height="20" rx="5" fill="#FFFFFF" stroke="#000000" stroke-width="2"/>)svg"
    R"svg(<path d="M35 30 L46 34 L50 56" stroke="#000000" stroke-width="2" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<circle cx="31" cy="16" r="6" fill="#FFFFFF" stroke="#000000" stroke-width="2"/>)svg"
    R"svg(<path d="M25 14 Q31 6 37 14 Z" fill="#000000"/></svg>)svg",
    // fast, frame 0
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)svg"
    R"svg(<path d="M6 58 H56 Q60 58 61 55" stroke="#000000" stroke-width="3" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<path d="M24 57 L32 48 L38 57" stroke="#000000" stroke-width="4" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<rect x="22" y="32" width="20" height="14" rx="6" fill="#FFFFFF" stroke="#000000" stroke-width="2" transform="rotate(-20 32 39)"/>)svg"
    R"svg(<path d="M38 36 L48 42 L20 46" stroke="#000000" stroke-width="2" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<circle cx="42" cy="26" r="6" fill="#FFFFFF" stroke="#000000" stroke-width="2"/>)svg"
    R"svg(<path d="M36 24 Q42 16 48 24 Z" fill="#000000"/></svg>)svg",
    // fast, frame 1
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)svg"
    R"svg(<path d="M6 58 H56 Q60 58 61 55" stroke="#000000" stroke-width="3" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<path d="M25 57 L32 49 L37 57" stroke="#000000" stroke-width="4" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<rect x="22" y="33" width="20" height="14" rx="6" fill="#FFFFFF" stroke="#000000" stroke-width="2" transform="rotate(-20 32 40)"/>)svg"
    R"svg(<path d="M38 37 L47 44 L18 48" stroke="#000000" stroke-width="2" fill="none" stroke-linecap="round"/>)svg"
    R"svg(<circle cx="42" cy="27" r="6" fill="#FFFFFF" stroke="#000000" stroke-width="2"/>)svg"
    R"svg(<path d="M36 25 Q42 17 48 25 Z" fill="#000000"/></svg>)svg",
};
} // namespace

HalvikSkiGameOverlay::HalvikSkiGameOverlay(dsp_core::SeamlessTransferFunction& e, TransferFunctionPanel* p)
    : engine(e), panel(p)
{
    // The default source resizes the table and asks the renderer for a preview copy. The version
    // out-value is discarded, and having no renderer counts as failure.
    tableSource = [this](std::vector<double>& dest)
    {
        auto* renderer = engine.getRenderer();
        if (renderer == nullptr)
            return false;
        dest.resize((size_t) tableSize);
        std::uint64_t version = 0;
        return renderer->copyPreview(dest.data(), version);
    };
    setVisible(false);
    setInterceptsMouseClicks(false, false);
}

HalvikSkiGameOverlay::~HalvikSkiGameOverlay()
{
    stopGame();
}

void HalvikSkiGameOverlay::refreshTable()
{
    // The table is invalid if there is no source, if the source fails, or if the size is wrong. In
    // that case curveHeightAt falls back to the straight diagonal line.
    tableValid = tableSource && tableSource(table) && table.size() == (size_t) tableSize;
}

double HalvikSkiGameOverlay::curveHeightAt(double px) const
{
    const double cx = juce::jlimit(0.0, 1.0, px);
    if (!tableValid)
        return cx;
    // Heights are interpolated linearly between neighbouring samples and mapped from the range
    // -1..1 to 0..1. For example, px 0.5 gives pos 8191.5; sample values of -0.2 and 0.0 average
    // to -0.1, which gives a height of 0.45.
    const double pos = cx * (tableSize - 1);
    const int i0 = juce::jlimit(0, tableSize - 1, (int) std::floor(pos));
    const int i1 = juce::jlimit(0, tableSize - 1, (int) std::ceil(pos));
    const double f = pos - i0;
    return (((1.0 - f) * table[(size_t) i0] + f * table[(size_t) i1]) + 1.0) / 2.0;
}

double HalvikSkiGameOverlay::curveSlopeAt(double px) const
{
    // The slope is a backward difference over 0.001. Within 0.001 of the left edge it returns a
    // flat 0, because the earlier sample would fall outside the curve.
    if (px - 0.001 < 0.0)
        return 0.0;
    return (curveHeightAt(px) - curveHeightAt(px - 0.001)) / 0.001;
}

void HalvikSkiGameOverlay::startGame()
{
    refreshTable();
    state = riding;
    x = 1.0;
    y = curveHeightAt(1.0);
    vx = vy = speed = 0.0;
    onCurve = fast = frame = false;
    frameTimer = 0.0;
    // The skier starts at rest with a tilt of half the angle of the slope at the right end, which
    // is the same easing target that stepPhysics uses.
    tilt = std::atan((curveHeightAt(1.0) - curveHeightAt(0.999)) / 0.001) / 2.0;
    elapsed = endTimer = 0.0;
    setVisible(true);
    setInterceptsMouseClicks(true, true);
    startTimer(33);
}

void HalvikSkiGameOverlay::stopGame()
{
    stopTimer();
    state = idle;
    setVisible(false);
    setInterceptsMouseClicks(false, false);
}

void HalvikSkiGameOverlay::stepPhysics(double dt)
{
    // Both axes have quadratic drag, and the vertical axis also has a constant pull of 0.6
    // downward. For example, vx -0.4 with dt 1/30 loses 2.5·0.4·0.4/30 ≈ 0.0133 in magnitude,
    // giving about -0.387.
    double nvx = vx - 2.5 * std::abs(vx) * vx * dt;
    double nvy = vy - (0.5 * std::abs(vy) * vy + 0.6) * dt;
    const double nx = x + nvx * dt;
    const double ny = y + nvy * dt;
    const double g = curveHeightAt(nx);

    // A new point at or above the curve means the skier is airborne. The fast flag uses
    // hysteresis: it turns on at speed 0.27 and off only below 0.18, so the pose does not flicker
    // near a single threshold.
    if (ny >= g)
    {
        x = nx;
        y = ny;
        vx = nvx;
        vy = nvy;
        speed = std::sqrt(vx * vx + vy * vy);
        state = inTheAir;
        if (speed >= 0.27)
            fast = true;
        else if (speed < 0.18)
            fast = false;
        // Tilt eases toward the ground slope only when the skier is within 0.08 of the curve, so
        // high jumps keep their pose.
        if (y - g <= 0.08)
            tilt += (std::atan(curveSlopeAt(x)) / 2.0 - tilt) * 8.0 * dt;
        onCurve = false;
    }
    else
    {
        // In contact, the tangent points toward decreasing x and the normal points upward. Any
        // velocity directed into the curve is removed before the speed along the tangent is taken.
        const double k = curveSlopeAt(nx);
        const double len = std::sqrt(k * k + 1.0);
        const double tx = -1.0 / len, ty = -k / len;
        const double nxv = -k / len, nyv = 1.0 / len;
        const double dot = nxv * nvx + nyv * nvy;
        if (dot < 0.0)
        {
            nvx -= dot * nxv;
            nvy -= dot * nyv;
        }
        x = nx;
        y = g;
        // While riding, the skier keeps the stored speed. On landing, speed starts from the
        // velocity projected onto the tangent.
        double s = onCurve ? speed : std::abs(nvx * tx + nvy * ty);
        // A curve rising to the right is downhill for a skier moving left, so a positive slope
        // accelerates the skier. Friction is 0.25 times the speed. For example, k 1 gives a ≈
        // 0.424, and s 0.3 grows by (0.424 − 0.075)/30 ≈ 0.0116.
        const double a = 0.6 * k / len;
        s += (a - 0.25 * s) * dt;
        // Below 0.23, speed is pulled back up toward 0.23, with a stronger pull on uphill slopes
        // (negative a), so the skier does not stall on a rise.
        if (s < 0.23)
            s += (juce::jmax(-a, 0.0) * 8.0 + 0.5) * (0.23 - s) * dt;
        s = juce::jlimit(0.0, 1.5, s);
        vx = s * tx;
        vy = s * ty;
        speed = s;
        state = riding;
        // This is the same fast-flag hysteresis as the airborne branch, written as one threshold
        // that depends on the current flag.
        fast = s >= (fast ? 0.18 : 0.27);
        tilt += (std::atan(k) / 2.0 - tilt) * 8.0 * dt;
        onCurve = true;
    }

    // The ride ends when the skier reaches the left end or falls below -0.5.
    if (x <= 0.0 || y < -0.5 || (state == inTheAir && x < -0.5))
        state = ending;
}

void HalvikSkiGameOverlay::tick()
{
    switch (state)
    {
        case idle:
            stopTimer();
            break;
        case riding:
        case inTheAir:
            // The table is re-read on every tick, so edits made to the curve during a ride reshape
            // the slope at once.
            refreshTable();
            stepPhysics(tickSeconds);
            frameTimer += tickSeconds;
            if (frameTimer >= 0.75 - timeEpsilon)
            {
                frameTimer = 0.0;
                frame = !frame;
            }
            elapsed += tickSeconds;
            // 100 s of play is 3000 ticks.
            if (elapsed >= 100.0 - timeEpsilon)
                state = ending;
            break;
        case ending:
            endTimer += tickSeconds;
            // The ending pause is 15 ticks. Their sum lands just under 0.5, which is why the
            // epsilon is needed.
            if (endTimer >= 0.5 - timeEpsilon)
                stopGame();
            break;
    }
    repaint();
}

void HalvikSkiGameOverlay::timerCallback()
{
    tick();
}

juce::Point<float> HalvikSkiGameOverlay::curveToOverlay(double cx, double cy) const
{
    // Without a panel or curve view, the point falls back to the overlay origin.
    auto* view = panel != nullptr ? panel->getCurveView() : nullptr;
    if (view == nullptr)
        return {};
    const auto plot = view->getPlotBounds();
    const auto& style = view->getStyle();
    const float px = plot.getX() + (float) ui_core::warpAxis(cx, style.warpX) * plot.getWidth();
    // Screen y grows downward, so the normalised height is flipped before it is scaled.
    const float py = plot.getY() + (float) (1.0 - ui_core::warpAxis(cy, style.warpY)) * plot.getHeight();
    return getLocalPoint(view, juce::Point<float>(px, py));
}

void HalvikSkiGameOverlay::updateSpriteColours()
{
    // Sprites are rebuilt only on first use or when themeGenerationMoved reports a change for
    // spriteGeneration. Each rebuild parses the SVG again and tints it.
    if (!ui_core::themeGenerationMoved(spriteGeneration) && sprites[0] != nullptr)
        return;
    // The tint keeps the primary hue with saturation scaled and clamped to at most 1. Black
    // becomes a dark shade with value 0.07, and white becomes a light shade with value 0.83.
    const float saturation = juce::jlimit(0.0f, 1.0f, 0.027f * themeSettings.primarySaturationScale);
    const auto dark = juce::Colour::fromHSV(themeSettings.primaryHue, saturation, 0.07f, 1.0f);
    const auto light = juce::Colour::fromHSV(themeSettings.primaryHue, saturation, 0.83f, 1.0f);
    for (size_t i = 0; i < sprites.size(); ++i)
    {
        sprites[i] = ui_core::parseSvg(skierSprites[i]);
        if (sprites[i] == nullptr)
            continue;
        sprites[i]->replaceColour(juce::Colours::white, light);
        sprites[i]->replaceColour(juce::Colours::black, dark);
    }
}

void HalvikSkiGameOverlay::paint(juce::Graphics& g)
{
    if (state == idle)
        return;
    updateSpriteColours();
    const auto p = curveToOverlay(x, y);
    // The index is 2 when fast plus 1 for the second frame. The resulting 0..3 follows the array
    // order: slow 0, slow 1, fast 0, fast 1.
    auto* sprite = sprites[(size_t) ((fast ? 2 : 0) + (frame ? 1 : 0))].get();
    if (sprite == nullptr)
        return;
    juce::Graphics::ScopedSaveState saved(g);
    // The sprite faces +x but the skier travels toward -x, so it is mirrored about the contact
    // point and then rotated by -tilt about that same point.
    g.addTransform(juce::AffineTransform::scale(-1.0f, 1.0f, p.x, p.y).rotated((float) -tilt, p.x, p.y));
    // The 64-unit box sits with its bottom centre on the contact point, so the skis rest on the
    // curve.
    sprite->drawWithin(g, juce::Rectangle<float>(p.x - 32.0f, p.y - 64.0f, 64.0f, 64.0f),
                       juce::RectanglePlacement::centred, 1.0f);
}
} // namespace transfer_function_editor
