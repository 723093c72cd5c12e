// The account's policy where the session acts on a client path: the
// operation a command of the table needs (its row's PathUse) is asked about
// the path as it leads beneath the root (never its text alone), before the
// handler runs and so before any 150; and the quota is held to as an
// upload writes.
#include "orva3/ftp/ServerFtpThread.h"

#include "orva3/define/DefineFtp.h"

namespace orva3::net {

using orva3::define::DefineFtp;

void ServerFtpThread::setPolicy(SessionPolicy value) { files_.setPolicy(std::move(value)); }

const SessionPolicy& ServerFtpThread::getPolicy() const { return files_.policy(); }

void ServerFtpThread::processPolicyRefused(std::string, std::string, int, std::string) {}

void ServerFtpThread::processQuotaReached(std::string, std::string, std::int64_t, bool) {}

void ServerFtpThread::processStoreUnavailable(std::string, std::string, std::int64_t) {}

bool ServerFtpThread::passes(const session::SessionFiles::Answer& answer, const std::string& command,
                             const std::string& argument, int code)
{
    if (answer.verdict != session::SessionFiles::Verdict::REFUSED) return true;
    processPolicyRefused(command, argument, answer.operation, answer.place);
    closeDataSocket(false);
    reply(code, standardText(code));
    return false;
}

bool ServerFtpThread::pathPermitted(ServerFtpCommand::PathUse use, const std::string& command,
                                    const std::string& argument)
{
    using enum ServerFtpCommand::PathUse;
    if (use == RENAMES_TO && renameFrom.empty()) return true;  // the handler answers that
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
    case SETS_TIME: {
        // The path follows the time and its blank.
        const std::size_t blank = argument.find(' ');
        path = blank == std::string::npos ? std::string() : argument.substr(blank + 1);
        break;
    }
    default:
        break;
    }
    std::string held;
    const std::string& named = storagePath(path, held);
    const int code = use == STORES || use == APPENDS ? DefineFtp::CODE_553 : DefineFtp::CODE_550;
    switch (use) {
    case DOWNLOADS:
        return passes(files_.check(SessionPolicy::OP_DOWNLOAD, named), command, path, code);
    case SIZES:
        // In ASCII type the size is counted from the file's bytes.
        return passes(files_.check(transferType == DefineFtp::TYPE_ASCII ? SessionPolicy::OP_DOWNLOAD
                                                                          : SessionPolicy::OP_LIST,
                                  named),
                      command, path, code);
    case STORES:
    case APPENDS:
        return passes(files_.checkUpload(named, use == APPENDS, use == APPENDS ? 0 : restart.offset), command, path,
                      code);
    case REMOVES:
        // DELE removes an empty folder too: that is the account's rmdir.
        return passes(files_.checkRemove(named), command, path, code);
    case MAKES_FOLDER:
        return passes(files_.check(SessionPolicy::OP_MKDIR, named), command, path, code);
    case REMOVES_FOLDER:
        return passes(files_.check(SessionPolicy::OP_RMDIR, named), command, path, code);
    case RENAMES_FROM:
    case RENAMES_TO: {
        std::string sourceHeld;
        const session::SessionFiles::Answer answer =
            use == RENAMES_FROM ? files_.checkRenameFrom(named)
                                : files_.checkRenameTo(storagePath(renameFrom, sourceHeld), named);
        // A refused RNFR leaves no earlier source pending; a refused RNTO
        // has used its source.
        if (!answer.done()) renameFrom.clear();
        return passes(answer, command, path, code);
    }
    case ENTERS:
    case ENTERS_PARENT:
        return passes(files_.checkEnter(named), command, path, code);
    case SETS_TIME: {
        // A time set is a change of the entry: what overwriting a file (or
        // making folders in a folder) is allowed, as WebDAV's PROPPATCH.
        storage::Entry entry;
        storage::Fault fault = storage::Fault::NONE;
        const bool folder = files_.storage().stat(named, entry, storage::Storage::Facts::NAMES, fault) && entry.folder;
        return passes(files_.check(folder ? SessionPolicy::OP_MKDIR : SessionPolicy::OP_OVERWRITE, named), command,
                      path, code);
    }
    default:
        return passes(files_.check(SessionPolicy::OP_LIST, named), command, path.empty() ? std::string(".") : path,
                      code);
    }
}

void ServerFtpThread::refuseQuota(const std::string& command, const std::string& argument,
                                  const session::SessionFiles::Answer& answer)
{
    closeDataSocket(false);
    // The store that keeps the site's counts did not answer: the quota may
    // have room, and the client may try again later.
    if (answer.verdict == session::SessionFiles::Verdict::UNAVAILABLE) {
        processStoreUnavailable(command, argument, 0);
        reply(DefineFtp::CODE_451, DefineFtp::TEXT_STORE_UNAVAILABLE);
        return;
    }
    processQuotaReached(command, argument, 0, answer.verdict == session::SessionFiles::Verdict::FILES_FULL);
    reply(DefineFtp::CODE_552, standardText(DefineFtp::CODE_552));
}

}  // namespace orva3::net
