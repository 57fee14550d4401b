#include "PrivateXServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support
{
PrivateXServer::PrivateXServer()
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        error = "no pipe for the X server's display number";
        return;
    }
    pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        error = "could not start the X server";
        return;
    }
    if (pid == 0)
    {
        close(fds[0]);
        const auto fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               (char*) nullptr);
        _exit(127);
    }
    close(fds[1]);

    // The server writes its display number once it accepts connections; a
    // loaded machine may take a while.
    std::string number;
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            break;
        pollfd p { fds[0], POLLIN, 0 };
        const int ready = poll(&p, 1, (int) (deadline - now));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char c = 0;
        const auto got = read(fds[0], &c, 1);
        if (got <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);

    if (number.empty())
    {
        error = "Xvfb gave no display number (is it installed?)";
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return;
    }
    display = ":" + juce::String(number);
    if (const char* current = std::getenv("DISPLAY"))
    {
        hadPrevious = true;
        previous = current;
    }
    setenv("DISPLAY", display.toRawUTF8(), 1);
}

PrivateXServer::~PrivateXServer()
{
    if (display.isNotEmpty())
    {
        if (hadPrevious)
            setenv("DISPLAY", previous.toRawUTF8(), 1);
        else
            unsetenv("DISPLAY");
    }
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) != pid; ++i)
            juce::Thread::sleep(20);
        if (waitpid(pid, &status, WNOHANG) == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
}
} // namespace test_support
