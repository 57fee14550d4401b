#pragma once

#include "community/CommunityRecords.h"
#include "widgets/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Service
{
class HalvikCommunityClient;
class HalvikAuthStore;
} // namespace Service

namespace Gui
{
// Signs this plug-in in with a device code: asks the service for a code,
// shows it large, lets the user copy it or open the verification page, polls
// at the interval the service asks for, and on approval stores the refresh
// token and hands the tokens to the client. Answers that arrive after the
// dialog has gone are dropped.
class DeviceAuthDialog : public juce::Component, private juce::Timer
{
public:
    static constexpr int defaultWidth = 420;
    static constexpr int defaultHeight = 280;
    static constexpr int minPollSeconds = 2;

    DeviceAuthDialog(Service::HalvikCommunityClient& client, Service::HalvikAuthStore& authStore, juce::String clientName);
    ~DeviceAuthDialog() override;

    // Called once when the dialog finishes: true when the user approved.
    std::function<void(bool)> onFinished;

    void start();
    void cancel();

    const juce::String& getUserCode() const noexcept { return userCode; }
    // The name this plug-in gives itself on the service's approval page.
    const juce::String& getClientName() const noexcept { return clientName; }
    // The text of the code block: the code, or dashes until it arrives.
    juce::String getCodeText() const { return userCode.isEmpty() ? juce::String("--------") : userCode; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    int getPollIntervalSeconds() const noexcept { return pollIntervalSeconds; }
    bool isFinished() const noexcept { return finished; }
    bool isPollInFlight() const noexcept { return pollInFlight; }
    int getPollTimerIntervalMs() const { return getTimerInterval(); }
    // The address Open hands to the browser; empty when there is none to open.
    juce::URL verificationAddress() const;
    // Where the code is drawn: centred with the status line in the space
    // between the explanation and the button row.
    juce::Rectangle<int> getCodeBounds() const;

    ui_core::TextButton& getCopyButton() noexcept { return *copyButton; }
    ui_core::TextButton& getOpenButton() noexcept { return *openButton; }
    ui_core::TextButton& getCancelButton() noexcept { return *cancelButton; }

    void handleStartResult(const Service::DeviceAuthStartResult& result);
    void handlePollResult(const Service::DeviceAuthPollResult& result);
    void timerCallback() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    struct TextLayout
    {
        juce::Rectangle<int> title, explanation, code, status;
    };
    TextLayout layOutText() const;
    juce::TextLayout makeExplanation(float width) const;

    void poll();
    void finish(bool success);
    void openVerificationPage();
    void copyCode();
    void setStatus(const juce::String& text);

    Service::HalvikCommunityClient& client;
    Service::HalvikAuthStore& authStore;
    juce::String clientName;
    Service::DeviceAuthStartResult startResult;
    juce::String userCode;
    int pollIntervalSeconds = 5;
    juce::String statusText { "Requesting code..." };
    bool finished = false;
    bool pollInFlight = false;
    std::unique_ptr<ui_core::TextButton> copyButton, openButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeviceAuthDialog)
};

// Covers the editor while the sign-in dialog is open and centres it; a click
// outside the dialog cancels it.
class DeviceAuthOverlay : public juce::Component
{
public:
    DeviceAuthOverlay(Service::HalvikCommunityClient& client, Service::HalvikAuthStore& authStore, juce::String clientName);
    ~DeviceAuthOverlay() override;

    DeviceAuthDialog& getDialog() noexcept { return dialog; }

    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    DeviceAuthDialog dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeviceAuthOverlay)
};
} // namespace Gui
