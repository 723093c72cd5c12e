// The session list on its own: the cells of a snapshot, the connect time to
// the second, the duration taken when the row was made and the protocol the
// session speaks.
#include "../ListViewSession.h"
#include "PageDriver.h"
#include "orva3/UtilityDateTime.h"

using namespace pagetest;

namespace {

struct ListViewSessionTest : HostedListTest<ListViewSession> {
    DataSessionList sessions;
};

TEST_F(ListViewSessionTest, ARowShowsTheSnapshotAndFindsItAgain)
{
    EXPECT_EQ(0, list.getSession(0).getThreadId());  // nothing attached: a cleared snapshot
    list.setSessionList(&sessions);
    DataSession snapshot;
    snapshot.setUserName("anonymous|guest@example");
    snapshot.setIpAddress("192.0.2.7");
    snapshot.setPort(50123);
    snapshot.setThreadId(4711);
    orva3::type::DateTime connected;
    connected.setYear(2024);
    connected.setMonth(2);
    connected.setDay(29);
    connected.setHour(23);
    connected.setMinute(5);
    connected.setSecond(9);
    connected.setMillisecond(987);
    snapshot.setConnectTime(connected);
    int id = 0;
    sessions.add(snapshot, id);
    list.addSession(snapshot);

    const std::vector<std::string> cells = rowCells(list.getHwnd(), 0, 5);
    EXPECT_EQ((std::vector<std::string>{"1", "anonymous|guest@example", "192.0.2.7", "50123",
                                        "2024/02/29 23:05:09"}),
              cells);
    EXPECT_EQ(4711, list.getSession(0).getThreadId());

    // Connected an hour and a half ago today: the duration as it was when
    // the row was made (not checked in the first hour and a half of a day).
    orva3::type::DateTime earlier = orva3::UtilityDateTime::now();
    const int second = earlier.getHour() * 3600 + earlier.getMinute() * 60 + earlier.getSecond() - 5400;
    if (second < 0) return;
    earlier.setHour(second / 3600);
    earlier.setMinute(second / 60 % 60);
    earlier.setSecond(second % 60);
    DataSession recent = snapshot;
    recent.setConnectTime(earlier);
    list.addSession(recent);
    EXPECT_EQ("01:30:0", cell(list.getHwnd(), 1, 5).substr(0, 7));
}

TEST_F(ListViewSessionTest, TheLastColumnNamesTheProtocolByListenerAndTls)
{
    char header[64] = {};
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = header;
    column.cchTextMax = sizeof header;
    ASSERT_TRUE(SendMessageA(list.getHwnd(), LVM_GETCOLUMNA, 6, reinterpret_cast<LPARAM>(&column)));
    EXPECT_EQ(std::string("プロトコル"), header);

    struct Case {
        const char* listener;
        bool tls;
        const char* shown;
    };
    const Case cases[] = {
        {"ftp", false, "ftp"},          {"ftp", true, "ftps"},   {"ftps-implicit", true, "ftps"},
        {"sftp", false, "sftp"},        {"", false, ""},  // a session of a server that does not say
    };
    for (const Case& each : cases) {
        DataSession snapshot;
        snapshot.setListener(each.listener);
        snapshot.setTlsSecured(each.tls);
        list.addSession(snapshot);
    }
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row)
        EXPECT_EQ(cases[row].shown, cell(list.getHwnd(), row, 6)) << cases[row].listener << " " << cases[row].tls;
}

}  // namespace
