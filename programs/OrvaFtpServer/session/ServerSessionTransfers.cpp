// Transfers and refusals, the same rule for every protocol: how a transfer
// that did not complete is recorded and counted, what a refusal of the
// policy, the quota or a name writes, the end asked for and a time-out.
#include "ServerSession.h"

#include "../metrics/FtpMetrics.h"
#include "orva3/storage/Storage.h"

namespace {

// The reasons an upload's record gives when its file refused a write.
const char* const WRITE_FULL_REASON = "ディスクまたはクォータの空き容量不足";
const char* const WRITE_FAULT_REASON = "書き込みエラー";
const char* const WRITE_UNSUPPORTED_REASON = "保存先が対応しない位置への書き込み";
// The causes of a name refused before anything was made.
const char* const NAME_NOT_UTF8_REASON = "UTF-8として正しくない名前";
const char* const NAME_NOT_SHIFT_JIS_REASON = "Shift_JISとして正しくない名前";
const char* const NAME_TOO_LONG_REASON = "ディスクに保存できない長さの名前";
const char* const NAME_CONTROL_REASON = "制御文字を含む名前";

// Why a transfer did not complete, as /metrics counts it (FTP's engine
// names its own causes: aborted, stalled, ...): a write its file refused
// (LIMIT the quota, FULL the disk, another fault the file), else the
// connection, broken or left.
const char* causeOf(orva3::storage::Fault fault)
{
    // UNSUPPORTED has no case of its own, so it is counted as "file" with the other faults. NONE
    // reads as "connection" because transferEnded asks for a cause only once the transfer is known
    // not to have completed.
    switch (fault) {
    case orva3::storage::Fault::NONE: return "connection";
    case orva3::storage::Fault::LIMIT: return "quota";
    case orva3::storage::Fault::UNAVAILABLE: return "store-unavailable";
    case orva3::storage::Fault::FULL: return "disk-full";
    default: return "file";
    }
}

// Taking long long lets ports, byte counts and unsigned 32-bit error numbers share one helper
// without any of them being narrowed.
std::string number(long long value)
{
    return std::to_string(value);
}

}  // namespace

// The command goes through shown() here, while shownFile must arrive already converted, as
// transferEnded passes it.
void ServerSession::recordFailedTransfer(const std::string& command, const std::string& shownFile,
                                         std::int64_t bytes, orva3::storage::Fault fault, std::uint32_t error) const
{
    // The quota's stop was told as it happened (3000062), and so was the
    // site's store's (3000094).
    if (fault == orva3::storage::Fault::LIMIT || fault == orva3::storage::Fault::UNAVAILABLE) return;
    orva3::type::PairList values;
    values.add("METHOD", shown(command));
    values.add("USER", session.getUser());
    values.add("FILE", shownFile);
    values.add("BYTES", number(bytes));
    values.add("IPADDRESS", session.getIpAddress());
    values.add("PORT", number(session.getPort()));
    // No write was refused, so the record carries neither REASON nor ERROR; the transfer failed by
    // its event's result alone.
    if (fault == orva3::storage::Fault::NONE) {
        writeLog(3000006, values, "ThreadOrvaFtpServer::processTransferFailed", __LINE__);
        return;
    }
    // LIMIT and UNAVAILABLE have returned above, so the last branch takes only the remaining
    // faults, such as FAILED.
    values.add("REASON", fault == orva3::storage::Fault::FULL          ? WRITE_FULL_REASON
                         : fault == orva3::storage::Fault::UNSUPPORTED ? WRITE_UNSUPPORTED_REASON
                                                                       : WRITE_FAULT_REASON);
    values.add("ERROR", number(error));
    writeLog(3000007, values, "ThreadOrvaFtpServer::processTransferWriteFailed", __LINE__);
}

// A null cause means the transfer completed. A failed one is counted twice on purpose: among all
// transfers as not completed, bytes included, and again under its cause.
void ServerSession::countTransfer(const std::string& command, std::int64_t bytes, const char* cause) const
{
    const std::string listener = session.listenerName();
    FtpMetrics::transfer(listener, command, cause == nullptr, bytes);
    if (cause != nullptr) FtpMetrics::failedTransfer(listener, command, cause);
}

void ServerSession::emitTransferEvent(orva3::session::Event& event)
{
    emit(event);
}

// Settles the result first and emits last, so that subscribers see the final outcome. An upload
// its client closed properly (OK) whose file met FULL becomes FAILED, writes 3000007, counts
// "disk-full" and only then goes out as an event. The event is the caller's own, so the changed
// result is visible there too.
void ServerSession::transferEnded(orva3::session::Event& event, orva3::storage::Fault fault, std::uint32_t error)
{
    // Both conditions are needed: a clean close does not undo a refused write, and a transfer
    // without a fault may still have been broken off.
    const bool completed = event.result == orva3::session::EventResult::OK && fault == orva3::storage::Fault::NONE;
    if (completed) {
        countTransfer(event.request, event.bytes, nullptr);
    } else {
        event.result = orva3::session::EventResult::FAILED;
        recordFailedTransfer(event.request, shown(event.named), event.bytes, fault, error);
        countTransfer(event.request, event.bytes, causeOf(fault));
    }
    emitTransferEvent(event);
}

// The event is taken by value: kind, result and reason are overwritten on the copy, while the
// other fields still tell what was attempted.
void ServerSession::emitRefused(orva3::session::Event event, const std::string& reason)
{
    event.kind = orva3::session::EventKind::REFUSED;
    event.result = orva3::session::EventResult::REFUSED;
    event.reason = reason;
    emit(event);
}

// The event is emitted even when writeLog holds the record back, for instance by the log's level
// or the record bound.
void ServerSession::policyRefused(const std::string& command, int operation, const std::string& shownPath,
                                  orva3::session::Event refused)
{
    orva3::type::PairList values;
    values.add("USER", session.getUser());
    values.add("OPERATION", orva3::session::SessionPolicy::name(operation));
    values.add("COMMAND", command);
    values.add("PATH", shownPath);
    values.add("IPADDRESS", session.getIpAddress());
    values.add("PORT", number(session.getPort()));
    writeLog(3000061, values, "ThreadOrvaFtpServer::processPolicyRefused", __LINE__);
    emitRefused(std::move(refused), "policy");
}

// Called when the quota stops the write, before transferEnded. That later call, given LIMIT, adds
// no second failure record but still counts the transfer under "quota" and emits its own event
// after this refusal.
void ServerSession::quotaReached(const std::string& command, const std::string& shownFile, std::int64_t keptBytes,
                                 bool filesFull, const orva3::session::SessionPolicy& policy,
                                 orva3::session::Event refused)
{
    // A policy without usage has no quota to read, so default counts stand in and the null pointer
    // is not followed.
    const orva3::session::AccountUsage::Counts quota =
        policy.usage != nullptr ? policy.usage->getQuota() : orva3::session::AccountUsage::Counts{};
    orva3::type::PairList values;
    values.add("USER", session.getUser());
    values.add("COMMAND", command);
    values.add("FILE", shownFile);
    values.add("BYTES", number(keptBytes));
    // QUOTA is the limit that was hit, not the amount used: a limit of 500 files reads "500 files"
    // when filesFull is set, otherwise the byte limit is given, as in "1048576 bytes".
    values.add("QUOTA", filesFull ? number(quota.files) + " files" : number(quota.bytes) + " bytes");
    values.add("IPADDRESS", session.getIpAddress());
    values.add("PORT", number(session.getPort()));
    writeLog(3000062, values, "ThreadOrvaFtpServer::processQuotaReached", __LINE__);
    emitRefused(std::move(refused), "quota");
}

// The counterpart of quotaReached for UNAVAILABLE, which recordFailedTransfer likewise skips. The
// event's reason is "store", whereas the metrics' cause is "store-unavailable".
void ServerSession::storeUnavailable(const std::string& command, const std::string& shownFile, std::int64_t keptBytes,
                                     orva3::session::Event refused)
{
    orva3::type::PairList values;
    values.add("USER", session.getUser());
    values.add("COMMAND", command);
    values.add("FILE", shownFile);
    values.add("BYTES", number(keptBytes));
    values.add("IPADDRESS", session.getIpAddress());
    values.add("PORT", number(session.getPort()));
    writeLog(3000094, values, "ThreadOrvaFtpServer::processStoreUnavailable", __LINE__);
    emitRefused(std::move(refused), "store");
}

// Only a record is written here; unlike the refusals above, no event is emitted.
void ServerSession::nameRefused(const std::string& command, const std::string& shownFile, bool controlByte,
                                int problem) const
{
    // Too long is the fallback for every problem not matched below, so a new kind of problem needs
    // its own branch. A control byte takes precedence over whatever problem says.
    const char* reason = NAME_TOO_LONG_REASON;
    if (controlByte) {
        reason = NAME_CONTROL_REASON;
    } else if (problem == orva3::storage::Storage::NAME_NOT_IN_ENCODING) {
        reason = protocol.namesInUtf8() ? NAME_NOT_UTF8_REASON : NAME_NOT_SHIFT_JIS_REASON;
    }
    orva3::type::PairList values;
    values.add("METHOD", shown(command));
    values.add("USER", session.getUser());
    values.add("FILE", shownFile);
    values.add("REASON", reason);
    values.add("IPADDRESS", session.getIpAddress());
    values.add("PORT", number(session.getPort()));
    writeLog(3000016, values, "ThreadOrvaFtpServer::processNameRefused", __LINE__);
}

// The method and line come from the caller, so the record points to where the time-out was met.
void ServerSession::recordTimedOut(int timeout, const char* method, int line) const
{
    orva3::type::PairList values;
    values.add("USER", session.getUser());
    values.add("TIMEOUT", number(timeout));
    values.add("IPADDRESS", session.getIpAddress());
    values.add("PORT", number(session.getPort()));
    writeLog(3000005, values, method, line);
}

// The reason is read once, so the recorded and the returned text agree. The code is below the
// warnings, so writeLog drops it for a balancer's own connection, but the reason is still
// returned.
std::string ServerSession::recordEndRequested() const
{
    const std::string reason = notes.endReason();
    const std::string account = session.getActivity().account;
    orva3::type::PairList values;
    // The activity's account is preferred; the session's user fills in when that is empty.
    values.add("USER", account.empty() ? session.getUser() : account);
    values.add("REASON", reason);
    values.add("IPADDRESS", session.getIpAddress());
    values.add("PORT", number(session.getPort()));
    writeLog(2000060, values, "ThreadOrvaFtpServer::processEndRequested", __LINE__);
    return reason;
}
