// The records of a session's events: for each kind, the codes, the methods
// they name and their values in order, the same whether the session writes
// a place's record itself or takes it as a list of pairs (RecordWriter's
// defaults); a session's text shown as its records show it, the rest as the
// event holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../EventRecords.h"

using orva3::session::Event;
using orva3::session::EventKind;
using orva3::session::EventResult;

namespace {

// Given to EventRecords as its source and expected back as the file name of each place. The list
// form of a record carries no file name, so only PlaceWriter can check it.
const char* const SOURCE = "TestSession";

// "code method|KEY=value KEY=value" for a record.
std::string line(int code, const char* method, const std::vector<std::pair<std::string, std::string>>& values)
{
    // Each value is followed by a blank, the last one too, which is why the expected texts end in
    // a blank before the closing quote.
    std::string made = std::to_string(code) + " " + method + "|";
    for (const auto& [key, value] : values) made += key + "=" + value + " ";
    return made;
}

// A session that takes every record as a list of pairs, as a protocol that
// writes no place of its own does. Its shown form marks what it changed.
class ListWriter : public RecordWriter {
public:
    // The unnamed last parameter is dropped: the expected texts hold only code, method and values.
    void record(int code, const orva3::type::PairList& values, const char* method, int) override
    {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int i = 0; i < values.size(); ++i)
            pairs.emplace_back(values.at(i).keyText(), values.at(i).valueText());
        lines.push_back(line(code, method, pairs));
    }
    std::string shownText(const std::string& text) const override
    {
        std::string shown;
        // Whatever the control byte, the mark is the four characters \x01, which is enough because
        // the cases use only byte 1. The cast keeps bytes from 0x80 up from comparing as negative,
        // and so as control bytes, where char is signed.
        for (const char c : text) shown += static_cast<unsigned char>(c) < 0x20 ? std::string("\\x01") : std::string(1, c);
        return shown;
    }
    std::string recordUser() const override { return "alice"; }
    std::vector<std::string> lines;
};

// The same session writing each place's record itself.
class PlaceWriter : public ListWriter {
public:
    // Replaces the default that turns a place into a list, yet adds to the same lines in the same
    // form. One expected list therefore serves both writers, and a record that came through
    // record() would still be collected in its order.
    void recordAt(const orva3::log::RecordPlace& place, orva3::log::RecordValues values) override
    {
        EXPECT_STREQ(SOURCE, place.getFileName());
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const orva3::log::RecordValue& value : values) pairs.emplace_back(value.key, value.value);
        lines.push_back(line(place.getCode(), place.getMethodName(), pairs));
    }
};

// The fixed values show up in the expected texts: 12 milliseconds as SECONDS=0.012, 1024 as BYTES.
// The field began keeps Event's own default, and a case that needs it false sets it.
Event event(EventKind kind, const char* request, const char* named, EventResult result = EventResult::OK)
{
    Event made;
    made.kind = kind;
    made.request = request;
    made.named = named;
    made.result = result;
    made.address = "192.0.2.7";
    made.port = 40001;
    made.bytes = 1024;
    made.milliseconds = 12;
    return made;
}

// An empty lines means that the event must write no record at all, not that the case goes
// unchecked.
struct Case {
    const char* what;
    Event event;
    std::vector<std::string> lines;
};

std::vector<Case> cases()
{
    std::vector<Case> made;
    // A completed transfer gives two records in this order: the transfer's own, then that of the
    // command.
    made.push_back({"a complete download", event(EventKind::DOWNLOAD, "RETR", "/in/a.txt"),
                    {"2000100 ThreadOrvaFtpServer::processTransferEnded|DIRECTION=送信 RESULT=完了 USER=alice "
                     "PATH=/in/a.txt BYTES=1024 SECONDS=0.012 IPADDRESS=192.0.2.7 PORT=40001 ",
                     "2000014 ThreadOrvaFtpServer::responseRetr|USER=alice PATH=/in/a.txt "}});
    Event appended = event(EventKind::UPLOAD, "APPE", "a\x01.txt");
    // Seconds are not split into minutes: 61001 milliseconds read 61.001. A count of zero bytes is
    // still written.
    appended.milliseconds = 61001;
    appended.bytes = 0;
    made.push_back({"an append, its name shown", appended,
                    {"2000100 ThreadOrvaFtpServer::processTransferEnded|DIRECTION=受信 RESULT=完了 USER=alice "
                     "PATH=a\\x01.txt BYTES=0 SECONDS=61.001 IPADDRESS=192.0.2.7 PORT=40001 ",
                     "2000017 ThreadOrvaFtpServer::responseAppe|USER=alice PATH=a\\x01.txt "}});
    Event big = event(EventKind::UPLOAD, "STOU", "b.bin");
    // More than 32 bits can hold (4294967295), so a count narrowed on its way to the record would
    // fail here. STOU shares the record of STOR.
    big.bytes = 6000000000;
    big.milliseconds = 100;
    made.push_back({"a unique store", big,
                    {"2000100 ThreadOrvaFtpServer::processTransferEnded|DIRECTION=受信 RESULT=完了 USER=alice "
                     "PATH=b.bin BYTES=6000000000 SECONDS=0.100 IPADDRESS=192.0.2.7 PORT=40001 ",
                     "2000013 ThreadOrvaFtpServer::responseStor|USER=alice PATH=b.bin "}});
    // A failure leaves the transfer's record but no record of the command, and zero milliseconds
    // still show three decimals.
    Event failed = event(EventKind::UPLOAD, "STOR", "c.bin", EventResult::FAILED);
    failed.milliseconds = 0;
    made.push_back({"a failed upload", failed,
                    {"2000100 ThreadOrvaFtpServer::processTransferEnded|DIRECTION=受信 RESULT=失敗 USER=alice "
                     "PATH=c.bin BYTES=1024 SECONDS=0.000 IPADDRESS=192.0.2.7 PORT=40001 "}});
    // With began false even the transfer's record is left out, though the result is the same
    // failure as above.
    Event unbegun = event(EventKind::DOWNLOAD, "RETR", "d.bin", EventResult::FAILED);
    unbegun.began = false;
    made.push_back({"a download that never began", unbegun, {}});
    made.push_back({"a delete", event(EventKind::DELETE, "DELE", "e\x01"),
                    {"2000012 ThreadOrvaFtpServer::responseDele|USER=alice PATH=e\\x01 "}});
    made.push_back({"a mkdir", event(EventKind::MKDIR, "MKD", "/new"),
                    {"2000011 ThreadOrvaFtpServer::responseMkd|USER=alice PATH=/new "}});
    made.push_back({"a rmdir", event(EventKind::RMDIR, "RMD", "/old"),
                    {"2000015 ThreadOrvaFtpServer::responseRmd|USER=alice PATH=/old "}});
    // The old name travels in named and the new one in namedTarget; both must come out in shown
    // form.
    Event renamed = event(EventKind::RENAME, "RNTO", "from\x01");
    renamed.namedTarget = "to\x01";
    made.push_back({"a rename", renamed,
                    {"2000016 ThreadOrvaFtpServer::responseRnto|USER=alice SRC=from\\x01 TGT=to\\x01 "}});
    made.push_back({"a login, its home as the accounts hold it", event(EventKind::LOGIN, "PASS", "/home\x01"),
                    {"2000005 AccountLogin::enter|USER=alice DIR=/home\x01 "}});
    // USER here comes from the event's name, not from recordUser, which would say alice. The
    // control byte stays raw, unlike in a path.
    Event refused = event(EventKind::LOGIN_FAILED, "PASS", "mallory\x01", EventResult::REFUSED);
    refused.reason = EventRecords::LOGIN_REFUSED;
    made.push_back({"a refused login, its name as given", refused,
                    {"3000002 AccountLogin::logIn|USER=mallory\x01 IPADDRESS=192.0.2.7 PORT=40001 "}});
    // Same kind and result as the refused login, so the reason alone decides that nothing is
    // written.
    Event expired = refused;
    expired.reason = "expired";
    made.push_back({"a login failed for its own record's reason", expired, {}});
    // The reason selects this record and is also one of its values.
    Event hooked = event(EventKind::REFUSED, "STOR", "f\x01.bin", EventResult::REFUSED);
    hooked.reason = "hook refused";
    made.push_back({"an upload a pre-hook refused", hooked,
                    {"3000653 EventRecords::take|USER=alice COMMAND=STOR PATH=f\\x01.bin REASON=hook refused "
                     "IPADDRESS=192.0.2.7 PORT=40001 "}});
    Event quota = hooked;
    quota.reason = "quota";
    made.push_back({"a refusal recorded where it was decided", quota, {}});
    made.push_back({"a logout", event(EventKind::LOGOUT, "QUIT", ""), {}});
    return made;
}

TEST(EventRecords, EachKindWritesItsRecordsWhetherThroughPlacesOrLists)
{
    for (const Case& one : cases()) {
        // New writers for each case, so that lines starts empty and holds only what this one event
        // wrote.
        ListWriter list;
        PlaceWriter places;
        EventRecords listRecords(list, SOURCE);
        EventRecords placeRecords(places, SOURCE);
        listRecords.take(one.event);
        placeRecords.take(one.event);
        // The case's description is printed on a mismatch, and the loop goes on to the remaining
        // cases.
        EXPECT_EQ(one.lines, list.lines) << one.what;
        EXPECT_EQ(one.lines, places.lines) << one.what;
    }
}

}  // namespace
