#include "EventRecords.h"

#include "orva3/UtilityNumber.h"
#include "orva3/define/DefineString.h"

using orva3::session::Event;
using orva3::session::EventKind;

namespace {

constexpr int MESSAGE_TRANSFER_ENDED = 2000100;
constexpr int MESSAGE_PRE_HOOK_REFUSED = 3000653;

std::string number(std::int64_t value)
{
    return orva3::UtilityNumber::int64ToString(value, orva3::define::DefineString::NUMBER_NORMAL);
}

// Milliseconds as seconds with three decimals: "0.012".
std::string secondsText(std::uint64_t milliseconds)
{
    std::string fraction = std::to_string(milliseconds % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(milliseconds / 1000) + "." + fraction;
}

}  // namespace

const char* const EventRecords::LOGIN_REFUSED = "refused";

EventRecords::EventRecords(RecordWriter& writer) : writer_(writer) {}

void EventRecords::userPath(int code, const Event& event, const char* method, int line)
{
    orva3::type::PairList values;
    values.add("USER", writer_.recordUser());
    values.add("PATH", writer_.shownText(event.named));
    writer_.record(code, values, method, line);
}

void EventRecords::transferEnded(const Event& event)
{
    // A transfer that never began has its failure's record already.
    if (!event.began) return;
    const bool completed = event.result == orva3::session::EventResult::OK;
    orva3::type::PairList values;
    values.add("DIRECTION", event.kind == EventKind::DOWNLOAD ? "送信" : "受信");
    values.add("RESULT", completed ? "完了" : "失敗");
    values.add("USER", writer_.recordUser());
    values.add("PATH", writer_.shownText(event.named));
    values.add("BYTES", number(event.bytes));
    values.add("SECONDS", secondsText(event.milliseconds));
    values.add("IPADDRESS", event.address);
    values.add("PORT", number(event.port));
    writer_.record(MESSAGE_TRANSFER_ENDED, values, "ThreadOrvaFtpServer::processTransferEnded", __LINE__);
    // A complete FTP transfer also has its command's record; SFTP's
    // transfer is its one record.
    if (!completed || event.protocol != "ftp") return;
    if (event.request == "RETR") {
        userPath(2000014, event, "ThreadOrvaFtpServer::responseRetr", __LINE__);
    } else if (event.request == "APPE") {
        userPath(2000017, event, "ThreadOrvaFtpServer::responseAppe", __LINE__);
    } else {
        userPath(2000013, event, "ThreadOrvaFtpServer::responseStor", __LINE__);
    }
}

void EventRecords::take(const Event& event)
{
    switch (event.kind) {
    case EventKind::UPLOAD:
    case EventKind::DOWNLOAD:
        transferEnded(event);
        return;
    case EventKind::DELETE:
        userPath(2000012, event, "ThreadOrvaFtpServer::responseDele", __LINE__);
        return;
    case EventKind::MKDIR:
        userPath(2000011, event, "ThreadOrvaFtpServer::responseMkd", __LINE__);
        return;
    case EventKind::RMDIR:
        userPath(2000015, event, "ThreadOrvaFtpServer::responseRmd", __LINE__);
        return;
    case EventKind::RENAME: {
        orva3::type::PairList values;
        values.add("USER", writer_.recordUser());
        values.add("SRC", writer_.shownText(event.named));
        values.add("TGT", writer_.shownText(event.namedTarget));
        writer_.record(2000016, values, "ThreadOrvaFtpServer::responseRnto", __LINE__);
        return;
    }
    case EventKind::LOGIN: {
        // named: the home below the root as the accounts hold it.
        orva3::type::PairList values;
        values.add("USER", writer_.recordUser());
        values.add("DIR", event.named);
        writer_.record(2000005, values, "AccountLogin::enter", __LINE__);
        return;
    }
    case EventKind::LOGIN_FAILED: {
        if (event.reason != LOGIN_REFUSED) return;
        // The address on the same line, for a log watcher that acts on it.
        // named: the name as the client gave it.
        orva3::type::PairList values;
        values.add("USER", event.named);
        values.add("IPADDRESS", event.address);
        values.add("PORT", number(event.port));
        writer_.record(3000002, values, "AccountLogin::logIn", __LINE__);
        return;
    }
    case EventKind::REFUSED: {
        if (event.reason.compare(0, 5, "hook ") != 0) return;
        orva3::type::PairList values;
        values.add("USER", writer_.recordUser());
        values.add("COMMAND", event.request);
        values.add("PATH", writer_.shownText(event.named));
        values.add("REASON", event.reason);
        values.add("IPADDRESS", event.address);
        values.add("PORT", number(event.port));
        writer_.record(MESSAGE_PRE_HOOK_REFUSED, values, "EventRecords::take", __LINE__);
        return;
    }
    case EventKind::LOGOUT:
    case EventKind::BAN:
        return;
    }
}
