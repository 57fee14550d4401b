/*
 * Builds one name label per lane slider and lays sliders, depth thumbs and labels out in equal
 * columns. It keeps the labels in step with the controller's lane selection and rename events. A
 * click on a label selects its lane, a right press goes to onLabelRightClicked, and a double-click
 * opens an in-place text editor whose text is sent to the controller. rebuildLabels must run after
 * the panel refills the sliders and thumbs vectors, because it adds sliders, then labels, then
 * thumbs as children in that order. The scan highlight and the depth thumbs are redrawn on request
 * from the stored scan position and the lane mixer's atomic depths.
 */
#include "curve_editor/LaneMixerStrip.h"

#include "editing/CurveEditorController.h"
#include "widgets/AsyncDelete.h"
#include "widgets/DesignTokens.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"
#include "widgets/VerticalSlider.h"

#include <cmath>

namespace transfer_function_editor
{
// Toggle state marks the selected lane, and clicking does not toggle it, so only setSelectedLabel
// changes it. The four colours are set by rebuildLabels and updateScanHighlight and read on every
// paint.
class LaneMixerPanel::SliderContainer::LaneLabelButton : public juce::TextButton
{
public:
    LaneLabelButton() { setClickingTogglesState(false); }

    void paintButton(juce::Graphics& g, bool highlighted, bool) override
    {
        const bool on = getToggleState();
        const auto bounds = getLocalBounds().toFloat();
        const float radius = ui_core::getRadiusTokens()[6];
        const auto background = on ? backgroundOn : backgroundOff;
        // A transparent off background draws no fill; updateScanHighlight gives off labels a
        // tinted background while the scan highlight is on.
        if (!background.isTransparent())
        {
            g.setColour(background);
            g.fillRoundedRectangle(bounds, radius);
        }
        // The hover wash is drawn only on labels that are not selected, so the selected fill stays
        // as it is.
        if (highlighted && !on)
        {
            g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x0d));
            g.fillRoundedRectangle(bounds, radius);
        }
        g.setColour(on ? textOn : textOff);
        g.setFont(ui_core::withKerning(ui_core::makeUiFont(ui_core::Medium, 11.0f), 0.1f));
        g.drawFittedText(getButtonText(), getLocalBounds().reduced(2), juce::Justification::centred, 1, 1.0f);
    }

    juce::Colour backgroundOff, backgroundOn, textOff, textOn;
};

// Watches each label for right presses and double-clicks alongside the button's own click
// handling; the lane index is fixed at creation, and rebuildLabels recreates the listeners
// together with the labels.
struct LaneMixerPanel::SliderContainer::LabelMouseListener : juce::MouseListener
{
    LabelMouseListener(SliderContainer& c, int i) : container(c), lane(i) {}

    void mouseDown(const juce::MouseEvent& e) override
    {
        // The container marks the click that follows this press to be skipped, so a right press
        // does not also change the selection.
        if (e.mods.isRightButtonDown())
            container.handleLabelRightClick(lane);
    }

    void mouseDoubleClick(const juce::MouseEvent& e) override
    {
        if (!e.mods.isRightButtonDown())
            container.beginInlineRename(lane);
    }

    SliderContainer& container;
    int lane;
};

LaneMixerPanel::SliderContainer::SliderContainer(std::vector<std::unique_ptr<ui_core::VerticalSlider>>& s,
                                                 std::vector<std::unique_ptr<ui_core::DepthThumb>>& t,
                                                 Controllers::CurveEditorController& c)
    : sliders(s), thumbs(t), controller(c)
{
}

// Listeners are detached before the vectors are destroyed, because labelListeners is declared
// after labels and is destroyed first, while each label still holds a pointer to its listener.
LaneMixerPanel::SliderContainer::~SliderContainer()
{
    endInlineRename(false);
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i]->removeMouseListener(labelListeners[i].get());
}

// An unnamed lane shows its zero-based index, so lane 3 reads "3".
juce::String LaneMixerPanel::SliderContainer::labelTextFor(int lane) const
{
    const auto name = controller.laneCustomNameAt(lane);
    return name.isEmpty() ? juce::String(lane) : name;
}

juce::Button* LaneMixerPanel::SliderContainer::getLabel(int lane) const noexcept
{
    // Out-of-range lanes, including -1, give null; endInlineRename, layoutFor and the rename
    // callback rely on this.
    return lane >= 0 && lane < (int) labels.size() ? labels[(size_t) lane].get() : nullptr;
}

void LaneMixerPanel::SliderContainer::rebuildLabels()
{
    // A rename in progress is dropped uncommitted, since its lane may not survive the rebuild.
    endInlineRename(false);
    for (size_t i = 0; i < labels.size(); ++i)
    {
        labels[i]->removeMouseListener(labelListeners[i].get());
        removeChildComponent(labels[i].get());
    }
    labels.clear();
    labelListeners.clear();

    for (auto& slider : sliders)
        addAndMakeVisible(*slider);

    const auto& p = ui_core::getThemePalette();
    for (int i = 0; i < (int) sliders.size(); ++i)
    {
        auto label = std::make_unique<LaneLabelButton>();
        label->setButtonText(labelTextFor(i));
        label->backgroundOff = juce::Colours::transparentBlack;
        label->backgroundOn = p[49].withAlpha((juce::uint8) 0x26);
        label->textOff = p[11];
        label->textOn = p[49];
        label->onClick = [this, i] { handleLabelClick(i); };
        auto listener = std::make_unique<LabelMouseListener>(*this, i);
        label->addMouseListener(listener.get(), false);
        addAndMakeVisible(*label);
        labels.push_back(std::move(label));
        labelListeners.push_back(std::move(listener));
    }
    for (auto& thumb : thumbs)
        addAndMakeVisible(*thumb);

    // Both callbacks look labels up by index, so an event for a lane with no label does nothing;
    // an index such as -1 turns every label off.
    selectionToken = controller.subscribe<tfe::events::LaneSelectionChanged>(
        [this](const tfe::events::LaneSelectionChanged& e) { setSelectedLabel(e.index); });
    renameToken = controller.subscribe<tfe::events::LaneRenamed>(
        [this](const tfe::events::LaneRenamed& e)
        {
            if (auto* label = getLabel(e.index))
                label->setButtonText(labelTextFor(e.index));
        });
    // Sets the current selection now, since no event reports the state that held before this
    // subscription.
    setSelectedLabel(controller.getSelectedLane());
}

void LaneMixerPanel::SliderContainer::syncLabelTexts()
{
    // A button repaints only when its text really changed.
    for (int i = 0; i < (int) labels.size(); ++i)
        labels[(size_t) i]->setButtonText(labelTextFor(i));
}

void LaneMixerPanel::SliderContainer::setSelectedLabel(int index)
{
    for (int i = 0; i < (int) labels.size(); ++i)
        labels[(size_t) i]->setToggleState(i == index, juce::dontSendNotification);
}

void LaneMixerPanel::SliderContainer::handleLabelClick(int lane)
{
    if (suppressNextClick)
    {
        suppressNextClick = false;
        return;
    }
    // Clicking the selected lane deselects it by passing -1; clicking any other lane selects that
    // lane.
    controller.selectLane(lane == controller.getSelectedLane() ? -1 : lane);
}

void LaneMixerPanel::SliderContainer::handleLabelRightClick(int lane)
{
    suppressNextClick = true;
    if (onLabelRightClicked)
        onLabelRightClicked(lane);
}

// Resets every label to plain, then, if the highlight is on, splits one weight between the two
// labels next to the scan position. For example, with n = 5, k = 4 and position 0.6: 4 × 0.6 =
// 2.4, so lo = 2, f = 0.4 and hi = 3. Label 2 gets weight 0.6 and label 3 gets 0.4. At position
// 1.0, lo = hi = 4 and only label 4 is lit. With a single label, k = 0 and that label gets full
// weight.
void LaneMixerPanel::SliderContainer::updateScanHighlight()
{
    const auto& p = ui_core::getThemePalette();
    const int n = (int) labels.size();
    auto plain = [&p](LaneLabelButton& label)
    {
        label.backgroundOff = juce::Colours::transparentBlack;
        label.textOff = p[11];
        label.repaint();
    };
    for (auto& label : labels)
        plain(*label);
    if (!scanHighlight || n == 0)
        return;

    const int k = juce::jmax(n - 1, 0);
    const int lo = juce::jlimit(0, k, (int) std::floor(k * scanPosition));
    const double f = k * scanPosition - lo;
    const int hi = juce::jmin(k, lo + 1);
    auto weighted = [&p](LaneLabelButton& label, double w)
    {
        // Weight sets the background alpha up to 0.3 and the text alpha from 0.5 to 1.0; weight
        // 0.6 gives 46 and 204 out of 255.
        auto alpha = [](double a) { return (juce::uint8) juce::roundToInt(juce::jlimit(0.0, 1.0, a) * 255.0); };
        label.backgroundOff = p[45].withAlpha(alpha(w * 0.3));
        label.textOff = p[45].withAlpha(alpha(w * 0.5 + 0.5));
        label.repaint();
    };
    weighted(*labels[(size_t) lo], 1.0 - f);
    if (hi != lo)
        weighted(*labels[(size_t) hi], f);
}

void LaneMixerPanel::SliderContainer::setDepthThumbsVisible(bool visible)
{
    for (auto& thumb : thumbs)
    {
        // Before a thumb is hidden, a hovered handle reports the end of its hover through
        // onHoverChange.
        if (!visible && thumb->isHandleHovered() && thumb->onHoverChange)
            thumb->onHoverChange(false);
        thumb->sliderHovered = visible;
        thumb->setRevealed(visible);
    }
}

// Only lanes present in both the mixer and the thumbs vector are visited, and skipLane (-1 for
// none) is left untouched. In modulation mode only slots 0 and 1 have a depth and any other slot
// shows 0. Depths are clamped to -1..1, and a thumb repaints only when its depth or base really
// changed.
void LaneMixerPanel::SliderContainer::syncDepthThumbs(int skipLane, bool modulation, int slot)
{
    auto& mixer = controller.getLaneMixer();
    const int count = juce::jmin(mixer.getNumLanes(), (int) thumbs.size());
    for (int i = 0; i < count; ++i)
    {
        if (i == skipLane)
            continue;
        const auto& lane = mixer.getLane(i);
        double depth = 0.0;
        if (modulation)
            depth = slot == 0 || slot == 1 ? lane.modulationDepth[(size_t) slot].load() : 0.0;
        else
            depth = lane.blendDepth.load();
        depth = juce::jlimit(-1.0, 1.0, depth);
        auto& thumb = *thumbs[(size_t) i];
        bool changed = false;
        if (thumb.getDepth() != depth)
        {
            thumb.setDepth(depth);
            changed = true;
        }
        // The thumb draws against its slider's current value; a lane without a slider uses 0.
        const double base = i < (int) sliders.size() ? sliders[(size_t) i]->getValue() : 0.0;
        if (thumb.baseValue != base)
        {
            thumb.baseValue = base;
            changed = true;
        }
        if (changed)
            thumb.repaint();
    }
}

void LaneMixerPanel::SliderContainer::beginInlineRename(int lane)
{
    auto* label = getLabel(lane);
    // Lanes without a label, or no longer valid in the mixer, open no editor.
    if (label == nullptr || !controller.getLaneMixer().isValidLane(lane))
        return;
    endInlineRename(false);
    renameLane = lane;
    // The label is hidden and the editor takes its bounds; layoutFor keeps the label hidden and
    // moves the editor with it.
    label->setVisible(false);

    const auto& p = ui_core::getThemePalette();
    nameEditor = std::make_unique<juce::TextEditor>("laneNameEditor");
    auto& editor = *nameEditor;
    editor.setJustification(juce::Justification::centred);
    editor.setColour(juce::TextEditor::backgroundColourId, p[49].withAlpha((juce::uint8) 0x33));
    editor.setColour(juce::TextEditor::textColourId, p[7]);
    editor.setColour(juce::TextEditor::highlightColourId, p[49].withAlpha((juce::uint8) 0x59));
    editor.setColour(juce::TextEditor::outlineColourId, p[49]);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, p[49]);
    editor.setColour(juce::CaretComponent::caretColourId, p[7]);
    // At most 32 characters. The editor starts from the custom name, which is empty for an unnamed
    // lane even though the label shows the number.
    editor.setInputRestrictions(32);
    editor.setText(controller.laneCustomNameAt(lane), false);
    editor.selectAll();
    editor.setBounds(label->getBounds());
    // Return and focus loss commit the text, and Escape discards it.
    editor.onReturnKey = [this] { endInlineRename(true); };
    editor.onEscapeKey = [this] { endInlineRename(false); };
    editor.onFocusLost = [this] { endInlineRename(true); };
    addAndMakeVisible(editor);
    // Focus is grabbed only when the editor is on screen.
    if (editor.isShowing())
        editor.grabKeyboardFocus();
}

void LaneMixerPanel::SliderContainer::endInlineRename(bool commit)
{
    if (nameEditor == nullptr)
        return;
    // The editor may be running one of its own callbacks: take it out of the
    // member first (so that the focus loss of its removal finds nothing to
    // end) and delete it once that callback has returned.
    auto editor = std::move(nameEditor);
    const int lane = renameLane;
    renameLane = -1;
    const auto text = editor->getText().trim();
    // The callbacks are cleared so the editor, which is deleted later, cannot end a rename again.
    editor->onReturnKey = nullptr;
    editor->onEscapeKey = nullptr;
    editor->onFocusLost = nullptr;
    removeChildComponent(editor.get());
    ui_core::deleteAsynchronously(std::move(editor));

    if (auto* label = getLabel(lane))
        label->setVisible(true);
    // The trimmed text, which may be empty, is sent only while the lane still exists.
    if (commit && controller.getLaneMixer().isValidLane(lane))
        controller.setLaneCustomName(lane, text);
}

// Every column uses the first thumb's sizes. A margin of at least 1.5 plus a handle of at least 6
// is rounded up: margin 2 and handle 8 give 10, and the minimums give 8.
int LaneMixerPanel::SliderContainer::thumbColumnWidth() const
{
    if (thumbs.empty())
        return 0;
    const auto& thumb = *thumbs.front();
    return (int) std::ceil(juce::jmax(thumb.margin, 1.5f) + juce::jmax(thumb.handleSize, 6.0f));
}

// Column width is (availableWidth − half) / n, but never less than the thumb width plus 24. The
// container sets its own width, which can exceed the viewport and make it scroll. With t = 8 and
// availableWidth = 404, four lanes give c = 100 and a width of 404. Twenty lanes give 20, raised
// to 32, and a width of 644.
void LaneMixerPanel::SliderContainer::layoutFor(int availableWidth, int height)
{
    const int n = (int) sliders.size();
    lastHeight = height;
    if (n == 0)
    {
        setSize(0, height);
        return;
    }
    const int t = thumbColumnWidth();
    const int half = t / 2;
    const double c = juce::jmax((double) (availableWidth - half) / n, (double) (t + 24));
    setSize(half + (int) std::round(n * c), height);

    auto columnX = [half, c](int i) { return half + (int) std::round(i * c); };
    const int inset = n > 0 ? sliders.front()->getStyle().inset : 0;
    // The bottom 16 px hold the label row; a height of 16 or less leaves the slider with no
    // height.
    const int sliderHeight = height < 17 ? 0 : height - 16;
    for (int i = 0; i < n; ++i)
    {
        const int x0 = columnX(i), x1 = columnX(i + 1);
        auto* label = getLabel(i);
        if (slidersVisible)
        {
            // The slider fills its column except the thumb's width, and the thumb sits at the
            // column's right edge.
            sliders[(size_t) i]->setBounds(x0, 0, x1 - x0 - t, sliderHeight);
            if (i < (int) thumbs.size())
            {
                auto& thumb = *thumbs[(size_t) i];
                // The thumb reaches 5 px below the slider, and its track is inset like the
                // slider's and shifted down 5 px.
                thumb.setBounds(x1 - t, 0, t, sliderHeight + 5);
                thumb.trackBounds = juce::Rectangle<float>(0.0f, (float) (inset + 5), (float) t,
                                                           (float) (juce::jmax(sliderHeight - 2 * inset, 0) - 5));
            }
            if (label != nullptr)
                label->setBounds(x0 - half, height - 16, x1 - x0, 16);
        }
        else
        {
            // With sliders hidden, the sliders collapse to zero height and the labels take the
            // whole height.
            sliders[(size_t) i]->setBounds(x0, 0, x1 - x0 - t, 0);
            if (label != nullptr)
                label->setBounds(x0 - half, 0, x1 - x0, height);
        }
        // Every label is shown again except the one being renamed, whose place the editor holds.
        if (label != nullptr && i != renameLane)
            label->setVisible(true);
    }
    if (nameEditor != nullptr)
        if (auto* label = getLabel(renameLane))
            nameEditor->setBounds(label->getBounds());
}

// Shades the edges only when the content is wider than the visible area. A 20 px gradient is drawn
// at the left when scrolled right and at the right when more lanes lie beyond. View positions are
// in this component's coordinates because it is the viewed component.
void LaneMixerPanel::SliderContainer::paintOverChildren(juce::Graphics& g)
{
    if (viewport == nullptr || getWidth() <= viewport->getViewWidth())
        return;
    const int viewX = viewport->getViewPositionX();
    const int viewRight = viewX + viewport->getViewWidth();
    const auto shade = juce::Colour(0x4c000000);
    if (viewX > 0)
    {
        g.setGradientFill(juce::ColourGradient(shade, (float) viewX, 0.0f, shade.withAlpha((juce::uint8) 0),
                                               (float) viewX + 20.0f, 0.0f, false));
        g.fillRect(viewX, 0, 20, getHeight());
    }
    if (viewRight < getWidth())
    {
        g.setGradientFill(juce::ColourGradient(shade, (float) viewRight, 0.0f, shade.withAlpha((juce::uint8) 0),
                                               (float) viewRight - 20.0f, 0.0f, false));
        g.fillRect(viewRight - 20, 0, 20, getHeight());
    }
}
} // namespace transfer_function_editor
