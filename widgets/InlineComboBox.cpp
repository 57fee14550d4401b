/*
 * A text-only combo box that draws an uppercase caption above the selected item's text. Its popup
 * menu is built afresh on each click from an item list of normal, shown-only, toggle and separator
 * entries. A menu action reaches itemPicked through a SafePointer. itemPicked changes the
 * selection only for non-toggle items and calls onChange for every pick. menuOpen records an open
 * menu so that the destructor can dismiss it. CompactComboBox shares the items and style but draws
 * only the shown text across the whole inner area.
 */
#include "widgets/InlineComboBox.h"

namespace ui_core
{
InlineComboBox::InlineComboBox(const juce::String& labelText) : label(labelText)
{
    setSize(100, 40);
}

InlineComboBox::~InlineComboBox()
{
    // A menu still open would call into this box and draw with its look.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

void InlineComboBox::setStyle(const Style& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    popupLookAndFeel.setStyle(style.popup);
    repaint();
}

void InlineComboBox::addItem(const juce::String& text, int id, const juce::String& shortText)
{
    items.push_back({ text, shortText, id, false, {} });
    repaint();
}

void InlineComboBox::addShownOnlyItem(const juce::String& text, int id, const juce::String& shortText)
{
    // A shown-only item can be selected and displayed, but buildPopupMenu skips it, so it never
    // appears in the menu.
    items.push_back({ text, shortText, id, false, {}, true });
    repaint();
}

void InlineComboBox::addToggleItem(const juce::String& text, std::function<bool()> isTicked)
{
    // Every toggle item shares toggleItemId. Its tick is read from the callback each time the menu
    // is built. No repaint is made because the inline box's shown text skips toggles.
    items.push_back({ text, {}, toggleItemId, false, std::move(isTicked) });
}

void InlineComboBox::addSeparator()
{
    // Separators carry id 0.
    items.push_back({ {}, {}, 0, true, {} });
}

void InlineComboBox::setSelectedId(int id)
{
    // Only menu picks call onChange; setting the id in code never does.
    if (id == selectedId)
        return;
    selectedId = id;
    repaint();
}

void InlineComboBox::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void InlineComboBox::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void InlineComboBox::mouseDown(const juce::MouseEvent&)
{
    if (isEnabled())
        showPopupMenu();
}

float InlineComboBox::enablementFactor() const
{
    // Disabled text is drawn at 40% of its alpha through withAlphaMultiplied.
    return isEnabled() ? 1.0f : 0.4f;
}

juce::Rectangle<int> InlineComboBox::innerArea() const
{
    // The inner area shrinks to zero width or height when the padding exceeds the size.
    return { style.paddingX, style.paddingY, std::max(0, getWidth() - 2 * style.paddingX),
             std::max(0, getHeight() - 2 * style.paddingY) };
}

void InlineComboBox::paintHover(juce::Graphics& g) const
{
    if (!hovered || !isEnabled())
        return;
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(withAlpha(style.hoverFillColour, style.hoverFillAlpha));
    g.fillRoundedRectangle(bounds, style.cornerRadius);
    g.setColour(withAlpha(style.hoverOutlineColour, style.hoverOutlineAlpha));
    g.drawRoundedRectangle(bounds, style.cornerRadius, style.hoverOutlineWidth);
}

juce::String InlineComboBox::getShownText() const
{
    // The first item with a matching id wins, preferring its short text. If no item matches, the
    // text is empty.
    for (const auto& item : items)
        if (!item.isSeparator && !item.isTicked && item.id == selectedId)
            return item.shortText.isNotEmpty() ? item.shortText : item.text;
    return {};
}

void InlineComboBox::paint(juce::Graphics& g)
{
    paintHover(g);

    const float e = enablementFactor();
    const auto inner = innerArea();
    const int H = inner.getHeight();
    // The caption takes half of what is left after the gap. For example, with H=28 and labelGap=4:
    // c=12, gap=4, and the text row is 12 high.
    const int c = std::min(H, (H - style.labelGap) / 2);
    const int gap = std::min(style.labelGap, H - c);
    const juce::Rectangle<int> captionRow(inner.getX(), inner.getY(), inner.getWidth(), c);
    const juce::Rectangle<int> textRow(inner.getX(), inner.getY() + c + gap, inner.getWidth(), H - c - gap);
    const juce::Justification justification(style.justification);

    if (label.isNotEmpty())
    {
        g.setColour(withAlphaMultiplied(style.labelColour, e));
        g.setFont(style.labelFont);
        // The label is stored as given and uppercased only when drawn.
        g.drawText(label.toUpperCase(), captionRow, justification, true);
    }

    g.setColour(withAlphaMultiplied(style.textColour, e));
    g.setFont(style.textFont);
    g.drawText(getShownText(), textRow, justification, true);
}

void InlineComboBox::itemPicked(int id, bool isToggle)
{
    // Toggles never change the selection, and re-picking the current item does not repaint.
    // onChange still fires in both cases, receiving toggleItemId for toggles.
    if (!isToggle && id != selectedId)
    {
        selectedId = id;
        repaint();
    }
    if (onChange)
        onChange(id);
}

juce::PopupMenu InlineComboBox::buildPopupMenu()
{
    juce::PopupMenu menu;
    // The menu points at the box's own look-and-feel, which is why the destructor dismisses any
    // menu still open.
    menu.setLookAndFeel(&popupLookAndFeel);
    const juce::Component::SafePointer<InlineComboBox> safe(this);
    for (const auto& item : items)
    {
        if (item.isSeparator)
        {
            menu.addSeparator();
            continue;
        }
        if (item.menuHidden)
            continue;
        // An item counts as a toggle exactly when it has a tick callback.
        const bool isToggle = static_cast<bool>(item.isTicked);
        juce::PopupMenu::Item entry(item.text);
        entry.itemID = item.id;
        entry.isEnabled = true;
        entry.isTicked = isToggle ? item.isTicked() : item.id == selectedId;
        // The SafePointer makes an action that runs after the box is deleted do nothing.
        entry.action = [safe, id = item.id, isToggle] {
            if (auto* box = safe.getComponent())
                box->itemPicked(id, isToggle);
        };
        menu.addItem(std::move(entry));
    }
    return menu;
}

void InlineComboBox::showPopupMenu()
{
    auto menu = buildPopupMenu();
    // Set before the menu opens. The async callback clears it when the menu closes, whatever the
    // result.
    menuOpen = true;
    const juce::Component::SafePointer<InlineComboBox> safe(this);
    // The menu is at least as wide as the box.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(getWidth()),
                       [safe](int) {
                           if (auto* box = safe.getComponent())
                               box->menuOpen = false;
                       });
}

juce::String CompactComboBox::getShownText() const
{
    // Unlike the inline box, this matches the first item with the id without filtering out
    // separators or toggles.
    for (const auto& item : items)
        if (item.id == selectedId)
            return item.shortText.isNotEmpty() ? item.shortText : item.text;
    return {};
}

void CompactComboBox::paint(juce::Graphics& g)
{
    // There is no caption row; the text fills the whole inner area.
    paintHover(g);
    g.setColour(withAlphaMultiplied(style.textColour, enablementFactor()));
    g.setFont(style.textFont);
    g.drawText(getShownText(), innerArea(), juce::Justification(style.justification), true);
}
} // namespace ui_core
