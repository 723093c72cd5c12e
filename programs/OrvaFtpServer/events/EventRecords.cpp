/*
 * Turns a session's events into numbered log records. take() picks by the event's kind, collects
 * the values as views of texts and number fields held in local variables, and hands them with a
 * RecordPlace to the session's RecordWriter. The places are made once per source name, shared by
 * the sessions behind a lock and remembered in each EventRecords after its first record. Views
 * must not outlive the locals they point into, so each record is written before its function
 * returns.
 */
#include "EventRecords.h"

#include "NumberField.h"

#include <charconv>
#include <cstring>
#include <deque>
#include <mutex>

using orva3::log::RecordPlace;
using orva3::log::RecordValue;
using orva3::session::Event;
using orva3::session::EventKind;

namespace {

// Milliseconds as seconds with three decimals: "0.012".
class SecondsField {
public:
    // 12345 ms gives 12, then the fraction 345 digit by digit: "12.345"; 12 ms gives "0.012", its
    // zeros kept. The largest 64-bit count leaves 17 digits of seconds, so with the point and
    // three decimals 21 of the 24 characters are used.
    explicit SecondsField(std::uint64_t milliseconds)
    {
        char* end = std::to_chars(text, text + 20, milliseconds / 1000).ptr;
        const unsigned fraction = static_cast<unsigned>(milliseconds % 1000);
        *end++ = '.';
        *end++ = static_cast<char>('0' + fraction / 100);
        *end++ = static_cast<char>('0' + fraction / 10 % 10);
        *end++ = static_cast<char>('0' + fraction % 10);
        length = static_cast<std::size_t>(end - text);
    }
    // Points into this object, so the field must be a named variable that lives until the record
    // is written.
    std::string_view view() const { return std::string_view(text, length); }

private:
    char text[24];
    std::size_t length;
};

}  // namespace

// The places of one source's records, the methods and lines those records
// have always named. Made once per source for the life of the program.
struct EventRecords::Places {
    explicit Places(const char* source)
        : source(source),
          transferEnded(2000100, source, "ThreadOrvaFtpServer::processTransferEnded", __LINE__),
          retr(2000014, source, "ThreadOrvaFtpServer::responseRetr", __LINE__),
          appe(2000017, source, "ThreadOrvaFtpServer::responseAppe", __LINE__),
          stor(2000013, source, "ThreadOrvaFtpServer::responseStor", __LINE__),
          dele(2000012, source, "ThreadOrvaFtpServer::responseDele", __LINE__),
          mkd(2000011, source, "ThreadOrvaFtpServer::responseMkd", __LINE__),
          rmd(2000015, source, "ThreadOrvaFtpServer::responseRmd", __LINE__),
          rnto(2000016, source, "ThreadOrvaFtpServer::responseRnto", __LINE__),
          login(2000005, source, "AccountLogin::enter", __LINE__),
          loginRefused(3000002, source, "AccountLogin::logIn", __LINE__),
          hookRefused(3000653, source, "EventRecords::take", __LINE__)
    {
    }
    // Only the pointer is kept, and later look-ups read through it, so the name must last as long
    // as the program.
    const char* const source;
    const RecordPlace transferEnded, retr, appe, stor, dele, mkd, rmd, rnto, login, loginRefused, hookRefused;
};

const char* const EventRecords::LOGIN_REFUSED = "refused";

// The default way copies the values into a list, in their order, and goes through record().
void RecordWriter::recordAt(const RecordPlace& place, orva3::log::RecordValues values)
{
    orva3::type::PairList list;
    for (const RecordValue& value : values) list.add(std::string(value.key), std::string(value.value));
    record(place.getCode(), list, place.getMethodName(), place.getLine());
}

// The view is of holder, so the caller keeps holder alive and unchanged while it uses the view.
std::string_view RecordWriter::shownView(const std::string& text, std::string& holder) const
{
    holder = shownText(text);
    return holder;
}

EventRecords::EventRecords(RecordWriter& writer, const char* source) : writer_(writer), source_(source) {}

const EventRecords::Places& EventRecords::places()
{
    // After the first record the remembered address is used and no lock is taken.
    if (places_ != nullptr) [[likely]]
        return *places_;
    // Shared by the sessions of every source's name: each place's message
    // and head are found once. A deque keeps them where they were made.
    static std::mutex lock;
    static std::deque<Places> made;
    const std::lock_guard<std::mutex> hold(lock);
    for (const Places& known : made) {
        // Compared by text, as equal names may lie at different addresses.
        if (std::strcmp(known.source, source_) == 0) return *(places_ = &known);
    }
    return *(places_ = &made.emplace_back(source_));
}

// Serves the records whose values are just user and path: delete, mkdir and rmdir.
void EventRecords::userPath(const RecordPlace& place, const Event& event)
{
    const std::string user = writer_.recordUser();
    std::string holder;
    const RecordValue values[] = {{"USER", user}, {"PATH", writer_.shownView(event.named, holder)}};
    writer_.recordAt(place, values);
}

void EventRecords::transferEnded(const Event& event)
{
    // A transfer that never began has its failure's record already.
    if (!event.began) return;
    const Places& at = places();
    const bool completed = event.result == orva3::session::EventResult::OK;
    const std::string user = writer_.recordUser();
    std::string holder;
    const std::string_view path = writer_.shownView(event.named, holder);
    const NumberField bytes(event.bytes);
    const SecondsField seconds(event.milliseconds);
    const NumberField port(event.port);
    // Directions are the server's own: a download is 送信 (sent), an upload 受信 (received).
    const RecordValue values[] = {{"DIRECTION", event.kind == EventKind::DOWNLOAD ? "送信" : "受信"},
                                  {"RESULT", completed ? "完了" : "失敗"},
                                  {"USER", user},
                                  {"PATH", path},
                                  {"BYTES", bytes.view()},
                                  {"SECONDS", seconds.view()},
                                  {"IPADDRESS", event.address},
                                  {"PORT", port.view()}};
    writer_.recordAt(at.transferEnded, values);
    if (!completed) return;
    // A request other than RETR and APPE falls to the STOR place, 2000013. User and path are
    // reused as already shown, not put through the writer again.
    const RecordPlace& done = event.request == "RETR" ? at.retr : event.request == "APPE" ? at.appe : at.stor;
    const RecordValue doneValues[] = {{"USER", user}, {"PATH", path}};
    writer_.recordAt(done, doneValues);
}

void EventRecords::take(const Event& event)
{
    switch (event.kind) {
    case EventKind::UPLOAD:
    case EventKind::DOWNLOAD:
        transferEnded(event);
        return;
    case EventKind::DELETE:
        userPath(places().dele, event);
        return;
    case EventKind::MKDIR:
        userPath(places().mkd, event);
        return;
    case EventKind::RMDIR:
        userPath(places().rmd, event);
        return;
    case EventKind::RENAME: {
        const std::string user = writer_.recordUser();
        std::string source, target;
        // Two holders, since both views are read at the write: with one, the target's text would
        // replace the source's and SRC would be wrong.
        const RecordValue values[] = {{"USER", user},
                                      {"SRC", writer_.shownView(event.named, source)},
                                      {"TGT", writer_.shownView(event.namedTarget, target)}};
        writer_.recordAt(places().rnto, values);
        return;
    }
    case EventKind::LOGIN: {
        // named: the home below the root as the accounts hold it.
        const std::string user = writer_.recordUser();
        const RecordValue values[] = {{"USER", user}, {"DIR", event.named}};
        writer_.recordAt(places().login, values);
        return;
    }
    case EventKind::LOGIN_FAILED: {
        // A failure with another reason leaves here without a record. The comparison is of the
        // text, not the pointer, so the event must carry exactly the word of LOGIN_REFUSED.
        if (event.reason != LOGIN_REFUSED) return;
        // The address on the same line, for a log watcher that acts on it.
        // named: the name as the client gave it.
        const NumberField port(event.port);
        const RecordValue values[] = {{"USER", event.named}, {"IPADDRESS", event.address}, {"PORT", port.view()}};
        writer_.recordAt(places().loginRefused, values);
        return;
    }
    case EventKind::REFUSED: {
        // Passes reasons that start with hook and a space, whatever follows; a shorter reason
        // compares unequal and is dropped without a record, as are the other refusals.
        if (event.reason.compare(0, 5, "hook ") != 0) return;
        const std::string user = writer_.recordUser();
        std::string holder;
        const NumberField port(event.port);
        const RecordValue values[] = {{"USER", user},
                                      {"COMMAND", event.request},
                                      {"PATH", writer_.shownView(event.named, holder)},
                                      {"REASON", event.reason},
                                      {"IPADDRESS", event.address},
                                      {"PORT", port.view()}};
        writer_.recordAt(places().hookRefused, values);
        return;
    }
    case EventKind::LOGOUT:
    case EventKind::BAN:
        return;
    }
}
