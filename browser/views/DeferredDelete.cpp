#include "browser/views/DeferredDelete.h"

namespace Gui
{
namespace
{
struct DeferredDelete : juce::CallbackMessage
{
    explicit DeferredDelete(std::unique_ptr<juce::Component> c) : owned(std::move(c)) {}
    void messageCallback() override {}
    std::unique_ptr<juce::Component> owned;
};
} // namespace

void deleteAfterPendingMessages(std::unique_ptr<juce::Component> component)
{
    (new DeferredDelete(std::move(component)))->post();
}
} // namespace Gui
