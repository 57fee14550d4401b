// The Standalone app starts and stays up under a real X display (Xvfb in CI).
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include "support/SkipOrFail.h"
#include "support/TestPaths.h"

TEST(StandaloneApp, StartsAndKeepsRunning)
{
    QVX_REQUIRE_DISPLAY();

    const juce::File app = test_support::standaloneBinary();
    ASSERT_TRUE(app.existsAsFile()) << app.getFullPathName();

    juce::TemporaryFile home;
    ASSERT_TRUE(home.getFile().createDirectory());

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // A private home keeps the app's settings out of the user's.
        setenv("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home.getFile().getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        execl(app.getFullPathName().toRawUTF8(), "Quorvex", (char*) nullptr);
        _exit(127);
    }

    int status = 0;
    bool exited = false;
    for (int i = 0; i < 40 && ! exited; ++i)
    {
        juce::Thread::sleep(100);
        exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    EXPECT_FALSE(exited) << "the app quit by itself, status " << status;
    if (! exited)
    {
        kill(pid, SIGTERM);
        for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) != pid; ++i)
            juce::Thread::sleep(100);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}
