#pragma once

#include "widgets/ImageTiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ui_core
{
// Draws a phosphor-like glow under a stroked curve: the path is traced at half
// resolution into a persistent image that decays every frame, so a moving curve
// leaves a fading trail. The image is blurred and drawn stretched over the area
// around the plot; the caller strokes the thin core line on top. Message thread.
class GlowRenderer
{
public:
    // One per glowing layer. The owner fills the first six fields before every render.
    struct State
    {
        juce::Colour colour { 0xFF008000 };
        float width = 2.0f;
        float intensity = 0.05f;
        float spread = 12.0f;
        float spreadScale = 1.0f;
        float alpha = 1.0f;
        juce::Image accumulation;
        juce::Rectangle<float> glowRect;
        int transitionCounter = 0;
        // The glow stretched to full resolution for compositing; reused between frames.
        juce::Image fullSize;
        // Where that image holds any glow: only those tiles are drawn.
        ImageTiles fullSizeTiles;
        // Whether the last render added a new trace (false when it only let the glow
        // fade: low quality, or past the paint's deadline).
        bool lastRenderTraced = false;
        // Decays since the image last took a trace (or was seeded); from fadeOutRenders on
        // every byte of it is 0 and nothing is left to draw.
        int rendersSinceTrace = 0;
        // A curve that stays put drives the image to a fixed point: once a traced render
        // changed no byte, later renders of the same path with the same look only draw
        // the stretched image again. What that was last checked against is kept here.
        bool settled = false;
        // Whether the last render was the glow still building up over a curve that stayed
        // put: the path of the render before, while the image had not reached its fixed
        // point or its transition frames were still running. Opening
        // or resizing a view, or a curve coming to rest, costs a run of these; they end by
        // themselves and say nothing about what painting costs once the glow stands.
        bool lastRenderBuilding = false;
        // The path of the last render, traced or not.
        juce::Path lastRenderedPath;
        juce::Path settledPath;
        juce::Colour settledColour;
        float settledWidth = 0.0f, settledStrength = 0.0f;
        std::vector<std::uint8_t> previousBytes;
    };

    // Decays that take the brightest byte (255) down to 0.
    static constexpr int fadeOutRenders = [] {
        int steps = 0;
        for (int c = 255; c > 0; c = (c * 198) >> 8)
            ++steps;
        return steps;
    }();

    // Whether the state's image still holds anything to draw. A render of a state that
    // has faded and takes no new trace draws and computes nothing.
    static bool hasVisibleGlow(const State& state) noexcept
    {
        return state.accumulation.isValid() && state.rendersSinceTrace < fadeOutRenders;
    }

    static void render(State& state, juce::Graphics& g, const juce::Path& path,
                       juce::Rectangle<float> plotBounds, bool lowQuality, double deadline);

    // The glow rectangle of a plot for a stroke width and spread, and the half-size
    // image that covers it.
    static juce::Rectangle<float> glowRectangle(const State& state, juce::Rectangle<float> plotBounds);
    static juce::Point<int> halfSize(juce::Rectangle<float> glowRect);

    // Keeps the state's image when it matches, otherwise makes a new one seeded with the path.
    static void ensureAccumulationImage(State& state, const juce::Path& path,
                                        juce::Rectangle<float> glowRect, int hw, int hh);

    // Trace weight and trace stroke factor for a state's intensity and alpha.
    static float traceStrength(const State& state) noexcept;
    static int accumulateWeight(float strength) noexcept;

    // Byte passes over a whole ARGB image (all four channels alike).
    static void decay(juce::Image& image);
    static void accumulate(juce::Image& target, const juce::Image& source, int k);
    static void blur(juce::Image& image);
    // Draws the state's glow over its glow rectangle.
    static void composite(State& state, juce::Graphics& g);
    // Draws the stretched image as it stands (the parts of it that hold any glow).
    static void drawFullSize(const State& state, juce::Graphics& g);

    // The passes on raw rows, in a plain and a vectorised form that give identical bytes.
    struct Passes
    {
        static void decayScalar(std::uint8_t* bytes, int count) noexcept;
        static void decayVector(std::uint8_t* bytes, int count) noexcept;
        static void accumulateScalar(std::uint8_t* target, const std::uint8_t* source, int count, int k) noexcept;
        static void accumulateVector(std::uint8_t* target, const std::uint8_t* source, int count, int k) noexcept;
        // One horizontal pass over a row of `pixels` 4-byte pixels; `input` is a copy of the row.
        static void blurRowScalar(std::uint8_t* out, const std::uint8_t* input, int pixels) noexcept;
        static void blurRowVector(std::uint8_t* out, const std::uint8_t* input, int pixels) noexcept;
        // One vertical step: out = (above + centre + below) / 3 byte by byte.
        static void blurColumnScalar(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* centre,
                                     const std::uint8_t* below, int count) noexcept;
        static void blurColumnVector(std::uint8_t* out, const std::uint8_t* above, const std::uint8_t* centre,
                                     const std::uint8_t* below, int count) noexcept;
        // Blur of a whole image with either form (tests compare the two).
        static void blurImage(juce::Image& image, bool vectorised);
        // Bilinear stretch by two: `full` measures twice `half` each way.
        static void upsample(const juce::Image& half, juce::Image& full);
        static void upsampleRow(std::uint32_t* out, const std::uint32_t* in, int pixels) noexcept;
        static std::uint32_t blendQuarter(std::uint32_t near, std::uint32_t far) noexcept;
        static void blendRows(std::uint32_t* out, const std::uint32_t* nearRow, const std::uint32_t* farRow,
                              int pixels) noexcept;
    };

    // Time spent per phase, averaged over windows of reportInterval renders. The renderer
    // keeps the figures for tools to read; it never writes them anywhere.
    static constexpr int reportInterval = 120;
    static constexpr int numPhases = 8;
    struct PhaseTimes
    {
        std::array<double, numPhases> totalsMs {};
        int renders = 0;
    };
    static const char* phaseName(int phase) noexcept;
    // How many glow images (accumulation, full-size, scratch) have been made so far: a
    // render that made one did one-off work.
    static int getImagesMade() noexcept;
    static PhaseTimes getPhaseTimes() noexcept;
    static void reportPhaseTimes() noexcept;
};
} // namespace ui_core
