/*
 * Hands each image down the chain through getNext() until a stage has no inner one, and archives
 * the stage's name.
 */
#include "process/Process.h"

#include "imaging/Serialization.h"

#include <boost/serialization/string.hpp>

void Process::process(Image& image) {
    if (Process* next = getNext())
        next->process(image);
}

template <class Archive> void Process::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Name", name);
}

ODREL_SERIALIZE_INSTANCES(Process);
