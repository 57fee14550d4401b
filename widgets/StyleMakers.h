#pragma once

#include "widgets/Chips.h"
#include "widgets/CustomScrollBarLookAndFeel.h"
#include "widgets/DropdownStyle.h"
#include "widgets/EditorPanelStyle.h"
#include "widgets/ErrorOverlayPanel.h"
#include "widgets/IconButton.h"
#include "widgets/InlineComboBox.h"
#include "widgets/InlineToggleButton.h"
#include "widgets/ModDepthRing.h"
#include "widgets/NumberBox.h"
#include "widgets/Rotary3DKnob.h"
#include "widgets/SliderTextEntry.h"
#include "widgets/TextButton.h"
#include "widgets/TextEditor.h"
#include "widgets/TextLabel.h"
#include "widgets/VerticalSlider.h"
#include "widgets/WaveformVisualizerStyle.h"

#include <memory>

// The style makers: each returns one widget's style record for the theme as it
// is at the moment of the call. Owners call them again after every theme change
// and push the results with setStyle.
namespace ui_core
{
IconButton::Style makeToolbarIconButtonStyle();
IconButton::Style makeSubtleIconButtonStyle();
IconButton::Style makeNavIconButtonStyle();
IconButton::Style makeToolIconButtonStyle();
VerticalSlider::Style makeVerticalSliderStyle();
SliderTextEntry::Style makeSliderTextEntryStyle();
ModDepthRing::Style makeModDepthRingStyle();
Rotary3DKnob::Style makeRotary3DKnobStyle();
TextButton::Style makeTextButtonStyle();
TextEditor::Style makeTextEditorStyle();
TextLabel::Style makeTextLabelStyle();
DropdownStyle makeDropdownStyle();
InlineComboBox::Style makeInlineComboBoxStyle();
ui_panels::EditorPanelStyle makeEditorPanelStyle();
CustomScrollBarLookAndFeel::Style makeScrollBarStyle();
WaveformVisualizerStyle makeWaveformVisualizerStyle();
InlineToggleButton::Style makeInlineToggleButtonStyle();
NumberBox::Style makeNumberBoxStyle();
ErrorOverlayPanel::Style makeErrorOverlayStyle();

// Fills the popup part of a drop-down style from its button part and the palette.
void syncDropdownPopupStyle(DropdownStyle& style);

// The chevron icons of the preset navigation buttons.
extern const char* const previousPresetChevronSvg;
extern const char* const nextPresetChevronSvg;

// A button named "previous preset" without style, icon or tooltip.
std::unique_ptr<IconButton> newPreviousPresetButton();
// The same, styled as a navigation button with the up chevron and a tooltip.
std::unique_ptr<IconButton> makePreviousPresetButton();
// A button named "next preset", styled, with the down chevron and a tooltip.
std::unique_ptr<IconButton> makeNextPresetButton();
} // namespace ui_core
