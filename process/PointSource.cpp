#include "process/PointSource.h"

#include "imaging/Serialization.h"

template <class Archive> void PointSource::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Process",
                                            boost::serialization::base_object<Process>(*this));
}

ODREL_SERIALIZE_INSTANCES(PointSource);
