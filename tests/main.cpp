#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <juce_events/juce_events.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/BareXServer.h"
#include "support/DisplayKeyboard.h"
#include "support/XRequestCounter.h"
#include "support/XWindowGrab.h"

namespace
{
// A child forked from this process that never started its program is stopped when the
// run ends. Under AddressSanitizer a child forked while another thread held one of the
// sanitizer's locks waits for it for ever, spinning: the framework's look-up of the
// desktop theme forks and allocates before it starts its program, and such an orphan
// took a core from everything that ran after it. Children that started their own
// program (the stand-in services) are their fixtures' to stop.
void endForksThatNeverStarted()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    const auto me = ::getpid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != me)
            continue;
        std::error_code exeError;
        if (std::filesystem::read_symlink(entry.path() / "exe", exeError) != self || exeError)
            continue;
        const auto child = static_cast<pid_t>(std::stoi(name));
        std::fprintf(stderr, "note: a fork that never started its program (%d) is stopped\n", (int) child);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}
// Gives the display's keyboard back when a test that took it ends, however it ended.
class KeyboardGivenBackAtTestEnd : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override { test_support::giveBackDisplayKeyboard(); }
};
} // namespace

// JUCE is initialised once for the whole run, and this thread becomes the
// message thread; tests that need posted messages delivered pump the loop with
// juce::MessageManager::getInstance()->runDispatchLoopUntil.
int main(int argc, char** argv)
{
    // A socket or pipe closed under the runner (the X server's connection, a child
    // process's input) is a write error that the code reports, not a silent death
    // with everything still unflushed: CI reads what a test printed before it failed.
    std::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new KeyboardGivenBackAtTestEnd);
    // A child run for what happens before any message manager exists (a test
    // starts it): nothing of JUCE is initialised.
    if (std::getenv("QVX_TEST_WITHOUT_MESSAGE_MANAGER") != nullptr)
        return RUN_ALL_TESTS();
    prepareBareXServer();
    // The tests drive their windows with events of their own, away from the display's
    // real pointer. Parked in a corner of the screen no window covers, it is under none
    // of them: another test's window appearing or going away then sends them no
    // crossing event, which would move the framework's idea of the mouse (and end a
    // held drag) in the middle of a test.
    if (std::getenv("DISPLAY") != nullptr)
        if (const auto screen = test_support::getXScreenBounds(); ! screen.isEmpty())
            test_support::warpXPointer(screen.getBottomRight() - juce::Point<int>(1, 1));
    juce::ScopedJuceInitialiser_GUI juce;
    // Tests running in parallel share one X server, and a request can name a window
    // or property another test's window just took away. The Standalone ignores such
    // errors (JUCE installs handlers that do); this runner is not a JUCE application,
    // so without this Xlib's default handler would end the whole run on the first.
    test_support::ignoreXErrors();
    test_support::keepDisplayFocusWithTheKeyboardHolder();
    const int result = RUN_ALL_TESTS();
    endForksThatNeverStarted();
    return result;
}
