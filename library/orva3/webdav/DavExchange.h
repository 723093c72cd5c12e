#pragma once
// One request of a WebDAV session, from its head to the end of its
// answer: what it names, its body as it comes (an XML body gathered, a
// PUT's written as it arrives), and the transfer it runs. The engine's own
// (WebDavServerThread); held by libmicrohttpd as the request's state and
// freed when the request ends.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <microhttpd.h>

#include "orva3/net/TransferPace.h"
#include "orva3/session/SessionFiles.h"
#include "orva3/storage/FileReader.h"
#include "orva3/storage/FileWriter.h"
#include "orva3/webdav/DavIf.h"
#include "orva3/webdav/WebDavServerThread.h"
#include "orva3/webdav/ZipStream.h"

namespace orva3::webdav {

// A GET's body as it goes out: shared by the request and the response
// that reads it (either may go first).
struct DavDownload {
    WebDavServerThread* session = nullptr;
    std::unique_ptr<storage::FileReader> reader;
    std::int64_t first = 0;
    std::int64_t length = 0;
    std::int64_t sent = 0;
    std::unique_ptr<net::TransferPace> pace;
    WebDavServerThread::Transfer transfer;
    std::uint64_t started = 0;
    bool ended = false;
};

// A folder's zip as it goes out (the web client's): the entries found
// when it was asked, each file read in turn and recorded as a download of
// its own. Shared by the request and the response, as DavDownload is.
struct DavZip {
    struct Item {
        std::string path;  // the storage's
        std::string name;  // in the archive ("a/b.txt", a folder's "a/")
        std::int64_t modified = 0;
        bool folder = false;
    };
    WebDavServerThread* session = nullptr;
    std::vector<Item> items;
    // What the items come to so far (their files' bytes, their names'),
    // held to what one zip can carry.
    std::uint64_t bytes = 0;
    std::uint64_t nameBytes = 0;
    std::size_t next = 0;
    ZipStream zip;
    // Archive bytes made and not yet sent.
    std::string pending;
    std::size_t pendingAt = 0;
    // The file being read, and its transfer.
    std::unique_ptr<storage::FileReader> reader;
    std::int64_t readAt = 0;
    WebDavServerThread::Transfer transfer;
    std::uint64_t started = 0;
    std::unique_ptr<net::TransferPace> pace;
    bool finished = false;
};

struct DavExchange {
    MHD_Connection* connection = nullptr;
    std::string method;
    std::string url;
    // The storage path the URL names (below the prefix), "/" the home.
    std::string path;
    // The prefix the URL is below: WebDAV's, or one of the web client's
    // API (its files, its folders' listings).
    std::string prefix;
    // The URL is the web client's; api names its route below "api/"
    // ("list", "files"; "" for none of them).
    bool client = false;
    std::string api;
    // A drop box's upload: never over a file that is there, nor resumed.
    bool newOnly = false;
    // Its login, path, preconditions and rules have been asked.
    bool prepared = false;
    // An answer is queued: whatever comes of the body is dropped.
    bool answered = false;
    // The If header, parsed; its tokens are the locks the client submits.
    DavIf ifHeader;
    std::vector<std::string> tokens;
    // HTTP's conditions let a GET's Range apply (no If-Range, or one that
    // names the file there).
    bool rangeApplies = true;

    // An XML body, gathered to its end.
    std::string body;
    bool bodyTooLarge = false;
    // A body came that the method does not take.
    bool unwantedBody = false;

    // A PUT's upload.
    std::unique_ptr<storage::FileWriter> writer;
    std::unique_ptr<session::SessionFiles::Upload> upload;
    std::unique_ptr<net::TransferPace> pace;
    WebDavServerThread::Transfer transfer;
    std::uint64_t started = 0;
    bool created = false;
    // Its transfer has ended (stopped by the quota or a failed write):
    // what more of the body comes is dropped.
    bool putEnded = false;

    // A GET's download.
    std::shared_ptr<DavDownload> download;
    // The web client's zip of a folder.
    std::shared_ptr<DavZip> zip;

    // The request header's value; "" when it has none.
    std::string header(const char* name) const
    {
        const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
        return value != nullptr ? value : "";
    }
    bool hasHeader(const char* name) const
    {
        return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name) != nullptr;
    }
};

}  // namespace orva3::webdav
