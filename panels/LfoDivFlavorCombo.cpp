/*
 * Keeps 1-based division and flavour ids and shows them as text; a click on an enabled box opens
 * an asynchronous two-level menu. Menu picks go through divisionPicked or flavorPicked, which
 * store the id and then fire the callback. The public setters only store and repaint, so the owner
 * can set values without hearing its own changes back.
 */
#include "panels/LfoDivFlavorCombo.h"

namespace ui_components
{
namespace
{
// False if this box or any parent up the tree is disabled.
bool enabledWithAncestors(const juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (!p->isEnabled())
            return false;
    return true;
}
} // namespace

LfoDivFlavorCombo::LfoDivFlavorCombo(const juce::String& labelText) : ui_core::InlineComboBox(labelText) {}

LfoDivFlavorCombo::~LfoDivFlavorCombo() = default;

juce::String LfoDivFlavorCombo::divisionText(int id)
{
    static const char* const texts[] = { "1/16", "1/8", "1/4", "1/2", "Bar", "2 Bar", "4 Bar" };
    // Out-of-range ids give an empty string instead of reading past the table.
    return id >= 1 && id <= numDivisions ? juce::String(texts[id - 1]) : juce::String();
}

juce::String LfoDivFlavorCombo::flavorText(int id)
{
    static const char* const texts[] = { "Straight", "Triplet", "Dotted" };
    return id >= 1 && id <= numFlavors ? juce::String(texts[id - 1]) : juce::String();
}

juce::String LfoDivFlavorCombo::flavorSuffix(int id)
{
    static const char* const suffixes[] = { "", "T", "." };
    return id >= 1 && id <= numFlavors ? juce::String(suffixes[id - 1]) : juce::String();
}

void LfoDivFlavorCombo::setDivisionId(int id)
{
    if (id == divisionId)
        return;
    divisionId = id;
    repaint();
}

void LfoDivFlavorCombo::setFlavorId(int id)
{
    if (id == flavorId)
        return;
    flavorId = id;
    repaint();
}

// Division 2 with flavour 2 shows 1/8T; the defaults, 3 and 1, show 1/4.
juce::String LfoDivFlavorCombo::getShownText() const { return divisionText(divisionId) + flavorSuffix(flavorId); }

void LfoDivFlavorCombo::mouseDown(const juce::MouseEvent&)
{
    if (enabledWithAncestors(*this))
        showHierarchicalPopup();
}

void LfoDivFlavorCombo::divisionPicked(int id)
{
    setDivisionId(id);
    if (onDivisionChanged)
        onDivisionChanged(id);
}

void LfoDivFlavorCombo::flavorPicked(int id)
{
    setFlavorId(id);
    if (onFlavorChanged)
        onFlavorChanged(id);
}

juce::PopupMenu LfoDivFlavorCombo::buildHierarchicalMenu()
{
    // Actions run after the menu closes; the SafePointer turns null if the box was deleted in the
    // meantime, and the action then does nothing.
    const juce::Component::SafePointer<LfoDivFlavorCombo> safe(this);

    juce::PopupMenu flavours;
    flavours.setLookAndFeel(&popupLookAndFeel);
    for (int f = 1; f <= numFlavors; ++f)
    {
        juce::PopupMenu::Item entry(flavorText(f));
        // Flavours take ids 101-103 and divisions 201-207, so the two groups never collide and no
        // id is zero.
        entry.itemID = flavorMenuBase + f;
        entry.isTicked = f == flavorId;
        entry.action = [safe, f] {
            if (auto* combo = safe.getComponent())
                combo->flavorPicked(f);
        };
        flavours.addItem(std::move(entry));
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel(&popupLookAndFeel);
    menu.addSubMenu("Flavor", flavours);
    menu.addSeparator();
    for (int d = 1; d <= numDivisions; ++d)
    {
        juce::PopupMenu::Item entry(divisionText(d));
        entry.itemID = divisionMenuBase + d;
        entry.isTicked = d == divisionId;
        entry.action = [safe, d] {
            if (auto* combo = safe.getComponent())
                combo->divisionPicked(d);
        };
        menu.addItem(std::move(entry));
    }
    return menu;
}

void LfoDivFlavorCombo::showHierarchicalPopup()
{
    auto menu = buildHierarchicalMenu();
    menuOpen = true;
    const juce::Component::SafePointer<LfoDivFlavorCombo> safe(this);
    // The chosen id passed here is ignored because each item's action does the work; this callback
    // only clears menuOpen.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(getWidth()),
                       [safe](int) {
                           if (auto* combo = safe.getComponent())
                               combo->menuOpen = false;
                       });
}
} // namespace ui_components
