/*
 * Checks the stage pipeline: the name of each stage id, stages run in the order added with their
 * names joined into the pipeline's own, generated names for unnamed stages and lookups repointed
 * by reused names, and a pipeline nested as a stage that is prepared, run and reset and adds its
 * latency. ProbeStage makes order visible by doubling every sample and adding an offset, and
 * records its prepare arguments and reset calls.
 */
#include "pipeline/AudioPipeline.h"

#include <gtest/gtest.h>

using namespace dsp_core::audio_pipeline;

namespace
{
// Adds a constant, reports a fixed latency and records what it was given.
class ProbeStage : public AudioProcessingStage
{
public:
    ProbeStage(juce::String name, double offset, int latency) : name(std::move(name)), offset(offset), latency(latency) {}

    // Records the arguments so a test can see they reach stages inside nested pipelines too.
    void prepareToPlay(double sr, int block, int ch) override
    {
        preparedRate = sr;
        preparedBlock = block;
        preparedChannels = ch;
    }
    // Each sample becomes sample * 2 + offset; doubling and adding do not commute, so the order of
    // stages shows in the result.
    void process(juce::AudioBuffer<double>& buffer) override
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(ch, i, buffer.getSample(ch, i) * 2.0 + offset);
    }
    // Counts calls so one reset of an outer pipeline can be seen reaching a nested stage exactly
    // once.
    void reset() override { ++resets; }
    juce::String getName() const override { return name; }
    int getLatencySamples() const override { return latency; }

    juce::String name;
    double offset;
    int latency;
    double preparedRate = 0;
    int preparedBlock = 0, preparedChannels = 0, resets = 0;
};
} // namespace

TEST(StageIdTest, NamesEveryIdAndRejectsOthers)
{
    // Ids 0 to 17 each have their own name; 18 and -1 both fall outside and give unknown.
    const std::vector<std::pair<int, std::string>> cases{
        {0, "inputGain"}, {1, "audioInputWriter"}, {2, "softClip"}, {3, "waveshaper"},
        {4, "oversampling"}, {5, "dcBlock"}, {6, "outputGain"}, {7, "dryWetMix"},
        {8, "hysteresis"}, {9, "surge"}, {10, "bias"}, {11, "autoSquash"},
        {12, "autoRestore"}, {13, "envelopeFollower"}, {14, "modulator1"}, {15, "modulator2"},
        {16, "tonePre"}, {17, "tonePost"}, {18, "unknown"}, {-1, "unknown"}};
    for (const auto& [id, name] : cases)
        EXPECT_EQ(toString(static_cast<StageId>(id)), name) << id;
}

TEST(AudioPipelineTest, EmptyPipelinePassesAudioUnchanged)
{
    AudioPipeline pipeline;
    pipeline.prepareToPlay(48000.0, 64, 2);
    juce::AudioBuffer<double> buffer(2, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample(0, i, i * 0.01), buffer.setSample(1, i, -i * 0.01);
    juce::AudioBuffer<double> before(buffer);
    pipeline.process(buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(buffer.getSample(ch, i), before.getSample(ch, i));
    EXPECT_EQ(pipeline.getLatencySamples(), 0);
    // With no stages the name is empty brackets; stage names are joined with an arrow inside them.
    EXPECT_EQ(pipeline.getName(), "Pipeline[]");
}

TEST(AudioPipelineTest, RunsStagesInOrderAndNamesThem)
{
    AudioPipeline pipeline;
    pipeline.addStage(std::make_unique<ProbeStage>("A", 1.0, 0), "a");
    pipeline.addStage(std::make_unique<ProbeStage>("B", 10.0, 0), "b");
    pipeline.addStage(std::make_unique<ProbeStage>("C", 100.0, 0), "c");
    pipeline.prepareToPlay(48000.0, 4, 1);
    juce::AudioBuffer<double> buffer(1, 4);
    buffer.clear();
    pipeline.process(buffer);
    // ((0*2+1)*2+10)*2+100: any other order gives another value.
    EXPECT_EQ(buffer.getSample(0, 3), 124.0);
    EXPECT_EQ(pipeline.getName(), "Pipeline[A -> B -> C]");
}

TEST(AudioPipelineTest, GeneratesNamesAndRepointsReusedNames)
{
    AudioPipeline pipeline;
    // An empty name makes the pipeline choose stage_ plus a number, while the StageId overload
    // names the stage after the id.
    pipeline.addStage(std::make_unique<ProbeStage>("first", 0, 0), "");
    pipeline.addStage(std::make_unique<ProbeStage>("second", 0, 0), "");
    pipeline.addStage(std::make_unique<ProbeStage>("old", 0, 0), StageId::bias);
    pipeline.addStage(std::make_unique<ProbeStage>("new", 0, 0), StageId::bias);
    ASSERT_NE(pipeline.getStage("stage_0"), nullptr);
    EXPECT_EQ(pipeline.getStage("stage_0")->getName(), "first");
    EXPECT_EQ(pipeline.getStage("stage_1")->getName(), "second");
    EXPECT_EQ(pipeline.getStage("bias")->getName(), "new");
    // The third stage took the name bias, so the generated names are only stage_0 and stage_1.
    EXPECT_EQ(pipeline.getStage("stage_2"), nullptr);
    // Reusing a name only repoints the lookup to the newer stage; both bias stages stay in the
    // chain, so all four count.
    EXPECT_EQ(pipeline.getNumStages(), 4);
}

TEST(AudioPipelineTest, NestedPipelineIsPreparedRunResetAndCountsLatency)
{
    auto inner = std::make_unique<AudioPipeline>();
    auto innerProbe = std::make_unique<ProbeStage>("In", 1.0, 3);
    auto* probe = innerProbe.get();
    inner->addStage(std::move(innerProbe), "in");
    auto* innerRaw = inner.get();

    AudioPipeline outer;
    outer.addStage(std::make_unique<ProbeStage>("Out", 0.0, 4), "out");
    outer.addStage(std::move(inner), "inner");
    outer.prepareToPlay(96000.0, 32, 3);
    EXPECT_EQ(probe->preparedRate, 96000.0);
    EXPECT_EQ(probe->preparedBlock, 32);
    EXPECT_EQ(probe->preparedChannels, 3);
    EXPECT_EQ(innerRaw->getSampleRate(), 96000.0);
    // Latency adds up through nesting: 4 from Out plus 3 from In.
    EXPECT_EQ(outer.getLatencySamples(), 7);
    EXPECT_EQ(outer.getName(), "Pipeline[Out -> Pipeline[In]]");

    juce::AudioBuffer<double> buffer(1, 2);
    buffer.clear();
    outer.process(buffer);
    // Out turns 0 into 0 * 2 + 0 = 0 and the nested In then gives 0 * 2 + 1 = 1; the reverse order
    // would give 1 * 2 + 0 = 2.
    EXPECT_EQ(buffer.getSample(0, 0), 1.0);
    outer.reset();
    EXPECT_EQ(probe->resets, 1);
}
