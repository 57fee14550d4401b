/*
 * Linux file helpers. Creation time is read through statx. The per-user trash folder can be
 * redirected by a scoped override. moveToTrash first claims a unique name by creating its
 * .trashinfo file exclusively, then renames the item into files/. Across file systems it copies
 * the item and deletes the original instead. The info file is removed whenever the item does not
 * end up in the trash.
 */
#include "platform/Files.h"

#include "platform/System.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform
{
namespace
{
// Shared by getTrashFolder and ScopedTrashFolder; the mutex keeps active and folder read and
// changed together.
struct TrashOverride
{
    std::mutex lock;
    bool active = false;
    juce::File folder;
};

TrashOverride& trashOverride()
{
    static TrashOverride instance;
    return instance;
}

// Percent-encodes a path for the "Path=" line: every byte outside the
// unreserved set and "/" is escaped, as URIs require.
juce::String encodeTrashPath(const juce::String& path)
{
    juce::String out;
    const char* hex = "0123456789ABCDEF";
    for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char>(*p);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain)
        {
            out += juce::String::charToString(static_cast<juce::juce_wchar>(c));
        }
        else
        {
            out += '%';
            // The high nibble is written first, then the low nibble: a space (0x20) becomes "%20".
            // A multi-byte UTF-8 character is escaped one byte at a time.
            out += juce::String::charToString(static_cast<juce::juce_wchar>(hex[c >> 4]));
            out += juce::String::charToString(static_cast<juce::juce_wchar>(hex[c & 15]));
        }
    }
    return out;
}

juce::String candidateName(const juce::File& item, int attempt)
{
    const auto name = item.getFileName();
    // The first attempt keeps the plain name. Attempt 2 turns "take.wav" into "take (2).wav".
    if (attempt <= 1)
        return name;
    const auto suffix = " (" + juce::String(attempt) + ")";
    // A folder's name gets the suffix at its end, since any dot in it is not treated as an
    // extension.
    if (item.isDirectory())
        return name + suffix;
    return item.getFileNameWithoutExtension() + suffix + item.getFileExtension();
}

// Claims "info/<name>.trashinfo" with an exclusive create, so that two
// deletions of equally named files never share a name.
bool claimInfoFile(const juce::File& info, const juce::String& contents)
{
    // O_EXCL makes the open fail when the name already exists, so two callers cannot claim the
    // same name. Mode 0600 makes the file readable only by its owner.
    const int fd = ::open(info.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const auto* data = contents.toRawUTF8();
    auto remaining = contents.getNumBytesAsUTF8();
    bool ok = true;
    while (remaining > 0)
    {
        const auto written = ::write(fd, data, remaining);
        // An interrupted write is retried. A short write continues from the first byte not yet
        // written.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            ok = false;
            break;
        }
        data += written;
        remaining -= size_t(written);
    }
    // A failed close also counts as failure. A partly written info file is deleted, so no info
    // file is left without its item.
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        info.deleteFile();
    return ok;
}
} // namespace

juce::Time getFileCreationTime(const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return {};

    struct statx info {};
    if (::statx(AT_FDCWD, path.toRawUTF8(), 0, STATX_BTIME | STATX_MTIME, &info) == 0)
    {
        // The birth time is used only when statx reports it and it is after the epoch; otherwise
        // the modification time is used. Seconds and nanoseconds become milliseconds: 1 s plus
        // 500000000 ns gives 1500.
        if ((info.stx_mask & STATX_BTIME) != 0 && info.stx_btime.tv_sec > 0)
            return juce::Time(juce::int64(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1000000);
        if ((info.stx_mask & STATX_MTIME) != 0)
            return juce::Time(juce::int64(info.stx_mtime.tv_sec) * 1000 + info.stx_mtime.tv_nsec / 1000000);
    }
    // Reached when statx fails or reports neither time. A missing file gives a null time.
    return file.exists() ? file.getLastModificationTime() : juce::Time();
}

juce::File getTrashFolder()
{
    auto& o = trashOverride();
    {
        const std::lock_guard<std::mutex> guard(o.lock);
        if (o.active)
            return o.folder;
    }
    const auto dataHome = getEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored, as the trash location must not depend on the working directory.
    if (dataHome.isNotEmpty() && juce::File::isAbsolutePath(dataHome))
        return juce::File(dataHome).getChildFile("Trash");
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // With no home folder an empty file is returned, and moveToTrash then returns false.
    if (home.getFullPathName().isEmpty())
        return {};
    return home.getChildFile(".local/share/Trash");
}

bool moveToTrash(const juce::File& item)
{
    if (item.getFullPathName().isEmpty() || !item.exists())
        return false;

    const auto trash = getTrashFolder();
    if (trash.getFullPathName().isEmpty())
        return false;
    const auto filesFolder = trash.getChildFile("files");
    const auto infoFolder = trash.getChildFile("info");
    // Both folders must exist before a name can be claimed in them.
    if (!filesFolder.createDirectory().wasOk() || !infoFolder.createDirectory().wasOk())
        return false;
    // Never move the trash into itself.
    if (item == trash || trash.isAChildOf(item) || item.isAChildOf(trash))
        return false;

    // The path is percent-encoded, and the date is local time without a zone, in the form
    // YYYY-MM-DDThh:mm:ss.
    const auto contents = "[Trash Info]\nPath=" + encodeTrashPath(item.getFullPathName())
                        + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted("%Y-%m-%dT%H:%M:%S") + "\n";

    // Gives up after 9999 names.
    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto name = candidateName(item, attempt);
        const auto target = filesFolder.getChildFile(name);
        const auto info = infoFolder.getChildFile(name + ".trashinfo");
        // A name counts as taken when either the item or its info file already uses it.
        if (target.exists() || info.exists())
            continue;
        if (!claimInfoFile(info, contents))
        {
            // Only a name taken by someone else leads to the next attempt. Any other failure to
            // write ends the move.
            if (info.exists())
                continue;  // taken by someone else meanwhile
            return false;
        }
        // Something appeared under the target name between the check and the claim, so the claim
        // is released and the next name is tried.
        if (target.exists())
        {
            info.deleteFile();
            continue;
        }

        if (::rename(item.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;

        // Another file system: copy, then remove the original.
        bool moved = false;
        // Only a cross-file-system rename falls back to copying. Any other rename error fails the
        // move at once.
        if (errno == EXDEV)
        {
            moved = item.isDirectory() ? item.copyDirectoryTo(target) : item.copyFileTo(target);
            if (moved)
                moved = item.isDirectory() ? item.deleteRecursively() : item.deleteFile();
            // The copy in the trash is removed when the copy or the deletion of the original
            // failed.
            if (!moved)
            {
                if (target.isDirectory())
                    target.deleteRecursively();
                else
                    target.deleteFile();
            }
        }
        if (!moved)
            info.deleteFile();
        return moved;
    }
    return false;
}

ScopedTrashFolder::ScopedTrashFolder(const juce::File& trashFolder)
{
    auto& o = trashOverride();
    const std::lock_guard<std::mutex> guard(o.lock);
    // The previous state is saved so that the destructor can restore it, which lets scopes nest.
    hadOverride = o.active;
    previous = o.folder;
    o.active = true;
    o.folder = trashFolder;
}

ScopedTrashFolder::~ScopedTrashFolder()
{
    auto& o = trashOverride();
    const std::lock_guard<std::mutex> guard(o.lock);
    o.active = hadOverride;
    o.folder = previous;
}
} // namespace platform
