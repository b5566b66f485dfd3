#include "app/ProjectFile.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Set by sanitizer runtimes only: what runs when a sanitizer ends the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

const char* const damaged = "Application::loadProject - the project file is damaged";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool limitAddressSpace = false; // the sanitizer reserves terabytes of shadow memory
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool limitAddressSpace = false;
#else
constexpr bool limitAddressSpace = true;
#endif
#else
constexpr bool limitAddressSpace = true;
#endif

// Memory the checking child may use beyond what the program already maps, and its time.
constexpr long long childMemory = 1024LL * 1024 * 1024;
constexpr unsigned childSeconds = 30;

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

std::runtime_error writeError(const std::string& fileName) {
    return std::runtime_error("Application::saveProject - Cannot write \"" + fileName +
                              "\": " + std::strerror(errno));
}

std::unique_ptr<boost::archive::polymorphic_oarchive> outputArchive(ProjectFile::Kind kind,
                                                                    std::ostream& stream) {
    switch (kind) {
    case ProjectFile::Kind::Xml:
        return std::make_unique<boost::archive::polymorphic_xml_oarchive>(stream, 0);
    case ProjectFile::Kind::Text:
        return std::make_unique<boost::archive::polymorphic_text_oarchive>(stream, 0);
    case ProjectFile::Kind::Binary:
        return std::make_unique<boost::archive::polymorphic_binary_oarchive>(stream, 0);
    case ProjectFile::Kind::None:
        break;
    }
    throw std::runtime_error("Application::saveProject - Unknown project file type");
}

std::unique_ptr<boost::archive::polymorphic_iarchive> inputArchive(ProjectFile::Kind kind,
                                                                   std::istream& stream) {
    switch (kind) {
    case ProjectFile::Kind::Xml:
        return std::make_unique<boost::archive::polymorphic_xml_iarchive>(stream, 0);
    case ProjectFile::Kind::Text:
        return std::make_unique<boost::archive::polymorphic_text_iarchive>(stream, 0);
    case ProjectFile::Kind::Binary:
        return std::make_unique<boost::archive::polymorphic_binary_iarchive>(stream, 0);
    case ProjectFile::Kind::None:
        break;
    }
    throw std::runtime_error(damaged);
}

// Flushes a file's data to the disk; the rename that follows must never publish a file whose
// content is still only in the cache.
void syncFile(const std::string& fileName, const std::string& target) {
    const int fd = ::open(fileName.c_str(), O_RDONLY);
    if (fd < 0)
        throw writeError(target);
    const int result = ::fsync(fd);
    ::close(fd);
    if (result != 0)
        throw writeError(target);
}

void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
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

// An XML archive is complete only when its root element is closed; a truncated one would make
// the library abort the program from a destructor.
bool hasClosedRoot(std::ifstream& stream, long long size) {
    const std::string closing = "</boost_serialization>";
    const long long tail = std::min<long long>(size, 256);
    std::string end(static_cast<size_t>(tail), '\0');
    stream.seekg(size - tail);
    stream.read(&end[0], tail);
    stream.clear();
    stream.seekg(0);
    const auto last = end.find_last_not_of(" \t\r\n");
    return last != std::string::npos && last + 1 >= closing.size() &&
           end.compare(last + 1 - closing.size(), closing.size(), closing) == 0;
}

long long mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    return pages * ::sysconf(_SC_PAGESIZE);
}

// Reads the file once in a child process, which exits 0 only when the whole project was read.
// The child works on its own copy of the program, so nothing it reads reaches the caller.
void checkInChild(const std::string& fileName, ProjectFile::Kind kind,
                  const ProjectFile::Reader& read) {
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("Application::loadProject - Cannot check the project file");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        throw std::runtime_error("Application::loadProject - Cannot check the project file");
    }
    if (child == 0) {
        ::close(channel[0]);
        // A crash must end the child plainly: handlers installed by the program (or by a
        // sanitizer or fuzzer) belong to the parent.
        for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM})
            std::signal(signal, SIG_DFL);
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(nullptr);
        if (limitAddressSpace) {
            const rlim_t limit = static_cast<rlim_t>(mappedBytes() + childMemory);
            const rlimit memory{limit, limit};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        ::alarm(childSeconds);
        std::string message;
        try {
            ProjectFile::readDirectly(fileName, kind, read);
            ::_exit(0);
        } catch (const std::bad_alloc&) {
            message = damaged;
        } catch (const std::length_error&) {
            message = damaged;
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
            message = damaged;
        }
        const ssize_t written = ::write(channel[1], message.data(), message.size());
        (void)written;
        ::_exit(1);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[512];
    ssize_t count;
    while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR))
        if (count > 0)
            message.append(buffer, static_cast<size_t>(count));
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    if (WIFEXITED(status) && !message.empty())
        throw std::runtime_error(message);
    throw std::runtime_error(damaged);
}

} // namespace

ProjectFile::Kind ProjectFile::kindOf(const std::string& fileName) {
    if (fileName.find(".xml") != std::string::npos)
        return Kind::Xml;
    if (fileName.find(".txt") != std::string::npos)
        return Kind::Text;
    if (fileName.find(".bin") != std::string::npos)
        return Kind::Binary;
    return Kind::None;
}

void ProjectFile::save(const std::string& fileName, const Writer& write) {
    const Kind kind = kindOf(fileName);
    if (kind == Kind::None)
        throw std::runtime_error("Application::saveProject - Unknown project file type");

    std::string temporary = directoryOf(fileName) + "/." + baseNameOf(fileName) + ".XXXXXX";
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw writeError(fileName);
    temporary = pattern.data();
    const bool changed = ::fchmod(fd, permissionsFor(fileName)) == 0;
    ::close(fd);
    try {
        if (!changed)
            throw writeError(fileName);
        {
            std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
            if (!stream)
                throw writeError(fileName);
            try {
                // The XML archive writes its closing tags when it is destroyed.
                auto archive = outputArchive(kind, stream);
                write(*archive);
            } catch (const boost::archive::archive_exception& error) {
                if (error.code == boost::archive::archive_exception::output_stream_error)
                    throw writeError(fileName);
                throw;
            }
            stream.flush();
            if (!stream)
                throw writeError(fileName);
        }
        syncFile(temporary, fileName);
        if (::rename(temporary.c_str(), fileName.c_str()) != 0)
            throw writeError(fileName);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncDirectory(directoryOf(fileName));
}

void ProjectFile::readDirectly(const std::string& fileName, Kind kind, const Reader& read) {
    std::ifstream stream(fileName, std::ios::binary);
    if (!stream)
        throw std::runtime_error(damaged);
    auto archive = inputArchive(kind, stream);
    read(*archive);
}

bool ProjectFile::load(const std::string& fileName, const Reader& read) {
    const Kind kind = kindOf(fileName);
    struct stat info;
    if (kind == Kind::None || ::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::ifstream stream(fileName, std::ios::binary | std::ios::ate);
    if (!stream)
        return false;
    const long long size = stream.tellg();
    if (size < 0 || size > maxSize)
        throw std::runtime_error("Application::loadProject - the project file is too large");
    if (kind == Kind::Xml && !hasClosedRoot(stream, size))
        throw std::runtime_error(damaged);
    stream.close();
    checkInChild(fileName, kind, read);
    readDirectly(fileName, kind, read);
    return true;
}
