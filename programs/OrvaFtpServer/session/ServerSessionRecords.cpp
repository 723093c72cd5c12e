// The session's records: each through the protocol's mask and the record
// bound, under the system's names, and none below a warning from a
// balancer's own connection.
#include "ServerSession.h"

#include <win32/names.h>

#include "../defender/AddressPrefix.h"
#include "../events/NumberField.h"
#include "orva3/convert/CodecShownText.h"
#include "orva3/log/Logger.h"
#include "orva3/log/RecordText.h"

namespace {

// The scope of a summary record for the sessions before their login.
const char* const BEFORE_LOGIN_SCOPE = "ログイン前のセッション";
constexpr int MESSAGE_LEFT_OUT = 3000017;
constexpr int MESSAGE_SECURITY_LEFT_OUT = 3000018;
// Records from this number on are warnings and errors.
constexpr int FIRST_WARNING = 3000000;
// An IPv6 client's address budget of security records is its /64's: one
// host or site holds a /64 whole.
constexpr int ADDRESS_PREFIX = 64;

}  // namespace

bool ServerSession::isQuiet(int code) const
{
    // A balancer's health check is counted in the metrics, not recorded.
    return code < FIRST_WARNING && isBalancersOwn();
}

void ServerSession::writeLog(int code, const orva3::type::PairList& values, const char* method, int line) const
{
    orva3::log::withRecordValues(values,
                                 [&](orva3::log::RecordValues seen) { writeLog(code, seen, method, line); });
}

void ServerSession::writeLog(int code, orva3::log::RecordValues values, const char* method, int line) const
{
    if (!orva3::log::Logger::isEnabled(code) || isQuiet(code) ||
        (RecordBound::global().getPerSecond() != 0 && !admitRecord(code, orva3::log::Logger::isSecurity(code))))
        return;
    // The log's texts and files are the system's, whatever the session's.
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    if (protocol.showsEveryValue()) {
        orva3::log::Logger::record(code, values, source, method, line);
        return;
    }
    orva3::type::PairList shownValues;
    for (const orva3::log::RecordValue& value : values)
        shownValues.add(std::string(value.key), protocol.showValue(std::string(value.value)));
    orva3::log::Logger::output(code, shownValues, source, method, line);
}

void ServerSession::writeLog(const orva3::log::RecordPlace& place, orva3::log::RecordValues values) const
{
    // Asked at every command and reply: the bound found once.
    static RecordBound& bound = RecordBound::global();
    if (!orva3::log::Logger::isEnabled(place) || isQuiet(place.getCode()) ||
        (bound.getPerSecond() != 0 && !admitRecord(place.getCode(), orva3::log::Logger::isSecurity(place))))
        return;
    if (protocol.showsEveryValue()) {
        orva3::log::Logger::record(place, values);
        return;
    }
    orva3::type::PairList shownValues;
    for (const orva3::log::RecordValue& value : values)
        shownValues.add(std::string(value.key), protocol.showValue(std::string(value.value)));
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    orva3::log::Logger::output(place.getCode(), shownValues, place.getFileName(), place.getMethodName(),
                               place.getLine());
}

void ServerSession::makeLead() const
{
    const std::string address = session.getIpAddress();
    const NumberField port(session.getPort());
    const std::string user = session.getUser();
    const orva3::log::RecordValue values[] = {{"IPADDRESS", address}, {"PORT", port.view()}, {"USER", user}};
    recordLead.set(values);
    leadUserChanges = session.getUserChanges();
    leadPeerChanges = session.getPeerChanges();
}

void ServerSession::writeLedLog(const orva3::log::RecordPlace& place,
                                std::initializer_list<std::string_view> following) const
{
    // An unbounded log (the default) is not asked about every record: the
    // call is saved on every request's two records.
    static RecordBound& bound = RecordBound::global();
    if (!orva3::log::Logger::isEnabled(place) || isQuiet(place.getCode()) ||
        (bound.getPerSecond() != 0 && !admitRecord(place.getCode(), orva3::log::Logger::isSecurity(place))))
        return;
    if (session.getUserChanges() != leadUserChanges || session.getPeerChanges() != leadPeerChanges) makeLead();
    if (protocol.showsEveryValue()) {
        orva3::log::Logger::record(recordLead, place,
                                   std::span<const std::string_view>(following.begin(), following.size()));
        return;
    }
    orva3::type::PairList shownValues;
    for (const orva3::log::RecordValue& value : recordLead.values())
        shownValues.add(std::string(value.key), protocol.showValue(std::string(value.value)));
    const std::span<const char* const> keys = place.getKeys();
    for (std::size_t i = 0; i < keys.size() && i < following.size(); ++i)
        shownValues.add(keys[i], protocol.showValue(std::string(following.begin()[i])));
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    orva3::log::Logger::output(place.getCode(), shownValues, place.getFileName(), place.getMethodName(),
                               place.getLine());
}

bool ServerSession::admitRecord(int, bool security) const
{
    const int perSecond = RecordBound::global().getPerSecond();
    if (perSecond == 0) return true;
    const bool loggedIn = accountScope != nullptr && session.isLoggedIn();
    RecordBound::Scope& scope = loggedIn ? *accountScope : *RecordBound::global().beforeLogin();
    const RecordBound::Kind kind = security ? RecordBound::SECURITY : RecordBound::ORDINARY;
    RecordBound::LeftOut told;
    // Before the login every address shares one bucket: its own budget
    // still lets a failed login of it out when a flood of others spent it.
    const bool ownBudget = kind == RecordBound::SECURITY && !loggedIn;
    const bool write =
        scope.take(kind, RecordBound::now(), perSecond, told, ownBudget ? &RecordBound::global().addressBudgets() : nullptr,
                   ownBudget ? AddressPrefix::keyOf(session.getIpAddress(), ADDRESS_PREFIX) : std::string());
    if (told.count > 0) writeLeftOut(scope, kind, told);
    return write;
}

void ServerSession::writeLeftOut(const RecordBound::Scope& scope, RecordBound::Kind kind,
                                 const RecordBound::LeftOut& told) const
{
    const int code = kind == RecordBound::SECURITY ? MESSAGE_SECURITY_LEFT_OUT : MESSAGE_LEFT_OUT;
    if (!orva3::log::Logger::isEnabled(code)) return;
    win32::ScopedNameEncoding systemNames(win32::NameEncoding::ShiftJis);
    orva3::type::PairList values;
    values.add("SCOPE", scope.getAccount().empty() ? std::string(BEFORE_LOGIN_SCOPE) : scope.getAccount());
    values.add("COUNT", std::to_string(told.count));
    values.add("SINCE", told.since);
    orva3::log::Logger::output(code, values, source, "ThreadOrvaFtpServer::writeLeftOut", __LINE__);
}

void ServerSession::leaveScope(RecordBound::Scope& scope) const
{
    if (!scope.leave()) return;
    for (RecordBound::Kind kind : {RecordBound::ORDINARY, RecordBound::SECURITY}) {
        const RecordBound::LeftOut told = scope.flush(kind, RecordBound::now());
        if (told.count > 0) writeLeftOut(scope, kind, told);
    }
}

std::string ServerSession::shown(const std::string& text) const
{
    // Printable ASCII, what nearly every line is, is shown as it is.
    if (orva3::log::RecordText::isPlainAscii(text)) return text;
    return orva3::convert::CodecShownText::fromSession(text, protocol.namesInUtf8());
}

std::string_view ServerSession::shownView(const std::string& text, std::string& holder) const
{
    if (orva3::log::RecordText::isPlainAscii(text)) return text;
    holder = shown(text);
    return holder;
}

void ServerSession::record(int code, const orva3::type::PairList& values, const char* method, int line)
{
    writeLog(code, values, method, line);
}

void ServerSession::recordAt(const orva3::log::RecordPlace& place, orva3::log::RecordValues values)
{
    writeLog(place, values);
}

std::string ServerSession::shownText(const std::string& text) const
{
    return shown(text);
}

std::string ServerSession::recordUser() const
{
    return session.getUser();
}
