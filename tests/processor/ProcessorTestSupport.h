#pragma once

#include "platform/Folders.h"
#include "support/TempFolder.h"

#include <juce_core/juce_core.h>

namespace processor_test
{
// Private per-user and machine-wide roots for the lifetime of a test, deleted afterwards.
struct TempRoots
{
    juce::File base = test_support::createUniqueTempFolder("qvx-processor-test");
    juce::File user = base.getChildFile("user"), machine = base.getChildFile("machine");
    platform::ScopedFolderRoots roots { user, machine };

    TempRoots()
    {
        user.createDirectory();
        machine.createDirectory();
    }
    ~TempRoots() { base.deleteRecursively(); }

    juce::File factoryImpulseResponses() const { return machine.getChildFile("Halvik").getChildFile("Impulse Responses"); }
};
} // namespace processor_test
