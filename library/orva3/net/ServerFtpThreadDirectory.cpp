// PWD, CWD, MKD, DELE, RMD, RNFR, RNTO and their X- and CDUP forwarders.
// Every client path goes to the session's storage (in its encoding); a path
// it refuses fails like any other failure of the storage, with 550.
#include "orva3/net/ServerFtpThread.h"

#include <memory>

#include "orva3/UtilityFormat.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/net/QuotaMove.h"

namespace orva3::net {

using orva3::define::DefineFtp;

std::string ServerFtpThread::currentFolderShown() const {
    // A Shift_JIS session never stands in a folder without a form in it
    // (useUtf8Names).
    std::string current;
    if (sessionText(storage->currentFolder(), current)) return current;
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
    if (!storage->changeFolder(storagePath(path, held))) {
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    return reply(DefineFtp::CODE_200, standardText(DefineFtp::CODE_200));
}

int ServerFtpThread::responseXcwd(std::string path) { return responseCwd(path); }

int ServerFtpThread::responseCdup() { return responseCwd(".."); }

int ServerFtpThread::responseMkd(std::string path, std::string) {
    // A folder is an entry of the file quota: its place is taken first.
    QuotaReservation entry(policy.usage, 0);
    if (!entry.takeEntry()) {
        refuseQuota(DefineFtp::COMMAND_MKD, path, true);
        return DefineFtp::CODE_552;
    }
    std::string held;
    if (storage->makeFolder(storagePath(path, held)) != storage::Fault::NONE) {
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    entry.settle({0, 1});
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
    const std::string& named = storagePath(path, held);
    storage::Entry found;
    storage::Fault fault = storage::Fault::NONE;
    const bool there = storage->stat(named, found, storage::Storage::Facts::STATUS, fault);
    const bool folder = there && found.folder;
    if (storage->removeFolder(named) == storage::Fault::NONE) {
        // A folder was an entry of the home (a link counts as nothing).
        if (!(there && found.link)) noteUsage(0, -1);
        return reply(DefineFtp::CODE_250, standardText(DefineFtp::CODE_250));
    }
    if (storage->remove(named) == storage::Fault::NONE) {
        // The home holds that much less (a link counts as nothing).
        if (there && !folder && !found.link) noteUsage(-found.size, -1);
        return reply(DefineFtp::CODE_250, standardText(DefineFtp::CODE_250));
    }
    return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
}

int ServerFtpThread::responseRmd(std::string path) {
    std::string held;
    const std::string& named = storagePath(path, held);
    storage::Entry found;
    storage::Fault fault = storage::Fault::NONE;
    const bool link = policy.usage != nullptr &&
                      storage->stat(named, found, storage::Storage::Facts::NAMES, fault) && found.link;
    if (storage->removeFolder(named) != storage::Fault::NONE) {
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    }
    if (!link) noteUsage(0, -1);
    return reply(DefineFtp::CODE_250, standardText(DefineFtp::CODE_250));
}

int ServerFtpThread::responseXrmd(std::string path) { return responseRmd(path); }

int ServerFtpThread::responseRnfr(std::string path) {
    // A name that is not there (beneath the root) is told at once (RFC
    // 959: 550), not only at the RNTO, and leaves no source pending.
    std::string held;
    storage::Entry found;
    storage::Fault fault = storage::Fault::NONE;
    renameFrom.clear();
    if (!storage->stat(storagePath(path, held), found, storage::Storage::Facts::NAMES, fault))
        return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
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
    const std::string& from = storagePath(source, sourceHeld);
    const std::string& to = storagePath(target, targetHeld);
    // What moves into another account's home below this one counts there.
    std::unique_ptr<QuotaMove> counted;
    if (policy.homes != nullptr) {
        counted = std::make_unique<QuotaMove>(*policy.homes, storage->holdingFolders(from), storage->holdingFolders(to));
        AccountUsage::Counts moved;
        bool filesFull = false;
        if (!counted->crossesHomes() || !storage->measureEntry(from, moved.bytes, moved.files)) {
            counted.reset();
        } else if (!counted->reserve(moved, filesFull)) {
            refuseQuota(DefineFtp::COMMAND_RNTO, target, filesFull);
            return DefineFtp::CODE_552;
        }
    }
    const bool moved = storage->rename(from, to) == storage::Fault::NONE;
    if (counted != nullptr) counted->settle(moved);
    if (!moved) return reply(DefineFtp::CODE_550, standardText(DefineFtp::CODE_550));
    return reply(DefineFtp::CODE_250, standardText(DefineFtp::CODE_250));
}

}  // namespace orva3::net
