// Files: OPTIONS says what the server speaks; GET and HEAD send a file (one
// range of it where asked: 206, 416), or a folder's short index; PUT
// stores a new file or one over a file that is there, as an upload:
// the policy's upload or overwrite where it leads, the pre-hooks, the
// quota's room reserved block by block as the bytes come. A PUT of a part
// (Content-Range) is refused 400 before its body is read, as HTTP answers
// a partial PUT where it is not served: a file is always written whole from
// its start, and a part stored as the whole would leave a fragment.
#include <win32/time.h>

#include <algorithm>
#include <climits>

#include "orva3/session/SessionPolicy.h"
#include "orva3/webdav/DavExchange.h"
#include "orva3/webdav/DavLocks.h"
#include "orva3/webdav/DavPath.h"
#include "orva3/webdav/DavRange.h"
#include "orva3/webdav/DavXml.h"
#include "orva3/webdav/WebDavServerThread.h"

namespace orva3::webdav {

using session::SessionPolicy;
using storage::Fault;
using storage::Storage;

void WebDavServerThread::handleOptions(DavExchange& exchange)
{
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, "DAV", "1, 2");
    MHD_add_response_header(response, "MS-Author-Via", "DAV");
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW,
                            "OPTIONS, GET, HEAD, PUT, DELETE, PROPFIND, PROPPATCH, MKCOL, COPY, MOVE, LOCK, UNLOCK");
    answerResponse(exchange, MHD_HTTP_OK, response);
}

namespace {

// A folder's index for a browser: the names as links.
std::string folderIndex(const std::string& prefix, const std::string& path, storage::Listing& listing)
{
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + DavXml::escaped(path) +
                       "</title></head><body><h1>" + DavXml::escaped(path) + "</h1><ul>\n";
    storage::Entry entry;
    while (listing.next(entry)) {
        if (entry.name == "." || entry.name == "..") continue;
        const std::string child = path == "/" ? "/" + entry.name : path + "/" + entry.name;
        page += "<li><a href=\"" + DavXml::escaped(DavPath::toHref(prefix, child, entry.folder)) + "\">" +
                DavXml::escaped(entry.name) + (entry.folder ? "/" : "") + "</a></li>\n";
    }
    return page + "</ul></body></html>\n";
}

}  // namespace

void WebDavServerThread::handleGet(DavExchange& exchange, bool head)
{
    const std::string& path = exchange.path;
    storage::Entry entry;
    Fault fault = Fault::NONE;
    // A file the rules let this session download is opened before its
    // facts are asked: an object store's read that opens it tells its size,
    // date and version too, so the facts cost no request of their own (asked
    // first, they would be one more round trip to the store).
    std::unique_ptr<storage::FileReader> reader;
    if (!head && files_.check(SessionPolicy::OP_DOWNLOAD, path).done())
        reader = files_.storage().openRead(path, 0, fault);
    if (!files_.storage().stat(path, entry, Storage::Facts::STATUS, fault)) return answerFault(exchange, fault);
    if (entry.folder) {
        reader.reset();
        if (!passes(exchange, path, files_.check(SessionPolicy::OP_LIST, path))) return;
        Storage::Listed listed = Storage::Listed::NOTHING;
        std::unique_ptr<storage::Listing> listing = files_.storage().list(path, Storage::Facts::NAMES, listed);
        if (listing == nullptr || listed != Storage::Listed::FOLDER) return answer(exchange, MHD_HTTP_NOT_FOUND);
        return answer(exchange, MHD_HTTP_OK, folderIndex(exchange.prefix, path, *listing), "text/html; charset=utf-8");
    }
    if (!passes(exchange, path, files_.check(SessionPolicy::OP_DOWNLOAD, path))) return;
    if (reader == nullptr) reader = files_.storage().openRead(path, 0, fault);
    if (reader == nullptr) return answerFault(exchange, fault);
    const std::int64_t size = reader->size();
    if (size < 0) return answerFault(exchange, reader->fault());
    // A stale If-Range: the whole file as it is now, never a part of it
    // joined to what the client holds of another version.
    const DavRange range = exchange.rangeApplies ? DavRange::of(exchange.header("Range"), size) : DavRange();
    if (range.kind == DavRange::Kind::UNSATISFIABLE) {
        MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, range.contentRange(size).c_str());
        return answerResponse(exchange, MHD_HTTP_RANGE_NOT_SATISFIABLE, response);
    }
    auto download = std::make_shared<DavDownload>();
    download->session = this;
    download->first = range.kind == DavRange::Kind::PART ? range.first : 0;
    download->length = range.kind == DavRange::Kind::PART ? range.length() : size;
    download->transfer.direction = Direction::DOWNLOAD;
    download->transfer.command = "RETR";
    download->transfer.method = exchange.method;
    download->transfer.operation = SessionPolicy::OP_DOWNLOAD;
    download->transfer.path = path;
    download->transfer.place = files_.storage().placeOf(path);
    download->transfer.location = reader->location();
    download->pace = std::make_unique<net::TransferPace>(network_.speedLimit, false, files_.policy().downloadKiB);
    download->reader = std::move(reader);
    download->started = GetTickCount64();
    auto* holder = new std::shared_ptr<DavDownload>(download);
    MHD_Response* response = MHD_create_response_from_callback(static_cast<std::uint64_t>(download->length),
                                                               64 * 1024, &readDownload, holder, &freeDownload);
    if (response == nullptr) {
        delete holder;
        return answer(exchange, MHD_HTTP_INTERNAL_SERVER_ERROR);
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
    addValidators(response, entry);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
    if (range.kind == DavRange::Kind::PART)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, range.contentRange(size).c_str());
    // A HEAD moves nothing: no transfer.
    if (!head) {
        exchange.download = download;
        noteTransfer(0);
    } else {
        download->ended = true;
    }
    answerResponse(exchange, range.kind == DavRange::Kind::PART ? MHD_HTTP_PARTIAL_CONTENT : MHD_HTTP_OK, response);
}

void WebDavServerThread::startPut(DavExchange& exchange)
{
    const std::string& path = exchange.path;
    if (!exchange.header("Content-Range").empty())
        return answer(exchange, MHD_HTTP_BAD_REQUEST, "A part of a file is not stored: PUT the whole file.\n");
    storage::Entry entry;
    Fault fault = Fault::NONE;
    const bool exists = files_.storage().stat(path, entry, Storage::Facts::NAMES, fault);
    if (path == "/" || (exists && entry.folder)) return answer(exchange, MHD_HTTP_METHOD_NOT_ALLOWED);
    if (exchange.newOnly && (exists || exchange.hasHeader("Upload-Offset")))
        return answer(exchange, MHD_HTTP_CONFLICT, "A file of that name is there already.\n");
    storage::Entry parent;
    if (!files_.storage().stat(DavPath::parentOf(path), parent, Storage::Facts::NAMES, fault) || !parent.folder)
        return answer(exchange, MHD_HTTP_CONFLICT, "The folder it would be in is not there.\n");
    if (!unlocked(exchange, path, false)) return;
    if (!exists && !unlocked(exchange, DavPath::parentOf(path), false)) return;
    if (!exists && !storableName(exchange, path)) return;
    // The web client resumes a cut upload where the file that is there
    // ends, as FTP's REST and STOR: an append where it leads.
    const std::int64_t offset = uploadOffsetOf(exchange);
    if (offset < 0) return answer(exchange, MHD_HTTP_BAD_REQUEST, "The Upload-Offset does not parse.\n");
    // A storage that keeps files only whole cannot go on from an offset:
    // refused before the policy's checks and the quota are asked.
    if (offset > 0 && !files_.storage().capabilitiesAt(path).resume)
        return answerFault(exchange, Fault::UNSUPPORTED);
    if (!passes(exchange, path, files_.checkUpload(path, false, offset))) return;
    // Told only to an account that may write there: where it can go on from.
    storage::Entry sized;
    if (offset > 0 && (!files_.storage().stat(path, sized, Storage::Facts::STATUS, fault) || sized.size != offset)) {
        MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, "Upload-Offset", std::to_string(exists ? sized.size : 0).c_str());
        return answerResponse(exchange, MHD_HTTP_CONFLICT, response);
    }
    std::int64_t existing = -1;
    const int operation = files_.uploadOperation(path, false, offset, existing);
    if (!processUploadAsked(exchange.method, path, operation))
        return answer(exchange, MHD_HTTP_FORBIDDEN, "An upload hook refused it.\n");
    const session::SessionFiles::Answer started = files_.startUpload(path, false, offset, existing, exchange.upload);
    if (!started.done()) {
        answerShort(exchange, path, 0, started);
        return;
    }
    const Storage::WriteMode mode =
        offset > 0                         ? Storage::WriteMode::AT_OFFSET
        : exists && !exchange.newOnly      ? Storage::WriteMode::REPLACE
                                           : Storage::WriteMode::NEW;
    exchange.writer = files_.storage().openWrite(path, mode, offset, fault);
    if (exchange.writer == nullptr) {
        exchange.upload.reset();
        return answerFault(exchange, fault);
    }
    exchange.created = !exists;
    Transfer& transfer = exchange.transfer;
    transfer.direction = Direction::UPLOAD;
    transfer.command = "STOR";
    transfer.method = exchange.method;
    transfer.operation = operation;
    transfer.path = path;
    transfer.place = files_.storage().placeOf(path);
    transfer.location = exchange.writer->location();
    exchange.pace = std::make_unique<net::TransferPace>(network_.speedLimit, true, files_.policy().uploadKiB);
    exchange.started = GetTickCount64();
    noteTransfer(0);
}

void WebDavServerThread::writePut(DavExchange& exchange, const char* data, std::size_t size)
{
    Transfer& transfer = exchange.transfer;
    std::size_t done = 0;
    while (done < size) {
        if (!awaitPace(*exchange.pace)) {
            closing_ = true;
            return;
        }
        std::int64_t length = std::min<std::int64_t>(static_cast<std::int64_t>(size - done), exchange.pace->allowance());
        length = std::min<std::int64_t>(length, INT_MAX);
        // The quota's room before each block: what does not fit is not
        // written, and the upload stops there.
        session::UploadLoop loop(*exchange.writer, exchange.upload.get());
        const session::UploadLoop::Step step = loop.write(data + done, length);
        transfer.bytes += step.written;
        if (step.stop == session::UploadLoop::Stop::FAILED) {
            transfer.fault = step.fault;
            transfer.error = step.error;
            return stopPut(exchange);
        }
        exchange.pace->take(step.written);
        done += static_cast<std::size_t>(step.written);
        noteTransfer(transfer.bytes);
        if (step.stop == session::UploadLoop::Stop::LIMIT) {
            transfer.fault = Fault::LIMIT;
            processQuotaReached(exchange.method, transfer.path, transfer.bytes, false);
            return stopPut(exchange);
        }
        if (step.stop == session::UploadLoop::Stop::UNAVAILABLE) {
            transfer.fault = Fault::UNAVAILABLE;
            processStoreUnavailable(exchange.method, transfer.path, transfer.bytes);
            return stopPut(exchange);
        }
    }
}

void WebDavServerThread::stopPut(DavExchange& exchange)
{
    Transfer& transfer = exchange.transfer;
    // A body that came whole makes the file (a storage that keeps files
    // only whole leaves nothing of one cut short).
    if (exchange.writer != nullptr) {
        const session::UploadLoop::Step made =
            session::UploadLoop::finish(*exchange.writer, transfer.fault == Fault::NONE);
        if (!made.ok()) {
            transfer.fault = made.fault;
            transfer.error = made.error;
        }
    }
    transfer.completed = transfer.fault == Fault::NONE;
    transfer.milliseconds = GetTickCount64() - exchange.started;
    // The file is closed and what it holds counted before the records say
    // the transfer ended.
    exchange.writer.reset();
    session::UploadLoop::settle(exchange.upload.get());
    endTransfer(transfer);
    // HTTP answers once the request is in: the rest of a stopped body is
    // read and dropped, and the answer waits for its end.
    exchange.putEnded = true;
}

void WebDavServerThread::endPut(DavExchange& exchange)
{
    if (!exchange.putEnded) stopPut(exchange);
    const Fault fault = exchange.transfer.fault;
    if (fault == Fault::LIMIT) return answer(exchange, MHD_HTTP_INSUFFICIENT_STORAGE, "The account's quota is full.\n");
    if (fault != Fault::NONE) return answerFault(exchange, fault);
    // The new version's tag: a client that writes it again names it in
    // If-Match.
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    storage::Entry entry;
    Fault found = Fault::NONE;
    if (files_.storage().stat(exchange.path, entry, Storage::Facts::STATUS, found)) addValidators(response, entry);
    answerResponse(exchange, exchange.created ? MHD_HTTP_CREATED : MHD_HTTP_NO_CONTENT, response);
}

}  // namespace orva3::webdav
