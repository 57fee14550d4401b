#include "widgets/DisplayTick.h"

#include "platform/System.h"

namespace ui_core
{
DisplayTick::DisplayTick(juce::Component& o, int period, std::function<void()> callback)
    : owner(o), periodMs(juce::jmax(1, period)), onTick(std::move(callback)),
      vblank(&o, [this] { onDisplayRefresh(); })
{
    owner.addComponentListener(this);
    updateStandIn();
}

DisplayTick::~DisplayTick()
{
    owner.removeComponentListener(this);
    standIn.stopTimer();
}

void DisplayTick::stop()
{
    running = false;
    standIn.stopTimer();
}

void DisplayTick::start()
{
    running = true;
    updateStandIn();
}

void DisplayTick::onDisplayRefresh()
{
    // A window the owner has left keeps calling until it goes.
    if (! running || owner.getPeer() == nullptr)
        return;
    // Refreshes come every 7 to 17 ms: a call back once the most part of a period has
    // gone keeps the pace close to the period at any refresh rate.
    const double now = platform::getMillisecondCounterHiRes();
    if (now - lastTickMs < periodMs * 0.75)
        return;
    fire();
}

void DisplayTick::fire()
{
    lastTickMs = platform::getMillisecondCounterHiRes();
    if (onTick)
        onTick();
}

void DisplayTick::updateStandIn()
{
    if (running && owner.getPeer() == nullptr)
    {
        if (! standIn.isTimerRunning())
            standIn.startTimer(periodMs);
    }
    else
    {
        standIn.stopTimer();
    }
}
} // namespace ui_core
