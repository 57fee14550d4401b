/*
 * Defines three browser controls that read and change the controller's query. The text button
 * paints a frame and centred text and fires onClick on press. The sort button shows the current
 * order's label and a small triangle, opens a popup of five orders styled through its own
 * look-and-feel, and applies the choice to the controller. The tag pills draw one removable pill
 * per active tag plus a Clear all link, and turn a press into toggleTag or clearFilters. After the
 * controller call, each control reports through its own callback.
 */
#include "browser/views/PresetBrowserButtons.h"

#include "browser/PresetBrowserController.h"
#include "browser/views/PresetBrowserLook.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

#include <algorithm>

namespace Gui
{
PresetBrowserTextButton::PresetBrowserTextButton(const juce::String& buttonText) : text(buttonText)
{
    // The button takes clicks itself and lets none reach any child.
    setInterceptsMouseClicks(true, false);
}

PresetBrowserTextButton::~PresetBrowserTextButton() = default;

void PresetBrowserTextButton::paint(juce::Graphics& g)
{
    const auto colour = paintBrowserButtonFrame(g, getWidth(), getHeight(), isMouseOver());
    // The label gets an 8-pixel margin on each side.
    drawBrowserButtonText(g, text, { 8, 0, std::max(0, getWidth() - 16), std::max(0, getHeight()) },
                          juce::Justification::centred, colour);
}

void PresetBrowserTextButton::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void PresetBrowserTextButton::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void PresetBrowserTextButton::mouseDown(const juce::MouseEvent&)
{
    // Fires on press, not on release.
    if (onClick)
        onClick();
}

//==============================================================================
namespace
{
// Menu ids 1 to 5 index this list, which fixes the order of the menu's entries.
constexpr int menuOrders[] = { Service::sortMostDownloaded, Service::sortAtoZ, Service::sortLogical,
                               Service::sortNewest, Service::sortOldest };
}

PresetBrowserSortButton::PresetBrowserSortButton(Service::PresetBrowserController& c) : controller(c)
{
    setInterceptsMouseClicks(true, false);
}

PresetBrowserSortButton::~PresetBrowserSortButton()
{
    // Clears the look-and-feel so the component no longer refers to menuLook, which is destroyed
    // with it.
    setLookAndFeel(nullptr);
}

juce::String PresetBrowserSortButton::labelFor(int sortMode)
{
    switch (sortMode)
    {
        case Service::sortLogical: return "Logical";
        case Service::sortNewest: return "Newest";
        case Service::sortOldest: return "Oldest";
        case Service::sortMostDownloaded: return "Most Downloaded";
        // Any mode without a case of its own, sortAtoZ included, is labelled "A-Z".
        default: return "A-Z";
    }
}

int PresetBrowserSortButton::orderForMenuId(int id)
{
    // Any id outside 1..5, such as the 0 a popup menu returns when closed without a choice, gives
    // -1.
    return id >= 1 && id <= 5 ? menuOrders[id - 1] : -1;
}

int PresetBrowserSortButton::preferredWidth() const
{
    // Room for the label, the arrow's 14 and the two 8-pixel margins.
    return std::max(100, textWidth(browserBodyFont(), labelFor(controller.query.sortMode)) + 30);
}

juce::PopupMenu PresetBrowserSortButton::buildMenu() const
{
    juce::PopupMenu menu;
    for (int id = 1; id <= 5; ++id)
    {
        const int order = orderForMenuId(id);
        // The entry for the current sort mode is ticked.
        menu.addItem(id, labelFor(order), true, order == controller.query.sortMode);
    }
    return menu;
}

void PresetBrowserSortButton::applyMenuChoice(int id)
{
    const int order = orderForMenuId(id);
    if (order < 0)
        return;
    // Picking the current order again leaves the controller alone but still repaints and calls
    // onSortChanged.
    if (order != controller.query.sortMode)
        controller.setSortMode(order);
    repaint();
    if (onSortChanged)
        onSortChanged();
}

void PresetBrowserSortButton::paint(juce::Graphics& g)
{
    const bool hover = isMouseOver();
    const auto colour = paintBrowserButtonFrame(g, getWidth(), getHeight(), hover);
    const int h = std::max(0, getHeight());
    const int m = std::max(0, getWidth() - 16);
    // The inner width m excludes the two 8-pixel margins, and the label gets m less 14 for the
    // arrow. For a 120-wide button m is 104 and the label 90; the triangle, centred in the last 12
    // pixels of m, has its centre at x 8 + 104 - 6 = 106.
    const int labelWidth = m - 14 < 1 ? 0 : m - 14;
    drawBrowserButtonText(g, labelFor(controller.query.sortMode), { 8, 0, labelWidth, h },
                          juce::Justification::centredLeft, colour);

    const auto& p = ui_core::getThemePalette();
    const float arrowRoom = static_cast<float>(std::min(m, 12));
    const float c = 8.0f + static_cast<float>(m) - arrowRoom + arrowRoom / 2.0f;
    const float y0 = static_cast<float>(h) / 2.0f;
    juce::Path triangle;
    // A downward triangle 7 wide and 5 tall, centred on the button's middle height.
    triangle.addTriangle(c - 3.5f, y0 - 2.5f, c + 3.5f, y0 - 2.5f, c, y0 + 2.5f);
    g.setColour(hover ? p[54] : p[55]);
    g.fillPath(triangle);
}

void PresetBrowserSortButton::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void PresetBrowserSortButton::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void PresetBrowserSortButton::mouseDown(const juce::MouseEvent&)
{
    // The popup takes its look-and-feel from its target component, so this button carries
    // menuLook, restyled with the current dropdown style, when the menu opens.
    menuLook.setStyle(ui_core::makeDropdownStyle().popup);
    setLookAndFeel(&menuLook);
    // The WeakReference lets the answer be dropped if the button is deleted while the menu is
    // open.
    juce::WeakReference<PresetBrowserSortButton> weak(this);
    buildMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                              [weak](int id) {
                                  if (weak != nullptr)
                                      weak->applyMenuChoice(id);
                              });
}

//==============================================================================
PresetBrowserActiveTagPills::PresetBrowserActiveTagPills(Service::PresetBrowserController& c) : controller(c)
{
}

PresetBrowserActiveTagPills::~PresetBrowserActiveTagPills() = default;

void PresetBrowserActiveTagPills::layoutPills()
{
    pills.clear();
    clearAllBounds = {};
    // Without active tags the component hides and keeps no pills and an empty Clear all area.
    if (controller.query.tags.isEmpty())
    {
        setVisible(false);
        return;
    }
    setVisible(true);

    const auto font = browserSmallFont();
    int x = 0;
    for (const auto& tag : controller.query.tags)
    {
        const int t = textWidth(font, tag);
        // Each pill is the text width plus 24: 6 before the text, the rest around the cross. Pills
        // sit 4 apart, so a 30-wide tag gives a 54-wide pill and the next starts at 58.
        pills.push_back({ tag, { x, 0, t + 24, pillHeight } });
        x += t + 28;
    }
    // Clear all follows the last pill after an 8-pixel gap.
    clearAllBounds = { pills.back().bounds.getRight() + 8, 0, textWidth(font, "Clear all") + 8, pillHeight };
    repaint();
}

void PresetBrowserActiveTagPills::paint(juce::Graphics& g)
{
    const auto& p = ui_core::getThemePalette();
    g.setFont(browserSmallFont());
    for (const auto& pill : pills)
    {
        const auto b = pill.bounds;
        g.setColour(p[11].withAlpha(static_cast<juce::uint8>(38)));
        g.fillRoundedRectangle(b.toFloat(), 10.0f);
        g.setColour(p[8]);
        g.drawText(pill.tag, juce::Rectangle<int> { b.getX() + 6, b.getY(), std::max(0, b.getWidth() - 24), b.getHeight() },
                   juce::Justification::centredLeft, true);
        const float x = static_cast<float>(b.getX()), y = static_cast<float>(b.getY());
        const float w = static_cast<float>(b.getWidth()), h = static_cast<float>(b.getHeight());
        g.setColour(p[11]);
        // Two crossing strokes near the pill's right end, 5 to 11 pixels from its edge and 8
        // pixels from top and bottom.
        g.drawLine(x + w - 11.0f, y + 8.0f, x + w - 5.0f, y + h - 8.0f, 1.0f);
        g.drawLine(x + w - 11.0f, y + h - 8.0f, x + w - 5.0f, y + 8.0f, 1.0f);
    }
    if (!pills.empty())
    {
        g.setColour(p[11]);
        g.drawText("Clear all", clearAllBounds, juce::Justification::centredLeft, true);
    }
}

void PresetBrowserActiveTagPills::mouseDown(const juce::MouseEvent& event)
{
    const auto pos = event.getPosition();
    // Clear all is checked first; a press on neither it nor a pill does nothing and skips
    // onChanged.
    if (clearAllBounds.contains(pos))
    {
        controller.clearFilters();
    }
    else
    {
        const auto hit = std::find_if(pills.begin(), pills.end(), [pos](const Pill& p) { return p.bounds.contains(pos); });
        if (hit == pills.end())
            return;
        const auto tag = hit->tag;  // the pills are rebuilt while the tag is removed
        controller.toggleTag(tag);
    }
    if (onChanged)
        onChanged();
}
} // namespace Gui
