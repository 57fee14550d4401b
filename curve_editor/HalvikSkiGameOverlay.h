#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dsp_core
{
class SeamlessTransferFunction;
}

namespace transfer_function_editor
{
class TransferFunctionPanel;

// A hidden amusement: while the logo button is held, a skier slides down the
// current transfer curve from its right end to its left end, jumping off
// crests and landing again. Drawn over the curve-editing area; takes clicks
// only while it runs.
class HalvikSkiGameOverlay : public juce::Component, private juce::Timer
{
public:
    enum State : std::uint8_t
    {
        idle = 0,
        riding = 2,
        inTheAir = 3,
        ending = 4
    };

    HalvikSkiGameOverlay(dsp_core::SeamlessTransferFunction& engine, TransferFunctionPanel* panel);
    ~HalvikSkiGameOverlay() override;

    void startGame();
    void stopGame();

    // Curve height in normalised space (0..1) at x in 0..1, and its slope.
    double curveHeightAt(double x) const;
    double curveSlopeAt(double x) const;
    void stepPhysics(double dt);
    juce::Point<float> curveToOverlay(double x, double y) const;

    // One 33 ms step of the game (the timer's work).
    void tick();

    // Where the mixed table comes from; the default copies the engine's
    // latest display copy. Returns false when there is none.
    std::function<bool(std::vector<double>&)> tableSource;

    State getState() const noexcept { return state; }
    double getX() const noexcept { return x; }
    double getY() const noexcept { return y; }
    double getSpeed() const noexcept { return speed; }
    double getElapsed() const noexcept { return elapsed; }
    double getTilt() const noexcept { return tilt; }
    bool isFast() const noexcept { return fast; }
    bool isOnCurve() const noexcept { return onCurve; }
    bool hasTable() const noexcept { return tableValid; }

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;
    void refreshTable();
    void updateSpriteColours();

    dsp_core::SeamlessTransferFunction& engine;
    TransferFunctionPanel* panel;
    State state = idle;
    double x = 0.0, y = 0.0, vx = 0.0, vy = 0.0, speed = 0.0;
    bool onCurve = false, fast = false, frame = false;
    double frameTimer = 0.0, tilt = 0.0, elapsed = 0.0, endTimer = 0.0;

    std::vector<double> table;
    bool tableValid = false;
    std::array<std::unique_ptr<juce::Drawable>, 4> sprites;
    int spriteGeneration = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HalvikSkiGameOverlay)
};
} // namespace transfer_function_editor
