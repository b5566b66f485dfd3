#pragma once

#include <map>
#include <typeindex>
#include <typeinfo>
#include <utility>

// The objects one archive has read, by address and by the base they were read as, and which of
// them an owner has taken. An archive resolves a stored reference to whatever object the file
// names, so a pointer read from a file is trusted only when it is an object of the expected
// kind that this archive read and that no one owns yet. Kept with the archive (of(archive)) and
// ended with it; it owns nothing.
class LoadedObjects {
public:
    // The list kept with an archive of the serialization library, made on first use.
    template <class Archive> static LoadedObjects& of(Archive& archive) {
        return archive.template get_helper<LoadedObjects>();
    }

    // Notes an object read as a Base (from that object's own serialize).
    template <class Base> void add(const Base* object) { taken[key(object)] = false; }
    // True, and the object noted as taken, when it was read as a Base and is not taken yet.
    template <class Base> bool take(const Base* object) {
        const auto entry = taken.find(key(object));
        if (entry == taken.end() || entry->second)
            return false;
        entry->second = true;
        return true;
    }
    // Whether the object was read as a Base, taken or not.
    template <class Base> bool contains(const Base* object) const {
        return taken.count(key(object)) != 0;
    }

private:
    using Key = std::pair<const void*, std::type_index>;
    template <class Base> static Key key(const Base* object) {
        return {static_cast<const void*>(object), std::type_index(typeid(Base))};
    }

    std::map<Key, bool> taken;
};
