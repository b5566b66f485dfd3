#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

// Catches what the program's message log writes to standard output while it lives, so that
// tests read it and it stays off their output.
class MessageCapture {
public:
    MessageCapture() : previous(std::cout.rdbuf(captured.rdbuf())) {}
    ~MessageCapture() { std::cout.rdbuf(previous); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // Everything written so far, as it was written.
    std::string text() const { return captured.str(); }

    // The items written so far, parsed as XML: (name, element) in order.
    std::vector<std::pair<std::string, boost::property_tree::ptree>> items() const {
        std::istringstream xml("<log>" + captured.str() + "</log>");
        boost::property_tree::ptree tree;
        boost::property_tree::read_xml(xml, tree);
        std::vector<std::pair<std::string, boost::property_tree::ptree>> result;
        for (const auto& item : tree.get_child("log"))
            result.emplace_back(item.first, item.second);
        return result;
    }

    // The texts of the "Message" items written so far, in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> result;
        for (const auto& [name, item] : items())
            if (name == "Message")
                result.push_back(item.data());
        return result;
    }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};
