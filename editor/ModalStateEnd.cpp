#include "editor/ModalStateEnd.h"

#include <juce_gui_basics/juce_gui_basics.h>

void callWhenModalStateEnds(std::function<void()> then)
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    if (modal == nullptr)
    {
        then();
        return;
    }
    // The manager calls the last attached callback first; the posted message lets the
    // others run before the next look. Another modal component up by then is waited for too.
    juce::ModalComponentManager::getInstance()->attachCallback(
        modal, juce::ModalCallbackFunction::create([then = std::move(then)](int) mutable {
            juce::MessageManager::callAsync([then = std::move(then)]() mutable { callWhenModalStateEnds(std::move(then)); });
        }));
}
