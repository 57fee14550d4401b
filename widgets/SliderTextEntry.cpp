#include "widgets/SliderTextEntry.h"

#include "widgets/TypedEntryEditor.h"

#include <algorithm>
#include <cmath>

namespace ui_core
{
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
    // Wide enough for the longest text the entry shows, beyond a small owner if need be.
    const int textWidth = TypedEntryEditor::widthFor(style.font, { openedText, textFor(owner.getMinimum()), textFor(owner.getMaximum()) });
    const int w = std::max({ owner.getWidth(), 50, textWidth });
    const int h = std::max(owner.getHeight(), 24);
    return juce::Rectangle<int>(w, h).withCentre(owner.getLocalBounds().getCentre());
}

bool SliderTextEntry::tryStart()
{
    if (active)
        return false;
    active = true;
    if (gesture != nullptr)
        gesture->endBurst();
    refusal.hide();

    editor = std::make_unique<TypedEntryEditor>(style.font, style.textColour, style.caretColour);

    // Opens with exactly what the control shows, all of it selected.
    openedText = textFor(owner.getValue());
    editor->showText(openedText);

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
    // Whatever ends every edit of the window (its closing) commits what is typed, as Return does.
    if (gesture != nullptr)
        gesture->setOpenEntry([this] { finish(true); });
    if (editor->isShowing())
        editor->grabKeyboardFocus();
    owner.repaint();
    return true;
}

void SliderTextEntry::finish(bool commit)
{
    if (!active || editor == nullptr)
        return;

    // An entry nobody typed into changes nothing, even where the display rounds; a
    // typed value is compared with the value now (automation may have moved it since
    // the entry opened), and an emptied one is left.
    const auto text = editor->getText();
    const bool typedInto = commit && editor->wasTypedInto() && text.trim().isNotEmpty();
    const auto typed = typedInto ? parse(text) : std::nullopt;
    auto* noteParent = editor->getParentComponent();
    const auto noteArea = editor->getBounds().expanded(2);

    // Cleared before destruction so that a focus-loss call during tear-down finds nothing.
    if (gesture != nullptr)
        gesture->setOpenEntry(nullptr);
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
    if (typedInto && !typed.has_value() && noteParent != nullptr)
        refusal.show(*noteParent, noteArea, refusalReason(text),
                     { style.font, style.textColour, style.backdropColour, style.cornerRadius });
    if (typed.has_value())
    {
        if (gesture != nullptr)
        {
            gesture->commit(*typed);
        }
        else
        {
            const auto& range = owner.getRange();
            const double value = snapAndClamp(*typed, range.getStart(), range.getEnd(), owner.getInterval());
            if (value != owner.getValue())
            {
                const juce::Slider::ScopedDragNotification edit(owner);
                owner.setValue(value, juce::sendNotificationSync);
            }
        }
    }
    owner.repaint();
}

juce::String SliderTextEntry::textFor(double value) const
{
    if (format.has_value())
        return format->format(value);
    return stepsInWholeNumbers(owner.getInterval()) ? juce::String(juce::roundToInt(value)) : juce::String(value, 2);
}

std::optional<double> SliderTextEntry::parse(const juce::String& text) const
{
    if (format.has_value())
        return format->parse(text, owner.getValue(), owner.getMinimum(), owner.getMaximum());
    const auto split = splitNumberAndUnit(text);
    if (!split.has_value() || split->unit.isNotEmpty())
        return std::nullopt;
    return split->number;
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
