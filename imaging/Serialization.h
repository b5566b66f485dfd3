#pragma once

// Every persistent class is written and read through the serialization library's polymorphic
// archives only (project files of three kinds and the message log share them), so each class
// defines its serialize template in its source and instantiates it there for those two.
#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#include <stdexcept>
#include <string>

#define ODREL_SERIALIZE_INSTANCES(Class)                                                           \
    template void Class::serialize(boost::archive::polymorphic_iarchive&, unsigned);               \
    template void Class::serialize(boost::archive::polymorphic_oarchive&, unsigned)

// When loading, a class version above the one this program writes (current) refuses the file
// with std::runtime_error "<owner>::serialize - made by a newer Odrel: version <version>, this
// program reads up to <current>": the fields of a newer form are not the ones read here.
template <class Archive>
void checkClassVersion(const Archive&, const char* owner, unsigned version, unsigned current) {
    if (Archive::is_loading::value && version > current)
        throw std::runtime_error(
            std::string(owner) + "::serialize - made by a newer Odrel: version " +
            std::to_string(version) + ", this program reads up to " + std::to_string(current));
}

// Stores one number under its item name. When loading, a value outside lowest to highest (or
// one that is not a number) refuses the file with std::runtime_error
// "<owner>::serialize - <name> out of range", so that no number read from a file sizes anything
// before it has been checked; the value is left as it was.
template <class Archive, class Number>
void rangedNvp(Archive& archive, const char* owner, const char* name, Number& value, Number lowest,
               Number highest) {
    if constexpr (Archive::is_saving::value) {
        archive& boost::serialization::make_nvp(name, value);
    } else {
        Number loaded{};
        archive& boost::serialization::make_nvp(name, loaded);
        // Written as a negated comparison so that a value that is not a number is refused too.
        if (!(loaded >= lowest && loaded <= highest))
            throw std::runtime_error(std::string(owner) + "::serialize - " + name +
                                     " out of range");
        value = loaded;
    }
}

// Stores one switch under its item name. When loading, a stored value other than 0 or 1 refuses
// the file with std::runtime_error "<owner>::serialize - <name> out of range"; the value is left
// as it was. It is read as the small number all three archive kinds store a switch as (a binary
// archive copies the byte as it stands, and reading a bool that holds another value is undefined).
template <class Archive>
void rangedNvp(Archive& archive, const char* owner, const char* name, bool& value) {
    if constexpr (Archive::is_saving::value) {
        archive& boost::serialization::make_nvp(name, value);
    } else {
        unsigned char stored = 0;
        archive& boost::serialization::make_nvp(name, stored);
        if (stored > 1)
            throw std::runtime_error(std::string(owner) + "::serialize - " + name +
                                     " out of range");
        value = stored == 1;
    }
}
