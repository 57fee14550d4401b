// Writes the factory library into a folder that stands for the machine-wide
// application-data folder: OUTPUT/Halvik/{Transfer Functions,Quorvex,Impulse Responses}.
// scripts/install-factory runs it into a staging folder and installs the result.
#include "tools/factory_library/FactoryLibrary.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char* argv[])
{
    if (argc != 2 || juce::String(argv[1]).isEmpty())
    {
        std::cerr << "usage: factory_library OUTPUT_FOLDER\n";
        return 2;
    }
    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!root.createDirectory())
    {
        std::cerr << "factory_library: cannot create " << root.getFullPathName() << "\n";
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto written = factory_library::writeLibrary(root);
    if (!written.ok)
    {
        std::cerr << "factory_library: " << written.error << "\n";
        return 1;
    }
    std::cout << "factory_library: " << written.curves.size() << " curve presets, " << written.patches.size() << " plug-in presets and "
              << written.impulseResponses.size() << " impulse responses in "
              << root.getChildFile("Halvik").getFullPathName() << "\n";
    return 0;
}
