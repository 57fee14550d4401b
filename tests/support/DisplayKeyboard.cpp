#include "support/DisplayKeyboard.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace test_support
{
namespace
{
int heldFile = -1;

std::string lockPath(const char* display)
{
    std::string name = "/tmp/qvx-test-keyboard-";
    for (const char* c = display; *c != 0; ++c)
        name += (std::isalnum((unsigned char) *c) != 0) ? *c : '_';
    return name + ".lock";
}
} // namespace

void takeDisplayKeyboard()
{
    const char* display = std::getenv("DISPLAY");
    if (heldFile >= 0 || display == nullptr || *display == 0)
        return;
    const int file = ::open(lockPath(display).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0)
        return; // no lock to be had: the test runs as it did without one
    while (::flock(file, LOCK_EX) != 0)
        if (errno != EINTR)
        {
            ::close(file);
            return;
        }
    heldFile = file;
}

void giveBackDisplayKeyboard()
{
    if (heldFile < 0)
        return;
    ::flock(heldFile, LOCK_UN);
    ::close(heldFile);
    heldFile = -1;
}
} // namespace test_support
