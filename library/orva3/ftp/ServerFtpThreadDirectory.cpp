// PWD, CWD, MKD, DELE, RMD, RNFR, RNTO and their X- and CDUP forwarders.
// Every client path goes to the session's storage (in its encoding); a path
// it refuses fails like any other failure of the storage, with 550.
#include "orva3/ftp/ServerFtpThread.h"

#include "orva3/UtilityFormat.h"
#include "orva3/define/DefineFtp.h"

namespace orva3::net {

using orva3::define::DefineFtp;

std::string ServerFtpThread::currentFolderShown() const {
    // A Shift_JIS session never stands in a folder without a form in it
    // (useUtf8Names).
    std::string current;
    if (sessionText(files_.storage().currentFolder(), current)) return current;
    return std::string(1, '/');
}

int ServerFtpThread::responsePwd() {
    const std::string current = currentFolderShown();
    return reply(DefineFtp::CODE_257,
                 UtilityFormat::format(standardText(DefineFtp::CODE_256).c_str(), current.c_str()));
}

int ServerFtpThread::responseXpwd() { return responsePwd(); }

int ServerFtpThread::responseCwd(std::string path) {
    std::string held;
    if (!files_.storage().changeFolder(storagePath(path, held))) {
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    return reply(DefineFtp::CODE_200, standardText(DefineFtp::CODE_200));
}

int ServerFtpThread::responseXcwd(std::string path) { return responseCwd(path); }

int ServerFtpThread::responseCdup() { return responseCwd(".."); }

int ServerFtpThread::responseMkd(std::string path, std::string) {
    std::string held;
    const session::SessionFiles::Answer made = files_.makeFolder(storagePath(path, held));
    if (made.quotaFull()) {
        refuseQuota(DefineFtp::COMMAND_MKD, path, made);
        return DefineFtp::CODE_552;
    }
    if (!made.done()) return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    // The argument goes in as the client gave it, behind the current
    // directory, between double quotes (a quote of the name doubled):
    // clients take the created path from between them.
    const std::string current = currentFolderShown();
    const std::string shown = current == "/" ? "/" + path : current + "/" + path;
    std::string quoted = "\"";
    for (char c : shown) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return reply(DefineFtp::CODE_257,
                 UtilityFormat::format(standardText(DefineFtp::CODE_257).c_str(), quoted.c_str()));
}

int ServerFtpThread::responseXmkd(std::string path, std::string unused) {
    return responseMkd(path, unused);
}

int ServerFtpThread::responseDele(std::string path, std::string) {
    // DELE removes an empty folder too: that is the account's rmdir.
    std::string held;
    const int code = files_.remove(storagePath(path, held)).done() ? DefineFtp::CODE_250 : DefineFtp::CODE_550;
    return reply(code, standardText(code));
}

int ServerFtpThread::responseRmd(std::string path) {
    std::string held;
    const int code = files_.removeFolder(storagePath(path, held)).done() ? DefineFtp::CODE_250 : DefineFtp::CODE_550;
    return reply(code, standardText(code));
}

int ServerFtpThread::responseXrmd(std::string path) { return responseRmd(path); }

int ServerFtpThread::responseRnfr(std::string path) {
    // A name that is not there (beneath the root) is told at once (RFC
    // 959: 550), not only at the RNTO, and leaves no source pending.
    std::string held;
    storage::Entry found;
    storage::Fault fault = storage::Fault::NONE;
    renameFrom.clear();
    if (!files_.storage().stat(storagePath(path, held), found, storage::Storage::Facts::NAMES, fault))
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    // A folder the storage cannot move is refused here, not at the RNTO.
    if (found.folder && !files_.storage().capabilitiesAt(storagePath(path, held)).folderRename)
        return reply(DefineFtp::CODE_550, DefineFtp::TEXT_STORAGE_NO_FOLDER_RENAME);
    renameFrom = path;
    return reply(DefineFtp::CODE_350, standardText(DefineFtp::CODE_350));
}

int ServerFtpThread::responseRnto(std::string source, std::string target) {
    // A pending RNFR is used once: a second RNTO must not move whatever has
    // meanwhile taken the old name. The move never replaces a target.
    renameFrom.clear();
    if (source.empty()) return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    std::string sourceHeld;
    std::string targetHeld;
    const session::SessionFiles::Answer moved =
        files_.rename(storagePath(source, sourceHeld), storagePath(target, targetHeld));
    // Told as the quota's refusal, or as the store away when a home's room
    // could not be asked.
    if (moved.quotaFull() || moved.verdict == session::SessionFiles::Verdict::UNAVAILABLE) {
        refuseQuota(DefineFtp::COMMAND_RNTO, target, moved);
        return moved.quotaFull() ? DefineFtp::CODE_552 : DefineFtp::CODE_451;
    }
    // A storage that says why it refused (an object store's folder too
    // large to copy) has it told in the 550.
    const std::string why = files_.storage().lastRefusal();
    if (moved.verdict == session::SessionFiles::Verdict::FAILED && moved.fault == storage::Fault::DENIED &&
        !why.empty())
        return reply(DefineFtp::CODE_550, why);
    const int code = moved.done() ? DefineFtp::CODE_250 : DefineFtp::CODE_550;
    return reply(code, standardText(code));
}

}  // namespace orva3::net
