/*
 * Stores a filter that has no settings, so its persistent form is the base part alone.
 */
#include "process/filters/DoNothing.h"

#include "imaging/Serialization.h"

template <class Archive> void DoNothing::serialize(Archive& archive, unsigned) {
    archive& boost::serialization::make_nvp("Filter",
                                            boost::serialization::base_object<Filter>(*this));
}

ODREL_SERIALIZE_INSTANCES(DoNothing);
