// Folders and names: PROPFIND (depth 0 and 1; infinity is refused, as RFC
// 4918 lets a server; the quota's properties of RFC 4331 when asked by
// name), PROPPATCH (a file's modification time set, as Windows and Office
// set it after an upload; every other property refused: no dead properties
// are kept), MKCOL, DELETE (a folder with all it holds), COPY and MOVE (a
// Destination on the same host, below the prefix; Overwrite).
// Every step is the policy's and the quota's through SessionFiles, as FTP's
// and SFTP's are.
#include <win32/time.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "orva3/session/SessionPolicy.h"
#include "orva3/webdav/DavConditions.h"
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

const char* const DAV = "DAV:";
// Windows's own properties of a file.
const char* const MICROSOFT = "urn:schemas-microsoft-com:";

std::string childOf(const std::string& path, const std::string& name)
{
    return path == "/" ? "/" + name : path + "/" + name;
}

// The live properties the server keeps, and those of the quota told when
// asked by name. A request's names are looked up once, not at every entry.
enum class Live {
    RESOURCETYPE,
    DISPLAYNAME,
    GETCONTENTLENGTH,
    GETLASTMODIFIED,
    CREATIONDATE,
    GETETAG,
    GETCONTENTTYPE,
    SUPPORTEDLOCK,
    LOCKDISCOVERY,
    QUOTA_USED_BYTES,
    QUOTA_AVAILABLE_BYTES,
    NONE
};

struct LiveName {
    Live live;
    const char* local;
};

// Every entry's properties, in the order allprop and propname give them.
constexpr LiveName EVERY_ENTRYS[] = {
    {Live::RESOURCETYPE, "resourcetype"},     {Live::DISPLAYNAME, "displayname"},
    {Live::GETCONTENTLENGTH, "getcontentlength"}, {Live::GETLASTMODIFIED, "getlastmodified"},
    {Live::CREATIONDATE, "creationdate"},     {Live::GETETAG, "getetag"},
    {Live::GETCONTENTTYPE, "getcontenttype"}, {Live::SUPPORTEDLOCK, "supportedlock"},
    {Live::LOCKDISCOVERY, "lockdiscovery"}};

Live liveOf(const DavName& name)
{
    if (name.space != DAV) return Live::NONE;
    for (const LiveName& known : EVERY_ENTRYS)
        if (name.local == known.local) return known.live;
    if (name.local == "quota-used-bytes") return Live::QUOTA_USED_BYTES;
    if (name.local == "quota-available-bytes") return Live::QUOTA_AVAILABLE_BYTES;
    return Live::NONE;
}

// The last name of a path ("/a/b" -> "b"), a view into it.
std::string_view lastNameOf(std::string_view path)
{
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The entries of a folder, its own "." and ".." left out.
std::vector<storage::Entry> membersOf(Storage& storage, const std::string& path, Storage::Facts facts)
{
    std::vector<storage::Entry> members;
    Storage::Listed listed = Storage::Listed::NOTHING;
    std::unique_ptr<storage::Listing> listing = storage.list(path, facts, listed);
    if (listing == nullptr || listed != Storage::Listed::FOLDER) return members;
    storage::Entry entry;
    while (listing->next(entry))
        // Moved, not copied: the listing fills every field of the next.
        if (entry.name != "." && entry.name != "..") members.push_back(std::move(entry));
    return members;
}

}  // namespace

// --- PROPFIND ------------------------------------------------------------------

void WebDavServerThread::handlePropfind(DavExchange& exchange)
{
    const std::string& path = exchange.path;
    const std::string depth = exchange.header("Depth");
    if (depth != "0" && depth != "1") {
        // No Depth is infinity (RFC 4918 9.1): refused, with its reason.
        return answerXml(exchange, MHD_HTTP_FORBIDDEN,
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:error xmlns:D=\"DAV:\">"
                         "<D:propfind-finite-depth/></D:error>\n");
    }
    DavXml::Propfind asked;
    if (!DavXml::readPropfind(exchange.body, asked)) return answer(exchange, MHD_HTTP_BAD_REQUEST);
    if (!passes(exchange, path, files_.check(SessionPolicy::OP_LIST, path))) return;
    storage::Entry self;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(path, self, Storage::Facts::STATUS, fault)) return answerFault(exchange, fault);
    // The account's quota and what its home holds (RFC 4331), told of
    // folders when the account has a byte quota and its home was counted.
    std::string quotaUsed;
    std::string quotaAvailable;
    const std::shared_ptr<session::AccountUsage>& usage = files_.policy().usage;
    if (usage != nullptr && usage->getQuota().bytes > 0 && usage->isCounted()) {
        const std::int64_t used = usage->getUsage().bytes;
        quotaUsed = std::to_string(used);
        quotaAvailable =
            std::to_string(std::max<std::int64_t>(0, usage->getQuota().bytes - used - usage->getReserved().bytes));
    }

    // Each entry's answer is written straight into the document: a folder
    // of thousands is answered without a string or a list of each of its
    // properties, nor a value copied on its way. A lock's key is looked up
    // only while some lock is held.
    DavXml::Multistatus answered;
    const bool anyLock = !DavLocks::global().none();
    // Whether an entry has a property, and its value written in place.
    const bool quotaTold = !quotaUsed.empty();
    const auto has = [&](Live live, const storage::Entry& entry) {
        switch (live) {
        case Live::GETCONTENTLENGTH:
        case Live::GETETAG:
        case Live::GETCONTENTTYPE: return !entry.folder;
        case Live::QUOTA_USED_BYTES:
        case Live::QUOTA_AVAILABLE_BYTES: return entry.folder && quotaTold;
        case Live::NONE: return false;
        default: return true;
        }
    };
    const auto write = [&](Live live, const std::string& entryPath, const storage::Entry& entry, std::string& out) {
        switch (live) {
        case Live::RESOURCETYPE:
            if (entry.folder) out += "<D:collection/>";
            return;
        case Live::DISPLAYNAME:
            if (entryPath != "/") DavXml::appendEscaped(out, lastNameOf(entryPath));
            return;
        case Live::GETCONTENTLENGTH: {
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits, entry.size);
            out.append(digits, written.ptr);
            return;
        }
        case Live::GETLASTMODIFIED: DavXml::appendHttpDate(out, entry.modifiedUnixSeconds()); return;
        // The storage keeps no birth time: the last write stands in.
        case Live::CREATIONDATE: DavXml::appendIsoDate(out, entry.modifiedUnixSeconds()); return;
        case Live::GETETAG:
            if (entry.entityTag.empty()) {
                DavXml::appendEscaped(out, entityTag(entry));
            } else {
                // entityTag's strong form, its quotes escaped, without a
                // string made for each entry.
                out += "&quot;";
                DavXml::appendEscaped(out, entry.entityTag);
                out += "&quot;";
            }
            return;
        case Live::GETCONTENTTYPE: out += "application/octet-stream"; return;
        case Live::SUPPORTEDLOCK:
            out += "<D:lockentry><D:lockscope><D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype>"
                   "</D:lockentry>";
            return;
        case Live::QUOTA_USED_BYTES: out += quotaUsed; return;
        case Live::QUOTA_AVAILABLE_BYTES: out += quotaAvailable; return;
        case Live::LOCKDISCOVERY:
            if (anyLock)
                for (const DavLocks::Lock& lock : DavLocks::global().covering(keyOf(entryPath)))
                    out += DavLocks::global().activeLockXml(lock);
            return;
        case Live::NONE: return;
        }
    };
    // The properties asked by name, looked up once.
    std::vector<Live> askedLive;
    for (const DavName& name : asked.names) askedLive.push_back(liveOf(name));
    const bool names = asked.kind == DavXml::Propfind::Kind::NAMES;
    // One entry's answer: its properties as asked, those it lacks 404.
    std::vector<const DavName*> missing;
    const auto describe = [&](const std::string& entryPath, const storage::Entry& entry) {
        answered.openResponse(exchange.prefix, entryPath, entry.folder);
        bool opened = false;
        const auto found = [&](Live live, const char* local) {
            if (!opened) answered.openPropstat();
            opened = true;
            answered.davProperty(local, [&](std::string& out) {
                if (!names) write(live, entryPath, entry, out);
            });
        };
        missing.clear();
        if (asked.kind == DavXml::Propfind::Kind::SOME) {
            for (std::size_t at = 0; at < asked.names.size(); ++at) {
                if (has(askedLive[at], entry)) found(askedLive[at], asked.names[at].local.c_str());
                else missing.push_back(&asked.names[at]);
            }
        } else {
            for (const LiveName& known : EVERY_ENTRYS)
                if (has(known.live, entry)) found(known.live, known.local);
        }
        if (opened) answered.closePropstat(MHD_HTTP_OK);
        if (!missing.empty()) {
            answered.openPropstat();
            for (const DavName* name : missing) answered.property(name->space, name->local, {});
            answered.closePropstat(MHD_HTTP_NOT_FOUND);
        }
        answered.closeResponse();
    };
    const std::size_t before = answered.size();
    describe(path, self);
    if (self.folder && depth == "1") {
        // The members first, then the document's room for all of them at
        // once: each as long as the folder's own answer, with a file's
        // properties a folder lacks and its name escaped at worst. A
        // document grown step by step is copied at every step and touches
        // twice its size of fresh memory, megabytes for a large folder,
        // whose page faults cost more than the list of members.
        const std::vector<storage::Entry> members = membersOf(files_.storage(), path, Storage::Facts::STATUS);
        const std::size_t each = answered.size() - before;
        std::size_t room = answered.size() + 32;
        for (const storage::Entry& member : members) room += each + 192 + 6 * member.name.size();
        answered.reserve(room);
        std::string memberPath;
        for (const storage::Entry& member : members) {
            memberPath.assign(path);
            if (path != "/") memberPath += '/';
            memberPath += member.name;
            describe(memberPath, member);
        }
    }
    answerXml(exchange, MHD_HTTP_MULTI_STATUS, answered.finish());
}

namespace {

// A property that sets the file's modification time.
bool setsModified(const DavName& name)
{
    return (name.space == MICROSOFT && name.local == "Win32LastModifiedTime") ||
           (name.space == DAV && name.local == "getlastmodified");
}

}  // namespace

void WebDavServerThread::handleProppatch(DavExchange& exchange)
{
    const std::string& path = exchange.path;
    std::vector<DavXml::Patch> changes;
    if (!DavXml::readProppatch(exchange.body, changes)) return answer(exchange, MHD_HTTP_BAD_REQUEST);
    storage::Entry entry;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(path, entry, Storage::Facts::NAMES, fault)) return answerFault(exchange, fault);
    if (!unlocked(exchange, path, false)) return;
    // A time is kept as the file's own; no dead property is kept, and no
    // other live one is set by a client. Windows sends the time with
    // properties of its own that the server has nowhere to keep: each is
    // answered for itself, so that the time is kept all the same.
    std::vector<DavProperty> kept;
    std::vector<DavProperty> refused;
    std::vector<DavProperty> unreadable;
    std::int64_t modified = 0;
    for (const DavXml::Patch& change : changes) {
        if (!setsModified(change.name) || change.remove) {
            refused.push_back({change.name, {}});
        } else if (!DavConditions::httpDate(change.text, modified)) {
            unreadable.push_back({change.name, {}});
        } else {
            kept.push_back({change.name, {}});
        }
    }
    if (!kept.empty()) {
        // A time set is a change of the entry: what overwriting a file (or
        // making folders in a folder) is allowed.
        const session::SessionFiles::Answer allowed =
            files_.check(entry.folder ? SessionPolicy::OP_MKDIR : SessionPolicy::OP_OVERWRITE, path);
        if (!allowed.done() && allowed.verdict == session::SessionFiles::Verdict::REFUSED)
            processPolicyRefused(exchange.method, path, allowed.operation, allowed.place);
        const storage::Capabilities can = files_.storage().capabilitiesAt(path);
        const bool set = allowed.done() && (can.status || can.times) &&
                         files_.storage().setStatus(path, &modified, nullptr) == Fault::NONE;
        if (!set) {
            refused.insert(refused.end(), kept.begin(), kept.end());
            kept.clear();
        }
    }
    DavXml::Multistatus answered;
    answered.add(DavPath::toHref(exchange.prefix, path, entry.folder),
                 {{MHD_HTTP_OK, kept}, {MHD_HTTP_FORBIDDEN, refused}, {MHD_HTTP_CONFLICT, unreadable}});
    answerXml(exchange, MHD_HTTP_MULTI_STATUS, answered.finish());
}

// --- MKCOL -------------------------------------------------------------------

void WebDavServerThread::handleMkcol(DavExchange& exchange)
{
    const std::string& path = exchange.path;
    storage::Entry entry;
    Fault fault = Fault::NONE;
    if (files_.storage().stat(path, entry, Storage::Facts::NAMES, fault))
        return answer(exchange, MHD_HTTP_METHOD_NOT_ALLOWED, "It is there already.\n");
    storage::Entry parent;
    if (!files_.storage().stat(DavPath::parentOf(path), parent, Storage::Facts::NAMES, fault) || !parent.folder)
        return answer(exchange, MHD_HTTP_CONFLICT, "The folder it would be in is not there.\n");
    if (!unlocked(exchange, DavPath::parentOf(path), false)) return;
    if (!storableName(exchange, path)) return;
    if (!passes(exchange, path, files_.check(SessionPolicy::OP_MKDIR, path))) return;
    if (!passes(exchange, path, files_.makeFolder(path))) return;
    processChanged(exchange.method, session::EventKind::MKDIR, path, std::string());
    answer(exchange, MHD_HTTP_CREATED);
}

// --- DELETE ------------------------------------------------------------------

int WebDavServerThread::removeTree(DavExchange& exchange, const std::string& path, bool folder)
{
    using Verdict = session::SessionFiles::Verdict;
    const auto statusOf = [&](const session::SessionFiles::Answer& done) {
        switch (done.verdict) {
        case Verdict::DONE: return 0;
        case Verdict::REFUSED:
            processPolicyRefused(exchange.method, path, done.operation, done.place);
            return MHD_HTTP_FORBIDDEN;
        case Verdict::BYTES_FULL:
        case Verdict::FILES_FULL: return MHD_HTTP_INSUFFICIENT_STORAGE;
        case Verdict::UNAVAILABLE: return MHD_HTTP_SERVICE_UNAVAILABLE;
        case Verdict::FAILED: break;
        }
        return done.fault == Fault::NOT_FOUND ? MHD_HTTP_NOT_FOUND
               : done.fault == Fault::DENIED  ? MHD_HTTP_FORBIDDEN
                                              : MHD_HTTP_CONFLICT;
    };
    if (folder) {
        // A folder held for good (another storage's root, mounted in the
        // tree) is refused before anything in it goes.
        storage::Entry own;
        Fault held = Fault::NONE;
        if (files_.storage().stat(path, own, Storage::Facts::NAMES, held) && own.root) return MHD_HTTP_FORBIDDEN;
        // Links are removed as links (never what they lead to).
        for (const storage::Entry& member : membersOf(files_.storage(), path, Storage::Facts::STATUS)) {
            const int status = removeTree(exchange, childOf(path, member.name), member.folder && !member.link);
            if (status != 0) return status;
        }
        if (const int refused = statusOf(files_.checkRemove(path)); refused != 0) return refused;
        if (const int failed = statusOf(files_.removeFolder(path)); failed != 0) return failed;
        processChanged(exchange.method, session::EventKind::RMDIR, path, std::string());
        return 0;
    }
    if (const int refused = statusOf(files_.checkRemove(path)); refused != 0) return refused;
    if (const int failed = statusOf(files_.remove(path)); failed != 0) return failed;
    processChanged(exchange.method, session::EventKind::DELETE, path, std::string());
    return 0;
}

void WebDavServerThread::handleDelete(DavExchange& exchange)
{
    const std::string& path = exchange.path;
    if (path == "/") return answer(exchange, MHD_HTTP_FORBIDDEN, "The home is never removed.\n");
    storage::Entry entry;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(path, entry, Storage::Facts::NAMES, fault)) return answerFault(exchange, fault);
    if (!unlocked(exchange, path, true) || !unlocked(exchange, DavPath::parentOf(path), false)) return;
    const std::string key = keyOf(path);
    const int status = removeTree(exchange, path, entry.folder && !entry.link);
    if (status != 0) return answer(exchange, status);
    DavLocks::global().forget(key);
    answer(exchange, MHD_HTTP_NO_CONTENT);
}

// --- COPY and MOVE -------------------------------------------------------------

int WebDavServerThread::copyFile(DavExchange& exchange, const std::string& from, const std::string& to)
{
    // Read where it is, stored where it goes: the policy's download at the
    // one, upload or overwrite at the other.
    session::SessionFiles::Answer allowed = files_.check(SessionPolicy::OP_DOWNLOAD, from);
    std::string refusedPath = from;
    if (allowed.done()) {
        allowed = files_.checkUpload(to, false, 0);
        refusedPath = to;
    }
    if (!allowed.done()) {
        if (allowed.verdict == session::SessionFiles::Verdict::REFUSED)
            processPolicyRefused(exchange.method, refusedPath, allowed.operation, allowed.place);
        return MHD_HTTP_FORBIDDEN;
    }
    if (files_.storage().checkNewName(to) != Storage::NAME_STORABLE) {
        processNameRefused(exchange.method, to, files_.storage().checkNewName(to));
        return MHD_HTTP_BAD_REQUEST;
    }
    std::int64_t existing = -1;
    const int operation = files_.uploadOperation(to, false, 0, existing);
    if (!processUploadAsked(exchange.method, to, operation)) return MHD_HTTP_FORBIDDEN;
    Fault fault = Fault::NONE;
    std::unique_ptr<storage::FileReader> reader = files_.storage().openRead(from, 0, fault);
    if (reader == nullptr) return fault == Fault::NOT_FOUND ? MHD_HTTP_NOT_FOUND : MHD_HTTP_FORBIDDEN;
    std::unique_ptr<session::SessionFiles::Upload> upload;
    const session::SessionFiles::Answer started = files_.startUpload(to, false, 0, existing, upload);
    if (!started.done()) return answerShort(exchange, to, 0, started, true);
    std::unique_ptr<storage::FileWriter> writer =
        files_.storage().openWrite(to, existing >= 0 ? Storage::WriteMode::REPLACE : Storage::WriteMode::NEW, 0, fault);
    if (writer == nullptr) return fault == Fault::DENIED ? MHD_HTTP_FORBIDDEN : MHD_HTTP_CONFLICT;
    Transfer transfer;
    transfer.direction = Direction::UPLOAD;
    transfer.command = "STOR";
    transfer.method = exchange.method;
    transfer.operation = operation;
    transfer.path = to;
    transfer.place = files_.storage().placeOf(to);
    transfer.location = writer->location();
    const std::uint64_t began = GetTickCount64();
    noteTransfer(0);
    static thread_local std::vector<char> block(256 * 1024);
    session::UploadLoop loop(*writer, upload.get());
    for (;;) {
        const int count = reader->read(block.data(), static_cast<int>(block.size()));
        if (count < 0) {
            transfer.fault = Fault::FAILED;
            break;
        }
        if (count == 0) break;
        const session::UploadLoop::Step step = loop.write(block.data(), count);
        transfer.bytes += step.written;
        noteTransfer(transfer.bytes);
        if (step.stop == session::UploadLoop::Stop::FAILED) {
            transfer.fault = step.fault;
            transfer.error = step.error;
            break;
        }
        if (step.stop == session::UploadLoop::Stop::LIMIT) {
            transfer.fault = Fault::LIMIT;
            processQuotaReached(exchange.method, to, transfer.bytes, false);
            break;
        }
        if (step.stop == session::UploadLoop::Stop::UNAVAILABLE) {
            transfer.fault = Fault::UNAVAILABLE;
            processStoreUnavailable(exchange.method, to, transfer.bytes);
            break;
        }
    }
    // The copy is made only once it was read to its end.
    const session::UploadLoop::Step made = session::UploadLoop::finish(*writer, transfer.fault == Fault::NONE);
    if (!made.ok()) {
        transfer.fault = made.fault;
        transfer.error = made.error;
    }
    transfer.completed = transfer.fault == Fault::NONE;
    transfer.milliseconds = GetTickCount64() - began;
    writer.reset();
    session::UploadLoop::settle(upload.get());
    endTransfer(transfer);
    if (transfer.fault == Fault::LIMIT || transfer.fault == Fault::FULL) return MHD_HTTP_INSUFFICIENT_STORAGE;
    if (transfer.fault == Fault::UNAVAILABLE) return MHD_HTTP_SERVICE_UNAVAILABLE;
    return transfer.completed ? 0 : MHD_HTTP_INTERNAL_SERVER_ERROR;
}

int WebDavServerThread::copyTree(DavExchange& exchange, const std::string& from, const std::string& to, bool folder,
                                 bool deep)
{
    if (!folder) return copyFile(exchange, from, to);
    if (files_.storage().checkNewName(to) != Storage::NAME_STORABLE) {
        processNameRefused(exchange.method, to, files_.storage().checkNewName(to));
        return MHD_HTTP_BAD_REQUEST;
    }
    const session::SessionFiles::Answer allowed = files_.check(SessionPolicy::OP_MKDIR, to);
    const session::SessionFiles::Answer made = allowed.done() ? files_.makeFolder(to) : allowed;
    if (!made.done()) {
        if (made.verdict == session::SessionFiles::Verdict::REFUSED) {
            processPolicyRefused(exchange.method, to, made.operation, made.place);
            return MHD_HTTP_FORBIDDEN;
        }
        if (made.quotaFull()) {
            processQuotaReached(exchange.method, to, 0, true);
            return MHD_HTTP_INSUFFICIENT_STORAGE;
        }
        return MHD_HTTP_CONFLICT;
    }
    processChanged(exchange.method, session::EventKind::MKDIR, to, std::string());
    if (!deep) return 0;
    if (const session::SessionFiles::Answer listed = files_.check(SessionPolicy::OP_LIST, from); !listed.done()) {
        processPolicyRefused(exchange.method, from, listed.operation, listed.place);
        return MHD_HTTP_FORBIDDEN;
    }
    for (const storage::Entry& member : membersOf(files_.storage(), from, Storage::Facts::STATUS)) {
        const int status = copyTree(exchange, childOf(from, member.name), childOf(to, member.name), member.folder,
                                    true);
        if (status != 0) return status;
    }
    return 0;
}

void WebDavServerThread::handleCopyMove(DavExchange& exchange, bool move)
{
    const std::string& from = exchange.path;
    const std::string destination = exchange.header("Destination");
    std::string to;
    if (destination.empty()) return answer(exchange, MHD_HTTP_BAD_REQUEST, "A Destination header is needed.\n");
    if (!DavPath::fromDestination(destination, exchange.header("Host"), exchange.prefix, to)) {
        // Another server's URL is a gateway's business, not this server's.
        const bool elsewhere = destination.find("://") != std::string::npos;
        return answer(exchange, elsewhere ? MHD_HTTP_BAD_GATEWAY : MHD_HTTP_BAD_REQUEST,
                      "The Destination must be below " + exchange.prefix + " on this host.\n");
    }
    const std::string overwriteHeader = exchange.header("Overwrite");
    if (!overwriteHeader.empty() && overwriteHeader != "T" && overwriteHeader != "F")
        return answer(exchange, MHD_HTTP_BAD_REQUEST);
    const bool overwrite = overwriteHeader != "F";
    const std::string depth = exchange.header("Depth");
    if (!depth.empty() && depth != "infinity" && (move || depth != "0")) return answer(exchange, MHD_HTTP_BAD_REQUEST);
    if (from == "/" || to == "/") return answer(exchange, MHD_HTTP_FORBIDDEN, "The home is never moved or replaced.\n");
    storage::Entry source;
    Fault fault = Fault::NONE;
    if (!files_.storage().stat(from, source, Storage::Facts::NAMES, fault)) return answerFault(exchange, fault);
    const std::string fromPlace = files_.storage().placeOf(from);
    const std::string toPlace = files_.storage().placeOf(to);
    if (fromPlace.empty() || toPlace.empty()) return answer(exchange, MHD_HTTP_FORBIDDEN);
    if (fromPlace == toPlace || (source.folder && toPlace.rfind(fromPlace + "/", 0) == 0))
        return answer(exchange, MHD_HTTP_FORBIDDEN, "A resource is not copied or moved onto or into itself.\n");
    // A folder the account's storage cannot move, at either end or from
    // one storage of its tree to another, is refused before the target it
    // would replace is removed.
    if (move && source.folder && !files_.storage().folderMoves(from, to)) {
        const bool eachEndCan = files_.storage().capabilitiesAt(from).folderRename &&
                                files_.storage().capabilitiesAt(to).folderRename;
        return answer(exchange, MHD_HTTP_FORBIDDEN,
                      eachEndCan ? "A folder does not move to another storage of the tree; move its files.\n"
                                 : "This account's storage cannot move a folder.\n");
    }
    storage::Entry parent;
    if (!files_.storage().stat(DavPath::parentOf(to), parent, Storage::Facts::NAMES, fault) || !parent.folder)
        return answer(exchange, MHD_HTTP_CONFLICT, "The folder it would be in is not there.\n");
    storage::Entry target;
    const bool targetExists = files_.storage().stat(to, target, Storage::Facts::NAMES, fault);
    if (targetExists && !overwrite) return answer(exchange, MHD_HTTP_PRECONDITION_FAILED, "It is there already.\n");
    if (move && (!unlocked(exchange, from, true) || !unlocked(exchange, DavPath::parentOf(from), false))) return;
    if (!unlocked(exchange, to, true) || !unlocked(exchange, DavPath::parentOf(to), false)) return;
    if (move) {
        // Asked before the target is removed: a refused move leaves both.
        if (!passes(exchange, from, files_.checkRenameFrom(from))) return;
        if (!passes(exchange, to, files_.checkRenameTo(from, to))) return;
    }
    if (targetExists) {
        const int status = removeTree(exchange, to, target.folder && !target.link);
        if (status != 0) return answer(exchange, status);
        DavLocks::global().forget(keyOf(to));
    }
    if (move) {
        const std::string key = keyOf(from);
        const session::SessionFiles::Answer moved = files_.rename(from, to);
        // A storage that says why it refused (an object store's folder too
        // large to copy) has it told in the answer's body.
        const std::string why = files_.storage().lastRefusal();
        if (moved.verdict == session::SessionFiles::Verdict::FAILED && moved.fault == Fault::DENIED && !why.empty())
            return answer(exchange, MHD_HTTP_FORBIDDEN, why + "\n");
        if (!passes(exchange, to, moved)) return;
        DavLocks::global().forget(key);
        processChanged(exchange.method, session::EventKind::RENAME, from, to);
    } else {
        const int status = copyTree(exchange, from, to, source.folder && !source.link, depth != "0");
        if (status != 0) return answer(exchange, status);
    }
    answer(exchange, targetExists ? MHD_HTTP_NO_CONTENT : MHD_HTTP_CREATED);
}

}  // namespace orva3::webdav
