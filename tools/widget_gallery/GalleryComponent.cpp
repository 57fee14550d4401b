/*
 * Builds a two-column gallery, one column per theme, that shows each widget kind in its styling
 * states. For each column the constructor switches the shared themeSettings to that theme while
 * the Column builds its widgets, so their styles take that theme's palette, then puts the saved
 * settings back. resized lays each Column out in its half of the component. applyStates then
 * forces hover, pressed, on, disabled, drag and text-editing states through state setters and
 * synthetic mouse events whose points fall inside the bounds that layout gives.
 */
#include "GalleryComponent.h"
#include "GalleryThemes.h"

#include "widgets/MultiLayerLogoButton.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/TooltipDisplayPanel.h"
#include "widgets/Typography.h"

namespace gallery
{
namespace
{
// Width of the caption strip on each row's left.
constexpr int captionWidth = 92;
// The order matches the indices applyStates uses: 0 normal, 1 hover, 2 pressed, 3 on, 4 disabled.
const char* stateNames[] = { "Normal", "Hover", "Pressed", "On", "Disabled" };

// Used by all seven icon buttons in a column.
const char* toolIconSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none">)"
    R"(<path d="M4 18 C8 4 16 20 20 6" stroke="#000000" stroke-width="2" stroke-linecap="round" fill="none"/>)"
    R"(<circle cx="4" cy="18" r="2" fill="#000000"/><circle cx="20" cy="6" r="2" fill="#000000"/></svg>)";

// Six layers in one viewBox so they stack in register; the last two dots sit at the curve's two
// ends. The logo loop indexes exactly six entries.
const char* logoLayerSvgs[] = {
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6.35 6.35"><circle cx="3.175" cy="3.175" r="3.0" fill="#000"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6.35 6.35"><circle cx="3.175" cy="3.175" r="2.3" fill="#000"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6.35 6.35"><path d="M1.2 4.2 C2.2 1.2 4.1 5.1 5.1 2.1" stroke="#000" stroke-width="0.45" fill="none" stroke-linecap="round"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6.35 6.35"><circle cx="1.2" cy="4.2" r="0.35" fill="#000"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6.35 6.35"><circle cx="5.1" cy="2.1" r="0.35" fill="#000"/></svg>)",
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 6.35 6.35"><circle cx="3.175" cy="3.175" r="3.0" stroke="#000" stroke-width="0.12" fill="none"/></svg>)",
};

// The event's component and originator are both c, and click count is 1; it reports a drag since
// mouse-down exactly when p differs from down, so matching points give a plain hover or press.
juce::MouseEvent syntheticEvent(juce::Component& c, juce::Point<float> p, juce::Point<float> down, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, down, now, 1, p != down);
}
} // namespace

// Holds one theme's widgets. It is not a component itself: each widget is owned here but added to
// the parent, so the parent shows and paints them.
struct GalleryComponent::Column
{
    Column(juce::Component& parent, const juce::String& titleText) : owner(parent)
    {
        // Read once, so every colour in this column comes from the theme active while the column
        // is built.
        const auto& palette = ui_core::getThemePalette();
        accent = palette[45];

        title.setStyle(titleStyle());
        title.setText(titleText);
        parent.addAndMakeVisible(title);

        // layout's nextRow takes these captions in order, one per row, so the twelve names must
        // match its twelve rows in count and order.
        for (auto name : { "Buttons", "Icons", "Combo boxes", "Toggles", "Chips", "Knobs", "Number boxes", "Lane sliders",
                           "Text", "Status line", "Scroll bar", "Error card" })
        {
            auto label = std::make_unique<ui_core::TextLabel>(name);
            auto s = ui_core::makeTextLabelStyle();
            s.justification = juce::Justification::centredLeft;
            label->setStyle(s);
            parent.addAndMakeVisible(*label);
            captions.push_back(std::move(label));
        }

        for (auto name : stateNames)
        {
            auto b = std::make_unique<ui_core::TextButton>(name);
            b->setStyle(ui_core::makeTextButtonStyle());
            b->setText(name);
            parent.addAndMakeVisible(*b);
            textButtons.push_back(std::move(b));
        }

        // Indices 0 to 4 follow stateNames; the two tool-style buttons built next take indices 5
        // and 6.
        for (int i = 0; i < 5; ++i)
        {
            auto b = std::make_unique<ui_core::IconButton>(stateNames[i]);
            b->setStyle(ui_core::makeToolbarIconButtonStyle());
            b->setIcon(toolIconSvg);
            b->setTooltip(juce::String("Toolbar button, ") + stateNames[i]);
            parent.addAndMakeVisible(*b);
            iconButtons.push_back(std::move(b));
        }
        for (int i = 0; i < 2; ++i)
        {
            auto b = std::make_unique<ui_core::IconButton>("tool");
            b->setStyle(ui_core::makeToolIconButtonStyle());
            b->setIcon(toolIconSvg);
            parent.addAndMakeVisible(*b);
            iconButtons.push_back(std::move(b));
        }
        previous = ui_core::makePreviousPresetButton();
        next = ui_core::makeNextPresetButton();
        parent.addAndMakeVisible(*previous);
        parent.addAndMakeVisible(*next);

        ui_core::MultiLayerLogoButton::Style logoStyle;
        for (size_t i = 0; i < 6; ++i)
        {
            logo.layers[i] = ui_core::parseSvg(logoLayerSvgs[i]);
            // Built each pass; entry i gives layer i its normal and hover tint.
            const juce::Colour normal[] = { palette[5], palette[2], palette[45], palette[8], palette[8], palette[17] };
            const juce::Colour hover[] = { palette[2], palette[3], palette[46], palette[9], palette[9], palette[45] };
            logoStyle.layerColours[i] = normal[i];
            logoStyle.hoverLayerColours[i] = hover[i];
        }
        logo.setStyle(logoStyle);
        // Called after setStyle, once layers and colours are both in place.
        logo.rebuildTintedLayers();
        parent.addAndMakeVisible(logo);

        // Box 1 starts on Highpass and the others on Lowpass; applyStates hovers box 1 and
        // disables box 2. The toggle item always reports off.
        for (int i = 0; i < 3; ++i)
        {
            auto box = std::make_unique<ui_core::InlineComboBox>("Filter");
            box->setStyle(ui_core::makeInlineComboBoxStyle());
            box->addItem("Lowpass 12 dB", 1, "LP 12");
            box->addItem("Highpass 12 dB", 2, "HP 12");
            box->addSeparator();
            box->addToggleItem("Lock as default", [] { return false; });
            box->setSelectedId(i == 1 ? 2 : 1);
            parent.addAndMakeVisible(*box);
            combos.push_back(std::move(box));
        }
        compact.setStyle(ui_core::makeInlineComboBoxStyle());
        compact.addItem("Blend", 1);
        compact.addItem("Scan", 2);
        compact.setSelectedId(2);
        parent.addAndMakeVisible(compact);

        // Only the last toggle gets the level bar; barValue is set on all four, but only that one
        // has showBar on, and layout gives it a wider slot.
        const char* toggleNames[] = { "Norm", "Norm", "Norm", "Level" };
        for (int i = 0; i < 4; ++i)
        {
            auto t = std::make_unique<ui_core::InlineToggleButton>(toggleNames[i]);
            auto s = ui_core::makeInlineToggleButtonStyle();
            if (i == 3)
            {
                s.showBar = true;
                s.barColour = palette[12];
                s.barOnColour = palette[45];
                s.barTrackColour = palette[0];
            }
            t->setStyle(s);
            t->setButtonText(toggleNames[i]);
            t->barValue = 0.6f;
            parent.addAndMakeVisible(*t);
            toggles.push_back(std::move(t));
        }

        // Chip 0 reads Off and is inactive, chips 1 and 2 are active, and only chip 2 is selected.
        for (int i = 0; i < 3; ++i)
        {
            auto chip = std::make_unique<ui_core::ToneChip>("Pre");
            chip->setStyle(chipStyle(palette, false));
            chip->setHighlightStyle(chipStyle(palette, true));
            chip->setValueText(i == 0 ? "Off" : "Ladder LP");
            chip->setActive(i != 0);
            chip->selected = i == 2;
            parent.addAndMakeVisible(*chip);
            toneChips.push_back(std::move(chip));
        }
        // Only the second chip shows its bar and is selected; the same style serves as its active
        // style.
        for (int i = 0; i < 2; ++i)
        {
            auto chip = std::make_unique<ui_core::ModSourceChip>(i == 0 ? "Mod 1" : "Mod 2");
            auto s = sourceChipStyle(palette);
            s.showBar = i == 1;
            chip->setStyle(s);
            chip->setActiveStyle(s);
            chip->setValueText("Envelope");
            chip->setLevel(0.65);
            chip->setSelected(i == 1);
            parent.addAndMakeVisible(*chip);
            sourceChips.push_back(std::move(chip));
        }

        // Values step 0.15 from 0.2 to 0.8; only knob 2 gets a modulation depth ring, set to 0.3.
        for (int i = 0; i < 5; ++i)
        {
            auto knob = std::make_unique<ui_core::Rotary3DKnob>();
            knob->setStyle(ui_core::makeRotary3DKnobStyle());
            knob->textEntry.style = ui_core::makeSliderTextEntryStyle();
            knob->setRange(0.0, 1.0, 0.01);
            knob->setValue(0.2 + 0.15 * i, juce::dontSendNotification);
            if (i == 2)
            {
                knob->setDepthRingStyle(ui_core::makeModDepthRingStyle());
                knob->setDepthRingVisible(true);
                knob->getDepthRing()->setValue(0.3, juce::dontSendNotification);
            }
            parent.addAndMakeVisible(*knob);
            knobs.push_back(std::move(knob));
        }

        // Box 0 is a gain of -24..24 in 0.1 steps at -3.5; the rest run 0..1000 in whole steps at
        // 160, 200, 240 and 280, and only Rise gets the ms suffix.
        const char* boxNames[] = { "Gain", "Rise", "Fall", "HP", "Rate" };
        for (int i = 0; i < 5; ++i)
        {
            auto box = std::make_unique<ui_core::NumberBox>(boxNames[i]);
            auto s = ui_core::makeNumberBoxStyle();
            if (i == 1)
                s.suffix = " ms";
            box->setStyle(s);
            box->setRange(i == 0 ? -24.0 : 0.0, i == 0 ? 24.0 : 1000.0, i == 0 ? 0.1 : 1.0);
            box->setValue(i == 0 ? -3.5 : 120.0 + 40 * i, juce::dontSendNotification);
            parent.addAndMakeVisible(*box);
            numberBoxes.push_back(std::move(box));
        }

        // Continuous sliders (interval 0) at 0.25, 0.37, 0.49, 0.61 and 0.73. Each depth thumb
        // copies its slider's starting value; the last has a negative depth, and only the last two
        // show their depth.
        for (int i = 0; i < 5; ++i)
        {
            auto slider = std::make_unique<ui_core::VerticalSlider>(ui_core::makeVerticalSliderStyle());
            slider->setRange(0.0, 1.0, 0.0);
            slider->setValue(0.25 + 0.12 * i, juce::dontSendNotification);
            slider->setTooltip("amount");
            parent.addAndMakeVisible(*slider);
            auto thumb = std::make_unique<ui_core::DepthThumb>();
            thumb->baseColour = palette[18];
            thumb->depthColour = palette[45];
            thumb->baseValue = slider->getValue();
            thumb->setDepth(i == 4 ? -0.2 : 0.25);
            thumb->setRevealed(i >= 3);
            parent.addAndMakeVisible(*thumb);
            sliders.push_back(std::move(slider));
            thumbs.push_back(std::move(thumb));
        }

        editor.setStyle(ui_core::makeTextEditorStyle());
        editor.setText("sin(x * pi * m)");
        parent.addAndMakeVisible(editor);
        plainLabel.setStyle(ui_core::makeTextLabelStyle());
        plainLabel.setText("Drive");
        parent.addAndMakeVisible(plainLabel);
        dynamicLabel.font = ui_core::makeUiFont(ui_core::FontWeight::Medium, 13.0f);
        dynamicLabel.colour = palette[11];
        dynamicLabel.activeColour = palette[8];
        dynamicLabel.active = true;
        dynamicLabel.setText("Harmonic 3 Mix");
        parent.addAndMakeVisible(dynamicLabel);

        ui_core::TooltipDisplayPanel::Style statusStyle;
        statusStyle.backgroundColour = palette[0];
        statusStyle.textColour = palette[11];
        statusStyle.font = ui_core::makeUiFont(ui_core::FontWeight::Regular, 12.0f);
        statusStyle.cornerRadius = 4.0f;
        status.setStyle(statusStyle);
        status.textProvider = [] { return juce::String("Drag to change the curve; hold Shift for fine steps"); };
        parent.addAndMakeVisible(status);

        // The column owns the look-and-feel; the destructor detaches it.
        scrollLook = std::make_unique<ui_core::CustomScrollBarLookAndFeel>(ui_core::makeScrollBarStyle());
        scrollBar.setLookAndFeel(scrollLook.get());
        scrollBar.setRangeLimits(0.0, 100.0);
        scrollBar.setCurrentRange(20.0, 35.0);
        // Keeps the bar drawn however the range compares with the limits.
        scrollBar.setAutoHide(false);
        parent.addAndMakeVisible(scrollBar);

        // A non-opaque holder, so the column's card shows around the error card, which fills it.
        errorArea.setOpaque(false);
        parent.addAndMakeVisible(errorArea);
        errorOverlay.setStyle(ui_core::makeErrorOverlayStyle());
        errorOverlay.setTitle("Invalid Expression");
        errorOverlay.setMessage("Unknown symbol 'sinn' at position 1. Click anywhere to close.");
        errorArea.addAndMakeVisible(errorOverlay);
    }

    // Detaching in the body runs before any member is destroyed, so the scroll bar never points at
    // a freed look-and-feel.
    ~Column()
    {
        scrollBar.setLookAndFeel(nullptr);
    }

    // Reads the palette at call time, so it must run while the column's theme is active.
    static ui_core::TextLabel::Style titleStyle()
    {
        auto s = ui_core::makeTextLabelStyle();
        s.font = ui_core::makeTextStyle(ui_core::typeTitle).font;
        s.textColour = ui_core::getThemePalette()[8];
        s.uppercase = false;
        s.justification = juce::Justification::centredLeft;
        return s;
    }

    // The highlight variant differs only in its darker background and a visible hover outline
    // (alpha 0.8 against 0).
    static ui_core::ToneChip::Style chipStyle(const ui_core::ThemePalette& p, bool highlight)
    {
        ui_core::ToneChip::Style s;
        s.textColour = p[11];
        s.valueColour = p[12];
        s.activeValueColour = p[45];
        s.backgroundColour = highlight ? p[0] : p[5];
        s.hoverFillColour = p[3];
        s.hoverFillAlpha = 0.3f;
        s.hoverOutlineColour = p[45];
        s.hoverOutlineAlpha = highlight ? 0.8f : 0.0f;
        s.labelFont = ui_core::withKerning(ui_core::makeUiFont(ui_core::FontWeight::Medium, 11.0f), 0.1f);
        s.valueFont = ui_core::makeUiFont(ui_core::FontWeight::SemiBold, 13.0f);
        return s;
    }

    static ui_core::ModSourceChip::Style sourceChipStyle(const ui_core::ThemePalette& p)
    {
        ui_core::ModSourceChip::Style s;
        s.textColour = p[11];
        s.valueColour = p[45];
        s.backgroundColour = p[5];
        s.hoverFillColour = p[3];
        s.hoverFillAlpha = 0.3f;
        s.hoverOutlineColour = p[45];
        s.hoverOutlineAlpha = 0.8f;
        s.labelFont = ui_core::withKerning(ui_core::makeUiFont(ui_core::FontWeight::Medium, 11.0f), 0.1f);
        s.valueFont = ui_core::makeUiFont(ui_core::FontWeight::SemiBold, 13.0f);
        s.barColour = p[45];
        s.barOutlineColour = p[3];
        s.barTrackColour = p[0];
        return s;
    }

    // Rows stack top to bottom with an 8 px gap below each; every nextRow call strips the left 92
    // px for the next caption and returns the rest.
    void layout(juce::Rectangle<int> area)
    {
        title.setBounds(area.removeFromTop(30));
        area.removeFromTop(6);
        int row = 0;
        auto nextRow = [&](int height) {
            auto r = area.removeFromTop(height);
            area.removeFromTop(8);
            captions[static_cast<size_t>(row++)]->setBounds(r.removeFromLeft(captionWidth));
            return r;
        };

        auto r = nextRow(40);
        for (auto& b : textButtons)
            b->setBounds(r.removeFromLeft(104).reduced(3, 2));

        r = nextRow(40);
        for (auto& b : iconButtons)
            b->setBounds(r.removeFromLeft(40).reduced(3));
        r.removeFromLeft(8);
        // A 28 x 18 button centred in the 40 px row, moved up 9, covers y 2..20; next sits 18
        // below at 20..38, so the pair is centred on the row.
        previous->setBounds(r.removeFromLeft(28).withSizeKeepingCentre(28, 18).translated(0, -9));
        next->setBounds(previous->getBounds().translated(0, 18));
        r.removeFromLeft(16);
        logo.setBounds(r.removeFromLeft(40));

        r = nextRow(40);
        for (auto& box : combos)
            box->setBounds(r.removeFromLeft(110).reduced(3, 0));
        compact.setBounds(r.removeFromLeft(100).reduced(3, 4));

        r = nextRow(40);
        for (auto& t : toggles)
            t->setBounds(r.removeFromLeft(t.get() == toggles.back().get() ? 150 : 90).reduced(3, 2));

        r = nextRow(42);
        for (auto& c : toneChips)
            c->setBounds(r.removeFromLeft(100).reduced(3, 2));
        for (auto& c : sourceChips)
            c->setBounds(r.removeFromLeft(100).reduced(3, 2));

        r = nextRow(72);
        for (auto& k : knobs)
            k->setBounds(r.removeFromLeft(96).withSizeKeepingCentre(64, 64));

        r = nextRow(48);
        for (auto& b : numberBoxes)
            b->setBounds(r.removeFromLeft(96).reduced(6, 2));

        r = nextRow(110);
        // Each 96 px slot holds a 44 x 104 cell: the slider takes its left 28 px and the thumb
        // spans all 44 from the slider's x at the same y, so slider-local y values carry over. The
        // track strip sits at x 30..42 of the thumb, right of the slider, 3 px in from the
        // slider's inner rectangle at top and bottom.
        for (size_t i = 0; i < sliders.size(); ++i)
        {
            auto cell = r.removeFromLeft(96).withSizeKeepingCentre(44, 104);
            sliders[i]->setBounds(cell.removeFromLeft(28));
            thumbs[i]->setBounds(cell.withX(sliders[i]->getX()).withWidth(44));
            const auto inner = sliders[i]->getInnerRectangle();
            thumbs[i]->trackBounds = { 30.0f, static_cast<float>(inner.getY() + 3), 12.0f, static_cast<float>(inner.getHeight() - 6) };
        }

        r = nextRow(32);
        editor.setBounds(r.removeFromLeft(220).reduced(3, 0));
        plainLabel.setBounds(r.removeFromLeft(80));
        dynamicLabel.setBounds(r.removeFromLeft(160));

        // The status line is one text line high, as in the editor: its text sits at the top.
        r = nextRow(24);
        // A 16 px strip centred in the 24 px row, 6 px narrower than it.
        status.setBounds(r.reduced(3, 0).withSizeKeepingCentre(r.getWidth() - 6, 16));

        r = nextRow(14);
        scrollBar.setBounds(r.reduced(3, 3));

        r = nextRow(170);
        errorArea.setBounds(r.reduced(3, 0));
        errorOverlay.setBounds(errorArea.getLocalBounds());
    }

    // Indices follow the build order in the constructor and stateNames.
    void applyStates()
    {
        // Buttons: normal, hover, pressed, on, disabled.
        textButtons[1]->setState(juce::Button::buttonOver);
        textButtons[2]->setState(juce::Button::buttonDown);
        textButtons[3]->setToggleState(true, juce::dontSendNotification);
        textButtons[4]->setEnabled(false);
        iconButtons[1]->setState(juce::Button::buttonOver);
        iconButtons[2]->setState(juce::Button::buttonDown);
        iconButtons[3]->setToggleState(true, juce::dontSendNotification);
        iconButtons[4]->setEnabled(false);
        iconButtons[6]->setToggleState(true, juce::dontSendNotification);

        // Hover on combos, toggles, knobs, number boxes and sliders comes from a synthetic
        // mouseEnter at a point inside the widget.
        combos[1]->mouseEnter(syntheticEvent(*combos[1], { 5, 5 }, { 5, 5 }));
        combos[2]->setEnabled(false);

        toggles[1]->setToggleState(true, juce::dontSendNotification);
        toggles[2]->mouseEnter(syntheticEvent(*toggles[2], { 5, 5 }, { 5, 5 }));
        toggles[3]->setToggleState(true, juce::dontSendNotification);

        toneChips[1]->linkedHighlight = true;
        toneChips[1]->repaint();

        knobs[1]->mouseEnter(syntheticEvent(*knobs[1], { 30, 30 }, { 30, 30 }));
        knobs[3]->setEnabled(false);
        // Opened before the number box editor below; with onFocusLost cleared on both, opening the
        // second leaves the first open.
        knobs[4]->textEntry.tryStart();
        // Keep the editing states open while other editors take the focus.
        if (auto* e = knobs[4]->textEntry.getEditor())
            e->onFocusLost = nullptr;

        numberBoxes[1]->mouseEnter(syntheticEvent(*numberBoxes[1], { 5, 5 }, { 5, 5 }));
        auto& dragged = *numberBoxes[2];
        // Press at y 30, drag 4 px up to y 26 with no mouse-up, leaving the box mid-drag.
        dragged.mouseDown(syntheticEvent(dragged, { 40, 30 }, { 40, 30 }, juce::ModifierKeys::leftButtonModifier));
        dragged.mouseDrag(syntheticEvent(dragged, { 40, 26 }, { 40, 30 }, juce::ModifierKeys::leftButtonModifier));
        numberBoxes[3]->startTextEditing();
        if (auto* e = numberBoxes[3]->getEditor())
            e->onFocusLost = nullptr;
        numberBoxes[4]->setEnabled(false);

        sliders[1]->mouseEnter(syntheticEvent(*sliders[1], { 5, 5 }, { 5, 5 }));
        auto& slider = *sliders[2];
        // The same 4 px upward drag with no release, on the third slider.
        slider.mouseDown(syntheticEvent(slider, { 10, 50 }, { 10, 50 }, juce::ModifierKeys::leftButtonModifier));
        slider.mouseDrag(syntheticEvent(slider, { 10, 46 }, { 10, 50 }, juce::ModifierKeys::leftButtonModifier));
        // Sets only the shown value (0.8, against the slider's 0.61).
        sliders[3]->displayValue = 0.8;
        sliders[3]->repaint();
        thumbs[3]->sliderHovered = true;
        sliders[4]->setEnabled(false);
        // One repaint of the parent covers every widget changed above.
        owner.repaint();
    }

    juce::Component& owner;
    juce::Colour accent;
    ui_core::TextLabel title;
    std::vector<std::unique_ptr<ui_core::TextLabel>> captions;
    std::vector<std::unique_ptr<ui_core::TextButton>> textButtons;
    std::vector<std::unique_ptr<ui_core::IconButton>> iconButtons;
    std::unique_ptr<ui_core::IconButton> previous, next;
    ui_core::MultiLayerLogoButton logo { "logo" };
    std::vector<std::unique_ptr<ui_core::InlineComboBox>> combos;
    ui_core::CompactComboBox compact { "Mode" };
    std::vector<std::unique_ptr<ui_core::InlineToggleButton>> toggles;
    std::vector<std::unique_ptr<ui_core::ToneChip>> toneChips;
    std::vector<std::unique_ptr<ui_core::ModSourceChip>> sourceChips;
    std::vector<std::unique_ptr<ui_core::Rotary3DKnob>> knobs;
    std::vector<std::unique_ptr<ui_core::NumberBox>> numberBoxes;
    std::vector<std::unique_ptr<ui_core::VerticalSlider>> sliders;
    std::vector<std::unique_ptr<ui_core::DepthThumb>> thumbs;
    ui_core::TextEditor editor { "equation" };
    ui_core::TextLabel plainLabel;
    ui_core::DynamicLabel dynamicLabel;
    ui_core::TooltipDisplayPanel status;
    std::unique_ptr<ui_core::CustomScrollBarLookAndFeel> scrollLook;
    juce::ScrollBar scrollBar { false };
    juce::Component errorArea;
    ui_core::ErrorOverlayPanel errorOverlay;
};

// Saves the five float settings and the glow flag. Each pass applies one theme, takes the card and
// accent colours from its palette, then builds the Column while that theme is current. Only then
// are the saved values restored: saved[4] is the glow intensity and goes in last, after the saved
// flag, to match the argument order.
GalleryComponent::GalleryComponent()
{
    const float saved[] = { themeSettings.primaryHue, themeSettings.secondaryHue, themeSettings.primarySaturationScale,
                            themeSettings.secondarySaturationScale, themeSettings.glowIntensity };
    const bool savedGlow = themeSettings.glowEnabled;
    for (int column = 0; column < 2; ++column)
    {
        const auto& theme = column == 0 ? defaultTheme : blueTheme;
        setThemeSettings(themeSettings, theme.primaryHue, theme.secondaryHue, theme.primarySaturationScale,
                         theme.secondarySaturationScale, theme.glowEnabled, theme.glowIntensity);
        cardColours[static_cast<size_t>(column)] = ui_core::getThemePalette()[1];
        accentColours[static_cast<size_t>(column)] = ui_core::getThemePalette()[45];
        columns.push_back(std::make_unique<Column>(*this, column == 0 ? "Default theme" : "Blue theme"));
    }
    setThemeSettings(themeSettings, saved[0], saved[1], saved[2], saved[3], savedGlow, saved[4]);
    // Triggers resized, which lays out the columns just built.
    setSize(2 * columnWidth, galleryHeight);
}

GalleryComponent::~GalleryComponent() = default;

void GalleryComponent::applyStates()
{
    for (auto& c : columns)
        c->applyStates();
}

// Uses the colours captured at construction, so each card keeps its theme whatever themeSettings
// now holds.
void GalleryComponent::paint(juce::Graphics& g)
{
    for (int column = 0; column < 2; ++column)
    {
        g.setColour(cardColours[static_cast<size_t>(column)]);
        g.fillRect(column * columnWidth, 0, columnWidth, getHeight());
    }
}

// Column i takes the strip starting at i * columnWidth, inset 16 px at the sides and 12 px top and
// bottom.
void GalleryComponent::resized()
{
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i]->layout(juce::Rectangle<int>(static_cast<int>(i) * columnWidth, 0, columnWidth, getHeight()).reduced(16, 12));
}
} // namespace gallery
