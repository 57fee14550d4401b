// The logo menu and the theme overlay of the window.
#include "editor/PluginProcessorEditor.h"

#include "editor/DeferredDelete.h"
#include "processor/PluginAudioProcessor.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include <algorithm>

namespace
{
// The panel's height is item height times menuItemCount, and the items array is sized by the same
// constant, so the two must stay in step.
constexpr int menuWidth = 200, menuItemHeight = 28, menuItemCount = 4;

// Turns the dropdown's popup style into a flat row button: transparent at rest, with the popup's
// highlighted background on hover and press, and no border or rounding. The themed part's check
// also compares each item against this style.
ui_core::TextButton::Style makeMenuItemStyle()
{
    const auto dropdown = ui_core::makeDropdownStyle();
    const auto& popup = dropdown.popup;
    auto s = ui_core::makeTextButtonStyle();
    s.font = popup.font;
    s.justification = juce::Justification::centredLeft;
    s.uppercase = false;
    s.textColour = popup.textColour;
    s.textHoverColour = popup.highlightedTextColour;
    s.textDownColour = popup.highlightedTextColour;
    s.textDisabledColour = popup.disabledTextColour;
    s.backgroundColour = juce::Colours::transparentBlack;
    s.backgroundOnColour = juce::Colours::transparentBlack;
    s.backgroundHoverColour = popup.highlightedBackgroundColour;
    s.backgroundDownColour = popup.pressedBackgroundColour;
    s.backgroundAlpha = 0.0f;
    s.backgroundHoverAlpha = 1.0f;
    s.backgroundDownAlpha = 1.0f;
    s.borderColour = juce::Colours::transparentBlack;
    s.borderHoverColour = juce::Colours::transparentBlack;
    s.borderDownColour = juce::Colours::transparentBlack;
    s.cornerRadius = 0.0f;
    s.paddingX = popup.itemPaddingX;
    s.paddingY = popup.itemPaddingY;
    return s;
}

// A snapshot of the global theme settings, which the theme overlay keeps so that Cancel can put
// them back.
ThemeValues currentThemeValues()
{
    return { themeSettings.primaryHue,
             themeSettings.secondaryHue,
             themeSettings.primarySaturationScale,
             themeSettings.secondarySaturationScale,
             themeSettings.glowEnabled,
             themeSettings.glowIntensity };
}
} // namespace

// Builds a fresh menu each time it is opened. Each item runs its action only after the menu has
// been closed. The frame and item styles are registered as a themed part, so a theme change while
// the menu is open restyles it. The menu is anchored under the menu button by the resized call at
// the end.
void PluginProcessorEditor::showLogoMenu()
{
    // The menu's frame: the popup part's background, border and corner.
    class MenuPanel : public juce::Component
    {
    public:
        ~MenuPanel() override = default;

        void paint(juce::Graphics& g) override
        {
            const auto bounds = getLocalBounds().toFloat();
            g.setColour(backgroundColour);
            g.fillRoundedRectangle(bounds, cornerRadius);
            // The outline is inset by half the stroke width, so the border is drawn inside the
            // panel's bounds and is not clipped.
            const float half = borderWidth * 0.5f;
            const juce::Rectangle<float> outline(bounds.getX() + half, bounds.getY() + half,
                                                 juce::jmax(0.0f, bounds.getWidth() - borderWidth),
                                                 juce::jmax(0.0f, bounds.getHeight() - borderWidth));
            g.setColour(borderColour);
            g.drawRoundedRectangle(outline, cornerRadius, borderWidth);
        }

        juce::Colour backgroundColour { juce::Colours::transparentBlack }, borderColour { juce::Colours::transparentBlack };
        float cornerRadius = 0.0f, borderWidth = 1.0f;
        // The item buttons, owned here so they go with the menu.
        std::vector<std::unique_ptr<ui_core::TextButton>> items;
    };

    auto panel = std::make_unique<MenuPanel>();
    panel->setSize(menuWidth, menuItemHeight * menuItemCount);

    struct Item
    {
        const char* name;
        const char* text;
        std::function<void()> action;
    };
    const Item items[menuItemCount] = {
        { "logoMenuInit", "Init Preset", [this] { audioProcessor.initializePreset(); } },
        { "logoMenuTheme", "Customize Colors...", [this] { showThemeOverlay(); } },
        { "logoMenuUpdate", "Check for Updates...", [this] { checkForUpdates(); } },
        // With the account dialog already open the item only closes the menu.
        { "logoMenuAccount", "Manage Account...", [this] { showManageAccountDialog(); } },
    };
    for (int i = 0; i < menuItemCount; ++i)
    {
        auto* button = panel->items.emplace_back(std::make_unique<ui_core::TextButton>(items[i].name)).get();
        button->setText(items[i].text);
        // The action is copied out before the menu (and this button with it) goes.
        button->onClick = [this, action = items[i].action]
        {
            // The local copy keeps the action alive while it runs, even though closeLogoMenu has
            // scheduled the deletion of the button that owns this closure.
            const auto run = action;
            closeLogoMenu();
            run();
        };
        button->setBounds(0, i * menuItemHeight, menuWidth, menuItemHeight);
        panel->addAndMakeVisible(button);
    }

    // The frame and the items follow the theme while the menu is open.
    juce::Component::SafePointer<MenuPanel> safe(panel.get());
    // The first callback restyles the frame and items; the second reports whether they already
    // match the current theme. Once the menu has been deleted, the first does nothing and the
    // second returns false.
    addThemedPart(
        *panel,
        [safe]
        {
            if (safe == nullptr)
                return;
            const auto popup = ui_core::makeDropdownStyle().popup;
            safe->backgroundColour = popup.backgroundColour;
            safe->borderColour = popup.borderColour;
            safe->cornerRadius = popup.cornerRadius;
            safe->borderWidth = 1.0f;
            const auto itemStyle = makeMenuItemStyle();
            for (auto& item : safe->items)
                item->setStyle(itemStyle);
            safe->repaint();
        },
        [safe]
        {
            if (safe == nullptr)
                return false;
            const auto popup = ui_core::makeDropdownStyle().popup;
            const auto itemStyle = makeMenuItemStyle();
            return safe->backgroundColour == popup.backgroundColour && safe->borderColour == popup.borderColour
                   && std::all_of(safe->items.begin(), safe->items.end(),
                                  [&](const auto& item) { return item->getStyle() == itemStyle; });
        });

    // A menu that is already open is closed before the new one is added, so at most one is ever
    // shown; the open flag is set after the close, because the close clears it.
    closeLogoMenu();
    panel->setVisible(true);
    addAndMakeVisible(*panel);
    panel->toFront(false);
    // The window takes ownership here; closeLogoMenu moves it out again for deferred deletion.
    logoMenu.reset(panel.release());
    logoMenuOpen = true;
    resized();
}

void PluginProcessorEditor::closeLogoMenu()
{
    // The flag is cleared even when there is no menu, so a stale open state cannot survive.
    logoMenuOpen = false;
    if (logoMenu == nullptr)
        return;
    // The items are children of the menu: they are deleted with it once their click is over.
    auto menu = std::move(logoMenu);
    deleteAfterCurrentEvent(std::move(menu));
}

// Acts only while a mouse button is held. A press on the menu or on the menu button leaves the
// menu open, so the button's own click decides what happens. A press outside the window counts as
// outside, because both hit tests require overWindow.
void PluginProcessorEditor::closeLogoMenuOnOutsideClick()
{
    if (! logoMenuOpen || logoMenu == nullptr)
        return;
    const auto pointer = readPointer();
    if (! pointer.buttonsDown)
        return;
    const auto mouse = pointer.screenPosition.roundToInt();
    const bool onMenu = pointer.overWindow && logoMenu->getScreenBounds().contains(mouse);
    const bool onButton = pointer.overWindow && menuButton != nullptr && menuButton->isShowing()
                          && menuButton->getScreenBounds().contains(mouse);
    if (! onMenu && ! onButton)
        closeLogoMenu();
}

void PluginProcessorEditor::layoutMenuAndOverlays()
{
    if (logoMenu != nullptr && menuButton != nullptr)
    {
        // The menu button sits in another parent, so its bottom-left corner is converted to window
        // coordinates to anchor the menu.
        const auto anchor = getLocalArea(menuButton->getParentComponent(), menuButton->getBounds()).getBottomLeft();
        logoMenu->setTopLeftPosition(anchor);
    }
    // The theme, update, account and device overlays each cover the whole window.
    if (themeOverlay != nullptr)
        themeOverlay->setBounds(getLocalBounds());
    if (updateOverlay != nullptr)
        updateOverlay->setBounds(getLocalBounds());
    if (manageAccountOverlay != nullptr)
        manageAccountOverlay->setBounds(getLocalBounds());
    if (deviceAuthOverlay != nullptr)
        deviceAuthOverlay->setBounds(getLocalBounds());
}

// Keeps the current theme before any preview changes it. Value changes are applied live without
// saving; OK applies, saves and closes; Cancel restores the kept values and closes.
void PluginProcessorEditor::showThemeOverlay()
{
    themeEditValues = currentThemeValues();
    closeThemeOverlay();

    themeOverlay = std::make_unique<ui_core::ThemeOverlayPanel>();
    themed(themeOverlay.get(), makeThemeOverlayStyle);
    const auto& v = themeEditValues;
    themeOverlay->setValues(v.primaryHue, v.secondaryHue, v.primarySaturationScale, v.secondarySaturationScale,
                            v.glowEnabled, v.glowIntensity);
    themeOverlay->repaint();

    themeOverlay->onValuesChanged = [this](float ph, float sh, float ps, float ss, bool glow, float gi)
    {
        applyThemeValues({ ph, sh, ps, ss, glow, gi });
        applyThemeToEditor();
    };
    themeOverlay->onApply = [this](float ph, float sh, float ps, float ss, bool glow, float gi)
    {
        const ThemeValues chosen { ph, sh, ps, ss, glow, gi };
        applyThemeValues(chosen);
        saveThemeSettings(chosen);
        applyThemeToEditor();
        closeThemeOverlay();
    };
    themeOverlay->onCancel = [this]
    {
        applyThemeValues(themeEditValues);
        applyThemeToEditor();
        closeThemeOverlay();
    };

    themeOverlay->setVisible(true);
    addAndMakeVisible(*themeOverlay);
    themeOverlay->setBounds(getLocalBounds());
    // Unlike the menu, the overlay takes keyboard focus when it comes to the front.
    themeOverlay->toFront(true);
}

void PluginProcessorEditor::closeThemeOverlay()
{
    if (themeOverlay == nullptr)
        return;
    auto overlay = std::move(themeOverlay);
    // OK and Cancel run inside the overlay: it stays alive until their click is over.
    deleteAfterCurrentEvent(std::move(overlay));
}
