// The display's keyboard between test processes: while one holds it, a window of
// another asks the display for the focus in vain.
#include "support/DisplayKeyboard.h"
#include "support/SkipOrFail.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Window : juce::Component
{
    explicit Window(int x)
    {
        setBounds(x, 40, 200, 120);
        setWantsKeyboardFocus(true);
        addToDesktop(0);
        setVisible(true);
    }
    ~Window() override { removeFromDesktop(); }
};
} // namespace

TEST(DisplayKeyboard, AWindowAsksForTheFocusInVainWhileAnotherProcessHoldsTheKeyboard)
{
    QVX_REQUIRE_DISPLAY();
    ASSERT_TRUE(test_support::keepDisplayFocusWithTheKeyboardHolder()) << "the framework's focus request was not reached";

    // Holding the keyboard, this process gives its two windows the focus in turn.
    test_support::takeDisplayKeyboard();
    Window asking(40), focused(300);
    ASSERT_TRUE(test_support::waitForKeyboardFocus(asking));
    ASSERT_TRUE(test_support::waitForKeyboardFocus(focused));
    test_support::giveBackDisplayKeyboard();

    // Another process takes the keyboard and holds it until told to let go.
    const auto path = test_support::displayKeyboardLockPath();
    int held[2] = { -1, -1 }, release[2] = { -1, -1 };
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0)
    {
        const int file = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
        if (file < 0 || ::flock(file, LOCK_EX) != 0)
            ::_exit(1);
        char c = 'h';
        [[maybe_unused]] const auto wrote = ::write(held[1], &c, 1);
        [[maybe_unused]] const auto got = ::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(held[0], &c, 1), 1) << "the other process did not take the keyboard";

    // Xlib sends a focus request before it asks where the focus is, so each answer
    // tells whether the request went out.
    auto* peer = asking.getPeer();
    ASSERT_NE(peer, nullptr);
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        asking.toFront(true);
        peer->grabFocus();
        EXPECT_FALSE(peer->isFocused()) << "the focus was taken while another process held the keyboard";
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    [[maybe_unused]] const auto wrote = ::write(release[1], "x", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int* ends : { held, release })
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }

    // Once the keyboard is this process's again, the window gets the focus.
    test_support::takeDisplayKeyboard();
    EXPECT_TRUE(test_support::waitForKeyboardFocus(asking));
}
