#include "processor/PluginAudioProcessor.h"

#include "community/FileSecretStore.h"
#include "editor/PluginProcessorEditor.h"
#include "engine/RestingPoller.h"
#include "engine/MessageThread.h"
#include "pipeline/AudioPipelineBuilder.h"
#include "pipeline/AutoSquashStage.h"
#include "pipeline/BiasStage.h"
#include "pipeline/DCBlockingFilter.h"
#include "pipeline/DryWetMixStage.h"
#include "pipeline/GainStage.h"
#include "pipeline/HysteresisStage.h"
#include "pipeline/ModulatorSlotStage.h"
#include "pipeline/OversamplingWrapper.h"
#include "pipeline/SurgeStage.h"
#include "pipeline/ToneStage.h"
#include "processor/OverflowMode.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterMath.h"
#include "processor/PluginPreferences.h"
#include "processor/PluginSettings.h"
#include "processor/PluginStateBlob.h"
#include "processor/LaneMixerSlotSource.h"
#include "processor/MixerModeConversion.h"
#include "processor/OverflowMode.h"
#include "processor/commands/PluginSettingsCommand.h"

#include <limits>

// The parameters the block driver reads, resolved once.
struct PluginAudioProcessor::Params
{
    using Ref = ParamRef;

    struct Tone
    {
        Ref type, cutoff, resonance, gain, fat, lowShelfRatio, q, irMix, choke;
        Ref cutoffDepth[2], resonanceDepth[2], gainDepth[2], irMixDepth[2];
    };

    struct Slot
    {
        Ref type, envInput, envGain, envAttack, envRelease, envHpf;
        Ref lfoShape, lfoUnits, lfoRate, lfoDiv, lfoFlavor, lfoPhase;
    };

    Ref modAmount[2], amountDepth[2][2]; // amountDepth[target][source]
    Ref inputGain, outputGain, mix, bias, morph, hysteresisEnabled, hysteresisWidth, surgeDuration;
    Ref inputGainDepth[2], outputGainDepth[2], mixDepth[2], biasDepth[2], morphDepth[2], widthDepth[2], surgeDepth[2];
    Tone tone[2];
    Slot slot[2];
};

PluginAudioProcessor::PluginAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), false)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      contentStore(std::make_unique<transfer_function_editor::ContentStore>()),
      apvts(*this, nullptr, parameterTreeType(), createParameterLayout())
{
    params = std::make_unique<Params>();
    auto& p = *params;
    const char* slotNames[2] = { "slot1", "slot2" };
    for (int k = 0; k < 2; ++k)
    {
        const juce::String s = slotNames[k];
        const juce::String depth = "modDepth_" + s + "_";
        p.modAmount[k] = paramRef(("modAmount_" + s).toRawUTF8());
        for (int src = 0; src < 2; ++src)
            p.amountDepth[k][src] = paramRef((juce::String("modDepth_") + slotNames[src] + "_" + s + "Amount").toRawUTF8());
        p.inputGainDepth[k] = paramRef((depth + "inputGain").toRawUTF8());
        p.outputGainDepth[k] = paramRef((depth + "outputGain").toRawUTF8());
        p.mixDepth[k] = paramRef((depth + "dryWetMix").toRawUTF8());
        p.biasDepth[k] = paramRef((depth + "bias").toRawUTF8());
        p.morphDepth[k] = paramRef((depth + "morph").toRawUTF8());
        p.widthDepth[k] = paramRef((depth + "coercivity").toRawUTF8());
        p.surgeDepth[k] = paramRef((depth + "surgeDuration").toRawUTF8());

        auto& t = p.tone[k];
        const juce::String tone = k == 0 ? "tonePre" : "tonePost";
        t.type = paramRef((tone + "Type").toRawUTF8());
        t.cutoff = paramRef((tone + "Cutoff").toRawUTF8());
        t.resonance = paramRef((tone + "Resonance").toRawUTF8());
        t.gain = paramRef((tone + "Gain").toRawUTF8());
        t.fat = paramRef((tone + "Fat").toRawUTF8());
        t.lowShelfRatio = paramRef((tone + "LowShelfRatio").toRawUTF8());
        t.q = paramRef((tone + "Q").toRawUTF8());
        t.irMix = paramRef((tone + "IRMix").toRawUTF8());
        t.choke = paramRef((tone + "Choke").toRawUTF8());
        for (int src = 0; src < 2; ++src)
        {
            const juce::String d = juce::String("modDepth_") + slotNames[src] + "_" + tone;
            t.cutoffDepth[src] = paramRef((d + "Cutoff").toRawUTF8());
            t.resonanceDepth[src] = paramRef((d + "Resonance").toRawUTF8());
            t.gainDepth[src] = paramRef((d + "Gain").toRawUTF8());
            t.irMixDepth[src] = paramRef((d + "IRMix").toRawUTF8());
        }

        auto& m = p.slot[k];
        m.type = paramRef((s + "_type").toRawUTF8());
        m.envInput = paramRef((s + "_env_input").toRawUTF8());
        m.envGain = paramRef((s + "_env_gain").toRawUTF8());
        m.envAttack = paramRef((s + "_env_attack").toRawUTF8());
        m.envRelease = paramRef((s + "_env_release").toRawUTF8());
        m.envHpf = paramRef((s + "_env_hpfHz").toRawUTF8());
        m.lfoShape = paramRef((s + "_lfo_shape").toRawUTF8());
        m.lfoUnits = paramRef((s + "_lfo_units").toRawUTF8());
        m.lfoRate = paramRef((s + "_lfo_rate").toRawUTF8());
        m.lfoDiv = paramRef((s + "_lfo_div").toRawUTF8());
        m.lfoFlavor = paramRef((s + "_lfo_flavor").toRawUTF8());
        m.lfoPhase = paramRef((s + "_lfo_phase").toRawUTF8());
    }
    p.inputGain = paramRef("inputGain");
    p.outputGain = paramRef("outputGain");
    p.mix = paramRef("dry_wet_mix");
    p.bias = paramRef("bias");
    p.morph = paramRef("morph");
    p.hysteresisEnabled = paramRef("hysteresisEnabled");
    p.hysteresisWidth = paramRef("hysteresisWidth");
    p.surgeDuration = paramRef("surgeDuration");

    createAutomationSlots();
    setupTransferFunctionManagers();

    authStore = std::make_unique<Service::HalvikAuthStore>(std::make_unique<Service::FileSecretStore>());

    buildPipeline();

    const auto factoryResponses = PluginPreferences::getFactoryImpulseResponseFiles();
    if (! factoryResponses.isEmpty())
        setImpulseResponseFile(factoryResponses.getFirst());

    if (PluginPreferences::isOversamplingLocked())
        oversampling = PluginPreferences::getLockedOversamplingIndex();

    controller = std::make_unique<transfer_function_editor::Controllers::CurveEditorController>(
        engine.getMixer(), &undoCoordinator.undoManager, nullptr, nullptr, contentStore.get());
    setupUndoCoordinatorAfterController();
    for (int kind = 0; kind < AutomationSlot::numKinds; ++kind)
        automationSlots->bindInitial(kind);
    subscribeAutomationToControllerEvents();
    wireMixerModeAndScanCallbacks();
    // Slots publish their writes through the lane mixer, whose change callback
    // wakes the renderer once it runs.
    engine.startSeamlessUpdates();

    gainLinker = std::make_unique<GainLink>(*apvts.getParameter("inputGain"), *apvts.getParameter("outputGain"));
    apvts.addParameterListener("inputGain", this);
    apvts.addParameterListener("outputGain", this);
    morphValue = apvts.getRawParameterValue("morph");
    apvts.addParameterListener("morph", this);
    selfReference = this;
    gainLinkAnnouncer = std::make_unique<dsp_core::RestingPoller>(gainLinkAnnounceIntervalMs, [this] {
        const bool pending = gainLinker->isAnnouncePending();
        gainLinker->announce();
        return pending;
    });
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    gainLinkAnnouncer.reset();
    for (auto& token : automationSubscriptions)
        token.reset();
    apvts.removeParameterListener("inputGain", this);
    apvts.removeParameterListener("outputGain", this);
    apvts.removeParameterListener("morph", this);
    if (controller != nullptr)
        undoCoordinator.registrations.erase("main");
    masterReference.clear();
}

void PluginAudioProcessor::buildPipeline()
{
    using namespace dsp_core::audio_pipeline;
    StageChainSources sources;
    sources.engine = &engine;
    sources.modulator1Output = &modulatorOutput[0];
    sources.modulator2Output = &modulatorOutput[1];
    sources.autoNormalize = &autoNormalizeState;
    sources.inputFifo = &inputFifo;
    auto built = buildStageChain(sources);

    const auto& r = built.registry;
    stages.dryWet = built.dryWet;
    stages.oversampling = built.oversampling;
    stages.inputGain = r.get<GainStage>(StageId::inputGain);
    stages.outputGain = r.get<GainStage>(StageId::outputGain);
    stages.modulator = { r.get<ModulatorSlotStage>(StageId::modulator1), r.get<ModulatorSlotStage>(StageId::modulator2) };
    stages.tone = { r.get<ToneStage>(StageId::tonePre), r.get<ToneStage>(StageId::tonePost) };
    stages.autoSquash = r.get<AutoSquashStage>(StageId::autoSquash);
    stages.autoRestore = r.get<AutoRestoreStage>(StageId::autoRestore);
    stages.bias = r.get<BiasStage>(StageId::bias);
    stages.surge = r.get<SurgeStage>(StageId::surge);
    stages.hysteresis = r.get<HysteresisStage>(StageId::hysteresis);
    if (const auto it = r.find("dcBlock"); it != r.end())
        stages.dcBlock = dynamic_cast<DCBlockingFilter*>(it->second);

    for (size_t k = 0; k < 2; ++k)
        if (stages.modulator[k] != nullptr)
            stages.modulator[k]->setDisplayRing(&displayRings[k]);
    autoNormalizeState.enabled = autoNormalize.load();
    pipeline.addStage(std::move(built.root), std::string());
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginAudioProcessor::createParameterLayout()
{
    return ParameterLayout::create();
}

PluginAudioProcessor::ParamRef PluginAudioProcessor::paramRef(const char* paramId) const
{
    ParamRef ref;
    auto* parameter = apvts.getParameter(paramId);
    if (parameter == nullptr)
        return ref;
    const auto& range = parameter->getNormalisableRange();
    ref.value = apvts.getRawParameterValue(paramId);
    ref.minValue = range.start;
    ref.maxValue = range.end;
    ref.defaultValue = range.convertFrom0to1(parameter->getDefaultValue());
    return ref;
}

const juce::String PluginAudioProcessor::getName() const
{
    return "Quorvex";
}

bool PluginAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;
    if (layouts.getMainInputChannelSet() != out)
        return false;
    if (layouts.inputBuses.size() < 2)
        return true;
    const auto& side = layouts.getChannelSet(true, 1);
    return side.isDisabled() || side == juce::AudioChannelSet::stereo() || side == juce::AudioChannelSet::mono();
}

//==============================================================================
void PluginAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    samplesPerBlock = juce::jmax(1, samplesPerBlock);
    const int totalInputs = getTotalNumInputChannels();
    const int mainInputs = getBusCount(true) > 0 ? getChannelCountOfBus(true, 0) : 0;

    engine.setSampleRate(sampleRate);
    inputFifo.prepare(totalInputs);
    // The hysteresis stage takes the mode it is prepared in as the one it already
    // plays. Before the first block it has not been told the parameter yet: left on,
    // a fresh instance would start by fading out of models that never ran, which on
    // a steep curve leap far beyond anything the curve gives.
    if (stages.hysteresis != nullptr)
        stages.hysteresis->setEnabled(params->hysteresisEnabled.get() > 0.5f);
    // Requested before preparing, so the core is prepared once, at its factor, here rather than on the audio thread.
    if (stages.oversampling != nullptr)
        stages.oversampling->setFactorIndex(oversampling.load());
    pipeline.prepareToPlay(sampleRate, samplesPerBlock, mainInputs);
    applyOversamplingIndex();

    preparedBlockSize = samplesPerBlock;
    preparedMainChannels = mainInputs;
    preparedSampleRate = sampleRate;
    workBuffer.setSize(juce::jmax(1, mainInputs), samplesPerBlock, false, false, true);
    crossfadeBuffer.setSize(juce::jmax(1, totalInputs), samplesPerBlock, false, false, false);
    crossfadePending = true;
    sidechainBuffer.setSize(2, samplesPerBlock, false, false, true);
    sidechainBuffer.clear();

    if (stages.hysteresis != nullptr && params->hysteresisEnabled.get() > 0.5f)
    {
        stages.hysteresis->setEnabled(true);
        stages.hysteresis->restartSwitchOn();
    }
}

void PluginAudioProcessor::releaseResources() {}

void PluginAudioProcessor::applyOversamplingIndex()
{
    const int index = oversampling.load();
    if (stages.oversampling != nullptr)
        stages.oversampling->setFactorIndex(index);
    if (stages.dryWet != nullptr)
    {
        stages.dryWet->getDryPath().setFactorIndex(index);
        stages.dryWet->updateDryDelay();
    }
    const int latency = pipeline.getLatencySamples();
    if (latency != getLatencySamples())
        setLatencySamples(latency);
}

//==============================================================================
void PluginAudioProcessor::readTransport()
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (! position.hasValue())
        return;
    const auto bpm = position->getBpm();
    hostBpm = bpm.hasValue() ? *bpm : 120.0;
    const auto ppq = position->getPpqPosition();
    hostPpqPosition = ppq.hasValue() ? *ppq : 0.0;
    hostIsPlaying = position->getIsPlaying();
}

template <typename Sample>
void PluginAudioProcessor::copySidechainInput(juce::AudioBuffer<Sample>& hostBuffer, int start, int length)
{
    if (stages.modulator[0] == nullptr || stages.modulator[1] == nullptr)
        return;
    bool copied = false;
    for (int k = 0; k < 2 && ! copied; ++k)
    {
        if (envInputChoice[(size_t) k] != 2)
            continue;
        copied = true;
        // The followers read exactly this block's samples, however long the host block is.
        sidechainBuffer.setSize(2, juce::jmin(length, preparedBlockSize), false, false, true);
        if (! sidechainBuffer.hasBeenCleared())
            sidechainBuffer.clear();
        if (getBusCount(true) < 2)
            break;
        auto side = getBusBuffer(hostBuffer, true, 1);
        const int channels = juce::jmin(sidechainBuffer.getNumChannels(), side.getNumChannels());
        const int samples = juce::jmin(sidechainBuffer.getNumSamples(), length, juce::jmax(0, side.getNumSamples() - start));
        for (int ch = 0; ch < channels; ++ch)
        {
            const Sample* src = side.getReadPointer(ch, start);
            double* dst = sidechainBuffer.getWritePointer(ch);
            for (int i = 0; i < samples; ++i)
                dst[i] = (double) src[i];
            // Cleaned as the main input is: one NaN would hold the follower's envelope for good.
            for (int i = 0; i < samples; ++i)
                if (! std::isfinite(dst[i]))
                    dst[i] = 0.0;
        }
    }
    for (size_t k = 0; k < 2; ++k)
        stages.modulator[k]->getEnvelopeFollower().setSidechain(envInputChoice[k] == 2 ? &sidechainBuffer : nullptr);
}

namespace
{
// The song position at a slice that starts `offset` samples into a host block whose
// first sample is at blockPpq: it moves only while the transport plays.
double slicePosition(double blockPpq, int offset, double bpm, double sampleRate, bool playing)
{
    if (! playing || offset <= 0 || ! (sampleRate > 0.0) || ! std::isfinite(bpm))
        return blockPpq;
    return blockPpq + offset / sampleRate * bpm / 60.0;
}
} // namespace

void PluginAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (preparedBlockSize <= 0)
        return;

    auto in = getBusBuffer(buffer, true, 0);
    auto out = getBusBuffer(buffer, false, 0);
    const int channels = juce::jmin(in.getNumChannels(), preparedMainChannels);
    const int total = in.getNumSamples();
    readTransport();
    const double blockPpq = hostPpqPosition;

    // Blocks longer than the prepared size run in slices of it.
    for (int start = 0; start < total || (total == 0 && start == 0); start += preparedBlockSize)
    {
        const int n = juce::jmin(preparedBlockSize, total - start);
        hostPpqPosition = slicePosition(blockPpq, start, hostBpm, preparedSampleRate, hostIsPlaying);
        workBuffer.setSize(channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* src = in.getReadPointer(ch, start);
            double* dst = workBuffer.getWritePointer(ch);
            for (int i = 0; i < n; ++i)
                dst[i] = (double) src[i];
        }
        copySidechainInput(buffer, start, n);
        processDoubleBlock(workBuffer);

        const int outChannels = juce::jmin(channels, out.getNumChannels());
        for (int ch = 0; ch < outChannels; ++ch)
        {
            const double* src = workBuffer.getReadPointer(ch);
            float* dst = out.getWritePointer(ch, start);
            for (int i = 0; i < n; ++i)
                dst[i] = (float) src[i];
        }
        if (total == 0)
            break;
    }
}

void PluginAudioProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (preparedBlockSize <= 0)
        return;

    readTransport();
    const double blockPpq = hostPpqPosition;
    auto in = getBusBuffer(buffer, true, 0);
    const int total = in.getNumSamples();
    const int channels = in.getNumChannels();

    for (int start = 0; start < total || (total == 0 && start == 0); start += preparedBlockSize)
    {
        const int n = juce::jmin(preparedBlockSize, total - start);
        hostPpqPosition = slicePosition(blockPpq, start, hostBpm, preparedSampleRate, hostIsPlaying);
        copySidechainInput(buffer, start, n);
        juce::AudioBuffer<double> slice(in.getArrayOfWritePointers(), channels, start, n);
        processDoubleBlock(slice);
        if (total == 0)
            break;
    }
}

namespace
{
// Replaces non-finite samples by silence; true when any was found.
bool silenceNonFinite(juce::AudioBuffer<double>& block)
{
    if (block.hasBeenCleared())
        return false;
    bool found = false;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        double* data = block.getWritePointer(ch);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            if (! std::isfinite(data[i]))
            {
                data[i] = 0.0;
                found = true;
            }
        }
    }
    return found;
}

// Samples too small for a float's normal range become 0. A decaying tail would
// otherwise reach a host taking floats as subnormals (the conversion runs after
// the block's flush-to-zero mode has ended), which are slow for every plug-in after this one.
void flushBelowFloatRange(juce::AudioBuffer<double>& block)
{
    if (block.hasBeenCleared())
        return;
    constexpr double smallest = (double) std::numeric_limits<float>::min();
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        double* data = block.getWritePointer(ch);
        for (int i = 0; i < block.getNumSamples(); ++i)
            data[i] = std::abs(data[i]) < smallest ? 0.0 : data[i];
    }
}
} // namespace

void PluginAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    bypassed = true;
    processBlock(buffer, midi);
    bypassed = false;
}

void PluginAudioProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    bypassed = true;
    processBlock(buffer, midi);
    bypassed = false;
}

void PluginAudioProcessor::processDoubleBlock(juce::AudioBuffer<double>& block)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin(block.getNumChannels(), crossfadeBuffer.getNumChannels());
    const int n = block.getNumSamples();
    silenceNonFinite(block);

    if (crossfadePending)
    {
        for (int ch = 0; ch < channels && n > 0; ++ch)
        {
            if (block.hasBeenCleared())
                juce::FloatVectorOperations::clear(crossfadeBuffer.getWritePointer(ch), n);
            else
                juce::FloatVectorOperations::copy(crossfadeBuffer.getWritePointer(ch), block.getReadPointer(ch), n);
        }
    }

    updateDspFromParameters();
    pipeline.process(block);
    // A stage that went unstable must not keep the host's output broken.
    if (silenceNonFinite(block))
        pipeline.reset();

    if (crossfadePending)
    {
        crossfadePending = false;
        for (int ch = 0; ch < channels; ++ch)
        {
            const double* dry = crossfadeBuffer.getReadPointer(ch);
            double* wet = block.getWritePointer(ch);
            for (int i = 0; i < n; ++i)
            {
                const double t = (double) i / n;
                wet[i] = (1.0 - t) * dry[i] + t * wet[i];
            }
        }
    }
    flushBelowFloatRange(block);
}

//==============================================================================
double PluginAudioProcessor::modulated(const ParamRef& p, const ParamRef& d1, const ParamRef& d2, double min, double max) const
{
    return ParameterMath::modulated(p.get(), d1.get(), modulationSignal[0].load(std::memory_order_relaxed), d2.get(),
                                    modulationSignal[1].load(std::memory_order_relaxed), min, max);
}

double PluginAudioProcessor::modulatedLog(const ParamRef& p, const ParamRef& d1, const ParamRef& d2, double min, double max) const
{
    return ParameterMath::modulatedLog(p.get(), d1.get(), modulationSignal[0].load(std::memory_order_relaxed), d2.get(),
                                       modulationSignal[1].load(std::memory_order_relaxed), min, max);
}

double PluginAudioProcessor::getModulatedParameterValue(const char* paramId, const char* depth1Id, const char* depth2Id, double min, double max) const
{
    return modulated(paramRef(paramId), paramRef(depth1Id), paramRef(depth2Id), min, max);
}

double PluginAudioProcessor::getModulatedParameterValueLog(const char* paramId, const char* depth1Id, const char* depth2Id, double min, double max) const
{
    return modulatedLog(paramRef(paramId), paramRef(depth1Id), paramRef(depth2Id), min, max);
}

void PluginAudioProcessor::updateDspFromParameters()
{
    auto& p = *params;

    // Modulation amounts, themselves moved by the unscaled modulator outputs.
    double m[2];
    for (int k = 0; k < 2; ++k)
        m[k] = std::isfinite(modulatorOutput[(size_t) k]) ? modulatorOutput[(size_t) k] : 0.0;
    for (int k = 0; k < 2; ++k)
    {
        const double amount = juce::jlimit(0.0, 1.0, p.modAmount[k].get() + p.amountDepth[k][0].get() * m[0] + p.amountDepth[k][1].get() * m[1]);
        modulatorAmount[(size_t) k].store(amount, std::memory_order_relaxed);
        modulationSignal[(size_t) k].store(amount * m[k], std::memory_order_relaxed);
    }

    using ParameterMath::decibelsToGain;
    const double in = modulated(p.inputGain, p.inputGainDepth[0], p.inputGainDepth[1], -36.0, 36.0);
    // The output the gain link set plays at once, before the host has heard of it.
    const double out = ParameterMath::modulated(gainLinker->outputPlainValue(p.outputGain.get()), p.outputGainDepth[0].get(),
                                                modulationSignal[0].load(std::memory_order_relaxed), p.outputGainDepth[1].get(),
                                                modulationSignal[1].load(std::memory_order_relaxed), -36.0, 36.0);
    const double mix = modulated(p.mix, p.mixDepth[0], p.mixDepth[1], 0.0, 100.0);
    if (stages.inputGain != nullptr)
        stages.inputGain->setGainLinear(decibelsToGain(in));
    if (stages.outputGain != nullptr)
        stages.outputGain->setGainLinear(decibelsToGain(out));
    if (stages.dryWet != nullptr)
        stages.dryWet->setMix(bypassed ? 0.0 : juce::jlimit(0.0, 1.0, mix / 100.0));

    if (stages.bias != nullptr)
    {
        // The bias range spans 2, so a full depth moves it by twice the modulation.
        stages.bias->setBias(modulated(p.bias, p.biasDepth[0], p.biasDepth[1], -1.0, 1.0));
        stages.bias->setEnabled(true);
    }
    if (stages.dcBlock != nullptr)
        stages.dcBlock->setEnabled(dcBlocking.load());

    const int toneTypes[2] = { (int) p.tone[0].type.get(), (int) p.tone[1].type.get() };

    if (stages.hysteresis != nullptr)
    {
        const bool on = p.hysteresisEnabled.get() > 0.5f;
        const double width = modulated(p.hysteresisWidth, p.widthDepth[0], p.widthDepth[1], 0.0, 1.0);
        stages.hysteresis->setEnabled(on);
        stages.hysteresis->setWidth(width);
        stages.hysteresis->setOutputGain(on ? ParameterMath::hysteresisMakeupGain(width) : 1.0);
    }

    if (stages.surge != nullptr)
    {
        const double duration = modulated(p.surgeDuration, p.surgeDepth[0], p.surgeDepth[1], 0.0, 2.0) * 0.001;
        stages.surge->setDuration(duration);
        stages.surge->setEnabled(overflow::surgeFor(overflowMode.load()));
    }

    for (size_t k = 0; k < 2; ++k)
    {
        auto* tone = stages.tone[k];
        if (tone == nullptr)
            continue;
        const auto& t = p.tone[k];
        tone->setParameters(toneTypes[k],
                            modulatedLog(t.cutoff, t.cutoffDepth[0], t.cutoffDepth[1], 20.0, 20000.0),
                            modulated(t.resonance, t.resonanceDepth[0], t.resonanceDepth[1], 0.0, 1.0),
                            modulated(t.gain, t.gainDepth[0], t.gainDepth[1], -24.0, 24.0),
                            t.fat.get(), t.lowShelfRatio.get(), t.q.get(),
                            modulated(t.irMix, t.irMixDepth[0], t.irMixDepth[1], 0.0, 1.0),
                            t.choke.get());
    }

    autoNormalizeState.enabled = autoNormalize.load();
    autoNormalizeState.targetLevel = decibelsToGain(p.inputGain.get() - 0.1);

    for (int k = 0; k < 2; ++k)
        updateModulatorSlot(k);

    const double mod1 = juce::jlimit(0.0, 1.0, modulationSignal[0].load(std::memory_order_relaxed));
    const double mod2 = juce::jlimit(0.0, 1.0, modulationSignal[1].load(std::memory_order_relaxed));
    if (morphValue != nullptr)
    {
        const double morph = modulated(p.morph, p.morphDepth[0], p.morphDepth[1], 0.0, 1.0);
        routeMorph(morph);
        if (controller != nullptr && std::abs(morph - lastMorphSent) > 0.0001)
        {
            controller->setMorphPosition(morph);
            lastMorphSent = morph;
        }
    }
    auto& mixer = engine.getMixer();
    mixer.setModulatorValue(0, mod1);
    mixer.setModulatorValue(1, mod2);
}

void PluginAudioProcessor::updateModulatorSlot(int k)
{
    auto* slot = stages.modulator[(size_t) k];
    const auto& m = params->slot[k];
    if (slot == nullptr)
    {
        envInputChoice[(size_t) k] = (int) m.envInput.get();
        return;
    }

    slot->setType((int) m.type.get());
    const int type = slot->getType();
    const int choice = (int) m.envInput.get();
    envInputChoice[(size_t) k] = choice;

    auto& follower = slot->getEnvelopeFollower();
    follower.setEnabled(type == 0 && choice != 0);
    follower.setInputGain(ParameterMath::decibelsToGain(m.envGain.get()));
    follower.setAttackTime(m.envAttack.get() * 0.001);
    follower.setReleaseTime(m.envRelease.get() * 0.001);
    follower.updateCoefficients();
    follower.setHighPassFrequency(m.envHpf.get());

    auto& lfo = slot->getLfo();
    lfo.setEnabled(type == 1);
    lfo.setShape((int) m.lfoShape.get());
    lfo.setUnits((int) m.lfoUnits.get());
    lfo.setRate(m.lfoRate.get());
    lfo.setDivision((int) m.lfoDiv.get());
    lfo.setFlavour((int) m.lfoFlavor.get());
    lfo.setPhaseOffset(m.lfoPhase.get() / 360.0);
    lfo.setTransport(hostBpm, hostPpqPosition, hostIsPlaying);
}

//==============================================================================
void PluginAudioProcessor::parameterChanged(const juce::String& parameterId, float newValue)
{
    if (parameterId == "morph")
    {
        const double value = std::isfinite(newValue) ? juce::jlimit(0.0, 1.0, (double) newValue) : 0.0;
        auto& mixer = engine.getMixer();
        if (mixer.getMixerMode() == dsp_core::LaneMixer::MixerMode::Scan)
            mixer.setScanPosition(value);
        else
            mixer.setBlendAmount(value);
        if (controller != nullptr)
            controller->setMorphPosition(value);
        return;
    }

    // The link's reaction runs on the changing thread without a lock; the host is
    // told of the output it sets from the message thread only.
    if (parameterId == "inputGain")
    {
        if (gainLink.load())
            gainLinker->inputChanged();
        gainLinker->inputNoted(newValue);
    }
    else if (parameterId == "outputGain")
        gainLinker->outputChanged(gainLink.load());
}

juce::ValueTree PluginAudioProcessor::copyParameterStateAsPlayed(bool linkOn)
{
    // A linked output plays before the host is told of it: what is kept is what plays.
    return gainLinker != nullptr ? gainLinker->copyStateAsPlayed(apvts, linkOn) : apvts.copyState();
}

void PluginAudioProcessor::updateGainLinkOffset()
{
    if (gainLink.load())
        gainLinker->captureSum();
}

void PluginAudioProcessor::routeMorph(double value)
{
    auto& mixer = engine.getMixer();
    if (mixer.getMixerMode() == dsp_core::LaneMixer::MixerMode::Scan)
    {
        mixer.setBlendAmount(0.0);
        mixer.setScanPosition(value);
    }
    else
    {
        mixer.setScanPosition(0.0);
        mixer.setBlendAmount(value);
    }
}

void PluginAudioProcessor::applyMorphToLaneMixer()
{
    if (morphValue != nullptr)
        routeMorph(params->morph.get());
}

void PluginAudioProcessor::setMixerMode(dsp_core::LaneMixer::MixerMode mode)
{
    using Mode = dsp_core::LaneMixer::MixerMode;
    auto& mixer = engine.getMixer();
    mixer.setMixerMode(mode);
    if (mode == Mode::Blend)
        mixer.setBlendAmount(0.0);
    else if (mode == Mode::Series)
    {
        mixer.setScanPosition(0.0);
        applyMorphToLaneMixer();
    }
    else
        applyMorphToLaneMixer();
    if (onMixerModeChanged)
        onMixerModeChanged(mode);
}

//==============================================================================
void PluginAudioProcessor::setOversamplingIndex(int index)
{
    oversampling = juce::jlimit(0, 4, index);
    applyOversamplingIndex();
    settingsBroadcaster.sendChangeMessage();
}

void PluginAudioProcessor::setDCBlockingEnabled(bool enabled)
{
    dcBlocking = enabled;
    settingsBroadcaster.sendChangeMessage();
}

void PluginAudioProcessor::setOverflowMode(int mode)
{
    // Clamped here as a restore would, so a reload never changes the sound.
    overflowMode = overflow::clampMode(mode);
    engine.getMixer().setEdgeMode(static_cast<dsp_core::LaneMixer::EdgeMode>(overflow::edgeModeFor(overflowMode.load())));
    engine.getMixer().setSoftClipEnabled(overflow::softClipFor(overflowMode.load()));
    settingsBroadcaster.sendChangeMessage();
}

void PluginAudioProcessor::setAutoEnabled(bool enabled)
{
    autoNormalize = enabled;
    autoNormalizeState.enabled = enabled;
    settingsBroadcaster.sendChangeMessage();
}

void PluginAudioProcessor::setGainLinkEnabled(bool enabled)
{
    gainLink = enabled;
    updateGainLinkOffset();
    settingsBroadcaster.sendChangeMessage();
}

namespace
{
template <typename Value, typename Setter>
void recordSetting(PluginAudioProcessor& processor, const juce::String& name, Value newValue, Value oldValue, Setter set)
{
    auto& undo = processor.beginUndoStep(name);
    set(newValue);
    undo.perform(new Commands::PluginSettingsCommand(name, [set, newValue](bool) { set(newValue); }, [set, oldValue](bool) { set(oldValue); }));
}
} // namespace

juce::UndoManager& PluginAudioProcessor::beginUndoStep(const juce::String& name, StepKind kind)
{
    if (kind == StepKind::newStep)
        return undoCoordinator.beginStep(name);
    if (controller != nullptr)
        controller->commitPendingEdit();
    auto& undo = getUndoManager();
    undo.beginNewTransaction(name);
    return undo;
}

void PluginAudioProcessor::setOversamplingIndexWithUndo(int index)
{
    const int newIndex = juce::jlimit(0, 4, index), oldIndex = oversampling.load();
    if (newIndex != oldIndex)
        recordSetting(*this, "Change Oversampling", newIndex, oldIndex, [this](int v) { setOversamplingIndex(v); });
}

void PluginAudioProcessor::setDCBlockingEnabledWithUndo(bool enabled)
{
    if (enabled != dcBlocking.load())
        recordSetting(*this, enabled ? "Enable DC Block" : "Disable DC Block", enabled, !enabled, [this](bool v) { setDCBlockingEnabled(v); });
}

void PluginAudioProcessor::setOverflowModeWithUndo(int mode)
{
    const int newMode = overflow::clampMode(mode), oldMode = overflowMode.load();
    if (newMode != oldMode)
        recordSetting(*this, "Change Overflow Mode", newMode, oldMode, [this](int v) { setOverflowMode(v); });
}

void PluginAudioProcessor::setAutoEnabledWithUndo(bool enabled)
{
    if (enabled != autoNormalize.load())
        recordSetting(*this, enabled ? "Enable Auto" : "Disable Auto", enabled, !enabled, [this](bool v) { setAutoEnabled(v); });
}

void PluginAudioProcessor::setGainLinkEnabledWithUndo(bool enabled)
{
    if (enabled != gainLink.load())
        recordSetting(*this, enabled ? "Link Gain" : "Unlink Gain", enabled, !enabled, [this](bool v) { setGainLinkEnabled(v); });
}

void PluginAudioProcessor::setImpulseResponseFileWithUndo(const juce::File& file)
{
    const juce::String newPath = file == juce::File() ? juce::String() : file.getFullPathName();
    const juce::String oldPath = irPath.get();
    if (newPath == oldPath)
        return;
    // A refused file changes nothing and records no step.
    if (! setImpulseResponseFile(file))
        return;
    auto select = [this](const juce::String& path)
    {
        if (irPath.get() != path)
            setImpulseResponseFile(path.isEmpty() ? juce::File() : juce::File(path));
    };
    beginUndoStep("Load Impulse Response");
    getUndoManager().perform(new Commands::PluginSettingsCommand("Load Impulse Response",
                                                                 [select, newPath](bool) { select(newPath); },
                                                                 [select, oldPath](bool) { select(oldPath); }));
}

void PluginAudioProcessor::setMixerModeWithUndo(dsp_core::LaneMixer::MixerMode newMode)
{
    auto& mixer = engine.getMixer();
    const auto oldMode = mixer.getMixerMode();
    if (newMode == oldMode)
        return;
    // Every open edit becomes its own step before the mode (and the amplitudes it
    // converts) changes.
    undoCoordinator.endOpenEdits();

    auto amplitudes = [&mixer]
    {
        std::vector<double> values((size_t) mixer.getNumLanes());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = mixer.getLane((int) i).amplitude.load();
        return values;
    };
    const auto before = amplitudes();
    const double scan = mixer.getScanPosition();
    setMixerMode(newMode);
    if (const auto converted = mixer_mode::convertAmplitudes((int) oldMode, (int) newMode, mixer.getNumLanes(), scan))
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
        const dsp_core::LaneMixer::ScopedBatch batch(mixer);
        for (size_t i = 0; i < converted->size(); ++i)
            mixer.setLaneAmplitude((int) i, (*converted)[i]);
    }
    const auto after = amplitudes();

    auto restore = [this](dsp_core::LaneMixer::MixerMode mode, const std::vector<double>& values)
    {
        setMixerMode(mode);
        auto& m = engine.getMixer();
        const dsp_core::LaneMixer::ScopedLaneLock lanes(m);
        const dsp_core::LaneMixer::ScopedBatch batch(m);
        for (size_t i = 0; i < values.size() && (int) i < m.getNumLanes(); ++i)
            m.setLaneAmplitude((int) i, values[i]);
    };
    beginUndoStep("Change Mixer Mode");
    getUndoManager().perform(new Commands::PluginSettingsCommand("Change Mixer Mode",
                                                                 [restore, newMode, after](bool) { restore(newMode, after); },
                                                                 [restore, oldMode, before](bool) { restore(oldMode, before); }));
}

void PluginAudioProcessor::pushApvtsParamUndo(const juce::String& paramId, float oldValue, float newValue, const juce::String& actionName,
                                              StepKind kind)
{
    const float difference = std::abs(newValue - oldValue);
    const float larger = juce::jmax(std::abs(newValue), std::abs(oldValue));
    if (!(difference > std::numeric_limits<float>::min() && difference > std::numeric_limits<float>::epsilon() * larger))
        return;
    auto* parameter = apvts.getParameter(paramId);
    if (parameter == nullptr)
        return;
    // The end of an edit that a host's restore replaced records nothing.
    if (kind == StepKind::endOfEdit && undoCoordinator.isDroppingEditSteps())
        return;
    beginUndoStep(actionName, kind);
    getUndoManager().perform(new Commands::PluginSettingsCommand(actionName,
                                                                 [parameter, newValue](bool) { parameter->setValueNotifyingHost(newValue); },
                                                                 [parameter, oldValue](bool) { parameter->setValueNotifyingHost(oldValue); }));
}

bool PluginAudioProcessor::setImpulseResponseFile(const juce::File& file)
{
    const juce::String path = file == juce::File() ? juce::String() : file.getFullPathName();
    // Both stages take the same file. A stage refuses a file without touching what
    // it plays, so a refusal by the first changes nothing at all; only a stage that
    // already took the file (the file changed in between) goes back to the current one.
    size_t taken = 0;
    for (; taken < stages.tone.size(); ++taken)
        if (stages.tone[taken] != nullptr && ! stages.tone[taken]->setImpulseResponseFile(path))
            break;
    if (taken < stages.tone.size())
    {
        const auto current = irPath.get();
        for (size_t k = 0; k < taken; ++k)
            if (stages.tone[k] != nullptr)
                stages.tone[k]->setImpulseResponseFile(current);
        return false;
    }
    irPath = path;
    return true;
}

juce::File PluginAudioProcessor::getImpulseResponseFile() const
{
    const auto path = irPath.get();
    return path.isEmpty() ? juce::File() : juce::File(path);
}

//==============================================================================
void PluginAudioProcessor::resetParametersToDefaults()
{
    for (auto* parameter : getParameters())
    {
        if (dynamic_cast<AutomationSlot*>(parameter) != nullptr)
            continue;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ranged->setValueNotifyingHost(ranged->getDefaultValue());
    }
}

int PluginAudioProcessor::readStoredParameterValue(const juce::ValueTree& storedParameters, const juce::String& paramId)
{
    for (const auto& child : storedParameters)
        if (child.getProperty("id").toString() == paramId)
            return settings_io::readInt(child, "value", 0);
    return 0;
}

void PluginAudioProcessor::migrateLegacyHysteresisState(const juce::ValueTree& settings, const juce::ValueTree& storedParameters)
{
    const bool legacyFlag = settings.getProperty("hysteresis", false);
    // Tone type 7 switched the waveshaper only before "hysteresisEnabled" existed; in a
    // state that has it, type 7 is kept as stored, so that a reload sounds the same.
    const bool legacyTree = ! storedParameters.getChildWithProperty("id", "hysteresisEnabled").isValid();
    const int pre = legacyTree ? readStoredParameterValue(storedParameters, "tonePreType") : 0;
    const int post = legacyTree ? readStoredParameterValue(storedParameters, "tonePostType") : 0;
    if (! legacyFlag && pre != 7 && post != 7)
        return;

    if (auto* enabled = apvts.getParameter("hysteresisEnabled"); enabled != nullptr && enabled->getValue() < 0.5f)
        enabled->setValueNotifyingHost(1.0f);

    auto switchOff = [this](const char* id)
    {
        auto* type = apvts.getParameter(id);
        if (type != nullptr && type->getValue() != 0.0f)
            type->setValueNotifyingHost(0.0f);
    };
    if (pre == 7)
        switchOff("tonePreType");
    if (post == 7)
        switchOff("tonePostType");
}

//==============================================================================
juce::AudioProcessorEditor* PluginAudioProcessor::createEditor()
{
    return new PluginProcessorEditor(*this);
}

namespace
{
// A restore hands each stored value to its parameter in normalised form, which can
// move a float a few steps. Each value is written as the one that comes back
// unchanged, so that save, restore and save again give the same bytes.
void writeValuesThatRestoreUnchanged(juce::ValueTree& parameters, const juce::AudioProcessorValueTreeState& apvts)
{
    static const juce::Identifier idId { "id" }, valueId { "value" };
    for (auto child : parameters)
    {
        const auto* parameter = apvts.getParameter(child.getProperty(idId).toString());
        if (parameter == nullptr || ! child.hasProperty(valueId))
            continue;
        float value = (float) (double) child.getProperty(valueId);
        if (! std::isfinite(value))
            continue;
        for (int step = 0; step < 8; ++step)
        {
            const float back = parameter->convertFrom0to1(parameter->convertTo0to1(value));
            if (back == value || ! std::isfinite(back))
                break;
            value = back;
        }
        child.setProperty(valueId, value, nullptr);
    }
}
} // namespace

void PluginAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    PluginStateBlob::Streams streams;
    // The gains and the link are saved as one: read once, for both.
    const bool linkOn = gainLink.load();
    streams.parameters = copyParameterStateAsPlayed(linkOn);
    writeValuesThatRestoreUnchanged(streams.parameters, apvts);

    PluginSettings settings;
    settings.oversampling = oversampling.load();
    settings.dcBlocking = dcBlocking.load();
    settings.overflowMode = overflowMode.load();
    settings.gainLink = linkOn;
    settings.autoNormalize = autoNormalize.load();
    settings.editorWidth = editorWidth.load();
    settings.editorHeight = editorHeight.load();
    settings.lastSelectedLane = lastSelectedLane.load();
    settings.pluginPresetPath = pluginPresetPath.get();
    settings.irPath = irPath.get();
    streams.settings = settings.toValueTree();

    // Lanes and slot bindings are copied under the lane lock, so a save from the
    // host's thread sees a consistent set while the message thread edits.
    {
        const dsp_core::LaneMixer::ScopedLaneLock lanes(engine.getMixer());
        streams.laneMixer = engine.getMixer().toValueTree();
        streams.mappings = automationSlots->writeMappings();
    }
    // The blend amount follows the morph parameter plus the modulators' momentary
    // output, and a restore sets it from the parameter again: the state keeps what the
    // parameter alone routes there, so an unchanged plug-in saves the same bytes while
    // modulators move the morph, and a restore gives back the bytes that were saved.
    static const juce::Identifier blendAmountKey("blendAmount");
    if (streams.laneMixer.hasProperty(blendAmountKey))
        streams.laneMixer.setProperty(blendAmountKey,
                                      engine.getMixer().getMixerMode() == dsp_core::LaneMixer::MixerMode::Scan ? 0.0
                                                                                                                : (double) params->morph.get(),
                                      nullptr);

    // A lane removed by the message thread is unbound from its slots just after the
    // removal; a save in between must not keep a binding to a lane it does not write.
    static const juce::Identifier laneIdKey("laneId");
    for (int i = streams.mappings.getNumChildren(); --i >= 0;)
        if (!streams.laneMixer.getChildWithProperty(laneIdKey, streams.mappings.getChild(i).getProperty(laneIdKey)).isValid())
            streams.mappings.removeChild(i, nullptr);
    streams.laneMixer.setProperty("editingMode", editingMode.load(), nullptr);
    if (controller != nullptr)
        streams.laneMixer.setProperty("currentPresetPath", controller->getCurrentPresetPath(), nullptr);
    PluginStateBlob::write(destData, streams);
}

void PluginAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Hosts call this from their own threads (on Linux, their UI thread rather than
    // this plug-in's message thread): everything a host can read back, parameters,
    // slots and what a save writes, is in place when it returns. Only what the
    // editor shows follows on the message thread.
    const auto streams = PluginStateBlob::read(data, sizeInBytes);

    // An edit still open never takes the restore into its step: on the message thread
    // it ends as its own step first; from another thread it ends without one once the
    // restore is done.
    const bool editsEndAfter = endOpenEditsBeforeRestore();

    // Only a usable parameter tree replaces the live one, so later saves still
    // write a valid first stream; anything else leaves the defaults.
    {
        // Both gains come from the state: the link follows neither, and a linked
        // output not yet announced would undo the restored one.
        const GainLink::ScopedOwnChanges restoring(*gainLinker);
        resetParametersToDefaults();
        if (auto clean = PluginStateBlob::sanitiseParameters(streams.parameters, parameterTreeType()); clean.isValid())
            apvts.replaceState(clean);
        gainLinker->dropPending();
    }

    if (const auto settings = PluginSettings::fromValueTree(streams.settings))
    {
        oversampling = settings->oversampling;
        dcBlocking = settings->dcBlocking;
        gainLink = settings->gainLink;
        migrateLegacyHysteresisState(streams.settings, streams.parameters);
        autoNormalize = settings->autoNormalize;
        autoNormalizeState.enabled = settings->autoNormalize;
        editorWidth = settings->editorWidth;
        editorHeight = settings->editorHeight;
        lastSelectedLane = settings->lastSelectedLane;
        pluginPresetPath = settings->pluginPresetPath;

        // What plays is what the state names: a file that cannot be loaded here
        // plays nothing, as in any other instance restoring this state; its path
        // is kept so that saving again loses nothing.
        if (! setImpulseResponseFile(settings->irPath.isEmpty() ? juce::File() : juce::File(settings->irPath)))
        {
            setImpulseResponseFile({});
            irPath = settings->irPath;
        }

        applyOversamplingIndex();
        overflowMode = settings->overflowMode;
        engine.getMixer().setEdgeMode(static_cast<dsp_core::LaneMixer::EdgeMode>(overflow::edgeModeFor(settings->overflowMode)));
        engine.getMixer().setSoftClipEnabled(overflow::softClipFor(settings->overflowMode));
        settingsBroadcaster.sendChangeMessage();
    }

    if (!streams.laneMixer.isValid())
    {
        updateGainLinkOffset();
        if (editsEndAfter)
            postEndingOfEditsReplacedByRestore();
        return;
    }

    editingMode = settings_io::readInt(streams.laneMixer, "editingMode", 1);
    restoreLanesAndSlots(streams.laneMixer, streams.laneMixer.hasType("LaneMixer"), streams.mappings);
    // Posted before what the window shows of the restore, which may select a lane.
    if (editsEndAfter)
        postEndingOfEditsReplacedByRestore();
    onMessageThread([](PluginAudioProcessor& p) { p.applyRestoredStateOnMessageThread(); });
}

void PluginAudioProcessor::restoreLanesAndSlots(const juce::ValueTree& laneTree, bool isLaneMixerTree, const juce::ValueTree& mappings)
{
    auto& mixer = engine.getMixer();
    {
        // Lanes and bindings change together: no save, slot sync or preset load
        // on another thread sees one without the other.
        const dsp_core::LaneMixer::ScopedLaneLock lanes(mixer);
        if (isLaneMixerTree)
            mixer.fromValueTree(laneTree);
        else
            mixer.importLegacyState(laneTree, editingMode == 1, settings_io::readBool(laneTree, "oddSymmetryEnabled", false));

        const auto* morph = apvts.getRawParameterValue("morph");
        const float storedMorph = morph != nullptr ? morph->load() : 0.0f;
        mixer.renderProceduralLanes(std::isfinite(storedMorph) ? juce::jlimit(0.0, 1.0, (double) storedMorph) : 0.0);

        if (controller != nullptr && laneTree.hasProperty("currentPresetPath"))
            controller->setCurrentPresetPath(laneTree.getProperty("currentPresetPath").toString());

        // Slots the state does not bind read their default, whatever a host set before.
        automationSlots->unbindAll();
        automationSlots->resetUnboundValues();
        automationSlots->restoreMappings(mappings);
        for (int kind = 0; kind < AutomationSlot::numKinds; ++kind)
            automationSlots->bindUnboundLanes(kind);
        // The host reads every value back once the restore returns.
        automationSlots->markValuesKnownToHost();
    }
    // The renderer is never waited for under the lane lock.
    engine.renderNow();
    updateGainLinkOffset();
    applyMorphToLaneMixer();
}

void PluginAudioProcessor::applyRestoredStateOnMessageThread()
{
    // The slots' names changed with their lanes.
    updateHostDisplay(ChangeDetails().withParameterInfoChanged(true));
    if (controller != nullptr)
        controller->selectLane(lastSelectedLane);
    if (onMixerModeChanged)
        onMixerModeChanged(engine.getMixer().getMixerMode());
    if (onPresetStateChanged)
        onPresetStateChanged();
}

bool PluginAudioProcessor::endOpenEditsBeforeRestore()
{
    if (dsp_core::isMessageThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        undoCoordinator.endOpenEdits();
        return false;
    }
    // Open edits live in the window and its tools: without a window there is none.
    if (! undoCoordinator.hasWindow())
        return false;
    // The message thread may be waiting for this one (a host's window thread
    // joining its loader), and a host may take its own lock in the gesture calls an
    // ending makes: nothing here waits for the message thread. The edits open now
    // are marked as replaced by the restore before it changes anything, so that
    // none of them records the restored state as its result, also when the user
    // releases it before the posted ending runs.
    undoCoordinator.markEditsReplacedByRestore();
    return true;
}

void PluginAudioProcessor::postEndingOfEditsReplacedByRestore()
{
    // Posted once the restore has set every parameter: the host's gesture calls the
    // ending makes never meet a restore still setting parameters.
    juce::MessageManager::callAsync([weak = selfReference]
    {
        if (auto* processor = weak.get())
            processor->undoCoordinator.dropEditsReplacedByRestore();
    });
}

void PluginAudioProcessor::onMessageThread(std::function<void(PluginAudioProcessor&)> fn)
{
    // Before any message manager exists there is no message thread to post to, and
    // none that could run beside this one: the step runs here.
    if (dsp_core::isMessageThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        fn(*this);
        return;
    }
    juce::MessageManager::callAsync([weak = selfReference, fn = std::move(fn)]
    {
        if (auto* processor = weak.get())
            fn(*processor);
    });
}

namespace
{
// The processor as the undo coordinator reaches it.
class ProcessorUndoTarget : public UndoTarget
{
public:
    explicit ProcessorUndoTarget(PluginAudioProcessor& p) : processor(p) {}

    Settings getUndoableSettings() const override
    {
        return { processor.getOversamplingIndex(), processor.isDCBlockingEnabled(), processor.getOverflowMode(),
                 processor.isGainLinkEnabled(), processor.isAutoEnabled() };
    }

    void restoreUndoableSettings(const Settings& s) override
    {
        processor.setDCBlockingEnabled(s.dcBlocking);
        processor.setOverflowMode(s.overflowMode);
        processor.setAutoEnabled(s.autoNormalize);
        processor.setGainLinkEnabled(s.gainLink);
        processor.setOversamplingIndex(s.oversampling);
    }

    juce::String getImpulseResponsePath() const override
    {
        const auto file = processor.getImpulseResponseFile();
        return file == juce::File() ? juce::String() : file.getFullPathName();
    }

    void restoreImpulseResponsePath(const juce::String& path) override { processor.restoreImpulseResponsePath(path); }

    juce::ValueTree copyParameterState(juce::AudioProcessorValueTreeState&) override
    {
        return processor.copyParameterStateAsPlayed(processor.isGainLinkEnabled());
    }

private:
    PluginAudioProcessor& processor;
};
} // namespace

void PluginAudioProcessor::restoreImpulseResponsePath(const juce::String& path)
{
    const auto current = getImpulseResponseFile();
    if (path == (current == juce::File() ? juce::String() : current.getFullPathName()))
        return;
    if (path.isEmpty())
        setImpulseResponseFile(juce::File());
    else if (juce::File::isAbsolutePath(path) && juce::File(path).existsAsFile())
        setImpulseResponseFile(juce::File(path));
}

void PluginAudioProcessor::setupUndoCoordinatorAfterController()
{
    undoCoordinator.registrations["main"] = { controller.get() };
    controller->onEndOpenEdits = [this] { undoCoordinator.endOpenEdits(); };
    controller->dropsGestureSteps = [this] { return undoCoordinator.isDroppingEditSteps(); };
    undoTarget = std::make_unique<ProcessorUndoTarget>(*this);
    undoCoordinator.parameters = &apvts;
    undoCoordinator.settings = undoTarget.get();
    undoCoordinator.laneMixer = &engine.getMixer();
    undoCoordinator.onSnapshotApplied = [this](const juce::String& path)
    {
        pluginPresetPath = path;
        applyMorphToLaneMixer();
        if (onMixerModeChanged)
            onMixerModeChanged(engine.getMixer().getMixerMode());
        engine.renderNow();
        announceSlotValuesToHost();
        if (onPresetStateChanged)
            onPresetStateChanged();
    };
    setupPluginPresetManager();
}

void PluginAudioProcessor::subscribeAutomationToControllerEvents()
{
    using namespace tfe::events;
    automationSubscriptions[0] = controller->subscribe<LaneAmplitudeChanged>(
        [this](const LaneAmplitudeChanged& e) { automationSlots->echo(AutomationSlot::amplitude, e.laneId, e.value); });
    automationSubscriptions[1] = controller->subscribe<LaneBlendDepthChanged>(
        [this](const LaneBlendDepthChanged& e) { automationSlots->echo(AutomationSlot::morphDepth, e.laneId, e.value); });
    automationSubscriptions[2] = controller->subscribe<LaneModulationDepthChanged>([this](const LaneModulationDepthChanged& e)
    {
        automationSlots->echo(e.slot == 0 ? AutomationSlot::modulationDepth1 : AutomationSlot::modulationDepth2, e.laneId, e.value);
    });
    automationSubscriptions[3] = controller->subscribe<LaneCountChanged>([this](const LaneCountChanged&)
    {
        syncAutomationSlots();
        announceSlotValuesToHost();
    });
}

void PluginAudioProcessor::wireMixerModeAndScanCallbacks()
{
    using Mode = dsp_core::LaneMixer::MixerMode;
    controller->getMixerMode = [this] { return engine.getMixer().getMixerMode(); };
    controller->setMixerMode = [this](Mode mode) { setMixerMode(mode); };
    controller->onLaneRemoved = [this](int laneCount)
    {
        if (laneCount != 1 || engine.getMixer().getMixerMode() != Mode::Blend)
            return;
        engine.getMixer().setMixerMode(Mode::Scan);
        applyMorphToLaneMixer();
        if (onMixerModeChanged)
            onMixerModeChanged(Mode::Scan);
    };
    controller->getMorph = [this]
    {
        auto* morph = apvts.getParameter("morph");
        return morph != nullptr ? (double) morph->convertFrom0to1(morph->getValue()) : 0.0;
    };
    controller->setMorph = [this](double value)
    {
        if (auto* morph = apvts.getParameter("morph"))
        {
            const float normalised = morph->convertTo0to1((float) value);
            if (morph->getValue() != normalised)
            {
                // A host records the jump as a change of its own.
                morph->beginChangeGesture();
                morph->setValueNotifyingHost(normalised);
                morph->endChangeGesture();
            }
        }
        applyMorphToLaneMixer();
    };
    controller->getSlotBindings = [this]
    {
        // Read once the slots follow the lanes as they are now: a step's after
        // state holds the slots a new lane was given and those a removed lane left.
        const dsp_core::LaneMixer::ScopedLaneLock lanes(engine.getMixer());
        automationSlots->syncAll();
        return automationSlots->readBindings();
    };
    controller->setSlotBindings = [this](const std::vector<transfer_function_editor::SlotBinding>& bindings)
    {
        {
            const dsp_core::LaneMixer::ScopedLaneLock lanes(engine.getMixer());
            automationSlots->restoreBindings(bindings);
        }
        onMessageThread([](PluginAudioProcessor& p) { p.updateHostDisplay(ChangeDetails().withParameterInfoChanged(true)); });
        announceSlotValuesToHost();
    };
    controller->onLaneAdded = [this](double scanPosition)
    {
        if (engine.getMixer().getMixerMode() != Mode::Scan)
            return;
        if (auto* morph = apvts.getParameter("morph"))
            morph->setValueNotifyingHost(morph->convertTo0to1((float) scanPosition));
    };
}

//==============================================================================
void PluginAudioProcessor::createAutomationSlots()
{
    automationLanes = std::make_unique<LaneMixerSlotSource>(engine.getMixer());
    automationSlots = std::make_unique<AutomationSlotBank>(*automationLanes);
    automationSlots->createSlots([this](std::unique_ptr<AutomationSlot> slot) { addParameter(slot.release()); });
}

void PluginAudioProcessor::syncAutomationSlots()
{
    bool changed = false;
    {
        // A restore on a host thread rebinds under the same lock.
        const dsp_core::LaneMixer::ScopedLaneLock lanes(engine.getMixer());
        changed = automationSlots->syncAll();
    }
    if (changed)
        onMessageThread([](PluginAudioProcessor& p) { p.updateHostDisplay(ChangeDetails().withParameterInfoChanged(true)); });
}

void PluginAudioProcessor::announceSlotValuesToHost()
{
    onMessageThread([](PluginAudioProcessor& p) { p.automationSlots->announceChangedValues(); });
}
