#pragma once

// The input meter's ballistics: a new peak is held for a few ticks, then the shown
// level falls by a fixed factor per tick. Fed once per editor tick with the peak
// read from the input tap since the previous tick.
struct InputMeter
{
    static constexpr int holdTicks = 6;
    static constexpr double decayPerTick = 1.0 - 0.1536;
    // The curve view shows at most this much of the input range.
    static constexpr double maxShownLevel = 1.5;
    // Below this (-100 dBFS) the input range is narrower than a tenth of a pixel even on
    // the widest warped plot: any level under it reads as silence, so neither a falling
    // level creeping through denormals nor a faint hiss repaints the curve view.
    static constexpr double lowestShownLevel = 1.0e-5;

    double level = 0.0;   // the shown level, linear peak
    double peakHold = 0.0; // the held peak
    int peakHoldTicks = 0; // ticks left at the held value

    void tick(double peak) noexcept
    {
        if (! (peak >= lowestShownLevel)) // NaN and anything too faint to show read as silence
            peak = 0.0;
        if (peak >= peakHold)
        {
            peakHold = peak;
            peakHoldTicks = holdTicks;
        }
        if (peakHoldTicks > 0)
        {
            --peakHoldTicks;
            level = peakHold;
        }
        else
        {
            level *= decayPerTick;
            if (level < lowestShownLevel)
                level = 0.0;
            peakHold = level;
        }
    }

    double shownLevel() const noexcept { return level < 0.0 ? 0.0 : (level > maxShownLevel ? maxShownLevel : level); }
};
