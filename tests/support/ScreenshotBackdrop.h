#pragma once

#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace test_support
{
// A stand-in for the editor behind an overlay: the window background with a
// few list rows, so that screenshots show the overlay over something.
struct ScreenshotBackdrop : juce::Component
{
    explicit ScreenshotBackdrop(int rows = 12) : numRows(rows) {}

    void paint(juce::Graphics& g) override
    {
        const auto& p = ui_core::getThemePalette();
        g.fillAll(p[5]);
        g.setFont(ui_core::makeTextStyle(ui_core::typeBody).font);
        for (int i = 0; i < numRows; ++i)
        {
            const juce::Rectangle<int> row(16, 16 + i * 28, getWidth() - 32, 26);
            g.setColour(p[1].withAlpha(0.5f));
            g.fillRoundedRectangle(row.toFloat(), 4.0f);
            g.setColour(p[11]);
            g.drawText("Preset row " + juce::String(i + 1), row.reduced(10, 0), juce::Justification::centredLeft);
        }
    }

    int numRows;
};
} // namespace test_support
