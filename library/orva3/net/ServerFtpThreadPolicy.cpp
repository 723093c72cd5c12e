// The account's policy where the session acts on a client path: the
// operation a command of the table needs (its row's PathUse) is asked about
// the path as it leads beneath the root (never its text alone), before the
// handler runs and so before any 150; and the quota is held to as an
// upload writes.
#include "orva3/net/ServerFtpThread.h"

#include "orva3/define/DefineFtp.h"

namespace orva3::net {

using orva3::define::DefineFtp;

void ServerFtpThread::setPolicy(SessionPolicy value) { policy = std::move(value); }

const SessionPolicy& ServerFtpThread::getPolicy() const { return policy; }

void ServerFtpThread::processPolicyRefused(std::string, std::string, int, std::string) {}

void ServerFtpThread::processQuotaReached(std::string, std::string, std::int64_t, bool) {}

bool ServerFtpThread::permitted(int operation, const std::string& command, const std::string& argument, int code)
{
    // The empty policy (every account before this existed) asks nothing.
    if (policy.denied == 0 && policy.folders.empty()) return true;
    std::string held;
    const std::string path = storage->placeOf(argument.empty() ? std::string(".") : storagePath(argument, held));
    // A path that does not resolve beneath the root fails where it is used,
    // as it always has.
    if (path.empty() || policy.allows(operation, path)) return true;
    refusePath(command, argument, operation, path, code);
    return false;
}

void ServerFtpThread::refusePath(const std::string& command, const std::string& argument, int operation,
                                 const std::string& below, int code)
{
    processPolicyRefused(command, argument, operation, below);
    closeDataSocket(false);
    reply(code, standardText(code));
}

bool ServerFtpThread::pathPermitted(ServerFtpCommand::PathUse use, const std::string& command,
                                    const std::string& argument)
{
    using enum ServerFtpCommand::PathUse;
    if (use == RENAMES_TO && renameFrom.empty()) return true;  // the handler answers that
    // The empty policy (every account before this existed) asks nothing.
    if (policy.denied == 0 && policy.folders.empty()) return true;
    std::string path = argument;
    switch (use) {
    case LISTS_BEHIND_OPTIONS:
        path = listPath(argument);
        break;
    case NAMES_BEHIND_OPTIONS: {
        std::string option;
        splitNlstArgument(argument, path, option);
        break;
    }
    case STATUS_OF:
        // STAT alone tells the session's status: no path.
        if (argument.empty()) return true;
        break;
    case ENTERS_PARENT:
        path = "..";
        break;
    default:
        break;
    }
    switch (use) {
    case DOWNLOADS:
        return permitted(SessionPolicy::OP_DOWNLOAD, command, path, DefineFtp::CODE_550);
    case SIZES:
        // In ASCII type the size is counted from the file's bytes.
        return permitted(transferType == DefineFtp::TYPE_ASCII ? SessionPolicy::OP_DOWNLOAD : SessionPolicy::OP_LIST,
                         command, path, DefineFtp::CODE_550);
    case STORES:
    case APPENDS: {
        std::int64_t existing = -1;
        return permitted(uploadOperation(path, use == APPENDS, existing), command, path, DefineFtp::CODE_553);
    }
    case REMOVES: {
        // DELE removes an empty folder too: that is the account's rmdir.
        std::string held;
        storage::Entry found;
        storage::Fault fault = storage::Fault::NONE;
        const bool folder =
            storage->stat(storagePath(path, held), found, storage::Storage::Facts::STATUS, fault) && found.folder;
        return permitted(folder ? SessionPolicy::OP_RMDIR : SessionPolicy::OP_DELETE, command, path,
                         DefineFtp::CODE_550);
    }
    case MAKES_FOLDER:
        return permitted(SessionPolicy::OP_MKDIR, command, path, DefineFtp::CODE_550);
    case REMOVES_FOLDER:
        return permitted(SessionPolicy::OP_RMDIR, command, path, DefineFtp::CODE_550);
    case RENAMES_FROM:
    case RENAMES_TO:
        return renamePermitted(use == RENAMES_TO, command, path);
    case ENTERS:
    case ENTERS_PARENT: {
        // A folder is entered where anything may be done, there or in a
        // rule's folder below it (the way to a drop box).
        std::string held;
        const std::string below = storage->placeOf(storagePath(path, held));
        if (below.empty() || policy.mayEnter(below)) return true;
        refusePath(command, path, SessionPolicy::ANY_OPERATION, below, DefineFtp::CODE_550);
        return false;
    }
    default:
        return permitted(SessionPolicy::OP_LIST, command, path.empty() ? std::string(".") : path,
                         DefineFtp::CODE_550);
    }
}

bool ServerFtpThread::renamePermitted(bool target, const std::string& command, const std::string& path)
{
    // A name may leave only a folder where renames are allowed and arrive
    // only in one; and folder rules name folders by their paths, so no
    // rename may carry a rule's folder away (a folder at or above it) or
    // put anything where another rule, or none, governs it.
    bool allowed = permitted(SessionPolicy::OP_RENAME, command, path, DefineFtp::CODE_550);
    if (allowed) {
        std::string fromHeld;
        std::string toHeld;
        const std::string fromBelow = storage->placeOf(storagePath(target ? renameFrom : path, fromHeld));
        const std::string toBelow = target ? storage->placeOf(storagePath(path, toHeld)) : fromBelow;
        // A path that does not resolve beneath the root fails where it is used.
        const bool resolved = !fromBelow.empty() && !toBelow.empty();
        if (resolved && !(target ? policy.keepsRules(fromBelow, toBelow) : !policy.holdsRule(fromBelow))) {
            refusePath(command, path, SessionPolicy::OP_RENAME, target ? toBelow : fromBelow, DefineFtp::CODE_550);
            allowed = false;
        }
    }
    // A refused RNFR leaves no earlier source pending; a refused RNTO has
    // used its source.
    if (!allowed) renameFrom.clear();
    return allowed;
}

int ServerFtpThread::uploadOperation(const std::string& argument, bool append, std::int64_t& existing)
{
    std::string held;
    existing = storage->entrySize(storagePath(argument, held));
    if (existing < 0) return SessionPolicy::OP_UPLOAD;
    if (append || restart.offset > 0) return SessionPolicy::OP_APPEND;
    return SessionPolicy::OP_OVERWRITE;
}

bool ServerFtpThread::reserveUpload(const std::string& command, const std::string& argument, std::int64_t existing,
                                    QuotaReservation& reservation)
{
    if (!reservation.isCounted()) return true;
    // A new file takes its place in the file quota now; a home with no
    // room left (what the upload frees counted) refuses before any 150.
    const bool filesFull = existing < 0 && !reservation.takeEntry();
    if (!filesFull && reservation.hasRoom()) return true;
    refuseQuota(command, argument, filesFull);
    return false;
}

void ServerFtpThread::refuseQuota(const std::string& command, const std::string& argument, bool filesFull)
{
    processQuotaReached(command, argument, 0, filesFull);
    closeDataSocket(false);
    reply(DefineFtp::CODE_552, standardText(DefineFtp::CODE_552));
}

void ServerFtpThread::noteUsage(std::int64_t bytes, std::int64_t files)
{
    if (policy.usage != nullptr && (bytes != 0 || files != 0)) policy.usage->add(bytes, files);
}

}  // namespace orva3::net
