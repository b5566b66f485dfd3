#include "imaging/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The six characters mkstemp puts in place of "XXXXXX".
constexpr std::size_t uniquePart = 6;

std::string directoryOf(const std::string& fileName) {
    const auto slash = fileName.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

std::string baseNameOf(const std::string& fileName) {
    const auto slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::runtime_error failed(const std::string& failure, int error) {
    return std::runtime_error(failure + ": " + std::strerror(error));
}

// Flushes a file's data to the disk; the rename that follows must never publish a file whose
// content is still only in the cache.
void syncFile(const std::string& fileName, const std::string& failure) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw failed(failure, errno);
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw failed(failure, error);
}

void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The permissions of the file being replaced, or those a new file gets under the umask.
mode_t permissionsFor(const std::string& target) {
    struct stat info;
    if (::stat(target.c_str(), &info) == 0)
        return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A write killed between creating its temporary and renaming it leaves the temporary behind;
// only plain files of the target's own temporary names are removed.
void removeStaleTemporaries(const std::string& directory, const std::string& target) {
    DIR* listing = ::opendir(directory.c_str());
    if (!listing)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing))
        if (SafeFile::isTemporaryOf(entry->d_name, target))
            stale.push_back(directory + "/" + entry->d_name);
    ::closedir(listing);
    for (const std::string& name : stale) {
        struct stat info;
        if (::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(name.c_str());
    }
}

} // namespace

bool SafeFile::isTemporaryOf(const std::string& name, const std::string& target) {
    const std::string prefix = "." + target + ".";
    if (name.size() != prefix.size() + uniquePart || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

void SafeFile::write(const std::string& fileName, const std::string& failure,
                     const Content& content) {
    // A device, a pipe or a directory is never replaced by a file.
    struct stat info;
    if (::stat(fileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw std::runtime_error(failure + ": not a regular file");
    const std::string directory = directoryOf(fileName);
    const std::string base = baseNameOf(fileName);
    removeStaleTemporaries(directory, base);

    std::string temporary = directory + "/." + base + ".XXXXXX";
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw failed(failure, errno);
    temporary = pattern.data();
    const bool changed = ::fchmod(fd, permissionsFor(fileName)) == 0;
    const int chmodError = errno;
    ::close(fd);
    try {
        if (!changed)
            throw failed(failure, chmodError);
        {
            std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
            if (!stream)
                throw failed(failure, errno);
            content(stream);
            stream.flush();
            if (!stream)
                throw failed(failure, errno != 0 ? errno : EIO);
        }
        syncFile(temporary, failure);
        if (::rename(temporary.c_str(), fileName.c_str()) != 0)
            throw failed(failure, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncDirectory(directory);
}
