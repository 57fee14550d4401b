#include "widgets/SliderTextEntry.h"

#include <cmath>

namespace ui_core
{
namespace
{
constexpr double wholeStep = 0.999999999;
}

double parseTypedNumber(const juce::String& text)
{
    // The leading numeric part: an optional sign, digits and one decimal point.
    const auto trimmed = text.trim();
    int end = 0;
    bool seenDigit = false, seenPoint = false;
    for (int i = 0; i < trimmed.length(); ++i)
    {
        const auto c = trimmed[i];
        if ((c == '-' || c == '+') && i == 0)
            end = i + 1;
        else if (c >= '0' && c <= '9')
            seenDigit = true, end = i + 1;
        else if (c == '.' && !seenPoint)
            seenPoint = true, end = i + 1;
        else
            break;
    }
    if (!seenDigit)
        return 0.0;
    const double value = trimmed.substring(0, end).getDoubleValue();
    return std::isfinite(value) ? value : 0.0;
}

double snapAndClamp(double value, double start, double end, double step)
{
    if (step > 0.0)
        value = std::round(value / step) * step;
    return std::clamp(value, start, std::max(start, end));
}

void SliderTextEntry::Backdrop::paint(juce::Graphics& g)
{
    g.setColour(style.backdropColour);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), style.cornerRadius);
}

SliderTextEntry::SliderTextEntry(juce::Slider& ownerSlider) : owner(ownerSlider)
{
}

SliderTextEntry::~SliderTextEntry()
{
    auto oldEditor = std::move(editor);
    backdrop.reset();
    oldEditor.reset();
}

juce::Rectangle<int> SliderTextEntry::editorBoundsInOwner() const
{
    const int w = std::max(owner.getWidth(), 50);
    const int h = std::max(owner.getHeight(), 24);
    return juce::Rectangle<int>(w, h).withCentre(owner.getLocalBounds().getCentre());
}

bool SliderTextEntry::tryStart()
{
    if (active)
        return false;
    active = true;

    editor = std::make_unique<juce::TextEditor>(juce::String());
    editor->setFont(style.font);
    editor->setColour(juce::TextEditor::textColourId, style.textColour);
    editor->setColour(juce::CaretComponent::caretColourId, style.caretColour);
    editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setJustification(juce::Justification::centred);

    const double step = owner.getInterval();
    const bool whole = step >= wholeStep;
    editor->setInputRestrictions(whole ? 6 : 8, "-0123456789.");
    const double value = owner.getValue();
    editor->setText(whole ? juce::String(juce::roundToInt(value)) : juce::String(value, 2), false);
    editor->selectAll();

    const auto bounds = editorBoundsInOwner();
    if (usesHost())
    {
        const auto inHost = host->getLocalArea(&owner, bounds);
        backdrop = std::make_unique<Backdrop>(style);
        host->addAndMakeVisible(*backdrop);
        backdrop->setBounds(inHost.expanded(2));
        host->addAndMakeVisible(*editor);
        editor->setBounds(inHost);
        editor->toFront(false);
    }
    else
    {
        owner.addAndMakeVisible(*editor);
        editor->setBounds(bounds);
    }

    editor->onReturnKey = [this] { finish(true); };
    editor->onFocusLost = [this] { finish(true); };
    editor->onEscapeKey = [this] { finish(false); };
    if (editor->isShowing())
        editor->grabKeyboardFocus();
    owner.repaint();
    return true;
}

void SliderTextEntry::finish(bool commit)
{
    if (!active || editor == nullptr)
        return;

    if (commit)
    {
        const double typed = parseTypedNumber(editor->getText());
        const auto& range = owner.getRange();
        owner.setValue(snapAndClamp(typed, range.getStart(), range.getEnd(), owner.getInterval()),
                       juce::sendNotificationSync);
    }

    // Cleared before destruction so that a focus-loss call during tear-down finds nothing.
    auto oldEditor = std::move(editor);
    auto oldBackdrop = std::move(backdrop);
    active = false;
    if (oldBackdrop != nullptr)
        if (auto* parent = oldBackdrop->getParentComponent())
            parent->removeChildComponent(oldBackdrop.get());
    if (auto* parent = oldEditor->getParentComponent())
        parent->removeChildComponent(oldEditor.get());
    oldBackdrop.reset();
    oldEditor.reset();
    owner.repaint();
}

void SliderTextEntry::layout()
{
    if (!active || editor == nullptr)
        return;
    const auto bounds = editorBoundsInOwner();
    if (usesHost())
    {
        const auto inHost = host->getLocalArea(&owner, bounds);
        editor->setBounds(inHost);
        if (backdrop != nullptr)
            backdrop->setBounds(inHost.expanded(2));
    }
    else
    {
        editor->setBounds(bounds);
    }
}

void SliderTextEntry::paintBackdrop(juce::Graphics& g) const
{
    if (!active || usesHost())
        return;
    g.setColour(style.backdropColour);
    g.fillRoundedRectangle(editorBoundsInOwner().expanded(2).toFloat(), style.cornerRadius);
}
} // namespace ui_core
