#pragma once
// What a process wants told of the multipart uploads its clients begin and
// end: the server keeps a ledger of them (a file in its data folder), so
// that an upload cut by the process's own end (a kill, a lost machine) is
// found and aborted at its next start, rather than leaving its parts in the
// bucket for a lifecycle rule to find a day later. Only an endpoint that
// names its store (S3Endpoint::store) is told of.
//
// Threads: any; a watch answers for its own locking. The watch set is kept
// for the process's life: set it once, before any client begins an upload.
#include <string>

namespace orva3::objectstore {

class UploadWatch {
public:
    virtual ~UploadWatch() = default;
    // CreateMultipartUpload answered uploadId for key of the store.
    virtual void begun(const std::string& store, const std::string& key, const std::string& uploadId) = 0;
    // The store holds the upload no more: completed, aborted, or unknown to it.
    virtual void ended(const std::string& store, const std::string& key, const std::string& uploadId) = 0;
    // Its abort did not reach the store (away, or failing): its parts may be
    // there still, and nobody holds the upload any longer.
    virtual void left(const std::string& store, const std::string& key, const std::string& uploadId) = 0;

    // The process's watch (null: none, the default).
    static void set(UploadWatch* watch);
    static UploadWatch* get();
};

}  // namespace orva3::objectstore
