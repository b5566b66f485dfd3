#include "app/ProjectFile.h"

#include "imaging/SafeFile.h"
#include "imaging/SingleLibraryThread.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>
#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <streambuf>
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

// Memory the checking child may use beyond what the program already maps, and its time: a
// base, and more for every byte of the file, so that a large valid project is never refused for
// being large or slow (a 255 MB project took 25 s to read on the development machine; the child
// also saves it and processes a frame with it).
constexpr long long childMemory = 1024LL * 1024 * 1024;
constexpr long long childMemoryPerByte = 8;
constexpr unsigned childSeconds = 30;
constexpr long long childBytesPerSecond = 1024 * 1024;

// Reads the bytes of a string in place, without a copy.
class BytesBuffer : public std::streambuf {
public:
    explicit BytesBuffer(const std::string& bytes) {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }
};

std::runtime_error readError(const std::string& fileName, const std::string& reason) {
    return std::runtime_error("Application::loadProject - Cannot read \"" + fileName +
                              "\": " + reason);
}

std::string newerLibrary() {
    return "Application::loadProject - the project file was made by a newer Odrel: its archive "
           "version is above " +
           std::to_string(static_cast<unsigned>(boost::archive::BOOST_ARCHIVE_VERSION())) +
           ", the highest this program reads";
}

// The serialization library's own texts ("input stream error") name neither the file nor what
// is wrong with it: the common ones are told in the program's words, the others stay as they are.
std::string libraryError(const boost::archive::archive_exception& error) {
    using boost::archive::archive_exception;
    switch (error.code) {
    case archive_exception::input_stream_error:
        return std::string(damaged) + ": a value cannot be read";
    case archive_exception::unregistered_class:
        return std::string(damaged) + ": it holds an object of an unknown kind";
    case archive_exception::array_size_too_short:
        return std::string(damaged) + ": a list holds more items than it may";
    case archive_exception::invalid_signature:
        return std::string(damaged) + ": it is not a project file";
    case archive_exception::unsupported_version:
        return newerLibrary();
    default:
        return error.what();
    }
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

// An XML archive is complete only when its root element is closed; a truncated one would make
// the library abort the program from a destructor.
bool hasClosedRoot(const std::string& bytes) {
    const std::string closing = "</boost_serialization>";
    const auto last = bytes.find_last_not_of(" \t\r\n");
    return last != std::string::npos && last + 1 >= closing.size() &&
           bytes.compare(last + 1 - closing.size(), closing.size(), closing) == 0;
}

long long mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    return pages * ::sysconf(_SC_PAGESIZE);
}

// The whole content of a regular file, read through one descriptor: a name that is replaced
// between a check and a read cannot slip another file in. Opened without blocking, so that a
// FIFO never hangs the program. False when there is no such file.
bool readRegularFile(const std::string& fileName, std::string& bytes) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw readError(fileName, std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0)
        throw readError(fileName, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw readError(fileName, "not a regular file");
    if (info.st_size > ProjectFile::maxSize)
        throw std::runtime_error("Application::loadProject - the project file is too large");
    bytes.assign(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    // A file that grows while it is read is read up to the size it had.
    while (done < bytes.size()) {
        const ssize_t count = ::read(fd, &bytes[done], bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw readError(fileName, std::strerror(errno));
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    return true;
}

// Reads the bytes once in a child process, then runs the trial there; the child exits 0 only
// when both succeeded. The child works on its own copy of the program, so nothing it reads
// reaches the caller. It shares the parent's display connection and standard streams: it ends
// with _exit, so that nothing of the toolkit or of the parent's buffers runs in it, and its
// standard output goes nowhere.
void checkInChild(const std::string& bytes, ProjectFile::Kind kind, const ProjectFile::Reader& read,
                  const ProjectFile::Trial& trial) {
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("Application::loadProject - Cannot check the project file");
    const long long size = static_cast<long long>(bytes.size());
    const long long memory = mappedBytes() + childMemory + childMemoryPerByte * size;
    const unsigned seconds = childSeconds + static_cast<unsigned>(size / childBytesPerSecond);
    std::fflush(nullptr);
    // The trial runs the chain in the child, which has none of the imaging library's worker
    // threads: with more than one thread set, its calls would wait for them until the alarm.
    const SingleLibraryThread serial;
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
        const int nowhere = ::open("/dev/null", O_WRONLY);
        if (nowhere >= 0)
            ::dup2(nowhere, STDOUT_FILENO);
        if (limitAddressSpace) {
            const rlim_t limit = static_cast<rlim_t>(memory);
            const rlimit bound{limit, limit};
            ::setrlimit(RLIMIT_AS, &bound);
        }
        ::alarm(seconds);
        std::string message;
        try {
            ProjectFile::read(bytes, kind, read);
            if (trial)
                trial();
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

void ProjectFile::write(std::ostream& stream, Kind kind, const Writer& write) {
    // The XML archive writes its closing tags when it is destroyed.
    auto archive = outputArchive(kind, stream);
    write(*archive);
}

void ProjectFile::save(const std::string& fileName, const Writer& write) {
    const Kind kind = kindOf(fileName);
    if (kind == Kind::None)
        throw std::runtime_error("Application::saveProject - Unknown project file type");
    const std::string failure = "Application::saveProject - Cannot write \"" + fileName + "\"";
    SafeFile::write(fileName, failure, [&](std::ostream& stream) {
        try {
            ProjectFile::write(stream, kind, write);
        } catch (const boost::archive::archive_exception& error) {
            if (error.code == boost::archive::archive_exception::output_stream_error)
                throw std::runtime_error(failure + ": " + std::strerror(errno));
            throw;
        }
    });
}

void ProjectFile::read(const std::string& bytes, Kind kind, const Reader& read) {
    if (kind == Kind::Xml && !hasClosedRoot(bytes))
        throw std::runtime_error(damaged);
    BytesBuffer buffer(bytes);
    std::istream stream(&buffer);
    std::unique_ptr<boost::archive::polymorphic_iarchive> archive;
    // The text and binary archives refuse a newer library's form themselves; the XML archive
    // takes it, and its items would be read in a form they were not written in.
    try {
        archive = inputArchive(kind, stream);
    } catch (const boost::archive::archive_exception& error) {
        throw std::runtime_error(libraryError(error));
    }
    if (boost::archive::BOOST_ARCHIVE_VERSION() < archive->get_library_version())
        throw std::runtime_error(newerLibrary());
    try {
        read(*archive);
    } catch (const boost::archive::archive_exception& error) {
        throw std::runtime_error(libraryError(error));
    } catch (const boost::bad_lexical_cast&) {
        throw std::runtime_error(std::string(damaged) + ": a value cannot be read");
    }
}

std::string ProjectFile::setAside(const std::string& fileName, const std::string& stamp) {
    const std::string base = fileName + ".damaged-" + stamp;
    for (int attempt = 1;; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // Without replacing: a file set aside before in the same second stays.
        if (::renameat2(AT_FDCWD, fileName.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
            return name;
        if (errno != EEXIST || attempt == 100)
            throw std::runtime_error("Application::loadProject - Cannot set \"" + fileName +
                                     "\" aside: " + std::strerror(errno));
    }
}

bool ProjectFile::load(const std::string& fileName, const Reader& read, const Trial& trial) {
    const Kind kind = kindOf(fileName);
    std::string bytes;
    if (kind == Kind::None || !readRegularFile(fileName, bytes))
        return false;
    if (kind == Kind::Xml && !hasClosedRoot(bytes))
        throw std::runtime_error(damaged);
    checkInChild(bytes, kind, read, trial);
    ProjectFile::read(bytes, kind, read);
    return true;
}
