#pragma once

#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>

#include <functional>
#include <string>

// The envelope of project files: the archive kind chosen by the name, safe writing and checked
// reading. What is stored is the caller's business (the write and read functions).
class ProjectFile {
public:
    enum class Kind { None, Xml, Text, Binary };
    using Writer = std::function<void(boost::archive::polymorphic_oarchive&)>;
    using Reader = std::function<void(boost::archive::polymorphic_iarchive&)>;

    // Largest project file read; anything larger is refused before the library sees it.
    static constexpr long long maxSize = 256LL * 1024 * 1024;

    // ".xml", ".txt" or ".bin" anywhere in the name, tested in that order.
    static Kind kindOf(const std::string& fileName);

    // Writes a new archive of the name's kind (flags 0) to a temporary file in the target's
    // directory and renames it over the target only when it is complete and on disk, so a save
    // that fails half way leaves the previous file exactly as it was. A name of no kind throws
    // std::runtime_error "Application::saveProject - Unknown project file type"; a file that
    // cannot be written throws std::runtime_error; errors of write() pass through.
    static void save(const std::string& fileName, const Writer& write);

    // Reads an archive of the name's kind (flags 0) with read(). Returns false, reading
    // nothing, when the file cannot be opened or its name has no kind. The file is checked
    // before it is read for real: its size, for XML its closing root element, and a complete
    // read in a child process with limited memory and time. A read there that fails throws its
    // error; one that crashes, aborts or runs out of memory or time throws
    // std::runtime_error "Application::loadProject - the project file is damaged".
    static bool load(const std::string& fileName, const Reader& read);

    // The read of load() without the child process: what the child runs.
    static void readDirectly(const std::string& fileName, Kind kind, const Reader& read);
};
