#pragma once

#include "browser/LocalBrowserSource.h"
#include "browser/PresetBrowserController.h"
#include "browser/views/PresetBrowserPanel.h"
#include "community/CommunityBrowserSource.h"
#include "community/CommunityCatalogStore.h"
#include "community/HalvikAuthStore.h"
#include "community/HalvikCommunityClient.h"
#include "community/dialogs/DeviceAuthDialog.h"
#include "community/dialogs/ManageAccountDialog.h"
#include "curve_editor/HalvikSkiGameOverlay.h"
#include "curve_editor/TransferFunctionPanel.h"
#include "editor/EditorStyles.h"
#include "editor/InputMeter.h"
#include "editor/PointerTracker.h"
#include "editor/UpdateChecker.h"
#include "community/dialogs/UpdateCheckDialog.h"
#include "editing/EventEmitter.h"
#include "panels/CharacterControlsPanel.h"
#include "panels/CharacterOptionsPanel.h"
#include "panels/ComboBoxAttachments.h"
#include "panels/DialValueEditCard.h"
#include "panels/HorizontalStrip.h"
#include "panels/HysteresisLoopVisualizer.h"
#include "panels/IRPresetPillbox.h"
#include "panels/MixerControlsPanel.h"
#include "panels/ModulatorAmountPanel.h"
#include "panels/ModulatorSlotPanel.h"
#include "panels/OptionsRow.h"
#include "panels/ToneControlsPanel.h"
#include "panels/ToneOptionsPanel.h"
#include "presets/PresetPanel.h"
#include "widgets/Chips.h"
#include "widgets/DisplayTick.h"
#include "widgets/ComboBoxPopupLookAndFeel.h"
#include "widgets/MixerDisplay.h"
#include "widgets/MixerIndicatorPillbox.h"
#include "widgets/MultiLayerLogoButton.h"
#include "widgets/TextButton.h"
#include "widgets/TogglePillbox.h"
#include "widgets/IconButton.h"
#include "widgets/InlineComboBox.h"
#include "widgets/Rotary3DKnob.h"
#include "widgets/WaveformVisualizer.h"
#include "widgets/TooltipDisplayPanel.h"
#include "pipeline/ModulatorDisplayRing.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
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
// status line. Built in a fixed order, refreshed every 16 ms on the window's display
// refresh, and taken apart in the reverse order, every callback into it cleared
// before its members go.
// Message thread only.
class PluginProcessorEditor : public juce::AudioProcessorEditor,
                              public juce::KeyListener,
                              public juce::FileDragAndDropTarget,
                              public juce::ChangeListener
{
public:
    static constexpr int defaultSize = 550;
    static constexpr int minWidth = 500, maxWidth = 1600, minHeight = 500, maxHeight = 2000;
    static constexpr int topRowHeight = 32;
    static constexpr int bottomBlockHeight = 58;
    static constexpr int timerPeriodMs = 16;
    static constexpr int noOptionsPage = 255;
    static constexpr int optionsPageHeight = 44;

    // Which tone filter a tone widget edits.
    enum ToneSide : int
    {
        pre = 0,
        post = 1
    };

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
        // Listens to the slider until this listener or the slider goes.
        void attachTo(juce::Slider& slider);

    private:
        PluginProcessorEditor& owner;
        juce::Component::SafePointer<juce::Slider> attached;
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
    // Whether the top-level or the lane browser is open over the window.
    bool isBrowserOverlayOpen() const noexcept;
    // Ends every edit still open on a control of the window (undo, redo, closing).
    void closeOpenGestures();
    void closeWindowEdits();
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // File drops: curve presets load from where they lie, full patches are copied into the user folder and loaded.
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // The periodic display update, every timerPeriodMs while the window lives.
    void timerCallback();
    // Stops or restarts the periodic update (tests drive it by hand).
    ui_core::DisplayTick& getDisplayTick() noexcept { return *displayTick; }

    // Display feed: the engine calls this after each new table (also run by tests).
    void handleVisualizerUpdate();
    void refreshCurveDisplaySources();
    void refreshHysteresisLoop();
    void updateSettingsOnTick();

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

    // Settings panel: tone sides, options pages and the settings that are not parameters.
    void bindToneOptionsPanel(ToneSide side);
    void bindToneDials(ToneSide side, int type);
    void setToneDialSide(ToneSide side);
    void handleToneChipClick(ToneSide side);
    void updateToneChipHighlights();
    void updateToneChipActiveFlags();
    void setToneTypeWithUndo(ToneSide side, int type);
    int getToneType(ToneSide side) const;
    void handleSlotChipClick(int slot, int page);
    void refreshSlotChip(int slot);
    void setOpenOptionsPage(int page);
    int getOpenOptionsPage() const noexcept { return openOptionsPage; }
    ToneSide getToneOptionsSide() const noexcept { return toneOptionsSide; }
    ToneSide getToneDialSide() const noexcept { return toneDialSide; }
    void syncHysteresisControls();
    void syncSettingsControls();
    void onOverflowModeChosen(int itemId);
    void toggleHysteresis();

    // Chip menus: the items, and what a picked item does.
    juce::PopupMenu buildSlotChipMenu(int slot) const;
    juce::PopupMenu buildToneChipMenu(ToneSide side) const;
    void showSlotChipContextMenu(int slot, const juce::MouseEvent&);
    void showToneChipContextMenu(ToneSide side, const juce::MouseEvent&);
    void handleSlotChipMenuResult(int slot, int result);
    void handleToneChipMenuResult(ToneSide side, int result);
    void setSlotTypeWithUndo(int slot, int type);
    void setSlotSourceWithUndo(int slot, int index, const juce::String& label);
    void clearSlotDestinations(int slot);
    int getSlotSourceIndex(int slot) const;
    void refreshSlotChipActive(int slot);

    // Depth rings and the active modulator slot.
    void bindModDepthRings(int slot);
    void updateModulationSlotHighlight();
    int getActiveModulatorSlot() const;
    int getRingSlot() const noexcept { return ringSlot; }
    void updateModulatorShapeOverlay();
    void updateToneOverlayVisibility();

    // Modulated values on the knobs, and the modulator shape of the slot in focus on the curve
    // view: the LFO's cycle (overlay 300) or the envelope's recent history (overlay 200).
    static constexpr int envelopeOverlayId = 200, lfoOverlayId = 300, lfoShapeTableSize = 256;
    void updateModulatedValueIndicators();
    void showModulatedKnobValues(double m1, double m2);
    void updateActiveSlotOverlay();
    void updateLfoShapeTable(int slot);
    void refreshModulatorDisplaySources();
    const std::array<double, lfoShapeTableSize>& getLfoShapeTable(int slot) const noexcept
    {
        return modulatorShapes[(size_t) slot].lfoTable;
    }
    std::uint64_t getLfoShapeTableVersion(int slot) const noexcept { return modulatorShapes[(size_t) slot].lfoTableVersion; }

    // The tone filter's response (overlay 100): the inputs of the last computation.
    static constexpr int toneOverlayId = 100;
    struct ToneResponseInputs
    {
        int type = 0;
        double cutoff = 3000.0, resonance = 0.0, gain = 0.0, fat = 0.0, shelfRatio = 0.0625, q = 1.0, mix = 1.0,
               sampleRate = 48000.0;
        const double* irCurve = nullptr;
        juce::String irPath;
    };
    // Recomputes when an input changed; true when it did.
    bool updateToneResponseCurve();
    ToneSide getToneResponseSide() const;
    static void computeToneResponse(const ToneResponseInputs& in, const double* frequencies, double* out, int count);
    const std::array<double, 1024>& getToneResponse() const noexcept { return toneResponseDb; }
    int getToneResponseComputeCount() const noexcept { return toneResponseComputeCount; }

    // Hover pop-ups and outside clicks; the pointer is read through one seam.
    struct PointerState
    {
        juce::Point<float> screenPosition;
        bool buttonsDown = false;
        juce::Component* dragged = nullptr;
        bool overWindow = true; // false: the pointer is elsewhere and screenPosition is stale
    };
    std::function<PointerState()> pointerSource; // empty: the window's own mouse events
    PointerState readPointer() const;
    // The pointer for the widgets that ask where it is: nothing while it is away from the window.
    std::optional<juce::Point<float>> pointerPositionOverWindow() const;
    bool pointerIsOver(const juce::Component& component) const;
    bool knobIsBusy(const ui_core::Rotary3DKnob& knob) const;
    void updateHoverPopups();
    void updateToneDialPopup();
    void updateSlotAmountPopups();
    void updateCharacterDialPopup();
    void dismissSlotPageOnOutsideClick();
    void updateLogoHoldGame();
    void showMixerControls();

    // The value card of the modulatable knobs.
    void openDialEditCard(ui_core::Rotary3DKnob& knob, const juce::String& valueId, const juce::String& depth1Id,
                          const juce::String& depth2Id, const juce::String& title);
    ui_components::DialValueEditCard* getDialEditCard() const noexcept { return dialEditCard.get(); }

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

    // Settings panel parts, for tests.
    ui_core::MultiLayerLogoButton* getLogoButton() const noexcept { return logoButton.get(); }
    ui_panels::HorizontalStrip* getSettingsStrip() const noexcept { return settingsStrip.get(); }
    ui_core::ModSourceChip* getSlotChip(int slot) const noexcept { return slotChips[(size_t) slot]; }
    ui_core::ToneChip* getToneChip(ToneSide side) const noexcept { return toneChips[(size_t) side]; }
    ui_core::ToneChip* getCharacterChip() const noexcept { return characterChip; }
    ui_panels::ToneControlsPanel* getToneControlsPanel() const noexcept { return toneControlsPanel.get(); }
    ui_panels::ModulatorAmountPanel* getSlotAmountPanel(int slot) const noexcept { return slotAmountPanels[(size_t) slot].get(); }
    ui_panels::CharacterControlsPanel* getCharacterControlsPanel() const noexcept { return characterControlsPanel.get(); }
    ui_panels::ModulatorSlotPanel* getSlotPanel(int slot) const noexcept { return slotBindings[(size_t) slot].panel.get(); }
    ui_panels::ToneOptionsPanel* getToneOptionsPanel() const noexcept { return toneOptionsPanel.get(); }
    ui_panels::CharacterOptionsPanel* getCharacterOptionsPanel() const noexcept { return characterOptionsPanel.get(); }
    ui_panels::OptionsRow* getOptionsRow() const noexcept { return optionsRow.get(); }
    ui_core::MixerDisplay* getMixerDisplay() const noexcept { return mixerDisplay; }
    ui_panels::MixerControlsPanel* getMixerControlsPanel() const noexcept { return mixerControlsPanel.get(); }
    ui_core::IconButton* getGainLinkButton() const noexcept { return gainLinkButton; }
    ui_core::TextButton* getNormButton() const noexcept { return normButton; }
    ui_core::MixerIndicatorPillbox* getMixerIndicator() const noexcept { return mixerIndicator.get(); }
    ui_core::TogglePillbox* getDcPill() const noexcept { return dcPill.get(); }
    int getSettingsChipWidth() const noexcept { return settingsChipWidth; }
    // Impulse responses: the pillbox on the tone options page and the loaded file's curve.
    struct IRChooserRequest
    {
        juce::String title;
        juce::File startFolder;
        juce::String filePattern;
    };
    // Opens a file chooser and later answers with the chosen file, or an empty file when
    // cancelled. Empty: the system's chooser (zenity or kdialog when installed); tests answer.
    std::function<void(const IRChooserRequest&, std::function<void(const juce::File&)>)> irChooserLauncher;
    void openIRFileChooser();
    void stepFactoryImpulseResponse(int direction);
    void refreshIRPillboxText();
    void updateImpulseResponseCurve(const juce::String& path);
    QVX::IR::IRPresetPillbox* getIRPillbox() const noexcept { return irPillbox.get(); }
    const std::vector<double>& getImpulseResponseCurve() const noexcept { return irMagnitudeDb; }
    bool isImpulseResponseCurvePending() const noexcept { return irCurvePending; }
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

    // Preset stepping, curve preset saving and the resync after preset loads, undo and redo.
    void wirePresetPanelNavCallbacks(Gui::PresetPanel& bar);
    bool stepTopLevelBrowser(int delta);
    void stepThroughAllPresets(int delta);
    void stepLanePreset(int direction);
    void wirePresetToolCallbacks();
    void wirePresetToolSaveCallback(transfer_function_editor::PresetTool& tool);
    bool saveLaneCurveToFile(int laneIndex, const juce::File& file);
    void refreshPresetToolName();
    void resyncPresetState();
    void toggleBrowser(bool lane);
    // The init buttons of the preset bar and the browser: the init state as one undoable
    // step, and an open preset browser closes as after any other choice of preset.
    void initializePresetFromButton();
    // The curve save dialog; empty: the system's own. Tests answer through it.
    Gui::PresetPanel::SaveDialogLauncher curveSaveDialogLauncher;

    // Drops: the folder a dropped full patch is copied into (created), empty for none;
    // the import of dropped full patches, returning what went wrong, one line per file.
    juce::String getDropImportFolder(const juce::String& path);
    juce::StringArray importDroppedPresets(const juce::StringArray& paths);
    bool isFileDragHovering() const noexcept { return fileDragHover; }

    // A notice shown in the status line for a few seconds (drops, curve saves).
    void showStatusNotice(const juce::String& text);
    juce::String getStatusNotice() const;
    // Sign-in and the account dialog. The continuation runs only after a sign-in that worked.
    void launchDeviceAuthThen(std::function<void()> continuation);
    void fetchProfileAndUpdateUI();
    void handleProfileResult(const Service::ProfileResult& result);
    Gui::DeviceAuthOverlay* getDeviceAuthOverlay() const noexcept { return deviceAuthOverlay.get(); }
    ManageAccountOverlay* getManageAccountOverlay() const noexcept { return manageAccountOverlay.get(); }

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

    // Settings panel construction and binding.
    using SliderAttachmentPtr = std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>;
    using DragListenerPtr = std::unique_ptr<ApvtsParamDragListener>;
    using ParameterListenerPtr = std::unique_ptr<juce::ParameterAttachment>;
    void createSettingsChips();
    void createDialPopups();
    void createOptionsPages();
    void createMixerControls();
    void bindKnob(ui_core::Rotary3DKnob& knob, const juce::String& id, const juce::String& label,
                  SliderAttachmentPtr& attachment, DragListenerPtr& listener);
    void unbindKnob(ui_core::Rotary3DKnob& knob, SliderAttachmentPtr& attachment, DragListenerPtr& listener);
    void bindNumberBox(ui_core::NumberBox& box, const juce::String& id, const juce::String& label,
                       SliderAttachmentPtr& attachment, DragListenerPtr& listener);
    ParameterListenerPtr makeParameterListener(const juce::String& id, std::function<void(float)> onChange);
    void bindSlotPage(int slot);
    void unbindSettingsPanel();
    void setBiasDotShown(bool shown);
    void setOverflowModeShown(int mode);
    void setChoiceWithUndo(const juce::String& id, int index, const juce::String& label);
    bool slotHasDestinations(int slot) const;
    void wireMixerDisplayHover();
    void wireIRPillbox();
    void takeImpulseResponseCurve(int request, std::vector<double> curve);
    void cancelImpulseResponseCurveRead();
    // Loads with one undo step and names it in the pill; a refused file is said there. True when loaded.
    bool loadImpulseResponse(const juce::File& file, bool reportFailure = true);
    void placePopupOnAnchor(juce::Component& popup, const juce::Component& anchor, int width, int height);
    void positionSettingsPopups();
    struct RingKnob
    {
        ui_core::Rotary3DKnob* knob;
        juce::String suffix, name;
    };
    std::vector<RingKnob> modulatableKnobs() const;
    void releaseRingBindings();
    void registerToneOverlay();
    void restyleSettingsPanel();
    void wireTransferFunctionMixerPanel();
    void wireDialEditCardCallbacks();
    void onOversamplingChosen(int itemId);
    void onUndoStateChanged(bool canUndo, bool canRedo, const juce::String& undoText, const juce::String& redoText);
    void onLaneSelected(int index);
    void onToolChanged(transfer_function_editor::EditingTool tool);
    void closeLaneBrowserLater();
    void updateInputMeterOnCurve();
    void takeKeyboardFocusOnFirstShow();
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
    void showManageAccountDialog();
    void closeManageAccountDialog();
    void showSignedInStateInAccountDialog();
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
        juce::Component::SafePointer<juce::Component> safe(widget);
        addThemedPart(*widget,
                      [safe, maker]
                      {
                          if (auto* w = dynamic_cast<Widget*>(safe.getComponent()))
                              w->setStyle(maker());
                      },
                      [safe, maker]
                      {
                          auto* w = dynamic_cast<Widget*>(safe.getComponent());
                          return w != nullptr && sameStyle(w->getStyle(), maker());
                      });
        return widget;
    }
    // Registers a themed part and styles it now. Parts whose component is gone (closed
    // pop-ups and overlays) leave the list here.
    void addThemedPart(juce::Component& component, std::function<void()> restyle, std::function<bool()> matches);
    // The knob's modulation-depth ring, styled now and at every restyle.
    void themedRing(ui_core::Rotary3DKnob& knob);
    juce::Colour toneOverlayColour() const;

    bool constructionComplete = false;
    PluginAudioProcessor& audioProcessor;
    dsp_core::audio_pipeline::AudioInputFifo* inputTap = nullptr;
    InputMeter inputMeter;
    PointerTracker pointerTracker { *this };
    // Started last in the constructor, gone first in the destructor.
    std::unique_ptr<ui_core::DisplayTick> displayTick;
    double inputLevelShown = -1.0;
    int initialFocusTries = 0;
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

    // Settings panel.
    struct SlotBinding
    {
        std::unique_ptr<ui_panels::ModulatorSlotPanel> panel;
        std::array<SliderAttachmentPtr, 6> sliders;
        std::array<DragListenerPtr, 6> dragListeners;
        std::array<std::unique_ptr<ui_panels::InlineComboBoxAttachment>, 3> combos;
        std::unique_ptr<ui_panels::LfoDivFlavorAttachment> divisionFlavor;
        std::array<ParameterListenerPtr, 4> listeners;
    };
    struct KnobBinding
    {
        ui_core::Rotary3DKnob* knob = nullptr;
        SliderAttachmentPtr attachment;
        DragListenerPtr listener;
    };
    struct BoxBinding
    {
        SliderAttachmentPtr attachment;
        DragListenerPtr listener;
    };

    std::unique_ptr<ui_core::MultiLayerLogoButton> logoButton;
    ui_core::MultiLayerLogoButton* logoWatch = nullptr;
    std::unique_ptr<ui_panels::HorizontalStrip> settingsStrip;
    ui_core::ComboBoxPopupLookAndFeel comboPopupLookAndFeel;
    std::array<ui_core::ModSourceChip*, 2> slotChips {};
    std::array<ui_core::ToneChip*, 2> toneChips {};
    ui_core::ToneChip* characterChip = nullptr;
    int settingsChipWidth = 0;
    std::unique_ptr<ui_panels::ToneControlsPanel> toneControlsPanel;
    std::array<std::unique_ptr<ui_panels::ModulatorAmountPanel>, 2> slotAmountPanels;
    std::array<ui_core::Rotary3DKnob*, 2> slotAmountKnobs {};
    std::array<KnobBinding, 2> slotAmountBindings;
    std::unique_ptr<ui_panels::CharacterControlsPanel> characterControlsPanel;
    std::array<KnobBinding, 2> characterDialBindings; // Bias, coercivity
    std::array<SlotBinding, 2> slotBindings;
    std::unique_ptr<ui_panels::ToneOptionsPanel> toneOptionsPanel;
    std::unique_ptr<ui_panels::CharacterOptionsPanel> characterOptionsPanel;
    std::array<BoxBinding, 3> characterOptionsBindings; // coercivity, Bias, surge
    std::unique_ptr<ui_panels::OptionsRow> optionsRow;
    ui_core::MixerDisplay* mixerDisplay = nullptr;
    std::unique_ptr<ui_panels::MixerControlsPanel> mixerControlsPanel;
    std::array<KnobBinding, 3> mixerBindings; // In, Out, Mix
    std::unique_ptr<ui_core::IconButton> gainLinkButtonOwner;
    ui_core::IconButton* gainLinkButton = nullptr;
    std::unique_ptr<ui_core::TextButton> normButtonOwner;
    ui_core::TextButton* normButton = nullptr;
    std::unique_ptr<ui_core::MixerIndicatorPillbox> mixerIndicator;
    std::unique_ptr<ui_core::TogglePillbox> dcPill;
    ParameterListenerPtr hysteresisWidthListener, hysteresisEnabledListener;

    int openOptionsPage = noOptionsPage;
    ToneSide toneOptionsSide = pre, toneDialSide = pre;
    struct ToneDialCache
    {
        ToneSide side = pre;
        int type = -1;
    } toneDialCache;
    std::unique_ptr<ui_panels::InlineComboBoxAttachment> toneTypeAttachment;
    std::array<BoxBinding, 8> toneOptionsBindings;
    std::array<KnobBinding, 2> toneDialBindings; // main, second
    // Knobs that carry the tone depth rings: cutoff, resonance, gain, IR mix.
    std::array<ui_core::Rotary3DKnob*, 4> ringTargets {};
    bool biasDotShown = false;
    ToneResponseInputs toneResponseCache;
    std::array<double, 1024> toneResponseDb {};
    std::uint64_t toneResponseVersion = 0;
    int toneResponseComputeCount = 0;
    juce::String irMagnitudePath;
    std::vector<double> irMagnitudeDb;
    std::unique_ptr<QVX::IR::IRPresetPillbox> irPillbox;
    std::unique_ptr<juce::FileChooser> irFileChooser;
    int irCurveRequest = 0;
    bool irCurvePending = false;
    // The stop flag of the curve read under way, shared with it (it owns what it reads).
    std::shared_ptr<std::atomic<bool>> irCurveCancel;
    std::unique_ptr<ui_components::DialValueEditCard> dialEditCard;
    // The knob the open value card was opened from; null while it is closed.
    ui_core::Rotary3DKnob* dialEditCardKnob = nullptr;
    struct RingBinding
    {
        ui_core::ModDepthRing* ring = nullptr;
        SliderAttachmentPtr attachment;
        DragListenerPtr listener;
    };
    std::vector<RingBinding> ringBindings;
    int ringSlot = -2;
    // Per slot: what the curve view draws of the modulator. The processor's display ring is
    // written by the audio thread as atomics; the tick copies what the overlays read.
    struct ModulatorShapeState
    {
        const dsp_core::audio_pipeline::ModulatorDisplayRing* ring = nullptr;
        std::array<double, dsp_core::audio_pipeline::ModulatorDisplayRing::size> history {};
        int historyWriteIndex = 0;
        std::uint64_t historyVersion = 0, ringCounterSeen = ~std::uint64_t {};
        double lfoPhase = 0.0, lfoCycles = 0.0;
        int lfoSeed = 0;
        std::array<double, lfoShapeTableSize> lfoTable {};
        std::uint64_t lfoTableVersion = 0;
        struct Key
        {
            int shape = -1, seed = 0;
            double cycle = -1.0;
        } lfoTableKey;
    };
    std::array<ModulatorShapeState, 2> modulatorShapes;
    struct SlotOverlayCache
    {
        int slot = -2, type = -2;
        double amount = -1.0;
        bool sourceOn = false;
    } slotOverlayCache;
    // Whether the last tick showed knobs moved by the modulators (their values to clear).
    bool modulatedValuesShown = true;
    void pullModulatorDisplay(int slot);
    ui_core::WaveformVisualizer::CurveOverlay makeModulatorOverlay(int slot, bool lfo, double amount);
    void updateLaneMixerDepthThumbs(int activeSlot, bool active);
    bool laneThumbsDeferred = false; // a thumb drag held back a change of the lane mixer's view
    bool toneDialPopupShown = false;
    bool slotPageMouseWasDown = false;

    std::unique_ptr<ui_core::TooltipDisplayPanel> tooltipPanel;
    std::unique_ptr<transfer_function_editor::HalvikSkiGameOverlay> skiGameOverlay;
    ThemeValues themeEditValues;
    bool fileDragHover = false;
    std::unique_ptr<juce::FileChooser> curveSaveChooser;
    juce::String statusNotice;
    juce::uint32 statusNoticeUntil = 0;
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
    std::unique_ptr<ManageAccountOverlay> manageAccountOverlay;
    std::unique_ptr<Gui::DeviceAuthOverlay> deviceAuthOverlay;

    tfe::SubscriptionToken undoStateSubscription;
    tfe::SubscriptionToken laneSelectionSubscription;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PluginProcessorEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessorEditor)
};

// The library's reader: the metadata of a full patch or curve file; the empty record
// (lane count and mixer mode -1) for anything else or a file that cannot be read.
Service::BrowserMetadata readLibraryMetadata(const juce::File& file);

// Drops: whether the file reads as a curve preset or full patch of this plug-in.
bool isValidDroppedPresetFile(const juce::String& path);
// The user folder (or its subfolder) the open browser shows for that manager's kind;
// empty when the browser is closed, shows another folder or a folder outside the user folder.
juce::String browserUserSubfolder(Service::PresetManager& manager, const Service::PresetBrowserController* controller);
// Copies the file into the folder under its own name, or "<name> N<ext>" for the first
// N from 2 to 999 with nothing at that path; the copy's path, empty when nothing was copied.
juce::String copyToUniqueFile(const juce::String& source, const juce::String& folder);
