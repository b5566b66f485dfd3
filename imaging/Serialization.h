#pragma once

// Every persistent class is written and read through the serialization library's polymorphic
// archives only (project files of three kinds and the message log share them), so each class
// defines its serialize template in its source and instantiates it there for those two.
#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

#define ODREL_SERIALIZE_INSTANCES(Class)                                                           \
    template void Class::serialize(boost::archive::polymorphic_iarchive&, unsigned);               \
    template void Class::serialize(boost::archive::polymorphic_oarchive&, unsigned)
