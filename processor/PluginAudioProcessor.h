#pragma once

#include "community/HalvikAuthStore.h"
#include "engine/SeamlessTransferFunction.h"
#include "pipeline/AudioInputFifo.h"
#include "pipeline/AudioPipeline.h"
#include "pipeline/AutoNormalizeState.h"
#include "pipeline/ModulatorDisplayRing.h"
#include "presets/PluginPresetFile.h"
#include "presets/PresetManager.h"
#include "processor/AutomationSlotBank.h"
#include "processor/GainLink.h"
#include "processor/GuardedValue.h"
#include "processor/UndoCoordinator.h"
#include "editing/ContentStore.h"
#include "editing/CurveEditorController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <atomic>
#include <functional>
#include <memory>

namespace dsp_core
{
class RestingPoller;
}

namespace dsp_core::audio_pipeline
{
class AutoRestoreStage;
class AutoSquashStage;
class BiasStage;
class DCBlockingFilter;
class DryWetMixStage;
class GainStage;
class HysteresisStage;
class ModulatorSlotStage;
class OversamplingWrapper;
class SurgeStage;
class ToneStage;
} // namespace dsp_core::audio_pipeline

// The plug-in instance the host creates.
class PluginAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener
{
public:
    PluginAudioProcessor();
    ~PluginAudioProcessor() override;

    // The parameter tree's type, fixed at construction. Loads and restores use
    // this rather than asking the live tree, which a host restoring on its own
    // thread swaps meanwhile.
    static juce::Identifier parameterTreeType() { return "PARAMETERS"; }

    const juce::String getName() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    // Bypass runs the chain with the mix at fully dry, so the output keeps the reported latency.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState& getValueTreeState() { return apvts; }
    const juce::AudioProcessorValueTreeState& getValueTreeState() const { return apvts; }

    // Every tree parameter back to its default, with host notification; automation slots keep their values.
    void resetParametersToDefaults();

    // Turns the older hysteresis switches (settings flag, tone type 7) into "hysteresisEnabled".
    void migrateLegacyHysteresisState(const juce::ValueTree& settings, const juce::ValueTree& storedParameters);
    // The "value" of the stored "PARAM" child with that id, truncated; 0 when absent.
    static int readStoredParameterValue(const juce::ValueTree& storedParameters, const juce::String& paramId);

    //==============================================================================
    // Settings (message thread). Each sends a change message through the settings broadcaster.
    int getOversamplingIndex() const { return oversampling.load(); }
    void setOversamplingIndex(int index);
    bool isDCBlockingEnabled() const { return dcBlocking.load(); }
    void setDCBlockingEnabled(bool enabled);
    // 0 "Hard", 1 "Soft", 2 "Lin", 3 "Mir", 4 "Sur"; other values act as "Hard".
    int getOverflowMode() const { return overflowMode.load(); }
    void setOverflowMode(int mode);
    bool isAutoEnabled() const { return autoNormalize.load(); }
    void setAutoEnabled(bool enabled);
    bool isGainLinkEnabled() const { return gainLink.load(); }
    void setGainLinkEnabled(bool enabled);
    // False, with the current response and path kept, when the file is refused.
    bool setImpulseResponseFile(const juce::File& file);
    juce::File getImpulseResponseFile() const;
    juce::ChangeBroadcaster& getSettingsBroadcaster() { return settingsBroadcaster; }

    // Undoable forms for the editor: each applies the value and records one named
    // step, and does nothing when the value is unchanged.
    void setOversamplingIndexWithUndo(int index);
    void setDCBlockingEnabledWithUndo(bool enabled);
    void setOverflowModeWithUndo(int mode);
    void setAutoEnabledWithUndo(bool enabled);
    void setGainLinkEnabledWithUndo(bool enabled);
    void setImpulseResponseFileWithUndo(const juce::File& file);
    // Also converts the lane amplitudes so the new mode sounds close to the old one.
    void setMixerModeWithUndo(dsp_core::LaneMixer::MixerMode mode);
    // One step for a parameter gesture the editor has already applied (normalised values).
    // A step either starts something new (a pick, a toggle, a load), which first ends
    // every edit still open, or records the end of an edit that was open itself (a
    // drag released, a wheel burst timed out), which leaves other open edits be.
    enum class StepKind { newStep, endOfEdit };
    void pushApvtsParamUndo(const juce::String& paramId, float oldValue, float newValue, const juce::String& actionName,
                            StepKind kind = StepKind::newStep);

    UndoCoordinator& getUndoCoordinator() { return undoCoordinator; }
    transfer_function_editor::Controllers::CurveEditorController* getController() { return controller.get(); }
    // Empty clears the response; a path that names no existing file keeps the current one.
    void restoreImpulseResponsePath(const juce::String& path);
    // A "PARAM" child with the current value for every tree parameter the tree lacks.
    void addMissingParameterNodes(juce::ValueTree& parameterTree) { UndoCoordinator::addMissingParameterNodes(*this, parameterTree); }
    juce::UndoManager& getUndoManager() { return undoCoordinator.undoManager; }
    // Starts a named step in the single history. A new step passes the undo
    // coordinator's door, which ends every edit still open (the window's controls,
    // the curve editor's gesture, a nudge run) as a step of its own first; the end of
    // an edit only commits a nudge run. Every step the processor or the window
    // records outside the controller starts here.
    juce::UndoManager& beginUndoStep(const juce::String& name, StepKind kind = StepKind::newStep);

    // Saved with the state; a host may copy them on its own thread while the editor assigns them.
    std::atomic<int> editorWidth { 0 }, editorHeight { 0 };
    std::atomic<int> lastSelectedLane { -1 };
    std::atomic<int> editingMode { 1 };
    GuardedValue<juce::String> pluginPresetPath;

    // Applies the oversampling index to both wrappers and reports a changed latency.
    // The audio path takes a new factor up at the start of its next block.
    void applyOversamplingIndex();

    // Sets the lane mixer's mode and routes the morph value to the scan position or blend amount.
    void setMixerMode(dsp_core::LaneMixer::MixerMode mode);

    //==============================================================================
    // clamp(value + (depth1*mod1 + depth2*mod2)*(max - min), min, max)
    double getModulatedParameterValue(const char* paramId, const char* depth1Id, const char* depth2Id, double min, double max) const;
    // The same in the log domain, for frequencies.
    double getModulatedParameterValueLog(const char* paramId, const char* depth1Id, const char* depth2Id, double min, double max) const;

    void parameterChanged(const juce::String& parameterId, float newValue) override;
    void updateGainLinkOffset();
    // The output gain the link set from another thread plays at once; the host
    // hears of it from the message thread's next timer tick.
    bool isGainLinkAnnouncePending() const { return gainLinker->isAnnouncePending(); }
    static constexpr int gainLinkAnnounceIntervalMs = 20;
    // The parameter tree as it plays (a linked output the host has not heard of yet
    // included), as the state, preset saves and undo steps keep it, with the gain
    // link as they keep it. Any thread.
    juce::ValueTree copyParameterStateAsPlayed(bool linkOn);
    void applyMorphToLaneMixer();

    //==============================================================================
    // Automation slots (message thread): 100 per kind after the tree's parameters.
    AutomationSlotBank& getAutomationSlots() { return *automationSlots; }
    static juce::String automationSlotName(int lanePosition, int kind) { return AutomationSlotBank::slotName(lanePosition, kind); }
    // Slots follow their lanes; the host learns of changed names.
    void syncAutomationSlots();
    // The host learns the slot values a load, an undo or a lane change moved
    // (posted to the message thread when called elsewhere).
    void announceSlotValuesToHost();

    //==============================================================================
    // Presets (message thread). Each load or initialisation is one undoable step;
    // a load that cannot read or decode its input changes nothing and returns false.

    // One ".tfunc" curve replaces the lanes by a single scanned lane.
    bool loadTransferFunctionFile(const juce::File& file);
    bool loadTransferFunctionData(const void* data, int size, const juce::File& file, const juce::String& name);
    // Up to 100 curves, one lane each, scanned by the morph; one bad file cancels the load.
    bool loadTransferFunctionFiles(const juce::Array<juce::File>& files);
    // Marks an existing file as the current preset without loading it.
    void setCurrentPresetPath(const juce::File& file);

    void initializePreset();
    // A whole-plug-in preset; name labels the step (the file's name when empty).
    bool loadPluginPresetData(const void* data, int size, const juce::File& file, const juce::String& name);
    // The bytes of a ".qvxpreset" of the current state; left empty when encoding fails.
    // An existing target keeps its creation time; a new one gets createdAt, or the
    // clock's time when that is empty.
    void savePluginPresetData(juce::MemoryBlock& out, const juce::File& target, const juce::String& createdAt = {});

    Service::PresetManager& getTransferFunctionPresetManager() { return *transferFunctionPresetManager; }
    Service::PresetManager& getPluginPresetManager() { return *pluginPresetManager; }
    // Where impulse responses embedded in presets are kept, one folder per content hash.
    static juce::File getImpulseResponseCacheFolder();

    // The modulators' scaled outputs and amounts of the last block (read by the editor).
    double getModulationSignal(int slot) const { return modulationSignal[(size_t) slot].load(std::memory_order_relaxed); }
    double getModulatorAmount(int slot) const { return modulatorAmount[(size_t) slot].load(std::memory_order_relaxed); }

    double getHostBpm() const { return hostBpm; }
    double getHostPpqPosition() const { return hostPpqPosition; }
    bool isHostPlaying() const { return hostIsPlaying; }
    bool isOutputCrossfadePending() const { return crossfadePending; }

    Service::HalvikAuthStore* getAuthStore() { return authStore.get(); }
    dsp_core::audio_pipeline::AudioInputFifo& getInputFifo() { return inputFifo; }
    dsp_core::SeamlessTransferFunction& getEngine() { return engine; }
    dsp_core::audio_pipeline::AudioPipeline& getPipeline() { return pipeline; }
    const dsp_core::audio_pipeline::ModulatorDisplayRing& getDisplayRing(int slot) const { return displayRings[(size_t) slot]; }

    // The stages the block driver sets; valid for the processor's whole life.
    struct Stages
    {
        dsp_core::audio_pipeline::DryWetMixStage* dryWet = nullptr;
        dsp_core::audio_pipeline::OversamplingWrapper* oversampling = nullptr;
        dsp_core::audio_pipeline::GainStage* inputGain = nullptr;
        dsp_core::audio_pipeline::GainStage* outputGain = nullptr;
        dsp_core::audio_pipeline::DCBlockingFilter* dcBlock = nullptr;
        dsp_core::audio_pipeline::HysteresisStage* hysteresis = nullptr;
        dsp_core::audio_pipeline::SurgeStage* surge = nullptr;
        dsp_core::audio_pipeline::BiasStage* bias = nullptr;
        std::array<dsp_core::audio_pipeline::ToneStage*, 2> tone {}; // pre, post
        dsp_core::audio_pipeline::AutoSquashStage* autoSquash = nullptr;
        dsp_core::audio_pipeline::AutoRestoreStage* autoRestore = nullptr;
        std::array<dsp_core::audio_pipeline::ModulatorSlotStage*, 2> modulator {};
    };
    const Stages& getStages() const { return stages; }

    std::function<void()> onPresetStateChanged;
    std::function<void(dsp_core::LaneMixer::MixerMode)> onMixerModeChanged;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // A cached parameter value: non-finite values read as the default, others are clamped to the range;
    // an unknown id reads as 0.
    struct ParamRef
    {
        std::atomic<float>* value = nullptr;
        float defaultValue = 0.0f, minValue = 0.0f, maxValue = 1.0f;

        float get() const
        {
            if (value == nullptr)
                return defaultValue;
            const float v = value->load(std::memory_order_relaxed);
            return std::isfinite(v) ? juce::jlimit(minValue, maxValue, v) : defaultValue;
        }
    };
    ParamRef paramRef(const char* paramId) const;
    struct Params;

    double modulated(const ParamRef& p, const ParamRef& d1, const ParamRef& d2, double min, double max) const;
    double modulatedLog(const ParamRef& p, const ParamRef& d1, const ParamRef& d2, double min, double max) const;

    void readTransport();
    template <typename Sample>
    void copySidechainInput(juce::AudioBuffer<Sample>& hostBuffer, int start, int length);
    void processDoubleBlock(juce::AudioBuffer<double>& block);
    void updateDspFromParameters();
    void updateModulatorSlot(int k);
    void buildPipeline();
    void routeMorph(double value);

    void createAutomationSlots();
    // The lanes and the slot bindings of a restored state, on the restoring thread.
    void restoreLanesAndSlots(const juce::ValueTree& laneTree, bool isLaneMixerTree, const juce::ValueTree& mappings);
    // What the editor and the host's parameter titles follow, on the message thread.
    void applyRestoredStateOnMessageThread();
    // Runs fn now on the message thread, else posts it (dropped if the processor is gone by then).
    void onMessageThread(std::function<void(PluginAudioProcessor&)> fn);
    void setupUndoCoordinatorAfterController();
    void subscribeAutomationToControllerEvents();
    void wireMixerModeAndScanCallbacks();

    void setupTransferFunctionManagers();
    void setupPluginPresetManager();
    void encodeCurrentTransferFunction(juce::MemoryBlock& out, const juce::File& target);
    bool restoreTransferFunctionWithUndo(const void* data, int size, const juce::File& file);
    bool restoreTransferFunctionData(const void* data, int size);
    bool applyTransferFunctionTree(const juce::ValueTree& tree);
    void notifyTransferFunctionRestored();
    void notifyLoadFinished();
    void applyCommonPresetReset();
    void enterScanMode();
    void adoptLoadedLanes(const juce::String& curvePath, const juce::String& stepName);
    void applyPresetImpulseResponse(const Service::PluginPresetFile::ReadResult& r);
    Service::PluginPresetFile::ImpulseResponseInfo makePresetImpulseResponse(const juce::String& path) const;
    // Ends every open edit before a host's restore changes the state under it, on the
    // message thread. From a host's own thread (with a window open) it marks them as
    // replaced by the restore and returns true: the restore then posts their ending
    // (without steps) once it is done.
    bool endOpenEditsBeforeRestore();
    void postEndingOfEditsReplacedByRestore();
    CompositeSnapshot captureForUndo(const juce::String& description, const juce::String& presetPath);
    // Records the step from before to the current state into the open transaction, unless nothing changed.
    void recordCompositeStep(CompositeSnapshot before, const juce::String& stepName, const juce::String& presetPath);

    //==============================================================================
    // Construction order matters: members are destroyed in reverse.
    UndoCoordinator undoCoordinator;
    std::unique_ptr<transfer_function_editor::ContentStore> contentStore;
    juce::AudioProcessorValueTreeState apvts;

    std::atomic<int> oversampling { 0 };
    std::atomic<bool> dcBlocking { true };
    std::atomic<int> overflowMode { 0 };
    std::atomic<bool> gainLink { false };
    std::atomic<bool> autoNormalize { false };
    GuardedValue<juce::String> irPath;
    juce::ChangeBroadcaster settingsBroadcaster;

    dsp_core::SeamlessTransferFunction engine;
    std::unique_ptr<Service::PresetManager> transferFunctionPresetManager;
    std::unique_ptr<Service::PresetManager> pluginPresetManager;
    std::unique_ptr<Service::HalvikAuthStore> authStore;
    std::unique_ptr<transfer_function_editor::Controllers::CurveEditorController> controller;
    std::unique_ptr<UndoTarget> undoTarget;

    // What the stages point at outlives the pipeline.
    dsp_core::audio_pipeline::AutoNormalizeState autoNormalizeState;
    std::array<double, 2> modulatorOutput { 0.0, 0.0 };
    std::array<dsp_core::audio_pipeline::ModulatorDisplayRing, 2> displayRings;
    dsp_core::audio_pipeline::AudioInputFifo inputFifo;
    juce::AudioBuffer<double> sidechainBuffer;

    dsp_core::audio_pipeline::AudioPipeline pipeline;
    Stages stages;
    std::unique_ptr<Params> params;

    std::array<std::atomic<double>, 2> modulationSignal { 0.0, 0.0 };
    std::array<std::atomic<double>, 2> modulatorAmount { 0.0, 0.0 };

    std::unique_ptr<GainLink> gainLinker;

    std::atomic<float>* morphValue = nullptr;
    double lastMorphSent = -1.0;

    double hostBpm = 120.0;
    double hostPpqPosition = 0.0;
    bool hostIsPlaying = false;

    juce::AudioBuffer<double> workBuffer;
    std::array<int, 2> envInputChoice { 0, 0 };
    juce::AudioBuffer<double> crossfadeBuffer;
    bool crossfadePending = true;
    bool bypassed = false;
    int preparedBlockSize = 0;
    int preparedMainChannels = 0;
    double preparedSampleRate = 0.0;

    std::unique_ptr<AutomationLaneSource> automationLanes;
    std::unique_ptr<AutomationSlotBank> automationSlots;
    std::array<tfe::SubscriptionToken, 4> automationSubscriptions;

    // Tells the host of linked output gains set off the message thread.
    std::unique_ptr<dsp_core::RestingPoller> gainLinkAnnouncer;

    // Taken once at construction, so that copies made on other threads only share it.
    juce::WeakReference<PluginAudioProcessor> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PluginAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginAudioProcessor)
};
