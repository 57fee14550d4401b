#pragma once

#include "pipeline/AudioProcessingStage.h"
#include "pipeline/StageId.h"

#include <string>
#include <unordered_map>

namespace dsp_core::audio_pipeline
{
// Non-owning lookup of the chain's stages by stage name.
class StageRegistry
{
public:
    using Map = std::unordered_map<std::string, AudioProcessingStage*>;

    // A name registered twice keeps the later stage.
    void add(StageId id, AudioProcessingStage* stage) { stages[toString(id)] = stage; }

    Map::const_iterator find(const std::string& name) const { return stages.find(name); }
    Map::const_iterator end() const { return stages.end(); }
    size_t size() const { return stages.size(); }

    // The stage under the id's name when it is a T, else nullptr.
    template <typename T>
    T* get(StageId id) const
    {
        const auto it = stages.find(toString(id));
        return it == stages.end() ? nullptr : dynamic_cast<T*>(it->second);
    }

private:
    Map stages;
};
} // namespace dsp_core::audio_pipeline
