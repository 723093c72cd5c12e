#pragma once
// Moves a record between memory and a file: open, read or write, close.
// load runs open, read and close in turn.
#include "orva3/Object.h"
#include "orva3/data/DataFile.h"

namespace orva3::access {

class Access : public orva3::Object {
public:
    Access();
    ~Access() override;

    // open; when it answered 1, read; when that answered 1 too, close. The
    // result is the failing open's, else read's; a failed read skips close.
    int load(data::DataFile* record);

    virtual int open(data::DataFile* record) = 0;
    virtual int close(data::DataFile* record) = 0;
    // Pushes out what a write left pending; no class here holds any.
    virtual int flush(data::DataFile* record) = 0;
    virtual int write(data::DataFile* record) = 0;
    virtual int read(data::DataFile* record) = 0;
};

}  // namespace orva3::access
