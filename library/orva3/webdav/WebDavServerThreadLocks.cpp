// Locks (class 2): LOCK takes an exclusive write lock on a resource (depth
// 0) or on a folder and all below it (infinity), or refreshes one whose
// token the If header names; a LOCK of a name that is not there makes an
// empty file there, as an upload of nothing; UNLOCK ends a lock by its
// token. Who may lock: the account that may write there (overwrite a
// file, upload a new one, make folders in a folder), so that a reader
// cannot keep writers out.
#include <win32/time.h>

#include "orva3/session/SessionPolicy.h"
#include "orva3/webdav/DavExchange.h"
#include "orva3/webdav/DavLocks.h"
#include "orva3/webdav/DavPath.h"
#include "orva3/webdav/DavXml.h"
#include "orva3/webdav/WebDavServerThread.h"

namespace orva3::webdav {

using session::SessionPolicy;
using storage::Fault;
using storage::Storage;

namespace {

// A Lock-Token header's token ("<opaquelocktoken:...>").
std::string tokenOf(const std::string& header)
{
    if (header.size() < 2 || header.front() != '<' || header.back() != '>') return {};
    return header.substr(1, header.size() - 2);
}

}  // namespace

void WebDavServerThread::handleLock(DavExchange& exchange)
{
    const std::string& path = exchange.path;
    const std::string key = keyOf(path);
    if (key.empty()) return answer(exchange, MHD_HTTP_NOT_FOUND);
    const std::int64_t seconds = DavLocks::timeoutOf(exchange.header("Timeout"));
    DavLocks::Lock lock;
    if (exchange.body.find_first_not_of(" \t\r\n") == std::string::npos) {
        // A refresh: the If header names the lock.
        for (const std::string& token : exchange.tokens)
            if (DavLocks::global().refresh(key, token, holder_, seconds, lock))
                return answerXml(exchange, MHD_HTTP_OK, DavXml::lockAnswer(DavLocks::global().activeLockXml(lock)));
        return answer(exchange, MHD_HTTP_PRECONDITION_FAILED, "No lock of this session's to refresh.\n");
    }
    DavXml::Lock asked;
    if (!DavXml::readLock(exchange.body, asked)) return answer(exchange, MHD_HTTP_BAD_REQUEST);
    if (!asked.exclusive || !asked.write)
        return answer(exchange, MHD_HTTP_PRECONDITION_FAILED, "Only exclusive write locks are kept.\n");
    const std::string depth = exchange.header("Depth");
    if (!depth.empty() && depth != "0" && depth != "infinity") return answer(exchange, MHD_HTTP_BAD_REQUEST);
    storage::Entry entry;
    Fault fault = Fault::NONE;
    const bool exists = files_.storage().stat(path, entry, Storage::Facts::NAMES, fault);
    if (exists && entry.folder) {
        if (!passes(exchange, path, files_.check(SessionPolicy::OP_MKDIR, path))) return;
    } else {
        if (!passes(exchange, path, files_.checkUpload(path, false, 0))) return;
    }
    const bool deep = depth != "0" && exists && entry.folder;
    if (!DavLocks::global().lock(key, deep, seconds, asked.ownerXml, holder_,
                                 DavPath::toHref(exchange.prefix, path, exists && entry.folder), lock))
        return answer(exchange, MHD_HTTP_LOCKED, "Another lock holds it.\n");
    bool created = false;
    if (!exists) {
        // A lock of an unmapped URL makes an empty resource (RFC 4918 7.3).
        const int status = copyNothing(exchange, path);
        if (status != 0) {
            DavLocks::global().unlock(key, lock.token, holder_);
            return answer(exchange, status);
        }
        created = true;
    }
    const std::string body = DavXml::lockAnswer(DavLocks::global().activeLockXml(lock));
    MHD_Response* response = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/xml; charset=utf-8");
    MHD_add_response_header(response, "Lock-Token", ("<" + lock.token + ">").c_str());
    answerResponse(exchange, created ? MHD_HTTP_CREATED : MHD_HTTP_OK, response);
}

int WebDavServerThread::copyNothing(DavExchange& exchange, const std::string& path)
{
    storage::Entry parent;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(DavPath::parentOf(path), parent, Storage::Facts::NAMES, fault) || !parent.folder)
        return MHD_HTTP_CONFLICT;
    if (files_.storage().checkNewName(path) != Storage::NAME_STORABLE) {
        processNameRefused(exchange.method, path, files_.storage().checkNewName(path));
        return MHD_HTTP_BAD_REQUEST;
    }
    std::int64_t existing = -1;
    const int operation = files_.uploadOperation(path, false, 0, existing);
    if (!processUploadAsked(exchange.method, path, operation)) return MHD_HTTP_FORBIDDEN;
    std::unique_ptr<session::SessionFiles::Upload> upload;
    const session::SessionFiles::Answer started = files_.startUpload(path, false, 0, existing, upload);
    if (!started.done()) return answerShort(exchange, path, 0, started, true);
    std::unique_ptr<storage::FileWriter> writer = files_.storage().openWrite(path, Storage::WriteMode::NEW, 0, fault);
    if (writer == nullptr) return fault == Fault::EXISTS ? MHD_HTTP_CONFLICT : MHD_HTTP_FORBIDDEN;
    Transfer transfer;
    transfer.direction = Direction::UPLOAD;
    transfer.command = "STOR";
    transfer.method = exchange.method;
    transfer.operation = operation;
    transfer.path = path;
    transfer.place = files_.storage().placeOf(path);
    transfer.location = writer->location();
    const session::UploadLoop::Step made = session::UploadLoop::finish(*writer, true);
    transfer.completed = made.ok();
    transfer.fault = made.fault;
    writer.reset();
    session::UploadLoop::settle(upload.get());
    endTransfer(transfer);
    return 0;
}

void WebDavServerThread::handleUnlock(DavExchange& exchange)
{
    const std::string token = tokenOf(exchange.header("Lock-Token"));
    if (token.empty()) return answer(exchange, MHD_HTTP_BAD_REQUEST, "A Lock-Token header is needed.\n");
    if (!DavLocks::global().unlock(keyOf(exchange.path), token, holder_))
        return answerXml(exchange, MHD_HTTP_CONFLICT,
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:error xmlns:D=\"DAV:\">"
                         "<D:lock-token-matches-request-uri/></D:error>\n");
    answer(exchange, MHD_HTTP_NO_CONTENT);
}

}  // namespace orva3::webdav
