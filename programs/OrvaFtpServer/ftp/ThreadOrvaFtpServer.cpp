#include "ThreadOrvaFtpServer.h"

#include "../services/AccountRevocation.h"
#include "../metrics/FtpMetrics.h"
#include "../services/ProgramGlobals.h"
#include "../defender/AddressPrefix.h"
#include "../defender/Defender.h"

#include <charconv>

#include <win32/codepage.h>
#include <win32/names.h>
#include <win32/time.h>

#include "orva3/UtilityDateTime.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/UtilityNumber.h"
#include "orva3/UtilityString.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineString.h"
#include "orva3/log/Logger.h"
#include "orva3/log/RecordText.h"
#include "orva3/ftp/ResponseFtp.h"

namespace {

// constexpr: the records' places (RecordPlace) are made at compile time.
constexpr const char* SOURCE_NAME = "ThreadOrvaFtpServer";
// The reasons an upload's record gives when its file refused a write.
const char* const WRITE_FULL_REASON = "ディスクまたはクォータの空き容量不足";
const char* const WRITE_FAULT_REASON = "書き込みエラー";
// The causes of a name refused before anything was made.
const char* const NAME_NOT_UTF8_REASON = "UTF-8として正しくない名前";
const char* const NAME_NOT_SHIFT_JIS_REASON = "Shift_JISとして正しくない名前";
const char* const NAME_TOO_LONG_REASON = "ディスクに保存できない長さの名前";
const char* const NAME_CONTROL_REASON = "制御文字を含む名前";
// The scope of a summary record for the sessions before their login.
const char* const BEFORE_LOGIN_SCOPE = "ログイン前のセッション";
constexpr int MESSAGE_LEFT_OUT = 3000017;
constexpr int MESSAGE_SECURITY_LEFT_OUT = 3000018;
// Records from this number on are warnings and errors.
constexpr int FIRST_WARNING = 3000000;
// An IPv6 client's address budget of security records is its /64's: one
// host or site holds a /64 whole.
constexpr int ADDRESS_PREFIX = 64;

// The client's command word is the upper-case word, in any case.
bool isWord(const std::string& command, const std::string& upperWord)
{
    if (command.size() != upperWord.size()) return false;
    for (std::size_t at = 0; at < command.size(); ++at) {
        const char c = command[at];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upperWord[at]) return false;
    }
    return true;
}

std::string number(int value)
{
    return orva3::UtilityNumber::intToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

// A number's plain decimal form written into a buffer of the caller's, as
// number() gives it.
struct NumberText {
    explicit NumberText(int value)
        : length(static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits))
    {
    }
    std::string_view view() const { return std::string_view(digits, length); }
    char digits[16];
    std::size_t length;
};

}  // namespace

ThreadOrvaFtpServer::ThreadOrvaFtpServer(orva3::net::SocketTcp* connection, std::string rootDir)
    : orva3::net::ServerFtpThread(connection, std::move(rootDir)), scoresAddress(true),
      linesBeforeLogin(0), quietReplies(false), everLoggedIn(false), overAddressLimit(false),
      eventRecords(*this, SOURCE_NAME)
{
    addOwnSubscriber(&eventRecords);
    // Taken now: once the connection has been shut down the system may no
    // longer name its peer, and the records still need it.
    if (connection != nullptr) setPeer(connection->getPeerAddress(), connection->getPeerPort());
}

ThreadOrvaFtpServer::~ThreadOrvaFtpServer()
{
    // Counted at the accept, but its thread never ran.
    if (!enteredAddress.empty()) Defender::global().leave(enteredAddress);
}

void ThreadOrvaFtpServer::countPeerAtAccept()
{
    enterDefender(getIpAddress());
}

int ThreadOrvaFtpServer::run()
{
    noteActive();
    RecordBound::Scope& beforeLogin = *RecordBound::global().beforeLogin();
    beforeLogin.join();
    const std::string listener = listenerName();
    FtpMetrics::sessionStarted(listener);
    const int result = orva3::net::ServerFtpThread::run();
    if (isLoggedIn()) {
        // However it ended: a QUIT, the client gone, a time-out, a stop.
        orva3::session::Event logout;
        logout.kind = orva3::session::EventKind::LOGOUT;
        logout.request = "logout";
        emitEvent(logout);
    }
    FtpMetrics::sessionEnded(listener);
    if (!enteredAddress.empty()) Defender::global().leave(enteredAddress);
    enteredAddress.clear();
    seat.leave();
    // A session that never logged in scores its address, unless it was
    // refused for a limit before it could.
    if (!everLoggedIn && !overAddressLimit && !isOverLimit()) offend(Offence::NO_LOGIN);
    leaveScope(beforeLogin);
    if (accountScope != nullptr) leaveScope(*accountScope);
    return result;
}

void ThreadOrvaFtpServer::leaveScope(RecordBound::Scope& scope) const
{
    if (!scope.leave()) return;
    for (RecordBound::Kind kind : {RecordBound::ORDINARY, RecordBound::SECURITY}) {
        const RecordBound::LeftOut told = scope.flush(kind, RecordBound::now());
        if (told.count > 0) writeLeftOut(scope, kind, told);
    }
}

bool ThreadOrvaFtpServer::admitRecord(int code) const
{
    if (RecordBound::global().getPerSecond() == 0) return true;
    return admitRecord(code, orva3::log::Logger::isSecurity(code));
}

bool ThreadOrvaFtpServer::admitRecord(const orva3::log::RecordPlace& place) const
{
    // Asked at every command and reply: the bound found once.
    static RecordBound& bound = RecordBound::global();
    if (bound.getPerSecond() == 0) return true;
    return admitRecord(place.getCode(), orva3::log::Logger::isSecurity(place));
}

bool ThreadOrvaFtpServer::admitRecord(int, bool security) const
{
    const int perSecond = RecordBound::global().getPerSecond();
    if (perSecond == 0) return true;
    const bool loggedIn = accountScope != nullptr && isLoggedIn();
    RecordBound::Scope& scope = loggedIn ? *accountScope : *RecordBound::global().beforeLogin();
    const RecordBound::Kind kind = security ? RecordBound::SECURITY : RecordBound::ORDINARY;
    RecordBound::LeftOut told;
    // Before the login every address shares one bucket: its own budget
    // still lets a failed login of it out when a flood of others spent it.
    const bool ownBudget = kind == RecordBound::SECURITY && !loggedIn;
    const bool write = scope.take(kind, RecordBound::now(), perSecond, told,
                                  ownBudget ? &RecordBound::global().addressBudgets() : nullptr,
                                  ownBudget ? AddressPrefix::keyOf(getIpAddress(), ADDRESS_PREFIX) : std::string());
    if (told.count > 0) writeLeftOut(scope, kind, told);
    return write;
}

void ThreadOrvaFtpServer::writeLeftOut(const RecordBound::Scope& scope, RecordBound::Kind kind,
                                       const RecordBound::LeftOut& told) const
{
    const int code = kind == RecordBound::SECURITY ? MESSAGE_SECURITY_LEFT_OUT : MESSAGE_LEFT_OUT;
    if (!orva3::log::Logger::isEnabled(code)) return;
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    orva3::type::PairList values;
    values.add("SCOPE", scope.getAccount().empty() ? std::string(BEFORE_LOGIN_SCOPE) : scope.getAccount());
    values.add("COUNT", orva3::UtilityNumber::int64ToString(told.count, orva3::define::DefineString::NUMBER_NORMAL));
    values.add("SINCE", told.since);
    orva3::log::Logger::output(code, values, SOURCE_NAME, "ThreadOrvaFtpServer::writeLeftOut", __LINE__);
}

void ThreadOrvaFtpServer::noteUserLine(const std::string& argument, const std::string& shownName)
{
    lineMask.setLoginPending(true);
    // The name as the USER handler takes it: accounts hold Shift_JIS, and a
    // UTF-8 name without that form is no account's.
    std::string name = argument;
    const bool hasForm = !isUtf8Names() || win32::cp932::fromUtf8Reversible(argument, name);
    bool isAccount = false;
    if (hasForm) {
        win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
        isAccount = dataAccountList.findByName(name).getId() != -1;
    }
    if (isAccount)
        lineMask.setRefusedName(std::string(), std::string());
    else
        lineMask.setRefusedName(shownName, hasForm ? name : shownName);
}

bool ThreadOrvaFtpServer::processClientAddress(const std::string& address, int port, bool named)
{
    if (!named) {
        // A health check comes every second or two: counted, not recorded
        // five times over.
        scoresAddress = false;
        balancersOwn = true;
        FtpMetrics::balancerConnection(listenerName());
        return true;
    }
    setPeer(address, port);
    if (!Defender::global().admit(address)) {
        // Refused as at the accept: no record, its ban has one.
        refuseConnection(FtpMetrics::REFUSED_BANNED);
        scoresAddress = false;
        return false;
    }
    enterDefender(address);
    return true;
}

void ThreadOrvaFtpServer::processProxyRefused(const std::string& address, int port,
                                              orva3::net::ProxyHeader::Fault fault, bool data)
{
    if (!data) scoresAddress = false;
    orva3::type::PairList values;
    values.add("REASON", orva3::net::ProxyHeader::faultText(fault));
    values.add("CONNECTION", data ? "データ接続" : "制御接続");
    values.add("IPADDRESS", address);
    values.add("PORT", number(port));
    writeLog(3000060, values, "ThreadOrvaFtpServer::processProxyRefused", __LINE__);
}

void ThreadOrvaFtpServer::enterDefender(const std::string& address)
{
    overAddressLimit = !Defender::global().enter(address);
    enteredAddress = address;
}

void ThreadOrvaFtpServer::offend(Offence offence)
{
    if (scoresAddress) Defender::global().offend(getIpAddress(), offence);
}

std::string ThreadOrvaFtpServer::shown(const std::string& text) const
{
    // Printable ASCII, what nearly every line is, is shown as it is; the
    // records' test of it reads whole words.
    if (orva3::log::RecordText::isPlainAscii(text)) return text;
    return orva3::convert::CodecShownText::fromSession(text, isUtf8Names());
}

std::string_view ThreadOrvaFtpServer::shownView(const std::string& text, std::string& holder) const
{
    if (orva3::log::RecordText::isPlainAscii(text)) return text;
    holder = shown(text);
    return holder;
}

void ThreadOrvaFtpServer::writeLog(int code, const orva3::type::PairList& values,
                                   const char* method, int line) const
{
    orva3::log::withRecordValues(values,
                                 [&](orva3::log::RecordValues seen) { writeLog(code, seen, method, line); });
}

void ThreadOrvaFtpServer::writeLog(int code, orva3::log::RecordValues values, const char* method,
                                   int line) const
{
    if (!orva3::log::Logger::isEnabled(code) || (balancersOwn && code < FIRST_WARNING) || !admitRecord(code)) return;
    // The log's texts and files are the system's, whatever the session's.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    if (lineMask.showsAll()) {
        orva3::log::Logger::record(code, values, SOURCE_NAME, method, line);
        return;
    }
    orva3::type::PairList shown;
    for (const orva3::log::RecordValue& value : values)
        shown.add(std::string(value.key), lineMask.show(std::string(value.value)));
    orva3::log::Logger::output(code, shown, SOURCE_NAME, method, line);
}

void ThreadOrvaFtpServer::writeLog(const orva3::log::RecordPlace& place, orva3::log::RecordValues values) const
{
    if (!orva3::log::Logger::isEnabled(place) || (balancersOwn && place.getCode() < FIRST_WARNING) ||
        !admitRecord(place))
        return;
    if (lineMask.showsAll()) {
        orva3::log::Logger::record(place, values);
        return;
    }
    orva3::type::PairList shown;
    for (const orva3::log::RecordValue& value : values)
        shown.add(std::string(value.key), lineMask.show(std::string(value.value)));
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    orva3::log::Logger::output(place.getCode(), shown, place.getFileName(), place.getMethodName(), place.getLine());
}

void ThreadOrvaFtpServer::makeLead() const
{
    const std::string address = getIpAddress();
    const NumberText port(getPort());
    const std::string user = getUser();
    const orva3::log::RecordValue values[] = {{"IPADDRESS", address}, {"PORT", port.view()}, {"USER", user}};
    recordLead.set(values);
    leadUserChanges = getUserChanges();
    leadPeerChanges = getPeerChanges();
}

void ThreadOrvaFtpServer::writeLedLog(const orva3::log::RecordPlace& place,
                                      std::initializer_list<std::string_view> following) const
{
    // An unbounded log (the default) is not asked about every record: the
    // call is saved on every command's two records.
    static RecordBound& bound = RecordBound::global();
    // A balancer's health check is counted in the metrics, not recorded.
    if (!orva3::log::Logger::isEnabled(place) || (balancersOwn && place.getCode() < FIRST_WARNING) ||
        (bound.getPerSecond() != 0 && !admitRecord(place)))
        return;
    refreshLead();
    if (lineMask.showsAll()) {
        orva3::log::Logger::record(recordLead, place, std::span<const std::string_view>(following.begin(), following.size()));
        return;
    }
    orva3::type::PairList shown;
    for (const orva3::log::RecordValue& value : recordLead.values())
        shown.add(std::string(value.key), lineMask.show(std::string(value.value)));
    const std::span<const char* const> keys = place.getKeys();
    for (std::size_t i = 0; i < keys.size() && i < following.size(); ++i)
        shown.add(keys[i], lineMask.show(std::string(following.begin()[i])));
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    orva3::log::Logger::output(place.getCode(), shown, place.getFileName(), place.getMethodName(), place.getLine());
}

int ThreadOrvaFtpServer::sendCodeText(int code, const std::string& text)
{
    orva3::net::ResponseFtp response;
    response.setCode(code);
    response.setText(text);
    sendReply(&response);
    return code;
}

int ThreadOrvaFtpServer::processReceive(std::string command, std::string argument)
{
    // A draining server serves a session at work on (ServiceDrain ends it
    // once it is idle).
    noteActive();
    // A balancer's own connection that does more than a health check does
    // (QUIT) is a session like any other: recorded from here on, its
    // connection's record first.
    if (balancersOwn && !isWord(command, orva3::define::DefineFtp::COMMAND_QUIT)) {
        balancersOwn = false;
        writeConnected();
    }
    if (!isLoggedIn() && ++linesBeforeLogin > LINES_BEFORE_LOGIN) {
        orva3::type::PairList values;
        values.add("IPADDRESS", getIpAddress());
        values.add("PORT", number(getPort()));
        values.add("LIMIT", number(LINES_BEFORE_LOGIN));
        writeLog(3000015, values, "ThreadOrvaFtpServer::processReceive", __LINE__);
        offend(Offence::LINE_BOUND);
        refuseConnection(FtpMetrics::REFUSED_BEFORE_LOGIN);
        quietReplies = true;
        sendCodeText(orva3::define::DefineFtp::CODE_421,
                     orva3::define::DefineFtp::getResponseMessage(orva3::define::DefineFtp::CODE_421));
        return -1;
    }
    // An account that expired while logged in ends here, as one revoked by
    // a change does: the line is not served, the end tells 421 and why.
    if (accountExpiry != 0 && isLoggedIn() && std::time(nullptr) >= accountExpiry) {
        endWithReason(AccountRevocation::REASON_EXPIRED);
        return 1;
    }
    // Before any record of this line: a password in it never reaches the
    // log, whatever form the client sent it in.
    // The records show the line's shown form: the mask compares with that.
    std::string shownCommand = shown(command);
    std::string shownArgument = shown(argument);
    // Whether the command is one the session serves matters only while a
    // login is pending; the bytes as sent only where the shown form changed
    // them. An ordinary line costs neither a lookup nor a copy.
    noteCommand(shownCommand);
    const bool userLine = isWord(command, orva3::define::DefineFtp::COMMAND_USER);
    if (userLine) noteUserLine(argument, shownArgument);
    const bool known = userLine || !lineMask.isLoginPending() ||
                       findCommand(orva3::UtilityString::toUpper(command)) != nullptr;
    const bool changed = shownCommand != command || shownArgument != argument;
    lineMask.setLine(shownCommand, shownArgument, known, changed ? command + " " + argument : std::string());
    // Rules are written in Shift_JIS: a UTF-8 session's line is matched in
    // its shown form.
    std::string ruleArgument = isUtf8Names() ? shownArgument : argument;
    static constinit orva3::log::RecordPlace RECEIVED(1000004, SOURCE_NAME, "ThreadOrvaFtpServer::processReceive",
                                                      __LINE__, {"METHOD", "CONTENTS"});
    writeLedLog(RECEIVED, {shownCommand, shownArgument});

    const int result = failureResponse(command, std::move(ruleArgument));
    if (result == FAILURE_NONE) {
        // Until its final reply (a transfer's 150 is not one).
        noteServing(true);
        return 0;
    }
    // Only an upper-case QUIT refused with 400 or more (or dropped) ends the
    // session.
    if (command == "QUIT" && result >= 400) return -1;
    return 1;
}

int ThreadOrvaFtpServer::processSend(int code, const std::string& text)
{
    // From the USER line (or the 331 that asks for the password) until a
    // login succeeds, a line of any shape may hold the password: a client
    // whose USER was refused may still send it.
    if (code == 331) lineMask.setLoginPending(true);
    if (code == 230) lineMask.setLoginPending(false);
    if (code >= 200) noteServing(false);
    if (quietReplies) return 0;
    static constinit orva3::log::RecordPlace SENT(1000005, SOURCE_NAME, "ThreadOrvaFtpServer::processSend", __LINE__,
                                                  {"CODE", "MESSAGE"});
    const NumberText shownCode(code);
    std::string holder;
    writeLedLog(SENT, {shownCode.view(), shownView(text, holder)});
    return 0;
}

void ThreadOrvaFtpServer::processSendTimeout(int timeout)
{
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("TIMEOUT", number(timeout));
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(3000005, values, "ThreadOrvaFtpServer::processSendTimeout", __LINE__);
}

void ThreadOrvaFtpServer::processResponseTimeout(int timeout)
{
    orva3::type::PairList values;
    values.add("USER", getUser());
    values.add("TIMEOUT", number(timeout));
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(3000005, values, "ThreadOrvaFtpServer::processResponseTimeout", __LINE__);
}

void ThreadOrvaFtpServer::processDataConnectTimeout(std::string command, std::string argument,
                                                    std::int64_t)
{
    orva3::type::PairList values;
    values.add("METHOD", shown(command));
    values.add("USER", getUser());
    values.add("FILE", shown(argument));
    values.add("TIMEOUT", orva3::UtilityNumber::longToString(
                              getDataTimeout(), orva3::define::DefineString::NUMBER_NORMAL));
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(3000004, values, "ThreadOrvaFtpServer::processDataConnectTimeout", __LINE__);
}

orva3::type::PairList ThreadOrvaFtpServer::transferValues(const std::string& command,
                                                          const std::string& argument,
                                                          std::int64_t byteCount) const
{
    orva3::type::PairList values;
    values.add("METHOD", shown(command));
    values.add("USER", getUser());
    values.add("FILE", shown(argument));
    values.add("BYTES", orva3::UtilityNumber::int64ToString(
                            byteCount, orva3::define::DefineString::NUMBER_NORMAL));
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    return values;
}

void ThreadOrvaFtpServer::processTransferFailed(std::string command, std::string argument,
                                                std::int64_t byteCount)
{
    writeLog(3000006, transferValues(command, argument, byteCount),
             "ThreadOrvaFtpServer::processTransferFailed", __LINE__);
}

void ThreadOrvaFtpServer::processTransferWriteFailed(std::string command, std::string argument,
                                                     std::int64_t byteCount, orva3::storage::Fault fault,
                                                     std::uint32_t error)
{
    orva3::type::PairList values = transferValues(command, argument, byteCount);
    values.add("REASON", fault == orva3::storage::Fault::FULL ? WRITE_FULL_REASON : WRITE_FAULT_REASON);
    values.add("ERROR", orva3::UtilityNumber::int64ToString(
                            error, orva3::define::DefineString::NUMBER_NORMAL));
    writeLog(3000007, values, "ThreadOrvaFtpServer::processTransferWriteFailed", __LINE__);
}

void ThreadOrvaFtpServer::processTransferFailure(std::string command, TransferFailure cause, std::int64_t bytes)
{
    FtpMetrics::transfer(listenerName(), command, false, bytes);
    FtpMetrics::failedTransfer(listenerName(), command, failureName(cause));
    noteTransferEnded();
}

void ThreadOrvaFtpServer::processNameRefused(std::string command, std::string argument, int problem)
{
    const char* reason = NAME_TOO_LONG_REASON;
    if (problem == NAME_HOLDS_CONTROL_BYTE) {
        reason = NAME_CONTROL_REASON;
    } else if (problem == orva3::storage::Storage::NAME_NOT_IN_ENCODING) {
        reason = isUtf8Names() ? NAME_NOT_UTF8_REASON : NAME_NOT_SHIFT_JIS_REASON;
    }
    orva3::type::PairList values;
    values.add("METHOD", shown(command));
    values.add("USER", getUser());
    values.add("FILE", shown(argument));
    values.add("REASON", reason);
    values.add("IPADDRESS", getIpAddress());
    values.add("PORT", number(getPort()));
    writeLog(3000016, values, "ThreadOrvaFtpServer::processNameRefused", __LINE__);
}

void ThreadOrvaFtpServer::processStorProgress(std::string, std::int64_t byteCount)
{
    noteTransfer(byteCount);
}

void ThreadOrvaFtpServer::processRetrProgress(std::string, std::int64_t byteCount)
{
    noteTransfer(byteCount);
}

void ThreadOrvaFtpServer::processAppeProgress(std::string, std::int64_t byteCount)
{
    noteTransfer(byteCount);
}
