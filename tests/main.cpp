#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/BareXServer.h"

// JUCE is initialised once for the whole run, and this thread becomes the
// message thread; tests that need posted messages delivered pump the loop with
// juce::MessageManager::getInstance()->runDispatchLoopUntil.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    prepareBareXServer();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
