#pragma once

#include "support/TempFolder.h"

#include "platform/Folders.h"

#include <juce_data_structures/juce_data_structures.h>

#include <sys/resource.h>

#include <csignal>
#include <vector>

namespace preset_test
{
// A fresh folder under the system's temporary folder, removed afterwards.
struct TempFolder
{
    juce::File folder = test_support::createUniqueTempFolder("qvx_presets");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File operator[](const juce::String& path) const { return folder.getChildFile(path); }
};

// Per-user and machine roots in a temporary folder.
struct TempRoots
{
    TempFolder temp;
    juce::File user = temp["user"], machine = temp["machine"];
    platform::ScopedFolderRoots roots { user, machine };
};

inline juce::MemoryBlock toBytes(const juce::ValueTree& tree)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out(bytes, false);
    tree.writeToStream(out);
    out.flush();
    return bytes;
}

inline juce::MemoryBlock readBytes(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

inline void writeBytes(const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.getData(), bytes.getSize());
}

inline juce::MemoryBlock floatBytes(const std::vector<float>& values)
{
    return juce::MemoryBlock(values.data(), values.size() * sizeof(float));
}

// Files in a folder other than the given names (temporary leftovers).
inline juce::StringArray otherFiles(const juce::File& folder, const juce::StringArray& expected)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "*"))
        if (!expected.contains(f.getFileName()))
            names.add(f.getFileName());
    return names;
}

// Makes file writes of this process fail beyond `bytes` (as a full disk would).
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit { bytes, previous.rlim_max };
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler)(int) = nullptr;
};
} // namespace preset_test
