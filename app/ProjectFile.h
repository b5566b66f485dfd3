#pragma once

#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>

#include <functional>
#include <ostream>
#include <string>

// The envelope of project files: the archive kind chosen by the name, safe writing and checked
// reading. What is stored is the caller's business (the write and read functions).
class ProjectFile {
public:
    enum class Kind { None, Xml, Text, Binary };
    using Writer = std::function<void(boost::archive::polymorphic_oarchive&)>;
    using Reader = std::function<void(boost::archive::polymorphic_iarchive&)>;
    // What the checking child does after its read: all that the program will do with what it
    // read, so that a file that gets past the read but breaks a later step is refused too.
    using Trial = std::function<void()>;

    // Largest project file read; anything larger is refused before the library sees it.
    static constexpr long long maxSize = 256LL * 1024 * 1024;

    // ".xml", ".txt" or ".bin" anywhere in the name, tested in that order.
    static Kind kindOf(const std::string& fileName);

    // Writes a new archive of the name's kind (flags 0) through SafeFile, so a save that fails
    // half way leaves the previous file exactly as it was. A name of no kind throws
    // std::runtime_error "Application::saveProject - Unknown project file type"; a file that
    // cannot be written throws std::runtime_error "Application::saveProject - Cannot write
    // \"<name>\": <reason>"; errors of write() pass through.
    static void save(const std::string& fileName, const Writer& write);
    // Writes a new archive of that kind to the stream; the XML archive is complete when this
    // returns. The kind None throws as save() does.
    static void write(std::ostream& stream, Kind kind, const Writer& write);

    // Reads the project file fileName of the name's kind (flags 0) with read(). Returns false,
    // reading nothing, when there is no such file or its name has no kind. Only a regular file
    // is read, and its bytes only once: the check and the read work on the same copy, so that a
    // file changed in between cannot reach the read unchecked. The copy is checked before it is
    // read for real: its size, for XML its closing root element, and a complete read followed
    // by trial() (when given) in a child process with limited memory and a time that grows with the
    // file's size. A file that exists but is not a regular file, or cannot be read, throws
    // std::runtime_error "Application::loadProject - Cannot read \"<name>\": <reason>". A read
    // or trial there that fails throws its error; one that crashes, aborts or runs out of
    // memory or time throws std::runtime_error "Application::loadProject - the project file is
    // damaged".
    static bool load(const std::string& fileName, const Reader& read, const Trial& trial = {});

    // Renames the file fileName to "<fileName>.damaged-<stamp>" (stamp: the ISO basic time, for
    // example 20261226T011500), or "<fileName>.damaged-<stamp>-2" and on when that name is taken,
    // never replacing another file; returns the new name. A rename that fails throws
    // std::runtime_error "Application::loadProject - Cannot set \"<fileName>\" aside: <reason>".
    static std::string setAside(const std::string& fileName, const std::string& stamp);

    // Reads the bytes of an archive of that kind with read(), without a child process: what the
    // child runs. The kind None and a truncated XML archive throw "...the project file is
    // damaged".
    static void read(const std::string& bytes, Kind kind, const Reader& read);
};
