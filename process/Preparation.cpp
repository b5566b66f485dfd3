#include "process/Preparation.h"

#include "imaging/Image.h"
#include "imaging/Serialization.h"

Preparation::Preparation() : Process("Preparation") {}

Preparation::~Preparation() = default;

void Preparation::setup() {}

void Preparation::process(Image& image) { Process::process(image); }

template <class Archive> void Preparation::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Process",
                                            boost::serialization::base_object<Process>(*this));
}

ODREL_SERIALIZE_INSTANCES(Preparation);
