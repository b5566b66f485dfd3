#pragma once

// Helpers for tests of persistent forms: writing and reading objects through the three
// polymorphic archive kinds that project files use, and reading an XML archive with a real XML
// parser (its elements in document order, or a tree to read items from by their paths).

#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <boost/serialization/nvp.hpp>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace archive_testing {

enum class Kind { Xml, Text, Binary };

inline std::ostream& operator<<(std::ostream& out, Kind kind) {
    return out << (kind == Kind::Xml ? "Xml" : kind == Kind::Text ? "Text" : "Binary");
}

inline const Kind allKinds[] = {Kind::Xml, Kind::Text, Kind::Binary};

// Names the cases of a test over allKinds after the kind ("Xml", "Text", "Binary").
inline std::string kindName(const testing::TestParamInfo<Kind>& info) {
    std::ostringstream name;
    name << info.param;
    return name.str();
}

// Hands an archive of the kind, writing into a new text, to work; the archive is closed before
// the text is returned. For what goes beyond one item: registering classes first, say.
template <class Work> std::string write(Kind kind, Work&& work) {
    std::ostringstream out;
    switch (kind) {
    case Kind::Xml: {
        boost::archive::polymorphic_xml_oarchive archive(out);
        work(static_cast<boost::archive::polymorphic_oarchive&>(archive));
        break;
    }
    case Kind::Text: {
        boost::archive::polymorphic_text_oarchive archive(out);
        work(static_cast<boost::archive::polymorphic_oarchive&>(archive));
        break;
    }
    case Kind::Binary: {
        boost::archive::polymorphic_binary_oarchive archive(out);
        work(static_cast<boost::archive::polymorphic_oarchive&>(archive));
        break;
    }
    }
    return out.str();
}

// Hands an archive of the kind, reading data, to work.
template <class Work> void read(Kind kind, const std::string& data, Work&& work) {
    std::istringstream in(data);
    switch (kind) {
    case Kind::Xml: {
        boost::archive::polymorphic_xml_iarchive archive(in);
        work(static_cast<boost::archive::polymorphic_iarchive&>(archive));
        break;
    }
    case Kind::Text: {
        boost::archive::polymorphic_text_iarchive archive(in);
        work(static_cast<boost::archive::polymorphic_iarchive&>(archive));
        break;
    }
    case Kind::Binary: {
        boost::archive::polymorphic_binary_iarchive archive(in);
        work(static_cast<boost::archive::polymorphic_iarchive&>(archive));
        break;
    }
    }
}

// Writes object as the one top-level item called name.
template <class T> std::string save(Kind kind, const char* name, const T& object) {
    return write(kind, [&](boost::archive::polymorphic_oarchive& archive) {
        archive << boost::serialization::make_nvp(name, object);
    });
}

// Reads the top-level item called name into object.
template <class T> void load(Kind kind, const std::string& data, const char* name, T& object) {
    read(kind, data, [&](boost::archive::polymorphic_iarchive& archive) {
        archive >> boost::serialization::make_nvp(name, object);
    });
}

// Saves saved and loads what was written into loaded.
template <class T> void roundTrip(Kind kind, const char* name, const T& saved, T& loaded) {
    load(kind, save(kind, name, saved), name, loaded);
}

// One element of an XML archive: its path below the archive's root element
// ("P/Point/Vector/count"), its text and its attributes.
struct XmlElement {
    std::string path;
    std::string text;
    std::map<std::string, std::string> attributes;
};

namespace detail {
inline void collect(const boost::property_tree::ptree& node, const std::string& prefix,
                    std::vector<XmlElement>& elements) {
    for (const auto& [name, child] : node) {
        if (name == "<xmlattr>" || name == "<xmlcomment>")
            continue;
        XmlElement element{prefix + name, child.data(), {}};
        if (const auto attributes = child.get_child_optional("<xmlattr>"))
            for (const auto& [key, value] : *attributes)
                element.attributes[key] = value.data();
        elements.push_back(element);
        collect(child, element.path + "/", elements);
    }
}
} // namespace detail

// Every element below the root "boost_serialization", in document order.
inline std::vector<XmlElement> xmlElements(const std::string& xml) {
    std::istringstream in(xml);
    boost::property_tree::ptree document;
    boost::property_tree::read_xml(in, document, boost::property_tree::xml_parser::trim_whitespace);
    std::vector<XmlElement> elements;
    detail::collect(document.get_child("boost_serialization"), "", elements);
    return elements;
}

inline std::vector<std::string> paths(const std::vector<XmlElement>& elements) {
    std::vector<std::string> result;
    for (const auto& element : elements)
        result.push_back(element.path);
    return result;
}

// The element with that path (the first, when several share it); an element without path or
// text when there is none, so that a missing element fails the comparison that uses it.
inline XmlElement find(const std::vector<XmlElement>& elements, const std::string& path) {
    for (const auto& element : elements)
        if (element.path == path)
            return element;
    return XmlElement{};
}

// The tree Boost.PropertyTree reads from an XML text, for reading items by their paths.
inline boost::property_tree::ptree parseXml(const std::string& xml) {
    std::istringstream in(xml);
    boost::property_tree::ptree tree;
    boost::property_tree::read_xml(in, tree);
    return tree;
}

// The names of the child elements of an element of such a tree, in document order.
inline std::vector<std::string> childNames(const boost::property_tree::ptree& element) {
    std::vector<std::string> names;
    for (const auto& [name, child] : element)
        if (name != "<xmlattr>")
            names.push_back(name);
    return names;
}

// The child elements called "item" (the entries of a container), in document order.
inline std::vector<const boost::property_tree::ptree*>
items(const boost::property_tree::ptree& element) {
    std::vector<const boost::property_tree::ptree*> found;
    for (const auto& [name, child] : element)
        if (name == "item")
            found.push_back(&child);
    return found;
}

} // namespace archive_testing
