#pragma once

// Helpers for tests of persistent forms: writing and reading objects through the three
// polymorphic archive kinds that project files use, and listing the elements of an XML archive
// with a real XML parser.

#include <boost/archive/polymorphic_binary_iarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <boost/serialization/nvp.hpp>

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

// Writes object as the one top-level item called name; the archive is closed on return.
template <class T> std::string save(Kind kind, const char* name, const T& object) {
    std::ostringstream out;
    switch (kind) {
    case Kind::Xml: {
        boost::archive::polymorphic_xml_oarchive archive(out);
        archive << boost::serialization::make_nvp(name, object);
        break;
    }
    case Kind::Text: {
        boost::archive::polymorphic_text_oarchive archive(out);
        archive << boost::serialization::make_nvp(name, object);
        break;
    }
    case Kind::Binary: {
        boost::archive::polymorphic_binary_oarchive archive(out);
        archive << boost::serialization::make_nvp(name, object);
        break;
    }
    }
    return out.str();
}

// Reads the top-level item called name into object.
template <class T> void load(Kind kind, const std::string& data, const char* name, T& object) {
    std::istringstream in(data);
    switch (kind) {
    case Kind::Xml: {
        boost::archive::polymorphic_xml_iarchive archive(in);
        archive >> boost::serialization::make_nvp(name, object);
        break;
    }
    case Kind::Text: {
        boost::archive::polymorphic_text_iarchive archive(in);
        archive >> boost::serialization::make_nvp(name, object);
        break;
    }
    case Kind::Binary: {
        boost::archive::polymorphic_binary_iarchive archive(in);
        archive >> boost::serialization::make_nvp(name, object);
        break;
    }
    }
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

} // namespace archive_testing
