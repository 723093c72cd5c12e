/*
 * Makes the two kinds of location, filling only the fields each kind uses; mounts stays empty in
 * both.
 */
#include "orva3/storage/StorageLocation.h"

namespace orva3::storage {

StorageLocation StorageLocation::local(const std::string& path)
{
    StorageLocation made;
    made.kind = Kind::LOCAL;
    made.where = path;
    made.shown = path;
    return made;
}

StorageLocation StorageLocation::object(const std::string& store, const std::string& bucket,
                                        const std::string& prefix)
{
    StorageLocation made;
    made.kind = Kind::OBJECT;
    made.store = store;
    made.bucket = bucket;
    made.where = prefix;
    // As the object storage names its keys' locations (S3Client::location).
    made.shown = "s3://" + bucket + "/" + prefix;
    return made;
}

}  // namespace orva3::storage
