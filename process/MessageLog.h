#pragma once

#include <boost/archive/polymorphic_oarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include <memory>
#include <ostream>

// The program's running log: an XML archive of the serialization library without header, on
// standard output. Every item is an element bearing the item's name and is flushed at once, so
// a reader of the pipe sees it immediately.
class MessageLog {
public:
    // The one log of the program, writing to std::cout.
    static MessageLog& instance();

    explicit MessageLog(std::ostream& stream);
    ~MessageLog();

    template <class T> void write(const char* name, const T& value) {
        *archive << boost::serialization::make_nvp(name, value);
        stream.flush();
    }

private:
    std::ostream& stream;
    std::unique_ptr<boost::archive::polymorphic_oarchive> archive;
};
