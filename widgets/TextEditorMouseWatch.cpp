#include "widgets/TextEditorMouseWatch.h"

namespace ui_core
{
namespace
{
// The listener is a private member. An explicit instantiation may name private members
// (no access check applies to its template arguments), which hands the member pointer to
// a friend function defined inside it.
struct MouseWatchTag
{
};

template <auto member>
struct MouseWatchMember
{
    friend constexpr auto mouseWatchMember(MouseWatchTag) { return member; }
};

constexpr auto mouseWatchMember(MouseWatchTag);

template struct MouseWatchMember<&juce::TextEditor::globalMouseListener>;
} // namespace

void stopDesktopMouseWatch(juce::TextEditor& editor)
{
    const auto& watch = editor.*mouseWatchMember(MouseWatchTag {});
    // The listener derives privately from MouseListener; an old-style cast reaches such a base.
    auto* listener = (juce::MouseListener*) (&watch);
    juce::Desktop::getInstance().removeGlobalMouseListener(listener);
}
} // namespace ui_core
