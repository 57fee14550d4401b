/*
 * Runs the device authorization flow. It asks the community client for a code, shows it with
 * buttons to copy it and open the verification page, and polls until the service approves, denies
 * or expires it. start sends the first request. A valid answer enables the two buttons and starts
 * a timer, and each tick sends a poll unless one is still awaited. Every answer returns through a
 * SafePointer and is dropped once the dialog is gone. After finish has run onFinished once, the
 * finished flag turns later answers, ticks and cancels into no-ops. DeviceAuthOverlay centres the
 * dialog and cancels it on a click outside.
 */
#include "community/dialogs/DeviceAuthDialog.h"

#include "community/HalvikAuthStore.h"
#include "community/HalvikCommunityClient.h"
#include "platform/Browser.h"
#include "widgets/DesignTokens.h"
#include "community/dialogs/DialogStyles.h"
#include "widgets/DialogCard.h"
#include "widgets/StyleMakers.h"
#include "widgets/ThemeSettings.h"
#include "widgets/Typography.h"

#include <cmath>

namespace Gui
{
namespace
{
using dialog_layout::ceilInt;
using dialog_layout::contentInset;
constexpr int maxButtonHeight = dialog_layout::buttonHeight;

juce::Font explanationFont()
{
    return ui_core::makeTextStyle(ui_core::typeBody).font;
}

juce::Font codeFont()
{
    return ui_core::makeTextStyle(ui_core::typeMono).font.withHeight(28.0f);
}
} // namespace

DeviceAuthDialog::DeviceAuthDialog(Service::HalvikCommunityClient& c, Service::HalvikAuthStore& store, juce::String name)
    : client(c), authStore(store), clientName(std::move(name))
{
    // Copy and Open start disabled because no code exists until the start request succeeds.
    auto makeButton = [&](const char* text, const char* componentName, bool enabled, std::function<void()> click) {
        auto button = std::make_unique<ui_core::TextButton>(componentName);
        button->setText(text);
        button->setTooltip(text);
        button->setEnabled(enabled);
        button->onClick = std::move(click);
        addAndMakeVisible(*button);
        return button;
    };
    copyButton = makeButton("Copy code", "deviceAuthCopy", false, [this] { copyCode(); });
    openButton = makeButton("Open browser", "deviceAuthOpen", false, [this] { openVerificationPage(); });
    cancelButton = makeButton("Cancel", "deviceAuthCancel", true, [this] { cancel(); });
    applyDialogStyles(*this);
    setSize(defaultWidth, defaultHeight);
}

DeviceAuthDialog::~DeviceAuthDialog()
{
    stopTimer();
}

void DeviceAuthDialog::start()
{
    juce::Component::SafePointer<DeviceAuthDialog> weak(this);
    client.startDeviceAuth(clientName, [weak](Service::DeviceAuthStartResult result) {
        // The callback may run after the dialog is deleted; the SafePointer is then null and the
        // result is dropped.
        if (auto* dialog = weak.getComponent())
            dialog->handleStartResult(result);
    });
}

void DeviceAuthDialog::poll()
{
    // Set before the request so the timer sends no second poll while this one is open.
    pollInFlight = true;
    juce::Component::SafePointer<DeviceAuthDialog> weak(this);
    client.pollDeviceAuth(startResult.deviceCode, [weak](Service::DeviceAuthPollResult result) {
        if (auto* dialog = weak.getComponent())
        {
            // Cleared before the result is handled, so the next tick may poll again.
            dialog->pollInFlight = false;
            dialog->handlePollResult(result);
        }
    });
}

void DeviceAuthDialog::setStatus(const juce::String& text)
{
    statusText = text;
    repaint();
}

void DeviceAuthDialog::handleStartResult(const Service::DeviceAuthStartResult& result)
{
    if (finished)
        return;
    // Needs both an empty error and a device code. Otherwise the failure is shown, the buttons
    // stay disabled and no timer runs.
    if (result.error.isEmpty() && result.deviceCode.isNotEmpty())
    {
        startResult = result;
        userCode = result.userCode;
        // The service's interval is used only when it is not shorter than minPollSeconds.
        pollIntervalSeconds = juce::jmax(minPollSeconds, result.intervalSeconds);
        copyButton->setEnabled(true);
        openButton->setEnabled(true);
        setStatus("Waiting for approval...");
        startTimer(pollIntervalSeconds * 1000);
        return;
    }
    setStatus("Could not request code: "
              + Service::describeCommunityFailure(Service::errorKindForStatus(result.statusCode), result.error, {}));
}

void DeviceAuthDialog::timerCallback()
{
    // A tick already queued when finish ran stops the timer here.
    if (finished)
    {
        stopTimer();
        return;
    }
    // A slow service must not pile polls up in the client's queue.
    if (! pollInFlight)
        poll();
}

void DeviceAuthDialog::handlePollResult(const Service::DeviceAuthPollResult& result)
{
    if (finished)
        return;
    using Status = Service::DeviceAuthPollResult::Status;
    switch (result.status)
    {
        // Pending leaves the timer running for the next poll.
        case Status::Pending:
            return;
        case Status::Approved:
            // The refresh token is stored before the session is set, and then the dialog finishes
            // as a success.
            authStore.setRefreshToken(result.refreshToken);
            client.setSession(result.accessToken, result.refreshToken, result.accessExpiresIn);
            setStatus("Approved.");
            finish(true);
            return;
        case Status::Expired:
            setStatus("Code expired. Please try again.");
            finish(false);
            return;
        case Status::Denied:
            setStatus("Authorization denied.");
            finish(false);
            return;
        // Any other status shows its error but does not finish, so polling goes on at the next
        // tick.
        default:
            setStatus("Error: " + result.error);
            return;
    }
}

void DeviceAuthDialog::finish(bool success)
{
    if (finished)
        return;
    finished = true;
    stopTimer();
    // The handler is taken out of the member before it runs, so it runs at most once and may set
    // onFinished again itself.
    auto callback = std::move(onFinished);
    onFinished = nullptr;
    if (callback)
        callback(success);
}

void DeviceAuthDialog::cancel()
{
    if (finished)
        return;
    // A click outside the dialog also arrives here, through DeviceAuthOverlay.
    setStatus("Cancelled.");
    finish(false);
}

juce::URL DeviceAuthDialog::verificationAddress() const
{
    // Only an http or https address with a domain is accepted, with the user code added as its
    // code parameter; anything else gives an empty URL.
    const auto address = startResult.verificationUrl.trim();
    if (address.isEmpty())
        return {};
    const juce::URL url(address);
    const auto scheme = url.getScheme().toLowerCase();
    if ((scheme != "http" && scheme != "https") || url.getDomain().isEmpty())
        return {};
    return url.withParameter("code", userCode);
}

void DeviceAuthDialog::openVerificationPage()
{
    // Without an address from the service the button does nothing; an address that fails the
    // checks is reported in the status line.
    if (startResult.verificationUrl.isEmpty())
        return;
    const auto url = verificationAddress();
    if (url.isEmpty())
    {
        setStatus("Invalid verification address");
        return;
    }
    if (! platform::openInBrowser(url))
        setStatus("Could not open the browser");
}

void DeviceAuthDialog::copyCode()
{
    if (userCode.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard(userCode);
}

DeviceAuthDialog::TextLayout DeviceAuthDialog::layOutText() const
{
    const auto& spacing = ui_core::getSpacingTokens();
    TextLayout result;
    auto content = getLocalBounds().reduced(contentInset);
    if (content.isEmpty())
        return result;
    // Each area is clamped to the height still left, so on a short dialog the later areas shrink
    // to zero height instead of overflowing.
    auto take = [&content](int height) { return content.removeFromTop(juce::jlimit(0, content.getHeight(), height)); };

    result.title = take(ceilInt(ui_core::makeTextStyle(ui_core::typeTitle).font.getHeight()));
    take(spacing[7]);
    // The explanation's height comes from laying it out at the content width, so its wrapping
    // decides how much room it takes.
    result.explanation = take(ceilInt(makeExplanation(static_cast<float>(content.getWidth())).getHeight()));
    take(spacing[8]);

    // The code and the status line follow the explanation; the space left
    // over lies above the button row.
    result.code = take(ceilInt(codeFont().getHeight()));
    take(spacing[7]);
    result.status = take(ceilInt(explanationFont().getHeight()));
    return result;
}

juce::TextLayout DeviceAuthDialog::makeExplanation(float width) const
{
    juce::AttributedString explanation;
    explanation.setJustification(juce::Justification::topLeft);
    explanation.setWordWrap(juce::AttributedString::byWord);
    explanation.setLineSpacing(1.2f);
    explanation.append("Open the verification URL in your browser, sign in, and enter the code below.",
                       explanationFont(), ui_core::getThemePalette()[11]);
    juce::TextLayout layout;
    layout.createLayout(explanation, width);
    return layout;
}

juce::Rectangle<int> DeviceAuthDialog::getCodeBounds() const
{
    // Uses the same layout as paint, so the bounds match where the code is drawn.
    return layOutText().code;
}

void DeviceAuthDialog::paint(juce::Graphics& g)
{
    const auto& palette = ui_core::getThemePalette();
    const auto bounds = getLocalBounds().toFloat();

    ui_core::paintDialogCard(g, bounds);

    const auto areas = layOutText();
    // With no room even for the title, only the card is painted.
    if (areas.title.isEmpty())
        return;

    g.setColour(palette[8]);
    g.setFont(ui_core::makeTextStyle(ui_core::typeTitle).font);
    g.drawText("Connect this plugin to your account", areas.title, juce::Justification::centredLeft, true);

    // Laid out again at its area's width, which matches the height layOutText measured.
    makeExplanation(static_cast<float>(areas.explanation.getWidth())).draw(g, areas.explanation.toFloat());

    g.setColour(palette[8]);
    g.setFont(codeFont());
    g.drawText(getCodeText(), areas.code, juce::Justification::centred, true);

    g.setColour(palette[11]);
    g.setFont(explanationFont());
    g.drawText(statusText, areas.status, juce::Justification::centred, true);
}

void DeviceAuthDialog::resized()
{
    const auto content = getLocalBounds().reduced(contentInset);
    // The button height is at most the dialog button height and never below zero.
    const int height = juce::jmin(maxButtonHeight, juce::jmax(0, content.getHeight()));
    const int gap = ui_core::getSpacingTokens()[6];
    const int w = juce::jmax(0, content.getWidth());
    // Three equal widths with two gaps between them, and Cancel takes what is left so rounding
    // lands on it: 300 wide with a gap of 8 gives 94, 94 and 96.
    const int third = juce::jmax(0, (w - 2 * gap) / 3);
    const int y = content.getBottom() - height;
    copyButton->setBounds(content.getX(), y, third, height);
    openButton->setBounds(content.getX() + third + gap, y, third, height);
    const int cancelX = content.getX() + 2 * (third + gap);
    cancelButton->setBounds(cancelX, y, juce::jmax(0, content.getRight() - cancelX), height);
}

DeviceAuthOverlay::DeviceAuthOverlay(Service::HalvikCommunityClient& c, Service::HalvikAuthStore& store, juce::String name)
    : dialog(c, store, std::move(name))
{
    addAndMakeVisible(dialog);
}

DeviceAuthOverlay::~DeviceAuthOverlay() = default;

void DeviceAuthOverlay::resized()
{
    // Keeps the dialog's own size and falls back to the defaults before it has one.
    int w = dialog.getWidth(), h = dialog.getHeight();
    if (w <= 0 || h <= 0)
        w = DeviceAuthDialog::defaultWidth, h = DeviceAuthDialog::defaultHeight;
    dialog.setBounds(getLocalBounds().withSizeKeepingCentre(w, h));
}

void DeviceAuthOverlay::mouseDown(const juce::MouseEvent& event)
{
    // Only a click whose event component is the overlay itself, around the dialog, cancels.
    if (event.eventComponent == this)
        dialog.cancel();
}
} // namespace Gui
