#include "widgets/Rotary3DKnob.h"

#include <cmath>

namespace ui_core
{
namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// Knob angles run clockwise from 3 o'clock; the framework's arcs from 12 o'clock.
void strokeKnobArc(juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
{
    juce::Path arc;
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, from + halfPi, to + halfPi, true);
    g.strokePath(arc, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Colour darkerGreyTrack()
{
    const auto grey = juce::Colour(colours::grey);
    return grey.darker(0.3f);
}
} // namespace

Rotary3DKnob::Rotary3DKnob() : textEntry(*this)
{
    setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setWantsKeyboardFocus(true);
    textEntry.gesture = &gesture;
    gesture.onClose = [this]
    {
        dragging = false;
        repaint();
    };
}

Rotary3DKnob::~Rotary3DKnob()
{
    textEntry.finish(false);
    gesture.close();
}

void Rotary3DKnob::enablementChanged()
{
    juce::Slider::enablementChanged();
    if (!isEnabled())
        gesture.close();
}

bool Rotary3DKnob::keyPressed(const juce::KeyPress& key)
{
    // Arrow keys move the knob as a run of presses: one gesture, like a wheel burst.
    return !textEntry.isActive() && gesture.key(key);
}

void Rotary3DKnob::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    imagesValid = false;
    repaint();
}

float Rotary3DKnob::proportion() const
{
    const auto range = getRange();
    if (!(range.getEnd() > range.getStart()))
        return 0.0f;
    auto& self = const_cast<Rotary3DKnob&>(*this); // the framework query is not const
    return static_cast<float>(std::clamp(self.valueToProportionOfLength(getValue()), 0.0, 1.0));
}

Rotary3DKnob::Geometry Rotary3DKnob::computeGeometry() const
{
    Geometry geo;
    const float W = static_cast<float>(getWidth());
    if (depthRing != nullptr)
        geo.area = { 7.0f, 7.0f, W - 14.0f, W - 14.0f };
    else
        geo.area = getLocalBounds().toFloat();
    const float m = std::min(geo.area.getWidth(), geo.area.getHeight());
    geo.centre = geo.area.getCentre();
    geo.bodyRadius = 0.36f * m;
    geo.arcRadius = m / 2.0f - style.arcWidth / 2.0f;
    geo.small = m <= 60.0f;
    geo.position = proportion();
    if (displayValue.has_value() && std::isfinite(*displayValue) && getRange().getEnd() > getRange().getStart())
    {
        auto& self = const_cast<Rotary3DKnob&>(*this); // the framework query is not const
        geo.position = static_cast<float>(std::clamp(self.valueToProportionOfLength(*displayValue), 0.0, 1.0));
    }
    geo.valueAngle = style.startAngle + (style.endAngle - style.startAngle) * geo.position;
    return geo;
}

void Rotary3DKnob::drawKnobBase(juce::Graphics& g, const Geometry& geo) const
{
    g.setColour(isColourVisible(style.trackColour) ? style.trackColour : darkerGreyTrack());
    strokeKnobArc(g, geo.centre, geo.arcRadius, style.startAngle, style.endAngle, style.arcWidth);

    const float R = geo.bodyRadius;
    const auto body = juce::Rectangle<float>(2.0f * R, 2.0f * R).withCentre(geo.centre);
    g.setColour(style.bodyColour);
    g.fillEllipse(body);

    const float cx = geo.centre.x, cy = geo.centre.y;
    g.setGradientFill(juce::ColourGradient(juce::Colour(colours::black).withAlpha(static_cast<juce::uint8>(0x14)), cx, cy + 0.6f * R,
                                           juce::Colours::transparentBlack, cx, cy - 0.3f * R, false));
    g.fillEllipse(body);
    g.setGradientFill(juce::ColourGradient(juce::Colour(colours::white).withAlpha(static_cast<juce::uint8>(0x0f)), cx, cy - 0.7f * R,
                                           juce::Colours::transparentWhite, cx, cy + 0.2f * R, false));
    g.fillEllipse(body);
}

void Rotary3DKnob::drawKnobBody(juce::Graphics& g, const Geometry& geo, float sheen) const
{
    drawKnobBase(g, geo);
    const float R = geo.bodyRadius;
    const float rim = geo.small ? 0.8f : 1.0f;
    const float cx = geo.centre.x, cy = geo.centre.y;
    g.setGradientFill(juce::ColourGradient(juce::Colour(colours::white).withAlpha(static_cast<juce::uint8>(std::lround(sheen * 255.0f))),
                                           cx - 0.5f * R, cy - 0.6f * R, juce::Colours::transparentWhite, cx + 0.6f * R,
                                           cy + 0.5f * R, false));
    g.drawEllipse(juce::Rectangle<float>(2.0f * R, 2.0f * R).withCentre(geo.centre).reduced(rim / 2.0f), rim);
}

void Rotary3DKnob::ensureKnobImages(float scale)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const int w = juce::roundToInt(static_cast<float>(getWidth()) * scale);
    const int h = juce::roundToInt(static_cast<float>(getHeight()) * scale);
    if (imagesValid && normalImage.isValid() && normalImage.getWidth() == w && normalImage.getHeight() == h
        && std::abs(cachedScale - scale) < 0.01f)
        return;

    const auto geo = computeGeometry();
    normalImage = juce::Image(juce::Image::ARGB, w, h, true);
    hotImage = juce::Image(juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g(normalImage);
        g.addTransform(juce::AffineTransform::scale(scale));
        drawKnobBody(g, geo, 0.12f);
    }
    {
        juce::Graphics g(hotImage);
        g.addTransform(juce::AffineTransform::scale(scale));
        drawKnobBody(g, geo, 0.2f);
    }
    cachedScale = scale;
    imagesValid = true;
    ++imageBuilds;
}

void Rotary3DKnob::paint(juce::Graphics& g)
{
    const float scale = std::max(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    ensureKnobImages(scale);
    const auto geo = computeGeometry();
    const bool hot = hovered || dragging || highlighted;

    if (imagesValid)
    {
        const auto& image = hot ? hotImage : normalImage;
        if (std::abs(scale - 1.0f) < 0.01f)
            g.drawImageAt(image, 0, 0);
        else
            g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / scale));
    }

    g.setColour(isColourVisible(style.valueArcColour) ? style.valueArcColour : style.accentColour);
    strokeKnobArc(g, geo.centre, geo.arcRadius, style.startAngle, geo.valueAngle, style.arcWidth);

    const float R = geo.bodyRadius;
    const auto body = juce::Rectangle<float>(2.0f * R, 2.0f * R).withCentre(geo.centre);
    if (isEnabled())
    {
        const float factor = geo.small ? 1.5f : 2.0f;
        const float wanted = factor * style.pointerWidth;
        const float width = wanted < 2.0f ? 2.0f : std::min(R / 2.0f, wanted);
        juce::Path pointer;
        pointer.addRoundedRectangle(geo.centre.x - width / 2.0f, geo.centre.y - 0.92f * R, width, 0.62f * R, width / 2.0f);
        // The pointer is drawn pointing up (the 270 degree direction) and rotated to the value.
        pointer.applyTransform(juce::AffineTransform::rotation(geo.valueAngle + halfPi, geo.centre.x, geo.centre.y));

        juce::Graphics::ScopedSaveState state(g);
        juce::Path clip;
        clip.addEllipse(body);
        g.reduceClipRegion(clip);
        g.setColour(juce::Colour(colours::black).withAlpha(static_cast<juce::uint8>(0x2e)));
        g.fillPath(pointer, juce::AffineTransform::translation(0.5f, 0.8f));
        g.setColour(style.accentColour);
        g.fillPath(pointer);
        g.setColour(juce::Colour(colours::white).withAlpha(static_cast<juce::uint8>(0x26)));
        g.fillPath(pointer, juce::AffineTransform::translation(-0.3f, -0.5f));
    }

    if (dragging)
    {
        g.setColour(juce::Colour(colours::white).withAlpha(static_cast<juce::uint8>(15)));
        g.fillEllipse(body);
    }
    else if (hovered || highlighted)
    {
        g.setColour(juce::Colour(colours::white).withAlpha(static_cast<juce::uint8>(10)));
        g.fillEllipse(body);
    }

    if (style.showFocusRing && hasKeyboardFocus(true))
    {
        juce::Path ring;
        ring.addEllipse(body.expanded(3.0f));
        juce::Path dashed;
        const float dashes[] = { 4.0f, 4.0f };
        juce::PathStrokeType(2.0f).createDashedStroke(dashed, ring, dashes, 2);
        g.setColour(style.accentColour.withAlpha(static_cast<juce::uint8>(0x99)));
        g.strokePath(dashed, juce::PathStrokeType(1.5f));
    }

    textEntry.paintBackdrop(g);
}

void Rotary3DKnob::resized()
{
    imagesValid = false;
    if (depthRing != nullptr)
    {
        depthRing->setBounds(0, 0, getWidth(), getWidth());
        layoutDepthRing();
    }
    textEntry.layout();
}

void Rotary3DKnob::valueChanged()
{
    if (depthRing != nullptr)
    {
        const float p = proportion();
        if (p != depthRing->basePosition)
        {
            depthRing->basePosition = p;
            depthRing->repaint();
        }
    }
    repaint();
}

void Rotary3DKnob::layoutDepthRing()
{
    if (depthRing == nullptr)
        return;
    depthRing->radius = (static_cast<float>(getWidth()) - 14.0f) / 2.0f + depthRing->style.trackWidth / 2.0f;
    depthRing->repaint();
}

void Rotary3DKnob::ensureDepthRing()
{
    if (depthRing != nullptr)
        return;
    depthRing = std::make_unique<ModDepthRing>();
    depthRing->radius = -1.0f;
    depthRing->basePosition = 0.5f;
    depthRing->setRange(-1.0, 1.0, 0.0);
    depthRing->setValue(0.0, juce::dontSendNotification);
    depthRing->setDoubleClickReturnValue(true, 0.0);
    addChildComponent(*depthRing);
    if (getWidth() > 0 && getHeight() > 0)
    {
        depthRing->setBounds(0, 0, getWidth(), getWidth());
        layoutDepthRing();
    }
    const float p = proportion();
    if (p != depthRing->basePosition)
    {
        depthRing->basePosition = p;
        depthRing->repaint();
    }

    auto* ring = depthRing.get();
    const auto updateTooltip = [ring] {
        ring->setTooltip(juce::String::formatted("Modulation Depth: %d%%", juce::roundToInt(ring->getValue() * 100.0)));
    };
    updateTooltip();
    ring->onValueChange = updateTooltip;

    imagesValid = false;
    repaint();
}

void Rotary3DKnob::setDepthRingVisible(bool shouldBeVisible)
{
    if (shouldBeVisible)
        ensureDepthRing();
    depthRingShown = shouldBeVisible;
    if (depthRing != nullptr)
        depthRing->setVisible(shouldBeVisible);
}

void Rotary3DKnob::setDepthRingStyle(const ModDepthRing::Style& ringStyle)
{
    ensureDepthRing();
    if (!(ringStyle == depthRing->style))
    {
        depthRing->style = ringStyle;
        depthRing->repaint();
    }
    layoutDepthRing();
}

juce::String Rotary3DKnob::getHoverTooltip() const
{
    if (depthRing != nullptr && depthRing->isMouseButtonDown())
        return depthRing->getTooltip();
    if (isMouseButtonDown())
        return const_cast<Rotary3DKnob&>(*this).getTooltip(); // the framework query is not const
    return {};
}

void Rotary3DKnob::mouseEnter(const juce::MouseEvent& e)
{
    hovered = true;
    juce::Slider::mouseEnter(e);
    repaint();
}

void Rotary3DKnob::mouseExit(const juce::MouseEvent& e)
{
    hovered = false;
    juce::Slider::mouseExit(e);
    repaint();
}

void Rotary3DKnob::mouseDown(const juce::MouseEvent& e)
{
    if (textEntry.isActive())
        return;
    gesture.endBurst();
    dragging = true;
    juce::Slider::mouseDown(e);
    gesture.frameworkDragStarted(e);
    repaint();
}

void Rotary3DKnob::mouseDrag(const juce::MouseEvent& e)
{
    // After a drag was closed by something else, the pointer moves nothing until the next press.
    if (textEntry.isActive() || gesture.isDragCut())
        return;
    juce::Slider::mouseDrag(e);
}

void Rotary3DKnob::mouseUp(const juce::MouseEvent& e)
{
    if (textEntry.isActive())
        return;
    dragging = false;
    if (gesture.isDragCut())
        gesture.clearDragCut();
    else
    {
        gesture.frameworkDragEnded();
        juce::Slider::mouseUp(e);
    }
    repaint();
}

void Rotary3DKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    if (onDoubleClick)
    {
        onDoubleClick();
        return;
    }
    textEntry.tryStart();
}

void Rotary3DKnob::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (textEntry.isActive() || !gesture.wheel(e, wheel))
        juce::Component::mouseWheelMove(e, wheel);
}
} // namespace ui_core
