#pragma once

#include "curve_editor/EditingToolBase.h"
#include "widgets/IconButton.h"
#include "widgets/NumberBox.h"

#include <memory>

namespace transfer_function_editor
{
// The editing tool of harmonic lanes: stepping arrows and boxes for the harmonic
// number (1-200) and its strength in percent. Each change is one step. Message thread.
class HarmonicTool : public EditingToolBase
{
public:
    explicit HarmonicTool(Controllers::CurveEditorController& controller);
    ~HarmonicTool() override;

    void activate(const Snapshot& snapshot) override;
    void refreshStyle() override;
    void resized() override;

    // Clamped to 1..200; nothing when unchanged. Turns the selected lane into that harmonic.
    void setHarmonic(int requested);
    // Percent, clamped to -100..100; changes a harmonic lane only.
    void setStrength(double percent);

    int getHarmonicNumber() const noexcept { return harmonicNumber; }
    double getStrengthPercent() const noexcept { return strengthPercent; }
    ui_core::IconButton& getPreviousButton() noexcept { return *previousButton; }
    ui_core::IconButton& getNextButton() noexcept { return *nextButton; }
    ui_core::NumberBox& getHarmonicBox() noexcept { return *harmonicBox; }
    ui_core::NumberBox& getStrengthBox() noexcept { return *strengthBox; }

    static constexpr int minHarmonic = 1;
    static constexpr int maxHarmonic = 200;

private:
    void bracketAsOneStep(ui_core::NumberBox& box, const juce::String& stepName);
    void applyStyles();

    std::unique_ptr<ui_core::IconButton> previousButton;
    std::unique_ptr<ui_core::IconButton> nextButton;
    std::unique_ptr<ui_core::NumberBox> harmonicBox;
    std::unique_ptr<ui_core::NumberBox> strengthBox;
    int harmonicNumber = 1;
    double strengthPercent = 100.0;
};
} // namespace transfer_function_editor
