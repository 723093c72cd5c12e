// The web client's download of a folder, or of several items chosen in
// one ("names": their names, '/' between): one zip of the files and
// folders that the account may list and download (what the policy
// refuses, and links, are left out), written as it goes out (ZipStream:
// stored, no temporary file), each file's bytes a download of its own in
// the records, the transfer log and the hooks, at the account's pace.
#include <win32/time.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "orva3/session/SessionPolicy.h"
#include "orva3/webdav/DavExchange.h"
#include "orva3/webdav/DavPath.h"
#include "orva3/webdav/WebDavServerThread.h"

namespace orva3::webdav {

using session::SessionPolicy;
using storage::Fault;
using storage::Storage;

namespace {

// The root already ends in its slash, so it takes no second one: "/" and "a.txt" give "/a.txt",
// "/docs" and "a.txt" give "/docs/a.txt".
std::string childOf(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

// Walks the tree with a list of folders still to read instead of calling itself, so a deep tree
// costs no call stack. Only names and sizes are gathered here; no file is opened until readZip
// comes to it. "named" is put before each name, so "docs/" turns "a.txt" into "docs/a.txt". False
// means the limit was passed and leaves zip half filled, fit only to be dropped.
bool WebDavServerThread::zipItems(const std::string& top, DavZip& zip, const std::string& named)
{
    std::uint64_t& bytes = zip.bytes;
    std::uint64_t& nameBytes = zip.nameBytes;
    // (storage path, name in the archive) of the folders still to read.
    std::vector<std::pair<std::string, std::string>> folders{{top, named}};
    while (!folders.empty()) {
        // A copy, not a reference: pop_back destroys the element, and emplace_back below may move
        // the others.
        const auto [path, name] = folders.back();
        folders.pop_back();
        // Skipping a folder here leaves out what is inside it; its own entry was added when its
        // parent was read, and stays.
        if (!files_.check(SessionPolicy::OP_LIST, path).done()) continue;
        Storage::Listed listed = Storage::Listed::NOTHING;
        std::unique_ptr<storage::Listing> listing = files_.storage().list(path, Storage::Facts::STATUS, listed);
        if (listing == nullptr || listed != Storage::Listed::FOLDER) continue;
        storage::Entry entry;
        while (listing->next(entry)) {
            // "." and ".." would send the walk back to where it has been, and a link could lead it
            // round in a circle.
            if (entry.name == "." || entry.name == ".." || entry.link) continue;
            DavZip::Item item;
            item.path = childOf(path, entry.name);
            // The slash at the end marks a folder in a zip, and also makes the name ready to be
            // the prefix of what the folder holds.
            item.name = name + entry.name + (entry.folder ? "/" : "");
            item.modified = entry.modifiedUnixSeconds();
            item.folder = entry.folder;
            if (entry.folder) {
                folders.emplace_back(item.path, item.name);
            } else {
                // Asked before anything is counted, so a refused file takes no room in the limit.
                if (!files_.check(SessionPolicy::OP_DOWNLOAD, item.path).done()) continue;
                // A negative size counts as 0; cast as it is, -1 would become the largest 64-bit
                // number and spoil the sum.
                bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(entry.size, 0));
            }
            // Counted before the move below, after which item.name can no longer be relied on.
            nameBytes += item.name.size();
            zip.items.push_back(std::move(item));
            // Asked after each item, so the walk through a huge tree stops as soon as the limit is
            // passed, and the list in memory stays bounded.
            if (!ZipStream::fits(bytes, zip.items.size(), nameBytes)) return false;
        }
    }
    return true;
}

bool WebDavServerThread::zipChosen(const std::string& folder, const std::string& names, DavZip& zip)
{
    // For "a.txt/docs" the first slash is at 5, giving "a.txt" and a start of 6; then none is
    // found, the end at 10 is taken, giving "docs" and a start of 11, which ends the loop. An
    // empty text gives one empty name, which is skipped.
    for (std::size_t start = 0; start <= names.size();) {
        const std::size_t slash = std::min(names.find('/', start), names.size());
        const std::string name = names.substr(start, slash - start);
        start = slash + 1;
        // A name that leads out of the folder is none of its items.
        if (name.empty() || name == "." || name == "..") continue;
        storage::Entry entry;
        Fault fault = Fault::NONE;
        DavZip::Item item;
        item.path = childOf(folder, name);
        // Gone since the page listed it, or a link: left out.
        if (!files_.storage().stat(item.path, entry, Storage::Facts::STATUS, fault) || entry.link) continue;
        item.name = name + (entry.folder ? "/" : "");
        item.modified = entry.modifiedUnixSeconds();
        item.folder = entry.folder;
        if (!entry.folder) {
            if (!files_.check(SessionPolicy::OP_DOWNLOAD, item.path).done()) continue;
            zip.bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(entry.size, 0));
        }
        zip.nameBytes += item.name.size();
        // Copied, not moved, since the path and name are needed again for the walk below. The
        // folder's own entry thus stands before its contents.
        zip.items.push_back(item);
        if (!ZipStream::fits(zip.bytes, zip.items.size(), zip.nameBytes)) return false;
        if (entry.folder && !zipItems(item.path, zip, item.name)) return false;
    }
    return true;
}

// The whole list is made before the answer begins, because a refusal needs a status code: once the
// zip is under way, an error can only cut it short.
void WebDavServerThread::handleClientZip(DavExchange& exchange)
{
    const std::string& path = exchange.path;
    if (exchange.method != "GET") return answer(exchange, MHD_HTTP_METHOD_NOT_ALLOWED);
    storage::Entry self;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(path, self, Storage::Facts::NAMES, fault)) return answerFault(exchange, fault);
    if (!self.folder) return answer(exchange, MHD_HTTP_CONFLICT, "Only a folder is zipped.\n");
    if (!passes(exchange, path, files_.check(SessionPolicy::OP_LIST, path))) return;
    auto zip = std::make_shared<DavZip>();
    // readZip reaches the session through this plain pointer, so the session must outlive the
    // response.
    zip->session = this;
    const char* names = MHD_lookup_connection_value(exchange.connection, MHD_GET_ARGUMENT_KIND, "names");
    // Without "names" the whole folder is taken; with it, even when empty, only what it lists.
    if (names != nullptr ? !zipChosen(path, names, *zip) : !zipItems(path, *zip))
        return answer(exchange, MHD_HTTP_CONTENT_TOO_LARGE, "The folder is too large for one zip.\n");
    // One pace for the whole archive, so that many small files go no faster than a large one.
    zip->pace = std::make_unique<net::TransferPace>(network_.speedLimit, false, files_.policy().downloadKiB);
    // The C callbacks take a plain pointer, so a shared_ptr on the heap carries the response's
    // share of the state.
    auto* holder = new std::shared_ptr<DavZip>(zip);
    // No length is announced: a file may vanish or change its size between the listing and its
    // turn.
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 64 * 1024, &readZip, holder, &freeZip);
    if (response == nullptr) {
        // No response took the holder over, so freeZip will not be called for it.
        delete holder;
        return answer(exchange, MHD_HTTP_INTERNAL_SERVER_ERROR);
    }
    // "/docs/photos" gives "photos"; the root has no last part and is called "home".
    const std::string base = path == "/" ? std::string("home") : path.substr(path.rfind('/') + 1);
    // The plain filename serves clients that do not know filename*, which carries the real name
    // percent-encoded.
    const std::string disposition = "attachment; filename=\"download.zip\"; filename*=UTF-8''" +
                                    DavPath::toHref("", "/" + base + ".zip", false).substr(1);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/zip");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_DISPOSITION, disposition.c_str());
    exchange.zip = zip;
    answerResponse(exchange, MHD_HTTP_OK, response);
}

// Called again and again for the next bytes, in order, so the position is not needed. Each round
// sends what is pending, else reads the open file, else begins the next item, else makes the
// directory. A 5-byte "a.txt" goes out as 35 bytes of header and name, 5 of data and 16 of
// descriptor.
ssize_t WebDavServerThread::readZip(void* cls, std::uint64_t, char* buffer, std::size_t most)
{
    DavZip& zip = **static_cast<std::shared_ptr<DavZip>*>(cls);
    WebDavServerThread& session = *zip.session;
    for (;;) {
        if (zip.pendingAt < zip.pending.size()) {
            // Pending bytes, the directory above all, may exceed one buffer; pendingAt keeps the
            // place between calls. They are not taken from the pace.
            const std::size_t count = std::min(most, zip.pending.size() - zip.pendingAt);
            std::memcpy(buffer, zip.pending.data() + zip.pendingAt, count);
            zip.pendingAt += count;
            return static_cast<ssize_t>(count);
        }
        zip.pending.clear();
        zip.pendingAt = 0;
        if (zip.reader != nullptr) {
            if (!session.awaitPace(*zip.pace)) return MHD_CONTENT_READER_END_WITH_ERROR;
            // The least of the buffer's room, what the pace allows and what readAt's int can hold:
            // 65536 of room and an allowance of 10000 read at most 10000.
            const std::int64_t length = std::min<std::int64_t>({static_cast<std::int64_t>(most),
                                                                zip.pace->allowance(), INT_MAX});
            const int count = zip.reader->readAt(zip.readAt, buffer, static_cast<int>(length));
            if (count > 0) {
                // The checksum and size come from the bytes really sent, so the descriptor fits
                // them even if the file changed after the listing.
                zip.zip.addData(buffer, static_cast<std::size_t>(count));
                zip.readAt += count;
                zip.transfer.bytes = zip.readAt;
                zip.pace->take(count);
                session.noteTransfer(zip.readAt);
                return count;
            }
            if (count < 0) {
                // A file that cannot be read cuts the archive: the browser
                // sees a failed download, never a zip short of a file.
                zip.transfer.fault = zip.reader->fault();
                // The fault and error are taken before endZipFile lets go of the reader.
                zip.transfer.error = zip.reader->error();
                session.endZipFile(zip, false);
                return MHD_CONTENT_READER_END_WITH_ERROR;
            }
            session.endZipFile(zip, true);
            zip.pending = zip.zip.endEntry();
            continue;
        }
        if (zip.next < zip.items.size()) {
            // Moved on before the file is opened, so one that is gone is not tried again.
            const DavZip::Item& item = zip.items[zip.next++];
            if (!item.folder) {
                Fault fault = Fault::NONE;
                zip.reader = session.files_.storage().openRead(item.path, 0, fault);
                // Gone since the folder was read: left out.
                if (zip.reader == nullptr) continue;
                zip.readAt = 0;
                // A fresh record, so nothing of the last file's bytes or fault carries over.
                zip.transfer = Transfer();
                zip.transfer.direction = Direction::DOWNLOAD;
                zip.transfer.command = "RETR";
                zip.transfer.method = "GET";
                zip.transfer.operation = SessionPolicy::OP_DOWNLOAD;
                zip.transfer.path = item.path;
                zip.transfer.place = session.files_.storage().placeOf(item.path);
                zip.transfer.location = zip.reader->location();
                zip.started = GetTickCount64();
            }
            // Made only once the file is open: a header already sent could not be taken back.
            zip.pending = zip.zip.beginEntry(item.name, item.modified);
            if (item.folder) zip.pending += zip.zip.endEntry();
            continue;
        }
        // Reached twice: first the directory is made and sent as pending bytes, then, with those
        // gone, the end is told.
        if (zip.finished) return MHD_CONTENT_READER_END_OF_STREAM;
        zip.finished = true;
        zip.pending = zip.zip.finish();
    }
}

// Drops the response's share only; the state itself goes when the exchange's share has gone too.
void WebDavServerThread::freeZip(void* cls)
{
    delete static_cast<std::shared_ptr<DavZip>*>(cls);
}

// Closing the reader first marks the file as ended, so a second call finds none and does not
// report the transfer twice.
void WebDavServerThread::endZipFile(DavZip& zip, bool completed)
{
    if (zip.reader == nullptr) return;
    zip.reader.reset();
    zip.transfer.completed = completed;
    zip.transfer.milliseconds = GetTickCount64() - zip.started;
    endTransfer(zip.transfer);
}

}  // namespace orva3::webdav
