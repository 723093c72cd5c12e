// The log reader's passes, run one by one on the test thread, into a table
// of its own: every record once and in file order (also many within one
// millisecond), only what was written since the last pass, a line still
// being written, a rolled-over file, Clear, and the rest of a record that
// arrives in a later pass. Then the Log page in a real sheet, on its timer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <win32/codepage.h>

#include "../../records/CommandId.h"
#include "../ListViewLog.h"
#include "../PageLog.h"
#include "../ThreadLog.h"
#include "PageDriver.h"

using namespace CommandId;
using namespace pagetest;

namespace {

std::string line(const std::string& when, const std::string& code, const std::string& text,
                 const std::string& level = "INFO ")
{
    return when + " " + level + " " + code + " PageControl(PageControl::processCommand|42) :" + text + "\r\n";
}

void append(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

struct LogFolder {
    char pattern[32] = "/tmp/orvalogXXXXXX";
    std::string base;
    std::string path;
    LogFolder() : base(mkdtemp(pattern)), path(base + "/OrvaFtpServer.log") {}
    ~LogFolder()
    {
        ::remove(path.c_str());
        ::remove((path + ".1").c_str());
        rmdir(base.c_str());
    }
    std::string win32Path() const { return "C:" + path; }
};

struct ThreadLogTest : ::testing::Test {
    LogFolder folder;
    ListViewLog table;
    ThreadLog reader;
    HWND host = nullptr;
    HWND list = nullptr;

    void SetUp() override
    {
        host = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
        list = table.create(host, ID_LOG_LIST, "", 0, 0, 600, 400, WS_CHILD | LVS_REPORT, 0);
        table.setupColumns();
        reader.setListView(&table);
        reader.setNotifyWindow(host);
        reader.setPath(folder.win32Path());
    }
    void TearDown() override { DestroyWindow(host); }

    // One pass; the rows it added.
    int pass()
    {
        reader.run();
        MSG message;
        const bool told = PeekMessageA(&message, host, ThreadLog::ROWS_READY, ThreadLog::ROWS_READY, PM_REMOVE);
        const int added = reader.deliverRows();
        if (added > 0) {
            EXPECT_TRUE(told) << "the page is told when rows wait";
        }
        return added;
    }
    std::string cellText(int row, int column) { return cell(list, row, column); }
};

TEST_F(ThreadLogTest, FirstPassShowsEveryRecordInFileOrderWithItsFields)
{
    append(folder.path, "a line before the first record\r\n" +
                            line("2024/01/02 03:04:05.006", "C2000018", "開始 ポート=[21]") +
                            line("2024/01/02 03:04:05.006", "C1000004", "same millisecond") +
                            "second line of it\r\n" +
                            line("2024/01/02 03:04:05.007", "C3000002", "refused", "WARN "));
    EXPECT_EQ(3, pass());
    EXPECT_EQ(3, rowCount(list));
    EXPECT_EQ((std::vector<std::string>{"2024/01/02 03:04:05.006", "INFO", "C2000018", "開始 ポート=[21]"}),
              rowCells(list, 0, 4));
    EXPECT_EQ("same millisecond<LF>second line of it", cellText(1, 3));
    EXPECT_EQ("WARN", cellText(2, 1));
}

// A log written in UTF-8 (log.xml's log-encoding) shows as a Shift_JIS one
// does, a character without a Shift_JIS form as its escape; a file whose
// encoding changed midway (its older lines Shift_JIS) shows every line,
// whichever encoding the settings name now.
TEST_F(ThreadLogTest, AUtf8LogAndOneWhoseEncodingChangedShowTheSameRows)
{
    const auto utf8 = [](const std::string& shiftJis) {
        std::string text;
        EXPECT_TRUE(win32::cp932::toUtf8(shiftJis, text));
        return text;
    };
    append(folder.path, line("2024/01/02 03:04:05.006", "C2000018", "開始 ポート=[21]") +
                            utf8(line("2024/01/02 03:04:05.007", "C2000005", "ログインしました。 ユーザ=[表示]")) +
                            line("2024/01/02 03:04:05.008", "C1000004", "RETR \xF0\x9F\x98\x80.txt"));
    const std::vector<std::string> shown = {"開始 ポート=[21]", "ログインしました。 ユーザ=[表示]", "RETR \\u+1F600.txt"};
    for (const bool utf8 : {true, false}) {
        reader.clearList();
        ThreadLog fresh;
        fresh.setListView(&table);
        fresh.setPath(folder.win32Path());
        fresh.setUtf8Expected(utf8);
        fresh.run();
        fresh.deliverRows();
        ASSERT_EQ(3, rowCount(list)) << "UTF-8 expected: " << utf8;
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(shown[static_cast<std::size_t>(row)], cellText(row, 3)) << "UTF-8 expected: " << utf8;
    }
}

TEST_F(ThreadLogTest, LaterPassesShowWhatWasWrittenSinceAlsoWithinTheSameMillisecond)
{
    append(folder.path, line("2024/01/02 03:04:05.006", "C1000004", "one"));
    EXPECT_EQ(1, pass());
    EXPECT_EQ(0, pass()) << "an unchanged file is not read again";
    append(folder.path, line("2024/01/02 03:04:05.006", "C1000005", "two") +
                            line("2024/01/02 03:04:05.006", "C1000004", "three"));
    EXPECT_EQ(2, pass());
    EXPECT_EQ("two", cellText(1, 3));
    EXPECT_EQ("three", cellText(2, 3));
}

TEST_F(ThreadLogTest, ALineStillBeingWrittenWaitsForItsEnd)
{
    const std::string whole = line("2024/01/02 03:04:05.006", "C1000004", "written in two steps");
    append(folder.path, whole.substr(0, 30));
    EXPECT_EQ(0, pass());
    append(folder.path, whole.substr(30));
    EXPECT_EQ(1, pass());
    EXPECT_EQ("written in two steps", cellText(0, 3));
}

TEST_F(ThreadLogTest, TheRestOfARecordInALaterPassJoinsTheLastRow)
{
    append(folder.path, line("2024/01/02 03:04:05.006", "C1000005", "reply"));
    EXPECT_EQ(1, pass());
    append(folder.path, "its second line\r\n");
    EXPECT_EQ(0, pass());
    EXPECT_EQ(1, rowCount(list));
    EXPECT_EQ("reply<LF>its second line", cellText(0, 3));
}

TEST_F(ThreadLogTest, ARolledOverFileIsReadFromItsStart)
{
    append(folder.path, line("2024/01/02 03:04:05.006", "C1000004", "old one") +
                            line("2024/01/02 03:04:05.007", "C1000005", "old two"));
    EXPECT_EQ(2, pass());
    ASSERT_EQ(0, std::rename(folder.path.c_str(), (folder.path + ".1").c_str()));
    // Missing for a moment: the rows stay.
    EXPECT_EQ(0, pass());
    append(folder.path, line("2024/01/02 03:04:05.007", "C1000004", "new"));
    EXPECT_EQ(1, pass());
    EXPECT_EQ(3, rowCount(list));
    EXPECT_EQ("new", cellText(2, 3));
}

// Gone for a moment and back under its name, moved back or copied back,
// the file that was read is the same file: nothing shows twice, and what is
// written later still shows.
TEST_F(ThreadLogTest, TheSameContentBackUnderTheNameIsNotShownAgain)
{
    const std::string two = line("2024/01/02 03:04:05.006", "C1000004", "one") +
                            line("2024/01/02 03:04:05.007", "C1000005", "two");
    append(folder.path, two);
    EXPECT_EQ(2, pass());
    const std::string away = folder.path + ".1";
    ASSERT_EQ(0, std::rename(folder.path.c_str(), away.c_str()));
    EXPECT_EQ(0, pass());
    ASSERT_EQ(0, std::rename(away.c_str(), folder.path.c_str()));
    EXPECT_EQ(0, pass()) << "moved back";

    ASSERT_EQ(0, std::remove(folder.path.c_str()));
    EXPECT_EQ(0, pass());
    append(folder.path, two + line("2024/01/02 03:04:05.008", "C1000004", "three"));
    EXPECT_EQ(1, pass()) << "a copy with one record more";
    EXPECT_EQ(3, rowCount(list));
    EXPECT_EQ("three", cellText(2, 3));
}

// A file that does not begin as the one read is another, also when it has
// already grown past the position reached in the old one.
TEST_F(ThreadLogTest, ANewFileLongerThanTheOldOneIsStillReadFromItsStart)
{
    append(folder.path, line("2024/01/02 03:04:05.006", "C1000004", "old"));
    EXPECT_EQ(1, pass());
    ASSERT_EQ(0, std::rename(folder.path.c_str(), (folder.path + ".1").c_str()));
    append(folder.path, line("2024/01/02 03:04:06.000", "C1000004", "new one") +
                            line("2024/01/02 03:04:06.001", "C1000005", "new two"));
    EXPECT_EQ(2, pass());
    EXPECT_EQ(3, rowCount(list));
    EXPECT_EQ("new one", cellText(1, 3));
}

TEST_F(ThreadLogTest, ClearShowsOnlyLinesWrittenAfterIt)
{
    append(folder.path, line("2024/01/02 03:04:05.006", "C1000004", "before"));
    reader.run();  // read, not yet shown
    reader.clearList();
    EXPECT_EQ(0, reader.deliverRows());
    EXPECT_EQ(0, rowCount(list));
    EXPECT_EQ(0, pass());
    append(folder.path, line("2024/01/02 03:04:05.006", "C1000004", "after"));
    EXPECT_EQ(1, pass());
    EXPECT_EQ("after", cellText(0, 3));
}

TEST_F(ThreadLogTest, TheExitFlagStopsAPass)
{
    append(folder.path, line("2024/01/02 03:04:05.006", "C1000004", "one"));
    isExitConfirmed = true;
    EXPECT_EQ(0, pass());
    isExitConfirmed = false;
}

struct PageLogTest : RecordTest {
    LogFolder folder;
    PageLog page;
    Sheet sheet;
    Menus menus;

    void SetUp() override
    {
        RecordTest::SetUp();
        mkdir((folder.base + "/log").c_str(), 0755);
        folder.path = folder.base + "/log/OrvaFtpServer.log";
        dataConfig.setDataDir("C:" + folder.base);
    }
    void TearDown() override
    {
        sheet.close();
        ::remove(folder.path.c_str());
        rmdir((folder.base + "/log").c_str());
        RecordTest::TearDown();
    }
};

TEST_F(PageLogTest, TheTableGrowsOnTheTimerAndClearEmptiesItOnly)
{
    append(folder.path, line("2024/01/02 03:04:05.006", "C2000001", "opened") +
                            line("2024/01/02 03:04:05.006", "C2000018", "started"));
    sheet.open({{&page, "ログ"}});
    const HWND list = GetDlgItem(page.getWindow(), ID_LOG_LIST);
    ASSERT_TRUE(waitUntil([&] { return rowCount(list) == 2; }));

    append(folder.path, line("2024/01/02 03:04:05.006", "C2000019", "stopped"));
    ASSERT_TRUE(waitUntil([&] { return rowCount(list) == 3; }));
    EXPECT_EQ("C2000019", cell(list, 2, 2));

    win32::testing::clickButton(GetDlgItem(page.getWindow(), ID_LOG_CLEAR));
    EXPECT_EQ(0, rowCount(list));
    append(folder.path, line("2024/01/02 03:04:06.000", "C2000018", "again"));
    ASSERT_TRUE(waitUntil([&] { return rowCount(list) == 1; }));
    EXPECT_EQ("again", cell(list, 0, 3));
    std::ifstream file(folder.path, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, kept.find("C2000019")) << "Clear leaves the file alone";

    // No menu, no action on the rows.
    win32::testing::rightClickListItem(list, 0, 0);
    win32::testing::doubleClickListItem(list, 0, 0);
    sheet.settle();
    EXPECT_EQ(0, menus.count());
    EXPECT_EQ(1, rowCount(list));
}

// Each setting out of its range is refused naming it, with the focus on
// its field: the security log's "旧ファイル数" on its own line, though the
// log's reads alike.
TEST_F(PageLogTest, ApplyRefusesEachSettingWithTheFocusOnItsField)
{
    MessageBoxes boxes;
    sheet.open({{&page, "ログ"}});
    struct Case {
        int id;
        const char* value;
        const char* named;
    } cases[] = {
        {ID_LOG_SIZE_BOX, "63", "ファイルサイズ"},
        {ID_LOG_FILES_BOX, "0", "旧ファイル数"},
        {ID_LOG_SECURITY_SIZE_BOX, "", "セキュリティログには"},
        {ID_LOG_SECURITY_FILES_BOX, "1000", "セキュリティログの旧ファイル数"},
        {ID_LOG_RECORDS_BOX, "100001", "記録/秒"},
        {ID_LOG_VERIFIED_BOX, "1000001", "パスワード記憶数"},
        {ID_LOG_VERIFIED_SECONDS_BOX, "86401", "記憶秒数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        expectApplyRefused(sheet, boxes, GetDlgItem(page.getWindow(), c.id), c.value, c.named);
    }
}

}  // namespace

