// The account's policy where the session acts on a client path: the
// operation is asked about the path as it leads beneath the root (never its
// text alone), before any 150, and the quota is held to as an upload
// writes. The commands' handlers call these before they act.
#include "orva3/net/ServerFtpThread.h"

#include <limits>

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
    processPolicyRefused(command, argument, operation, path);
    closeDataSocket(false);
    reply(code, standardText(code));
    return false;
}

int ServerFtpThread::uploadOperation(const std::string& argument, bool append, std::int64_t& existing)
{
    std::string held;
    existing = storage->entrySize(storagePath(argument, held));
    if (existing < 0) return SessionPolicy::OP_UPLOAD;
    if (append || restart.offset > 0) return SessionPolicy::OP_APPEND;
    return SessionPolicy::OP_OVERWRITE;
}

std::int64_t ServerFtpThread::uploadRoom(const std::string& command, const std::string& argument,
                                         std::int64_t existing, std::int64_t offset, bool append)
{
    if (policy.usage == nullptr) return std::numeric_limits<std::int64_t>::max();
    const bool filesFull = existing < 0 && policy.usage->filesFull();
    // What the upload takes away first: STOR replaces the file from its
    // offset on, APPE keeps all of it.
    const std::int64_t replaced = existing < 0 || append ? 0 : existing - offset;
    const std::int64_t room = policy.usage->roomFor(replaced);
    if (!filesFull && room > 0) return room;
    processQuotaReached(command, argument, 0, filesFull);
    closeDataSocket(false);
    reply(DefineFtp::CODE_552, standardText(DefineFtp::CODE_552));
    return -1;
}

void ServerFtpThread::noteUsage(std::int64_t bytes, std::int64_t files)
{
    if (policy.usage != nullptr && (bytes != 0 || files != 0)) policy.usage->add(bytes, files);
}

}  // namespace orva3::net
