/*
 * Keeps each secret as one file in a private folder. put writes a hidden temporary file, created
 * exclusively with mode 0600, syncs it and renames it over the key's file, so a reader sees either
 * the old value or the new one whole. get reads the file back and remove deletes it. fileForKey
 * names the file for every call, and ensureFolder creates or tightens the folder before each
 * write.
 */
#include "community/FileSecretStore.h"

#include "platform/Folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Service
{
namespace
{
// Secrets are tokens; anything larger is not one of ours.
constexpr juce::int64 maxSecretBytes = 1 << 20;

bool isKeptCharacter(juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// The loop is needed because write may take fewer bytes than asked. A signal interruption (EINTR)
// is retried; any other error gives false. Zero bytes returns true at once.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}
} // namespace

FileSecretStore::FileSecretStore()
    : FileSecretStore(platform::getMakerFolder(platform::Scope::user).getChildFile("secrets"))
{
}

FileSecretStore::FileSecretStore(const juce::File& folderToUse)
    : folder(folderToUse)
{
}

// Each code point outside the kept set becomes one '_', so "a/b" and "a_b" both name "a_b.bin".
juce::File FileSecretStore::fileForKey(const std::string& key) const
{
    juce::String name;
    const auto text = juce::String::fromUTF8(key.data(), (int) key.size());
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        name += isKeptCharacter(c) ? juce::String::charToString(c) : juce::String("_");
    }
    return folder.getChildFile(name + ".bin");
}

bool FileSecretStore::ensureFolder() const
{
    if (folder == juce::File())
        return false;
    if (! folder.isDirectory() && ! folder.getParentDirectory().createDirectory())
        return false;
    if (! folder.isDirectory() && ::mkdir(folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;
    // Tighten a folder that exists with looser permissions.
    return folder.isDirectory() && ::chmod(folder.getFullPathName().toRawUTF8(), 0700) == 0;
}

bool FileSecretStore::put(const std::string& key, const std::string& value)
{
    if (! ensureFolder())
        return false;

    const auto target = fileForKey(key);

    // The leading dot and random hex keep the temporary file apart from key files and from another
    // put of the same key; O_EXCL makes open fail rather than reuse an existing file.
    const auto temp = folder.getChildFile("." + target.getFileName() + "." + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + ".tmp");
    const auto tempPath = temp.getFullPathName();
    const int fd = ::open(tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    bool ok = writeAll(fd, value.data(), value.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
        ::unlink(tempPath.toRawUTF8());
    return ok;
}

std::optional<std::string> FileSecretStore::get(const std::string& key)
{
    const auto file = fileForKey(key);
    // An empty file gives an empty string, not nullopt; a file over 1 MiB gives nullopt without
    // being read.
    if (! file.existsAsFile() || file.getSize() > maxSecretBytes)
        return std::nullopt;

    juce::MemoryBlock data;
    if (! file.loadFileAsData(data))
        return std::nullopt;
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
}

bool FileSecretStore::remove(const std::string& key)
{
    const auto file = fileForKey(key);
    // A missing key, or a directory in its place, counts as already removed.
    if (! file.exists() || file.isDirectory())
        return true;
    return file.deleteFile();
}
} // namespace Service
