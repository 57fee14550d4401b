#pragma once

#include "curve_editor/ToolbarMenuBuilder.h"
#include "editing/CurveEditorController.h"
#include "editing/EventEmitter.h"
#include "widgets/ComboBoxPopupLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>



namespace ui_core
{
class IconButton;
class WaveformVisualizer;
} // namespace ui_core

namespace ui_panels
{
class EditorPanel;
}

namespace transfer_function_editor
{
class ToolCoordinator;
class LaneMixerPanel;

// The curve-editing area of the editor window: the lane mixer on top, the
// tool area (tool buttons, option buttons, the active tool's controls and the
// lane preset browser slot), a resize handle and the curve view with the
// spline and morph overlays. Turns buttons, menus and curve-view events into
// calls on the controller, animates its layout and makes the status text.
// Message thread only.
class TransferFunctionPanel : public juce::Component,
                              public Controllers::CurveEditorController::SymmetrySettingsListener,
                              private juce::Timer
{
public:
    using GridStrength = UI::ToolbarMenuBuilder::GridStrength;

    struct Style
    {
        juce::Colour backgroundColour { 0xff555555 };
        float backgroundAlpha = 1.0f;
        juce::Colour secondColour { 0xffffffff }; // not read by the panel
        float float4 = 0.3f;                      // not read
        float float5 = 1.0f;                      // not read
        float cornerRadius = 6.0f;
        float shadowAlpha = 0.06f;
        int shadowOffset = 1;
        int shadowRadius = 3;
        int inset = 3;
        int int11 = 32; // not read
        int int12 = 4;  // not read
        int curveViewGap = 32;
        int int14 = 4;  // not read
        int int15 = 28; // not read
        int laneMixerHeight = 120;
        int compactLaneMixerHeight = 66;
        int int18 = 28;      // not read
        float float19 = 4.0f; // not read

        bool operator==(const Style&) const = default;
    };

    explicit TransferFunctionPanel(Controllers::CurveEditorController& controller);
    ~TransferFunctionPanel() override;

    // Installed by the editor shell.
    std::function<void()> onRefreshLaneBrowser;
    std::function<void(GridStrength)> onGridStrengthChanged;
    std::function<void()> onLayoutChanged;

    void setStyle(const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    void updateEditingToolButtons();
    void updateModeComponentsVisibility();
    void updateOptionButtons();
    void updateMorphEditVisibility();
    void updateBrushCursor();
    void syncGridDisplay();

    void setGridStrength(GridStrength strength);
    GridStrength getGridStrength() const noexcept { return gridStrength; }
    void setLaneOverlayCurve(const std::vector<juce::Point<double>>& points);
    juce::String getStatusText() const;

    // Layout: animated heights, the resize handle and the browser layouts.
    void animateLayoutTo(int laneMixerHeight, int toolAreaHeight);
    void animateToCurrentLayout();
    void applyLayoutImmediately();
    void enterBrowserLayout();
    void exitBrowserLayout();
    void enterLaneBrowserLayout();
    void exitLaneBrowserLayout(bool immediate);
    void setEditorOverlay(juce::Component* overlay);
    void handleResizeDrag(int dy);

    // Set by the editor shell when it turns on the curve view's input range.
    void setInputRangeDisplayEnabled(bool enabled) noexcept { inputRangeDisplay = enabled; }
    bool isInputRangeDisplayEnabled() const noexcept { return inputRangeDisplay; }

    // Parts, for the editor shell and tests.
    ui_core::WaveformVisualizer* getCurveView() const noexcept { return curveView.get(); }
    LaneMixerPanel& getLaneMixerPanel() const noexcept { return *laneMixerPanel; }
    ui_panels::EditorPanel& getEditorPanel() const noexcept { return *editorPanel; }
    ToolCoordinator& getToolCoordinator() const noexcept { return *toolCoordinator; }
    juce::Component* getMorphEditTool() const noexcept;
    juce::Component& getResizeHandle() const noexcept;
    // "drawEditor", "splineEditor", "equationEditor", "presetEditor",
    // "harmonicEditor", "morphEditor", "snap", "brush_selector", "brush_size",
    // "oddSymmetry", "magic_commands"; null for another id.
    ui_core::IconButton* getButton(const juce::String& componentId) const noexcept;

    int getLaneMixerHeight() const noexcept { return laneMixerHeight; }
    int getToolAreaHeight() const noexcept { return toolAreaHeight; }
    int getDefaultToolAreaHeight() const noexcept;
    bool isLayoutAnimating() const noexcept { return animationProgress < 1.0; }
    bool isLaneBrowserMode() const noexcept { return laneBrowserMode; }
    int getMinimumLaneMixerHeight() const noexcept { return minimumLaneMixerHeight; }

    int getBrushType() const noexcept { return brushType; }
    int getBrushSize() const noexcept { return brushSize; }
    bool isShowingSumCurve() const noexcept { return showSumCurve; }
    std::uint8_t getDisplayScale() const noexcept { return displayScale; }
    bool isMorphEditEnabled() const noexcept { return morphEditEnabled; }
    // Times the cached background image was rendered (for tests).
    int getBackgroundRenderCount() const noexcept { return backgroundRenders; }

    // Menus: built from the current state, shown asynchronously; the result
    // handlers are public so that the shell's shortcuts and tests reach them.
    UI::ToolbarMenuBuilder::MenuState makeMenuState() const;
    void showVisualizerContextMenu(const juce::MouseEvent& e);
    void showMorphEditContextMenu(const juce::MouseEvent& e, int anchorIndex);
    void showBrushMenu();
    void showBrushSizeMenu();
    void showMagicCommandsMenu();
    void handleVisualizerMenuResult(int itemId);
    void handleMorphGestureMenuResult(int laneIndex, int anchorIndex, int itemId);
    void handleBrushMenuResult(int itemId);
    void handleBrushSizeMenuResult(int itemId);
    void handleMagicCommand(int itemId);
    void setGridSpacing(double spacing, const juce::String& undoName);
    void setDisplayScale(int scale);

    // Called after each menu is shown, with its menu; lets tests read and pick
    // items without a real pop-up window.
    std::function<void(const juce::PopupMenu&, std::function<void(int)>)> menuPresenterForTests;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void symmetrySettingsChanged() override;

    class ResizeHandle;

private:
    struct ToolParts;

    void timerCallback() override;
    void setupEditingToolButtons();
    void setupEditorOptionButtons();
    void setupHarmonicResizeHandle();
    void handleSplineChanged(const tfe::events::SplineChanged& event);
    void handleLaneSelectionChanged(const tfe::events::LaneSelectionChanged& event);
    void handleSettingsChanged(const tfe::events::SettingsChanged& event);
    void handleVisualizerMouseEvent(const juce::MouseEvent& e, const juce::String& name);
    void handleToolButtonClick(EditingTool tool, const juce::String& stepName);
    void handleSplineButtonClick();
    void updateBrushButton();
    void updateBrushSizeButton();
    void pushBrushToController();
    void showMenu(const juce::PopupMenu& menu, juce::LookAndFeel& look, juce::Component* target,
                  std::function<void(int)> onResult, bool atMouse);
    void renderBackground(float scale);
    juce::String getCursorReadout() const;
    int maxLaneMixerHeight() const;
    bool hasSelectedLane() const;
    EditingTool activeTool() const;
    float displayScaleFactor() const;
    void placeOverCurveView(juce::Component& overlay);

    Controllers::CurveEditorController& controller;
    Style style;
    std::unique_ptr<ToolCoordinator> toolCoordinator;
    std::unique_ptr<LaneMixerPanel> laneMixerPanel;
    std::unique_ptr<ui_panels::EditorPanel> editorPanel;
    std::array<std::unique_ptr<ui_core::IconButton>, 5> toolButtons;
    std::unique_ptr<ui_core::IconButton> morphEditButton;
    std::unique_ptr<ToolParts> toolParts;
    bool morphEditEnabled = false;
    bool splineToolShown = false;
    std::vector<juce::Component*> toolButtonList, optionButtonList;
    std::unique_ptr<ui_core::WaveformVisualizer> curveView;

    // Where the window's own mouse events last put the pointer over the panel (the curve
    // view, a tool placed over it, or anything else of the panel), in the view's
    // coordinates: the cursor readout shows this, never a position asked of the display
    // server.
    struct PointerWatch : juce::MouseListener
    {
        explicit PointerWatch(juce::Component& v) : view(v) {}
        void mouseEnter(const juce::MouseEvent& e) override { note(e); }
        void mouseMove(const juce::MouseEvent& e) override { note(e); }
        void mouseDown(const juce::MouseEvent& e) override { note(e); }
        void mouseDrag(const juce::MouseEvent& e) override { note(e); }
        void mouseUp(const juce::MouseEvent& e) override { note(e); }
        void note(const juce::MouseEvent& e) { position = view.getLocalPoint(e.eventComponent, e.position); }
        juce::Component& view;
        juce::Point<float> position;
    };
    std::unique_ptr<PointerWatch> pointerWatch;
    std::unique_ptr<ui_core::IconButton> snapButton;
    std::array<ui_core::ComboBoxPopupLookAndFeel, 4> popupLooks;
    std::unique_ptr<ui_core::IconButton> brushButton;
    int brushType = 0;
    std::unique_ptr<ui_core::IconButton> brushSizeButton;
    int brushSize = 1;
    std::unique_ptr<ui_core::IconButton> magicCommandsButton;
    std::unique_ptr<ui_core::IconButton> oddSymmetryButton;
    bool showSumCurve = true;
    GridStrength gridStrength = GridStrength::Faint;
    std::uint8_t displayScale = 0;
    std::vector<juce::Point<double>> sumCurvePoints;
    bool inputRangeDisplay = false;
    std::unique_ptr<ResizeHandle> resizeHandle;

    // Layout state.
    int laneMixerHeight = 120;
    int toolAreaHeight = 0;
    int pressLaneMixerHeight = 0, pressToolAreaHeight = 0;
    int startLaneMixerHeight = 0, startToolAreaHeight = 0;
    int targetLaneMixerHeight = 0, targetToolAreaHeight = 0;
    double animationProgress = 1.0;
    int minimumLaneMixerHeight = 0;
    int savedSelectionLaneMixerHeight = 0;
    bool hasSavedSelectionHeight = false;
    int browserSavedLaneMixerHeight = 0, browserSavedToolAreaHeight = 0;
    bool browserHasLaneMixerHeight = false, browserHasToolAreaHeight = false;
    bool browserScanMode = false;
    int laneBrowserSavedLaneMixerHeight = 0, laneBrowserSavedToolAreaHeight = 0;
    bool laneBrowserHasLaneMixerHeight = false, laneBrowserHasToolAreaHeight = false;
    bool laneBrowserScanMode = false;
    bool laneBrowserMode = false;

    tfe::SubscriptionToken settingsToken, splineToken, selectionToken;

    juce::Image backgroundImage;
    float backgroundScale = 0.0f;
    bool backgroundValid = false;
    int backgroundRenders = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TransferFunctionPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TransferFunctionPanel)
};
} // namespace transfer_function_editor
