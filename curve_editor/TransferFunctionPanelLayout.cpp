/*
 * Computes and animates the panel's vertical stack: the lane mixer on top, an optional tool area,
 * a 6-pixel resize handle, then the curve view filling what is left. The target heights live in
 * laneMixerHeight and toolAreaHeight, and resized() clamps them and places the children.
 * animateLayoutTo and the timer move those heights from start to target values, calling resized()
 * on each tick. The resize handle's drag changes the mixer height, or the tool area height in
 * lane-browser mode. Each browser enter/exit pair saves heights and scan mode on entry and
 * restores them on exit, unless the scan mode changed in between.
 */
#include "curve_editor/LaneMixerPanel.h"
#include "curve_editor/SplineTool.h"
#include "curve_editor/ToolCoordinator.h"
#include "curve_editor/TransferFunctionPanelParts.h"
#include "panels/EditorPanel.h"
#include "widgets/DesignTokens.h"
#include "widgets/WaveformVisualizer.h"

namespace transfer_function_editor
{
namespace
{
int spacingS()
{
    // Reads the seventh spacing token, which is used as the gap above the tool area's content.
    return ui_core::getSpacingTokens()[6];
}
} // namespace

juce::Component& TransferFunctionPanel::getResizeHandle() const noexcept
{
    return *resizeHandle;
}

int TransferFunctionPanel::getDefaultToolAreaHeight() const noexcept
{
    // Without a selected lane the default tool area is zero, so the default layouts collapse it.
    return hasSelectedLane() ? style.inset + spacingS() + 56 : 0;
}

void TransferFunctionPanel::setupHarmonicResizeHandle()
{
    resizeHandle = std::make_unique<ResizeHandle>();
    resizeHandle->onDragStart = [this]
    {
        // A drag that starts mid-animation jumps to the target heights first, so the drag works
        // from the final layout; stopping the timer keeps later ticks from overwriting the drag.
        if (animationProgress < 1.0)
        {
            laneMixerHeight = targetLaneMixerHeight;
            toolAreaHeight = targetToolAreaHeight;
            animationProgress = 1.0;
        }
        stopTimer();
        hasSavedSelectionHeight = false;
        // The drag delta is measured from the press, so the heights at press time are its base.
        pressLaneMixerHeight = laneMixerHeight;
        pressToolAreaHeight = toolAreaHeight;
    };
    resizeHandle->onDrag = [this](int dy) { handleResizeDrag(dy); };
    addChildComponent(*resizeHandle);
}

int TransferFunctionPanel::maxLaneMixerHeight() const
{
    const int p = style.inset, g = style.curveViewGap, n = style.laneMixerHeight;
    // Worked example with the default style on a 600-pixel panel and no tool area: space = 594 - 0
    // - 3 - 6 = 585, then 585 - (585-120-32-4)/4 - 32 - 4 = 585 - 107 - 36 = 442. Small panels can
    // give a negative result, which callers raise to the compact height.
    const int space = juce::jmax(getHeight() - 2 * p, 0) - toolAreaHeight - p - 6;
    return space - (space - n - g - 4) / 4 - g - 4;
}

void TransferFunctionPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int p = style.inset, g = style.curveViewGap, c = style.compactLaneMixerHeight, s = spacingS();

    const int top = juce::jmin(H, p);
    int rest = H - top;
    const int left = juce::jmin(W, p);
    const int innerWidth = W - left - juce::jmin(W - left, p);

    // A stored height below the compact height snaps to it; otherwise the height is limited to the
    // range from compact to maxLaneMixerHeight, and then to the space left.
    int mixerHeight = laneMixerHeight >= c ? juce::jmin(juce::jmax(c, maxLaneMixerHeight()), laneMixerHeight) : c;
    mixerHeight = juce::jmin(mixerHeight, rest);
    laneMixerPanel->setBounds(left, top, innerWidth, mixerHeight);
    int y = top + mixerHeight;
    rest -= mixerHeight;

    // At least 146 pixels, plus the gap and inset, stay for the curve view below the tool area.
    const int toolMax = juce::jmax(rest - g - p - 146, 0);
    bool toolShown = false;
    if (toolAreaHeight >= 0)
    {
        const int t = juce::jmin(toolAreaHeight, toolMax);
        // A tool area of one pixel or more always takes its space, but the editor panel is shown
        // only if at least 8 pixels of content remain after the inset and spacing.
        if (t >= 1)
        {
            const int used = juce::jmin(t, rest);
            const int oldY = y;
            y += used;
            rest -= used;
            const int content = t - p - s;
            if (content >= 8)
            {
                const int gap = juce::jmin(used, s);
                editorPanel->setBounds(left, oldY + gap, innerWidth, juce::jmin(used - gap, content));
                toolShown = true;
            }
        }
    }
    editorPanel->setVisible(toolShown);

    resizeHandle->setBounds(left, y, innerWidth, 6);
    resizeHandle->setVisible(true);
    resizeHandle->toFront(false);

    // The handle takes up to 6 pixels; the curve view starts after it and the gap, and spans the
    // full width rather than the inset width.
    const int handleSpace = juce::jmin(rest, 6);
    curveView->setBounds(0, y + handleSpace + g, W, rest - handleSpace - g);
    curveView->toFront(false);

    // The spline tool is laid over the curve view only when a lane is selected and spline is the
    // active tool; it is raised above the curve view.
    if (hasSelectedLane() && activeTool() == EditingTool::spline)
        if (auto* spline = toolCoordinator->getSplineTool())
        {
            placeOverCurveView(*spline);
            spline->toFront(spline->isShowing());
        }
    updateMorphEditVisibility();
}

void TransferFunctionPanel::animateLayoutTo(int mixer, int tool)
{
    startLaneMixerHeight = laneMixerHeight;
    startToolAreaHeight = toolAreaHeight;
    // The browser minimum applies only to the mixer target, and the tool target is forced to zero
    // when no lane is selected.
    targetLaneMixerHeight = minimumLaneMixerHeight > 0 && mixer < minimumLaneMixerHeight ? minimumLaneMixerHeight : mixer;
    targetToolAreaHeight = hasSelectedLane() ? tool : 0;
    animationProgress = 0.0;
    // 16 ms ticks of 1/12 each give an animation of about 192 ms.
    startTimer(16);
}

void TransferFunctionPanel::timerCallback()
{
    animationProgress = juce::jmin(animationProgress + 1.0 / 12.0, 1.0);
    // The tolerance ends the animation even if the repeated 1/12 additions fall just short of 1.0.
    if (animationProgress >= 1.0 - 1.0e-9)
    {
        animationProgress = 1.0;
        laneMixerHeight = targetLaneMixerHeight;
        toolAreaHeight = targetToolAreaHeight;
        stopTimer();
    }
    else
    {
        // Smoothstep easing, 3p² - 2p³. For example, at p = 0.5 e = 0.5, so a move from 120 to 320
        // gives 220. The int cast truncates the result.
        const double e = (3.0 - 2.0 * animationProgress) * animationProgress * animationProgress;
        laneMixerHeight = startLaneMixerHeight + (int) ((targetLaneMixerHeight - startLaneMixerHeight) * e);
        toolAreaHeight = startToolAreaHeight + (int) ((targetToolAreaHeight - startToolAreaHeight) * e);
    }
    resized();
    if (onLayoutChanged)
        onLayoutChanged();
}

void TransferFunctionPanel::animateToCurrentLayout()
{
    animateLayoutTo(laneMixerPanel->isScanMode() ? style.compactLaneMixerHeight : style.laneMixerHeight,
                    getDefaultToolAreaHeight());
}

void TransferFunctionPanel::applyLayoutImmediately()
{
    laneMixerHeight = laneMixerPanel->isScanMode() ? style.compactLaneMixerHeight : style.laneMixerHeight;
    toolAreaHeight = getDefaultToolAreaHeight();
    animationProgress = 1.0;
    stopTimer();
    resized();
}

// Outside lane-browser mode the drag resizes the mixer, between the compact height (or the browser
// minimum) and maxLaneMixerHeight. In lane-browser mode it resizes the tool area. An unchanged
// height returns before any relayout or callback.
void TransferFunctionPanel::handleResizeDrag(int dy)
{
    const int c = style.compactLaneMixerHeight, p = style.inset, g = style.curveViewGap, s = spacingS();
    if (!laneBrowserMode)
    {
        const int wanted = pressLaneMixerHeight + dy;
        const int lower = juce::jmax(c, minimumLaneMixerHeight);
        const int height = wanted < lower ? lower : juce::jmin(juce::jmax(c, maxLaneMixerHeight()), wanted);
        if (height == laneMixerHeight)
            return;
        laneMixerHeight = height;
    }
    else
    {
        const int wanted = pressToolAreaHeight + dy;
        const int lower = p + s + 216;
        // The tool area's upper limit leaves room for the inset, the gap, a compact mixer and 146
        // pixels of curve view.
        const int height = wanted < lower ? lower
                                          : juce::jmin(juce::jmax(getHeight() - 2 * p, 0) - p - g - c - 146, wanted);
        if (height == toolAreaHeight)
            return;
        toolAreaHeight = height;
    }
    resized();
    if (onLayoutChanged)
        onLayoutChanged();
}

void TransferFunctionPanel::enterBrowserLayout()
{
    browserSavedLaneMixerHeight = laneMixerHeight;
    browserHasLaneMixerHeight = true;
    browserSavedToolAreaHeight = toolAreaHeight;
    browserHasToolAreaHeight = true;
    browserScanMode = laneMixerPanel->isScanMode();
    // The 320 minimum also holds for later animateLayoutTo calls and drags until exitBrowserLayout
    // clears it.
    minimumLaneMixerHeight = 320;
    startLaneMixerHeight = laneMixerHeight;
    startToolAreaHeight = toolAreaHeight;
    targetLaneMixerHeight = juce::jmax(laneMixerHeight, 320);
    targetToolAreaHeight = 0;
    animationProgress = 0.0;
    startTimer(16);
}

void TransferFunctionPanel::exitBrowserLayout()
{
    // The minimum is cleared first so that the restored height is not raised back to 320. A
    // scan-mode change during browsing discards the saved heights.
    minimumLaneMixerHeight = 0;
    if (laneMixerPanel->isScanMode() != browserScanMode)
        animateToCurrentLayout();
    else
        animateLayoutTo(browserHasLaneMixerHeight ? browserSavedLaneMixerHeight : laneMixerHeight,
                        browserHasToolAreaHeight ? browserSavedToolAreaHeight : getDefaultToolAreaHeight());
    // Clearing the flags makes a second exit without an entry fall back to the current and default
    // heights.
    browserHasLaneMixerHeight = browserHasToolAreaHeight = false;
}

void TransferFunctionPanel::enterLaneBrowserLayout()
{
    const int p = style.inset, g = style.curveViewGap, c = style.compactLaneMixerHeight, s = spacingS();
    laneBrowserSavedLaneMixerHeight = laneMixerHeight;
    laneBrowserHasLaneMixerHeight = true;
    laneBrowserSavedToolAreaHeight = toolAreaHeight;
    laneBrowserHasToolAreaHeight = true;
    laneBrowserScanMode = laneMixerPanel->isScanMode();
    laneBrowserMode = true;
    int mixer = c;
    if (minimumLaneMixerHeight > 0 && minimumLaneMixerHeight > mixer)
        mixer = minimumLaneMixerHeight;
    // The tool area is at least p+s+216, or otherwise everything but a compact mixer, the gap, the
    // inset and 146 pixels of curve view. For example, a 600-pixel panel gives 594 - 32 - 3 - 66 -
    // 146 = 347.
    const int tool = hasSelectedLane() ? juce::jmax(p + s + 216, juce::jmax(getHeight() - 2 * p, 0) - g - p - c - 146) : 0;
    animateLayoutTo(mixer, tool);
}

void TransferFunctionPanel::exitLaneBrowserLayout(bool immediate)
{
    laneBrowserMode = false;
    if (laneMixerPanel->isScanMode() != laneBrowserScanMode)
    {
        if (immediate)
            applyLayoutImmediately();
        else
            animateToCurrentLayout();
    }
    else
    {
        const int mixer = laneBrowserHasLaneMixerHeight ? laneBrowserSavedLaneMixerHeight : laneMixerHeight;
        const int tool = laneBrowserHasToolAreaHeight ? laneBrowserSavedToolAreaHeight : getDefaultToolAreaHeight();
        // The immediate path sets the restored heights directly, so the browser minimum does not
        // apply, and it stops any running animation.
        if (immediate)
        {
            laneMixerHeight = mixer;
            toolAreaHeight = tool;
            animationProgress = 1.0;
            stopTimer();
            resized();
        }
        else
        {
            animateLayoutTo(mixer, tool);
        }
    }
    laneBrowserHasLaneMixerHeight = laneBrowserHasToolAreaHeight = false;
}

void TransferFunctionPanel::setEditorOverlay(juce::Component* overlay)
{
    // Setting the same body again does nothing. The old body is removed only if it is still a
    // child of the editor panel, and the new one is added only if it is not already one.
    if (editorPanel == nullptr || overlay == editorPanel->getBody())
        return;
    if (auto* old = editorPanel->getBody())
        if (old->getParentComponent() == editorPanel.get())
            editorPanel->removeChildComponent(old);
    editorPanel->setBody(overlay);
    if (overlay != nullptr && overlay->getParentComponent() != editorPanel.get())
        editorPanel->addAndMakeVisible(*overlay);
    editorPanel->resized();
}
} // namespace transfer_function_editor
