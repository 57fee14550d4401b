/*
 * Shows a list of labelled actions as a panel of text buttons at a screen point, on a transparent
 * component that covers its parent and catches clicks outside the panel. The constructor builds
 * the panel and its buttons. Placement waits until a parent exists, then converts the screen
 * anchor through the top-level component into the parent's coordinates. A chosen item runs its
 * action and then dismiss, which detaches the overlay and hands it to deferred deletion; the
 * dismissed flag makes later clicks and repeated dismissals do nothing.
 */
#include "browser/views/ContextMenuOverlay.h"

#include "browser/views/DeferredDelete.h"
#include "widgets/StyleMakers.h"

namespace Gui
{
// Takes the dropdown popup's font and colours so the rows match the other popups, with a
// transparent resting fill and no border or rounding so the rows read as one panel.
ui_core::TextButton::Style ContextMenuOverlay::makeItemStyle()
{
    const auto popup = ui_core::makeDropdownStyle().popup;
    ui_core::TextButton::Style s;
    s.font = popup.font;
    s.textColour = popup.textColour;
    s.textHoverColour = popup.highlightedTextColour;
    s.textDownColour = popup.secondaryTextColour;
    s.textDisabledColour = popup.disabledTextColour;
    s.backgroundColour = juce::Colours::transparentBlack;
    s.backgroundHoverColour = popup.highlightedBackgroundColour;
    s.backgroundDownColour = popup.pressedBackgroundColour;
    s.borderColour = s.borderHoverColour = s.borderDownColour = s.borderOnColour = juce::Colours::transparentBlack;
    s.cornerRadius = 0.0f;
    s.justification = juce::Justification::centredLeft;
    s.paddingX = popup.itemPaddingX;
    s.paddingY = popup.itemPaddingY;
    return s;
}

ContextMenuOverlay::ContextMenuOverlay(std::vector<Item> itemsToShow, juce::Point<int> anchorOnScreen)
    : items(std::move(itemsToShow)), anchor(anchorOnScreen)
{
    setInterceptsMouseClicks(true, true);

    const auto popup = ui_core::makeDropdownStyle().popup;
    fillColour = popup.backgroundColour;
    borderColour = popup.borderColour;
    cornerRadius = popup.cornerRadius;

    const auto style = makeItemStyle();
    // One row of itemHeight per item: three items give a panel 84 high.
    menuH = itemHeight * static_cast<int>(items.size());
    menu = std::make_unique<juce::Component>();
    menu->setSize(menuW, menuH);
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        auto button = std::make_unique<ui_core::TextButton>("ctxItem");
        button->setText(items[i].label);
        button->setStyle(style);
        button->setBounds(0, itemHeight * static_cast<int>(i), menuW, itemHeight);
        // The lambda captures the index rather than the item; items is not resized after
        // construction, so each button stays tied to its row.
        button->onClick = [this, i] {
            if (dismissed)
                return;
            // The action runs before dismiss, while the overlay is still in its parent.
            items[i].action();
            dismiss();
        };
        menu->addAndMakeVisible(*button);
        buttons.push_back(std::move(button));
    }
    addAndMakeVisible(*menu);
}

ContextMenuOverlay::~ContextMenuOverlay() = default;

void ContextMenuOverlay::parentHierarchyChanged()
{
    // Placed when it gets a parent, not again when a window further up changes.
    auto* parent = getParentComponent();
    if (parent == placedIn)
        return;
    placedIn = parent;
    place();
}

void ContextMenuOverlay::place()
{
    auto* parent = getParentComponent();
    if (parent == nullptr || menu == nullptr)
        return;
    // The overlay covers the whole parent so that a press anywhere in it reaches mouseDown.
    setBounds(0, 0, parent->getWidth(), parent->getHeight());

    auto* top = parent->getTopLevelComponent();
    auto local = top->getLocalPoint(nullptr, anchor);
    if (parent != top)
        local = parent->getLocalPoint(top, local);

    int x = local.x, y = local.y;
    // Only the right and bottom edges are clamped: in a 400-wide overlay an anchor at x 300 would
    // end at 480, so the 180-wide panel moves to x 220.
    if (x + menuW > getWidth())
        x = getWidth() - menuW;
    if (y + menuH > getHeight())
        y = getHeight() - menuH;
    menu->setBounds(x, y, menuW, menuH);
}

void ContextMenuOverlay::paint(juce::Graphics& g)
{
    if (menu == nullptr)
        return;
    const auto r = menu->getBounds().toFloat();
    g.setColour(fillColour);
    g.fillRoundedRectangle(r, cornerRadius);
    g.setColour(borderColour);
    g.drawRoundedRectangle(r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax(0.0f, r.getWidth() - 1.0f),
                           juce::jmax(0.0f, r.getHeight() - 1.0f), cornerRadius, outlineWidth);
}

void ContextMenuOverlay::mouseDown(const juce::MouseEvent& event)
{
    // Presses on the panel itself, around the buttons, are ignored; any other press on the cover
    // closes the menu.
    if (menu != nullptr && menu->getBounds().contains(event.getEventRelativeTo(this).getPosition()))
        return;
    dismiss();
}

void ContextMenuOverlay::dismiss()
{
    if (dismissed)
        return;
    dismissed = true;
    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);
    // Ownership of this passes to the deferred deletion, so a button click that led here can
    // return before the overlay and its buttons are destroyed.
    deleteAfterPendingMessages(std::unique_ptr<juce::Component>(this));
}
} // namespace Gui
