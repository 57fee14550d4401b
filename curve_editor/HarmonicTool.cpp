#include "curve_editor/HarmonicTool.h"

#include "editing/CurveEditorController.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor
{
namespace
{
ui_core::NumberBox::Style harmonicBoxStyle(const juce::String& suffix)
{
    const auto& palette = ui_core::getThemePalette();
    auto style = ui_core::makeNumberBoxStyle();
    style.valueColour = palette[49];
    style.editOutlineColour = palette[49];
    style.suffix = suffix;
    return style;
}
} // namespace

HarmonicTool::HarmonicTool(Controllers::CurveEditorController& c) : EditingToolBase(c)
{
    previousButton = ui_core::makePreviousPresetButton();
    previousButton->onClick = [this] { setHarmonic(harmonicNumber - 1); };
    addAndMakeVisible(*previousButton);
    nextButton = ui_core::makeNextPresetButton();
    nextButton->onClick = [this] { setHarmonic(harmonicNumber + 1); };
    addAndMakeVisible(*nextButton);

    harmonicBox = std::make_unique<ui_core::NumberBox>("Harmonic");
    harmonicBox->setRange(minHarmonic, maxHarmonic, 1.0);
    harmonicBox->setValue(1.0, juce::dontSendNotification);
    harmonicBox->setTooltip("Harmonic number (1-200). Click to type, drag to change.");
    harmonicBox->onValueChanged = [this](double v) { setHarmonic(static_cast<int>(v)); };
    bracketAsOneStep(*harmonicBox, "Set Lane Harmonic");
    addAndMakeVisible(*harmonicBox);

    strengthBox = std::make_unique<ui_core::NumberBox>("Strength");
    strengthBox->setRange(-100.0, 100.0, 0.0);
    strengthBox->setValue(100.0, juce::dontSendNotification);
    strengthBox->setTooltip("Harmonic strength. Negative values invert the waveform.");
    strengthBox->onValueChanged = [this](double v) { setStrength(v); };
    bracketAsOneStep(*strengthBox, "Set Harmonic Strength");
    addAndMakeVisible(*strengthBox);

    applyStyles();
}

HarmonicTool::~HarmonicTool()
{
    // A drag or wheel burst still open becomes its step now, while the tool is
    // whole; then nothing the boxes do as they go may reach it.
    for (auto* box : { harmonicBox.get(), strengthBox.get() })
    {
        box->getGesture().close();
        box->onDragStart = nullptr;
        box->onDragEnd = nullptr;
    }
}

void HarmonicTool::bracketAsOneStep(ui_core::NumberBox& box, const juce::String& stepName)
{
    // A drag, a wheel burst or a typed commit on the box is one gesture on the
    // controller, recorded as one step when the lane changed.
    // The box owns the gesture: a lane operation, undo or redo closes it first.
    box.juce::Slider::onDragStart = [this, &box, stepName]
    {
        // A typed value ends the typing's edit; a drag or wheel burst starts one.
        using Start = Controllers::CurveEditorController::GestureStart;
        controller.beginGesture(box.getGesture().isCommittingTyped() ? Start::endOfEdit : Start::newStep);
        controller.setGestureOwner([&box] { box.getGesture().close(); }, stepName);
    };
    box.juce::Slider::onDragEnd = [this, stepName] { controller.commitGesture(stepName); };
}

void HarmonicTool::applyStyles()
{
    previousButton->setStyle(ui_core::makeNavIconButtonStyle());
    nextButton->setStyle(ui_core::makeNavIconButtonStyle());
    harmonicBox->setStyle(harmonicBoxStyle({}));
    strengthBox->setStyle(harmonicBoxStyle("%"));
}

void HarmonicTool::refreshStyle()
{
    applyStyles();
    repaint();
}

void HarmonicTool::resized()
{
    constexpr int groupWidth = 193;
    const int width = getWidth();
    const int x0 = std::min(std::max((width - groupWidth) / 2, 0), width);
    const int arrowY = (getHeight() - 25) / 2;
    previousButton->setBounds(x0, arrowY, 25, 10);
    nextButton->setBounds(x0, arrowY + 15, 25, 10);
    const int harmonicX = x0 + 27;
    harmonicBox->setBounds(harmonicX, 0, std::clamp(width - harmonicX, 0, 80), getHeight());
    const int strengthX = harmonicX + 80 + 6;
    strengthBox->setBounds(strengthX, 0, std::clamp(width - strengthX, 0, 80), getHeight());
}

void HarmonicTool::activate(const Snapshot& snapshot)
{
    int number = 1;
    double strength = 1.0;
    const int lane = snapshot.selectedLane;
    if (lane >= 0 && lane < static_cast<int>(snapshot.lanes.size()))
    {
        const auto& l = snapshot.lanes[static_cast<size_t>(lane)];
        if (l.contentType == static_cast<int>(dsp_core::LaneMixer::ContentType::Harmonic) && l.harmonicNumber >= 1)
        {
            number = l.harmonicNumber;
            strength = l.harmonicStrength;
        }
    }
    harmonicNumber = number;
    strengthPercent = std::clamp(strength * 100.0, -100.0, 100.0);
    harmonicBox->setValue(harmonicNumber, juce::dontSendNotification);
    strengthBox->setValue(strengthPercent, juce::dontSendNotification);
}

void HarmonicTool::setHarmonic(int requested)
{
    const int n = std::clamp(requested, minHarmonic, maxHarmonic);
    if (n == harmonicNumber)
        return;
    harmonicNumber = n;
    harmonicBox->setValue(n, juce::dontSendNotification);

    // The controller records the step itself (and turns any lane into a harmonic lane).
    if (controller.getLaneMixer().isValidLane(controller.getSelectedLane()))
        controller.setSelectedLaneHarmonic(n);
}

void HarmonicTool::setStrength(double percent)
{
    if (!std::isfinite(percent))
        return;
    const double v = std::clamp(percent, -100.0, 100.0);
    if (std::abs(v - strengthPercent) < 1e-6)
        return;
    strengthPercent = v;
    strengthBox->setValue(v, juce::dontSendNotification);

    // Only a harmonic lane takes a new strength; the controller records the step.
    controller.setSelectedLaneHarmonicStrength(std::clamp(v / 100.0, -1.0, 1.0));
}
} // namespace transfer_function_editor
