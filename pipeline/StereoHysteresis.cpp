#include "pipeline/StereoHysteresis.h"

namespace dsp_core::audio_pipeline
{
void StereoHysteresis::begin(HysteresisModel& left, HysteresisModel& right, bool isStereo) noexcept
{
    models[0] = &left;
    models[1] = &right;
    stereo = isStereo;
    const HysteresisModel& second = stereo ? right : left;
    const auto pair = [&left, &second](double HysteresisModel::*field) { return Double2::set(left.*field, second.*field); };

    M = pair(&HysteresisModel::M);
    previousH = pair(&HysteresisModel::previousH);
    direction = pair(&HysteresisModel::direction);

    const Double2 one = Double2::broadcast(1.0);
    saturation = pair(&HysteresisModel::saturation);
    couplingSaturation = Double2::broadcast(HysteresisModel::coupling) * saturation;
    inverseShape = pair(&HysteresisModel::inverseShape);
    reciprocalShape = one / pair(&HysteresisModel::shape);
    reciprocalCurveScale = one / pair(&HysteresisModel::curveScale);
    coercivity = pair(&HysteresisModel::coercivity);
    timeStep = pair(&HysteresisModel::timeStep);
    halfStep = timeStep * Double2::broadcast(0.5);
    sixthStep = timeStep / Double2::broadcast(6.0);
    thirdStep = timeStep / Double2::broadcast(3.0);
    reciprocalStep = one / timeStep;
    fieldPerM = Double2::broadcast(HysteresisModel::coupling) * reciprocalShape * reciprocalCurveScale;
    positionPerM = fieldPerM * Double2::broadcast(0.5 * (transferTableSize - 1));
}

void StereoHysteresis::end() noexcept
{
    const auto store = [this](HysteresisModel& model, bool secondLane) {
        model.M = secondLane ? M.lane1() : M.lane0();
        model.previousH = secondLane ? previousH.lane1() : previousH.lane0();
        model.direction = secondLane ? direction.lane1() : direction.lane0();
    };
    store(*models[0], false);
    if (stereo)
        store(*models[1], true);
}

void StereoHysteresis::curveOutsideTable(const TableFrame& frame, Double2 x, Double2& value, Double2& slope) noexcept
{
    const auto& lut = *frame.lut;
    const auto read = [&frame, &lut](double at) {
        return frame.from != nullptr ? lut.lookupCrossfaded(*frame.from, *lut.getToTable(), at, frame.weightFrom, frame.weightTo)
                                     : lut.lookup(*frame.front, at);
    };
    value = Double2::set(read(x.lane0()), read(x.lane1()));
    slope = Double2::set(lut.slope(*frame.front, x.lane0()), lut.slope(*frame.front, x.lane1()));
}

// A lane whose input is not finite outputs 0 and restarts from rest; its
// reversibility ramp does not advance and its direction is kept. The other
// lane runs as usual.
Double2 StereoHysteresis::processNonFinite(const TableFrame& frame, Double2 input, int finiteLanes) noexcept
{
    const bool finite0 = (finiteLanes & 1) != 0;
    const bool finite1 = stereo ? (finiteLanes & 2) != 0 : finite0;
    const double c0 = finite0 ? models[0]->nextReversibility() : models[0]->getReversibility();
    const double c1 = !stereo ? c0 : (finite1 ? models[1]->nextReversibility() : models[1]->getReversibility());

    const auto keep = [](bool lane0, bool lane1, Double2 value) {
        return Double2::set(lane0 ? value.lane0() : 0.0, lane1 ? value.lane1() : 0.0);
    };
    M = keep(finite0, finite1, M);
    previousH = keep(finite0, finite1, previousH);
    const Double2 output = step(frame, keep(finite0, finite1, input), Double2::set(c0, c1));
    M = keep(finite0, finite1, M);
    previousH = keep(finite0, finite1, previousH);
    return keep(finite0, finite1, output);
}
} // namespace dsp_core::audio_pipeline
