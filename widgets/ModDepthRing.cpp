/*
 * Edits and shows a modulation depth as an arc around a knob. The pointer's angle, measured
 * clockwise from 12 o'clock, maps to a position in the sweep, and the depth is that position minus
 * basePosition. Every pointer, wheel and key edit goes through one ValueGesture: a press opens it,
 * a release or double-click ends it, and disabling or destruction closes it. paint and hitTest
 * both use getRingRadius.
 */
#include "widgets/ModDepthRing.h"

#include <cmath>

namespace ui_core
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// atan2 can return exactly -pi; the first loop folds it to pi, so the bottom of the dead zone has
// one angle.
float wrapAngle(float t)
{
    // Into (-pi, pi].
    while (t <= -pi)
        t += 2.0f * pi;
    while (t > pi)
        t -= 2.0f * pi;
    return t;
}

void strokeArc(juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
{
    juce::Path arc;
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath(arc, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

ModDepthRing::ModDepthRing()
{
    setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    // An interval of 0 keeps the depth continuous. The range -1 to 1 reaches both ends of the
    // sweep whatever basePosition is.
    setRange(-1.0, 1.0, 0.0);
    setValue(0.0, juce::dontSendNotification);
}

ModDepthRing::~ModDepthRing()
{
    gesture.close();
}

void ModDepthRing::enablementChanged()
{
    juce::Slider::enablementChanged();
    // Disabling ends an open gesture at once instead of leaving it open for a release.
    if (!isEnabled())
        gesture.close();
}

bool ModDepthRing::keyPressed(const juce::KeyPress& key)
{
    return gesture.key(key);
}

float ModDepthRing::getRingRadius() const
{
    if (radius > 0.0f)
        return radius;
    // Example: a 60 x 60 ring gives 30 - max(2.5, 4.5) = 25.5, which keeps the dot inside the
    // bounds. The radius never drops below minRadius.
    const float half = static_cast<float>(std::min(getWidth(), getHeight())) / 2.0f;
    return std::max(half - std::max(style.depthWidth, style.dotRadius), style.minRadius);
}

double ModDepthRing::angleToDepth(juce::Point<float> position) const
{
    const auto centre = getLocalBounds().toFloat().getCentre();
    const auto d = position - centre;
    if (d.x == 0.0f && d.y == 0.0f)
        return getValue();

    const float half = style.halfSweep;
    // atan2(x, -y) turns screen coordinates into a clockwise angle from straight up, so a point to
    // the right gives pi/2.
    float t = wrapAngle(std::atan2(d.x, -d.y)); // clockwise from 12 o'clock
    // A pointer in the dead zone snaps to the nearer end of the sweep. With halfSweep 0.75pi,
    // angles past 0.875pi (halfway to the bottom) go to -halfSweep.
    if (t > half)
        t = t > half / 2.0f + pi / 2.0f ? -half : half;
    else if (t < -half)
        t = t < -pi / 2.0f - half / 2.0f ? half : -half;

    // The angle becomes a sweep position from 0 to 1, then an offset from basePosition. With
    // basePosition 0.5, the right end gives 0.5 and straight up gives 0.
    const double depth = static_cast<double>(t) / (2.0 * half) + 0.5 - static_cast<double>(basePosition);
    return std::clamp(depth, -1.0, 1.0);
}

void ModDepthRing::setFromPointer(const juce::MouseEvent& e)
{
    setValue(angleToDepth(e.position), juce::sendNotificationSync);
}

void ModDepthRing::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    // The ring sets its value itself; the press opens the gesture its release
    // ends. The second press of a double-click continues the first click's
    // gesture, so the reset is one step from the value before the first click.
    if (!gesture.resume())
        gesture.begin();
    setFromPointer(e);
}

void ModDepthRing::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled() || gesture.isDragCut())
        return;
    setFromPointer(e);
}

void ModDepthRing::mouseUp(const juce::MouseEvent& e)
{
    // Another path has already closed this drag, so the release ends nothing and only clears the
    // flag.
    if (gesture.isDragCut())
    {
        gesture.clearDragCut();
        return;
    }
    // A plain click may be the first half of a double-click, and the second
    // release comes before the double-click itself: the gesture stays open for
    // the double-click time, and the double-click ends it.
    if (e.getNumberOfClicks() >= 2 || !e.mouseWasDraggedSinceMouseDown())
        gesture.linger(juce::MouseEvent::getDoubleClickTimeout());
    else
        gesture.end();
}

void ModDepthRing::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!isDoubleClickReturnEnabled() || !isEnabled())
        return;
    if (gesture.resume())
    {
        setValue(getDoubleClickReturnValue(), juce::sendNotificationSync);
        gesture.end();
    }
    else
        gesture.commit(getDoubleClickReturnValue());
}

void ModDepthRing::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!gesture.wheel(e, wheel))
        juce::Component::mouseWheelMove(e, wheel);
}

bool ModDepthRing::hitTest(int x, int y)
{
    const auto centre = getLocalBounds().toFloat().getCentre();
    const auto d = juce::Point<float>(static_cast<float>(x), static_cast<float>(y)) - centre;
    const float distance = d.getDistanceFromOrigin();
    const float r = getRingRadius();
    // Only a band hitTolerance wide on each side of the radius is clickable. Points at the centre
    // or beyond the band fall through.
    if (distance < r - style.hitTolerance || distance > r + style.hitTolerance)
        return false;
    const float t = wrapAngle(std::atan2(d.x, -d.y));
    // Allows 0.05 rad of slack past each end of the sweep.
    return t >= -style.halfSweep - 0.05f && t <= style.halfSweep + 0.05f;
}

void ModDepthRing::paint(juce::Graphics& g)
{
    const auto centre = getLocalBounds().toFloat().getCentre();
    const float r = getRingRadius();
    const float half = style.halfSweep;

    if (style.trackAlpha > 0.0f)
    {
        g.setColour(withAlpha(style.trackColour, style.trackAlpha));
        strokeArc(g, centre, r, -half, half, style.trackWidth);
    }

    // q is the depth's absolute sweep position, and a and b are the angles of q and of
    // basePosition. Example: basePosition 0.5 and value 0.25 give q 0.75, a 0.375pi and b 0.
    const float q = std::clamp(static_cast<float>(getValue()) + basePosition, 0.0f, 1.0f);
    const float a = (q - 0.5f) * 2.0f * half;
    const float b = (basePosition - 0.5f) * 2.0f * half;
    // A depth within 0.001 rad of the base draws only the dot, with no arc.
    if (std::abs(a - b) > 0.001f && style.depthAlpha > 0.0f)
    {
        g.setColour(withAlpha(style.depthColour, style.depthAlpha));
        strokeArc(g, centre, r, std::min(a, b), std::max(a, b), style.depthWidth);
    }

    g.setColour(withAlpha(style.dotColour, style.dotAlpha));
    const juce::Point<float> dot(centre.x + r * std::sin(a), centre.y - r * std::cos(a));
    g.fillEllipse(juce::Rectangle<float>(2.0f * style.dotRadius, 2.0f * style.dotRadius).withCentre(dot));
}
} // namespace ui_core
