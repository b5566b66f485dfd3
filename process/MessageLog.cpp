/*
 * Ties one XML archive to a stream for the log's whole life.
 */
#include "process/MessageLog.h"

#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <iostream>

MessageLog& MessageLog::instance() {
    // Built on the first call, even with several threads calling.
    static MessageLog log(std::cout);
    return log;
}

MessageLog::MessageLog(std::ostream& stream)
    : stream(stream), archive(std::make_unique<boost::archive::polymorphic_xml_oarchive>(
                          stream, boost::archive::no_header)) {}

MessageLog::~MessageLog() = default;
