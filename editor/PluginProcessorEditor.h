#pragma once

#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "browser/views/PresetBrowserPanel.h"
#include "community/CommunityBrowserSource.h"
#include "community/CommunityCatalogStore.h"
#include "community/HalvikAuthStore.h"
#include "community/HalvikCommunityClient.h"
#include "curve_editor/HalvikSkiGameOverlay.h"
#include "curve_editor/TransferFunctionPanel.h"
#include "editor/EditorStyles.h"
#include "editor/InputMeter.h"
#include "editor/UpdateChecker.h"
#include "community/dialogs/UpdateCheckDialog.h"
#include "editing/EventEmitter.h"
#include "panels/HorizontalStrip.h"
#include "panels/HysteresisLoopVisualizer.h"
#include "widgets/IconButton.h"
#include "widgets/InlineComboBox.h"
#include "widgets/Rotary3DKnob.h"
#include "widgets/WaveformVisualizer.h"
#include "widgets/TooltipDisplayPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class PluginAudioProcessor;

namespace dsp_core::audio_pipeline
{
class AudioInputFifo;
}

namespace transfer_function_editor
{
class PresetTool;
namespace Controllers
{
class CurveEditorController;
}
} // namespace transfer_function_editor

// The plug-in's window: the top row, the curve area and the bottom block with its
// status line. Built in a fixed order, refreshed by a 16 ms timer, and taken apart
// in the reverse order, every callback into it cleared before its members go.
// Message thread only.
class PluginProcessorEditor : public juce::AudioProcessorEditor,
                              public juce::KeyListener,
                              public juce::FileDragAndDropTarget,
                              public juce::ChangeListener,
                              public juce::Timer
{
public:
    static constexpr int defaultSize = 550;
    static constexpr int minWidth = 500, maxWidth = 1600, minHeight = 500, maxHeight = 2000;
    static constexpr int topRowHeight = 32;
    static constexpr int bottomBlockHeight = 58;
    static constexpr int timerPeriodMs = 16;

    // Turns one drag of a parameter's control into one named undo step.
    class ApvtsParamDragListener : public juce::Slider::Listener
    {
    public:
        ApvtsParamDragListener(PluginProcessorEditor& owner, juce::String parameterId, juce::String actionName);
        ~ApvtsParamDragListener() override;

        void sliderValueChanged(juce::Slider*) override {}
        void sliderDragStarted(juce::Slider*) override;
        void sliderDragEnded(juce::Slider*) override;

        const juce::String& getActionName() const noexcept { return actionName; }

    private:
        PluginProcessorEditor& owner;
        juce::String parameterId, actionName;
        float startValue = 0.0f;
        bool dragging = false;
    };

    explicit PluginProcessorEditor(PluginAudioProcessor& processor);
    ~PluginProcessorEditor() override;

    // Window.
    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    // Keys and change messages.
    using juce::AudioProcessorEditor::keyPressed;
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // File drops (taken by a later part of the window; refused until then).
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // The periodic display update.
    void timerCallback() override;

    // Display feed: the engine calls this after each new table (also run by tests).
    void handleVisualizerUpdate();
    void refreshCurveDisplaySources();
    void refreshHysteresisLoop();

    // Gestures on the curve area.
    void beginMorphDrag();
    void dragMorph(float delta);
    void endMorphDrag();
    void beginBiasDrag();
    void dragBias(double bias);
    void resetBias();
    void endBiasDrag();

    // Theme: restyles every themed part after a theme change.
    void applyThemeToEditor();
    void restyleRows();
    void restyleChipsAndPanels();

    juce::String getStatusLineText() const;
    void refreshUndoButtons();

    // Parts, for the window's owner and its tests.
    PluginAudioProcessor& getProcessor() noexcept { return audioProcessor; }
    transfer_function_editor::TransferFunctionPanel* getCurveArea() const noexcept { return transferFunctionPanel.get(); }
    transfer_function_editor::HalvikSkiGameOverlay* getSkiGameOverlay() const noexcept { return skiGameOverlay.get(); }
    ui_core::Rotary3DKnob* getMorphKnob() const noexcept { return morphKnob; }
    ui_panels::HorizontalStrip* getTopStrip() const noexcept { return topStrip.get(); }
    ui_core::IconButton* getUndoButton() const noexcept { return undoButton; }
    ui_core::IconButton* getRedoButton() const noexcept { return redoButton; }
    ui_core::IconButton* getMenuButton() const noexcept { return menuButton; }
    ui_core::InlineComboBox* getOversamplingCombo() const noexcept { return oversamplingCombo; }
    Gui::PresetPanel* getPresetBar() const noexcept { return presetPanel; }
    ui_core::TooltipDisplayPanel* getStatusLine() const noexcept { return tooltipPanel.get(); }
    const InputMeter& getInputMeter() const noexcept { return inputMeter; }
    bool isConstructionComplete() const noexcept { return constructionComplete; }
    int getLoopComputeCount() const noexcept { return loopComputeCount; }
    int getDisplaySourceRefreshCount() const noexcept { return displaySourceRefreshCount; }
    juce::Rectangle<int> getBottomBlockBounds() const;
    // The logo menu, the theme overlay and the update check, for the window's tests.
    juce::Component* getLogoMenu() const noexcept { return logoMenu.get(); }
    bool isLogoMenuOpen() const noexcept { return logoMenuOpen; }
    ui_core::ThemeOverlayPanel* getThemeOverlay() const noexcept { return themeOverlay.get(); }
    UpdateCheckOverlay* getUpdateOverlay() const noexcept { return updateOverlay.get(); }
    bool isUpdateCheckRunning() const noexcept { return updateCheckThread != nullptr && updateCheckThread->isThreadRunning(); }
    void checkForUpdates();
    void handleUpdateCheckResult(const juce::String& text, const juce::String& current);
    // Every themed part with the style its maker gives now, as (component, matches) pairs.
    std::vector<std::pair<juce::Component*, bool>> checkThemedStyles() const;

    // Preset library and the two browsers (top level: kind 0, lane: kind 1).
    Service::LocalBrowserSource* getPresetLibrary() const noexcept { return presetLibrary.get(); }
    Service::PresetBrowserController* getTopLevelBrowserController() const noexcept { return topLevelBrowserController.get(); }
    Service::PresetBrowserController* getLaneBrowserController() const noexcept { return laneBrowserController.get(); }
    Service::HalvikCommunityClient* getCommunityClient() const noexcept { return communityClient.get(); }
    Service::CommunityCatalogStore* getCatalogStore() const noexcept { return catalogStore.get(); }
    void loadTopLevelPreviewBytes(const juce::MemoryBlock& bytes, const Service::BrowserItem& item);
    bool loadCurveBytesIntoSelectedLane(const void* data, int size, const juce::String& sourcePath);
    void applyLanePresetFileInfo(const juce::File& file);
    void refreshPresetBar();
    juce::Rectangle<int> computeTopLevelBrowserBounds() const;
    void stepLaneBrowserSelection(int delta);
    void requestUpload(Service::PresetBrowserController& browser, Gui::PresetBrowserPanel* panel);
    Gui::PresetBrowserPanel* getTopLevelBrowserPanel() const noexcept { return topLevelBrowserPanel.get(); }
    Gui::PresetBrowserPanel* getLaneBrowserPanel() const noexcept { return laneBrowserPanel.get(); }

private:
    friend class ApvtsParamDragListener;

    // Construction steps, in the order the constructor runs them.
    void buildPresetLibraryIndex();
    void createTopPanel();
    void createTransferFunctionPanel();
    void createSettingsPanel();
    void createOverlaysAndTooltip();
    void wireCallbacks();

    void wireToolCoordinator();
    void wireTransferFunctionMixerPanel();
    void wireDialEditCardCallbacks();
    void onOversamplingChosen(int itemId);
    void onUndoStateChanged(bool canUndo, bool canRedo, const juce::String& undoText, const juce::String& redoText);
    void onLaneSelected(int index);
    void onToolChanged(transfer_function_editor::EditingTool tool);
    void closeLaneBrowserLater();
    void updateInputMeterOnCurve();
    void stopOwnedWorkers();
    void showLogoMenu();
    void closeLogoMenu();
    void closeLogoMenuOnOutsideClick();
    void layoutMenuAndOverlays();
    void showThemeOverlay();
    void closeThemeOverlay();
    void showUpdateOverlay();
    void dismissUpdateOverlay();

    void buildHalvikCommunityClient();
    void wireTopLevelBrowserController();
    void wireLaneBrowserController();
    std::unique_ptr<Service::PresetBrowserController> makeBrowserController(int kind, Service::CommunityBrowserSource* source);
    void releaseBrowsersAndCommunity();
    void wireBrowserOpeners();
    void layoutTopLevelBrowser();
    void restyleBrowsers();
    transfer_function_editor::PresetTool* getActivePresetTool() const;
    void ensureTopLevelBrowserOverlay();
    void hideTopLevelBrowserOverlay();
    void ensureLaneBrowserOverlay();
    void hideLaneBrowserOverlay();

    // One record per themed component: how to restyle it and whether it has its maker's style.
    struct ThemedPart
    {
        juce::Component::SafePointer<juce::Component> component;
        std::function<void()> restyle;
        std::function<bool()> matches;
    };
    // Styles the widget with its maker now and registers it for every later restyle.
    template <typename Widget, typename Maker>
    Widget* themed(Widget* widget, Maker maker)
    {
        widget->setStyle(maker());
        juce::Component::SafePointer<juce::Component> safe(widget);
        themedParts.push_back({ safe,
                                [safe, maker]
                                {
                                    if (auto* w = dynamic_cast<Widget*>(safe.getComponent()))
                                        w->setStyle(maker());
                                },
                                [safe, maker]
                                {
                                    auto* w = dynamic_cast<Widget*>(safe.getComponent());
                                    return w != nullptr && sameStyle(w->getStyle(), maker());
                                } });
        return widget;
    }

    bool constructionComplete = false;
    PluginAudioProcessor& audioProcessor;
    dsp_core::audio_pipeline::AudioInputFifo* inputTap = nullptr;
    InputMeter inputMeter;
    double inputLevelShown = -1.0;
    transfer_function_editor::Controllers::CurveEditorController& controller;
    int storedWidth = 0, storedHeight = 0;

    std::unique_ptr<transfer_function_editor::TransferFunctionPanel> transferFunctionPanel;
    std::unique_ptr<ui_panels::HorizontalStrip> topStrip;
    ui_core::IconButton* undoButton = nullptr;
    ui_core::IconButton* redoButton = nullptr;
    ui_core::IconButton* menuButton = nullptr;
    Gui::PresetPanel* presetPanel = nullptr;
    ui_core::InlineComboBox* oversamplingCombo = nullptr;

    std::unique_ptr<qvx::HysteresisLoopVisualizer> hysteresisLoopVisualizer;
    double hysteresisWidthShown = 0.0;
    bool hysteresisLoopShown = false;
    std::int64_t hysteresisTableVersion = -1;
    const double* displayTableShown = nullptr;

    ui_core::Rotary3DKnob* morphKnob = nullptr;
    std::unique_ptr<ApvtsParamDragListener> morphDragListener;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> morphAttachment;
    float morphDragStart = 0.0f, biasDragStart = 0.0f;
    bool biasResetPending = false;
    bool morphGestureOpen = false, biasGestureOpen = false;

    std::unique_ptr<ui_core::TooltipDisplayPanel> tooltipPanel;
    std::unique_ptr<transfer_function_editor::HalvikSkiGameOverlay> skiGameOverlay;
    ThemeValues themeEditValues;
    bool fileDragHover = false;
    std::unique_ptr<ui_core::ThemeOverlayPanel> themeOverlay;
    std::unique_ptr<juce::Component> logoMenu;
    bool logoMenuOpen = false;
    std::unique_ptr<UpdateCheckOverlay> updateOverlay;
    std::unique_ptr<update_check::UpdateCheckThread> updateCheckThread;

    std::vector<ThemedPart> themedParts;
    int loopComputeCount = 0;
    int displaySourceRefreshCount = 0;

    std::unique_ptr<Service::LocalBrowserSource> presetLibrary;
    std::unique_ptr<Service::HalvikCommunityClient> communityClient;
    Service::HalvikAuthStore* authStore = nullptr;
    std::unique_ptr<Service::CommunityCatalogStore> catalogStore;
    std::unique_ptr<Service::CommunityBrowserSource> topLevelBrowserSource, laneBrowserSource;
    std::unique_ptr<Service::PresetBrowserController> topLevelBrowserController, laneBrowserController;
    std::unique_ptr<Gui::PresetBrowserPanel> topLevelBrowserPanel, laneBrowserPanel;
    bool switchingBrowserOverlay = false;
    bool lastTopLevelLoadSucceeded = false;  // the browser item's texts apply only after a load that worked

    tfe::SubscriptionToken undoStateSubscription;
    tfe::SubscriptionToken laneSelectionSubscription;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PluginProcessorEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessorEditor)
};

// The library's reader: the metadata of a full patch or curve file; the empty record
// (lane count and mixer mode -1) for anything else or a file that cannot be read.
Service::BrowserMetadata readLibraryMetadata(const juce::File& file);
