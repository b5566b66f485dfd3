#include "process/Output.h"

#include "imaging/Image.h"
#include "imaging/Serialization.h"

Output::Output() : PointSource("Output") {}

Output::~Output() = default;

void Output::setup() {}

void Output::process(Image& image) { Process::process(image); }

template <class Archive> void Output::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("PointSource",
                                            boost::serialization::base_object<PointSource>(*this));
    archive& boost::serialization::make_nvp("Recording", recording);
}

ODREL_SERIALIZE_INSTANCES(Output);
