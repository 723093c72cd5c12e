#pragma once
// The named object stores accounts keep their files in, as the file
// cnf/object-stores.conf beside the settings lists them, one section a
// store:
//
//   [main]
//   endpoint = https://s3.example.net     (or http://127.0.0.1:7480)
//   region = us-east-1
//   bucket = partners
//   prefix = orva/                        (below which every account's is)
//   credentials = /etc/orva/main.keys     (a file of mode 0600 that holds
//                                          access_key = and secret_key =)
//                 or env                  (ORVA_S3_MAIN_ACCESS_KEY and
//                                          ORVA_S3_MAIN_SECRET_KEY)
//   path_style = yes                      (host/bucket/key; no: bucket.host/key)
//   verify_tls = yes
//   rename_most_objects = 10000           (a folder's rename copies at most
//   rename_most_bytes = 10737418240        so many objects and bytes; 0: any)
//
// Read again at each use, so that an edit needs no restart; the file is
// plain text the administrator writes (Linux form, UTF-8).
//
// Threads: any.
#include <cstdint>
#include <string>

#include "orva3/objectstore/ObjectStorage.h"
#include "orva3/objectstore/S3Client.h"

namespace ObjectStores {

struct Store {
    orva3::objectstore::S3Endpoint endpoint;
    std::string prefix;
    orva3::objectstore::ObjectStorage::Limits limits;
};

// The file's name below the data folder.
constexpr const char* FILE_NAME = "\\cnf\\object-stores.conf";

// The data folder (system text) whose file is read; set at start-up.
void setDataFolder(const std::string& dataDir);
// The store of that name; false with the reason when the file, the store
// or its credentials cannot be read.
bool find(const std::string& name, Store& store, std::string& reason);
// The same from a file's text (for the tests), credentials read as find
// reads them.
bool findIn(const std::string& text, const std::string& name, Store& store, std::string& reason);

}  // namespace ObjectStores
