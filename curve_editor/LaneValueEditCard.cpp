#include "curve_editor/LaneValueEditCard.h"

#include "panels/DialValueEditCard.h"
#include "widgets/ThemeSettings.h"

namespace transfer_function_editor
{
LaneValueEditCard::LaneValueEditCard()
{
    setUpField(baseField, true);
    setUpField(depthField, false);
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
    setVisible(false);
}

LaneValueEditCard::~LaneValueEditCard() = default;

void LaneValueEditCard::setUpField(ui_core::TextEditor& field, bool isBase)
{
    field.setStyle(ui_components::makeValueCardFieldStyle(juce::Font(13.0f)));
    field.setSelectAllWhenFocused(true);
    field.setInputRestrictions(12, "0123456789.-+eE");

    field.onReturnPressed = [this, isBase]
    {
        commitFields(isBase, !isBase);
        dismiss();
    };
    field.onEscapePressed = [this] { dismiss(); };
    field.onFocusOut = [this, isBase] { commitFields(isBase, !isBase); };
    addChildComponent(field);
}

juce::String LaneValueEditCard::formatValue(double value)
{
    return juce::String(value, 3);
}

std::optional<double> LaneValueEditCard::parseValue(const juce::String& text)
{
    return ui_components::DialValueEditCard::parseDepth(text);
}

void LaneValueEditCard::showForLane(int laneIndex, bool focusDepth, juce::Rectangle<int> anchorArea,
                                     const juce::String& labelText, double baseValue, double depthValue,
                                     bool depthIsEnabled)
{
    lane = laneIndex;
    label = labelText;
    base = baseValue;
    depth = depthValue;
    anchor = anchorArea;
    depthEnabled = depthIsEnabled;

    {
        auto baseFocusOut = std::move(baseField.onFocusOut);
        auto depthFocusOut = std::move(depthField.onFocusOut);
        baseField.onFocusOut = nullptr;
        depthField.onFocusOut = nullptr;
        baseField.setText(formatValue(base), false);
        depthField.setText(formatValue(depth), false);
        depthField.setEnabled(depthEnabled);
        depthField.setReadOnly(!depthEnabled);
        depthField.setAlpha(depthEnabled ? 1.0f : 0.5f);
        baseField.onFocusOut = std::move(baseFocusOut);
        depthField.onFocusOut = std::move(depthFocusOut);
    }

    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
    const int w = getWidth(), h = getHeight();

    int top = anchor.getY() >= 112 ? anchor.getY() - 110 : anchor.getBottom() + 6;
    int left = anchor.getX() + anchor.getWidth() / 2 - 94;
    left = left < 2 ? 2 : juce::jmin(left, juce::jmax(w - 190, 2));
    top = top < 2 ? 2 : juce::jmin(top, juce::jmax(h - 106, 2));

    cardArea = { left, top, cardWidth, cardHeight };
    closeArea = { left + 162, top + 12, 14, 14 };
    baseField.setBounds(left + 12, top + 48, 78, 28);
    depthField.setBounds(left + 98, top + 48, 78, 28);

    setVisible(true);
    toFront(false);
    baseField.setVisible(true);
    depthField.setVisible(true);

    auto& focusField = focusDepth && depthEnabled ? depthField : baseField;
    if (focusField.isShowing())
        focusField.grabKeyboardFocus();
    focusField.selectAll();
    repaint();
}

void LaneValueEditCard::dismiss()
{
    if (!isVisible())
        return;
    // The lane ends first: hiding a focused field makes it lose focus, and a
    // dismissed card must not commit what was typed.
    lane = -1;
    setVisible(false);
    baseField.setVisible(false);
    depthField.setVisible(false);
}

void LaneValueEditCard::commitOne(ui_core::TextEditor& field, double& stored, double low, double high,
                                   const std::function<void(int, double)>& callback,
                                   const std::function<double(int)>& read)
{
    const auto parsed = parseValue(field.getText());
    if (!parsed.has_value())
    {
        field.setText(formatValue(stored), false);
        return;
    }
    const double v = juce::jlimit(low, high, *parsed);
    const double now = read ? read(lane) : stored;
    if (v != now && callback)
    {
        callback(lane, v);
        stored = v;
    }
    field.setText(formatValue(v), false);
}

void LaneValueEditCard::commitFields(bool commitBase, bool commitDepth)
{
    if (lane < 0)
        return;
    if (commitBase)
        commitOne(baseField, base, 0.0, 1.0, onBaseCommitted, readBase);
    if (commitDepth && depthEnabled && lane >= 0)
        commitOne(depthField, depth, -1.0, 1.0, onDepthCommitted, readDepth);
}

void LaneValueEditCard::mouseDown(const juce::MouseEvent& e)
{
    const auto pos = e.getEventRelativeTo(this).getPosition();
    if (closeArea.contains(pos))
    {
        commitFields(true, true);
        dismiss();
    }
    else if (cardArea.contains(pos))
    {
        if (isShowing())
            grabKeyboardFocus();
    }
    else
    {
        commitFields(true, true);
        dismiss();
    }
}

bool LaneValueEditCard::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown())
    {
        dismiss();
        return true;
    }
    return false;
}

void LaneValueEditCard::paint(juce::Graphics& g)
{
    const auto& p = ui_core::getThemePalette();
    {
        juce::Graphics::ScopedSaveState state(g);
        g.excludeClipRegion(cardArea);
        g.fillAll(juce::Colour(0x59000000));
    }
    const auto card = cardArea.toFloat();
    g.setColour(p[6]);
    g.fillRoundedRectangle(card, 8.0f);
    g.setColour(p[18]);
    g.drawRoundedRectangle(card.getX() + 0.5f, card.getY() + 0.5f, 187.0f, 103.0f, 8.0f, 1.0f);

    const int x = cardArea.getX(), y = cardArea.getY();
    g.setColour(p[8]);
    g.setFont(juce::Font(12.0f));
    g.drawText(label.isEmpty() ? juce::String("Lane") : label, juce::Rectangle<int>(x + 12, y + 12, 146, 16),
               juce::Justification::centredLeft, true);

    g.setColour(p[11]);
    g.setFont(juce::Font(14.0f));
    g.drawText("x", closeArea, juce::Justification::centred, false);

    g.setFont(juce::Font(11.0f));
    g.drawText("Base", juce::Rectangle<int>(x + 12, y + 32, 78, 14), juce::Justification::centred, false);
    g.setColour(depthEnabled ? p[11] : p[12]);
    g.drawText("Depth", juce::Rectangle<int>(x + 98, y + 32, 78, 14), juce::Justification::centred, false);
}
} // namespace transfer_function_editor
