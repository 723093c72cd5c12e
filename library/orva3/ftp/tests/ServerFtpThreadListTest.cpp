// LIST and NLST.
#include <algorithm>
#include <vector>

#include "ServerFtpThreadFixture.h"

using namespace session_test;

namespace {

// The listing's lines in order of their bytes: a scan's order is the file
// system's.
std::string sortedLines(const std::string& listing) {
    std::vector<std::string> lines;
    for (std::string::size_type start = 0, end; (end = listing.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lines.push_back(listing.substr(start, end - start + 2));
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (const std::string& line : lines) joined += line;
    return joined;
}

}  // namespace

TEST_F(ServerFtpThreadTest, ListingLinesFollowTheFixedColumns) {
    root.write("old.txt", std::string(1234, 'o'));
    root.dir("docs");
    ::chmod(root.path("old.txt").c_str(), 0644);
    ::chmod(root.path("docs").c_str(), 0755);
    std::tm old{};
    old.tm_year = 2019 - 1900;
    old.tm_mon = 11;
    old.tm_mday = 31;
    old.tm_hour = 12;
    old.tm_isdst = -1;
    const std::time_t now = std::time(nullptr);
    std::tm recent{};
    ::localtime_r(&now, &recent);
    recent.tm_mon = 2;
    recent.tm_mday = 5;
    recent.tm_hour = 9;
    recent.tm_min = 7;
    recent.tm_sec = 0;
    recent.tm_isdst = -1;
    const timeval oldTimes[2] = {{std::mktime(&old), 0}, {std::mktime(&old), 0}};
    const timeval recentTimes[2] = {{std::mktime(&recent), 0}, {std::mktime(&recent), 0}};
    ::utimes(root.path("old.txt").c_str(), oldTimes);
    ::utimes(root.path("docs").c_str(), recentTimes);

    auto client = loggedInClient();
    const auto list = [&](const std::string& line) {
        const int data = client->passive();
        client->send(line);
        const std::string opening = client->line();
        std::string listing = readToEnd(data);
        ::close(data);
        EXPECT_EQ(COMPLETE, client->line()) << line;
        // The 150 names the client's own command.
        EXPECT_EQ("150 Opening ASCII mode data connection for " + line.substr(0, 4) + " (" +
                      std::to_string(listing.size()) + " bytes).",
                  opening)
            << line;
        return listing;
    };
    const std::string listing = list("LIST");
    EXPECT_NE(std::string::npos,
              listing.find("-rw-rw-rw-   1 owner    group             1234 Dec 31 2019 old.txt\r\n"))
        << listing;
    const std::string::size_type docs = listing.find(" Mar  5  9:07 docs\r\n");
    ASSERT_NE(std::string::npos, docs) << listing;
    const std::string::size_type start = listing.rfind("\r\n", docs);
    const std::string docsStart = listing.substr(start == std::string::npos ? 0 : start + 2, 29);
    EXPECT_EQ("drwxrwxrwx   1 owner    group", docsStart);

    EXPECT_EQ("-rw-rw-rw-   1 owner    group             1234 Dec 31 2019 old.txt\r\n",
              list("NLST old.txt -L"));
    EXPECT_EQ(list("LIST"), list("NLST -all"));
    EXPECT_EQ("old.txt\r\n", list("NLST old.txt"));
    // NLST names what a client may fetch: neither the folder nor its parent.
    EXPECT_EQ("docs\r\nold.txt\r\n", sortedLines(list("NLST")));
}

// Each long line's columns, entry by entry, in a folder whose entries were
// written at several minutes and years (the line's date text is kept from
// one entry to the next only while the minute is the same): the rights from
// the owner's bits, sizes of every width up to past 4 GiB, a name with
// blanks, and this year's and an older year's date forms.
TEST_F(ServerFtpThreadTest, LongLinesOfATableOfEntries) {
    const std::time_t now = std::time(nullptr);
    std::tm thisYear{};
    ::localtime_r(&now, &thisYear);
    const auto at = [&](int year, int month, int day, int hour, int minute) {
        std::tm when{};
        when.tm_year = (year == 0 ? thisYear.tm_year + 1900 : year) - 1900;
        when.tm_mon = month - 1;
        when.tm_mday = day;
        when.tm_hour = hour;
        when.tm_min = minute;
        when.tm_isdst = -1;
        return std::mktime(&when);
    };
    struct Case {
        const char* name;
        bool folder;
        long long size;
        unsigned mode;
        std::time_t written;
        const char* line;
    } cases[] = {
        {"empty", false, 0, 0644, at(0, 1, 2, 0, 0),
         "-rw-rw-rw-   1 owner    group                0 Jan  2  0:00 empty\r\n"},
        {"a name with  blanks .txt", false, 7, 0600, at(0, 3, 5, 9, 7),
         "-rw-rw-rw-   1 owner    group                7 Mar  5  9:07 a name with  blanks .txt\r\n"},
        {"same-minute", false, 99, 0400, at(0, 3, 5, 9, 7),
         "-r--r--r--   1 owner    group               99 Mar  5  9:07 same-minute\r\n"},
        {"next-minute", false, 100, 0700, at(0, 3, 5, 9, 8),
         "-rwxrwxrwx   1 owner    group              100 Mar  5  9:08 next-minute\r\n"},
        {"tool", false, 123456, 0500, at(0, 12, 31, 23, 59),
         "-r-xr-xr-x   1 owner    group           123456 Dec 31 23:59 tool\r\n"},
        {"past-4-GiB.bin", false, 5000000000LL, 0640, at(2020, 2, 29, 12, 0),
         "-rw-rw-rw-   1 owner    group       5000000000 Feb 29 2020 past-4-GiB.bin\r\n"},
        {"older", true, 0, 0755, at(1999, 12, 10, 10, 10),
         "drwxrwxrwx   1 owner    group                0 Dec 10 1999 older\r\n"},
        {"kept", true, 0, 0555, at(2019, 1, 1, 0, 0),
         "dr-xr-xr-x   1 owner    group                0 Jan  1 2019 kept\r\n"},
    };
    for (const Case& each : cases) {
        if (each.folder) {
            root.dir(each.name);
        } else {
            root.write(each.name, "");
            ASSERT_EQ(0, ::truncate(root.path(each.name).c_str(), each.size)) << each.name;
        }
    }
    // Modes and times last: a folder's own time moves as names go into it.
    for (const Case& each : cases) {
        const timeval times[2] = {{each.written, 0}, {each.written, 0}};
        ASSERT_EQ(0, ::utimes(root.path(each.name).c_str(), times)) << each.name;
        ASSERT_EQ(0, ::chmod(root.path(each.name).c_str(), each.mode)) << each.name;
    }

    auto client = loggedInClient();
    const int data = client->passive();
    client->send("LIST");
    client->line();
    const std::string listing = readToEnd(data);
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    for (const Case& each : cases) {
        const std::string::size_type found = listing.find(each.line);
        EXPECT_TRUE(found != std::string::npos && (found == 0 || listing.compare(found - 2, 2, "\r\n") == 0))
            << each.name << "\n" << listing;
    }
    // The folder itself and its parent, and nothing else.
    EXPECT_EQ(std::size(cases) + 2, static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n')))
        << listing;
}

// Nothing to list is told before anything is opened (RFC 959): 550, no
// 150, and the data connection offered for it goes, as MLSD answers.
TEST_F(ServerFtpThreadTest, ListingOfANameNotThereIs550BeforeAny150) {
    root.write("here.txt", "1");
    auto client = loggedInClient();
    for (const char* line : {"LIST missing", "NLST missing", "LIST -la missing/deeper", "NLST *.none", "LIST ../..",
                             "MLSD missing"}) {
        const int data = client->passive();
        client->send(line);
        EXPECT_EQ(NOT_TAKEN, client->line()) << line;
        EXPECT_EQ("", readToEnd(data)) << line;
        ::close(data);
    }
    EXPECT_EQ(OKAY, client->ask("NOOP"));
}

// The argument forms clients send: leading words that begin with "-" are
// options (lftp's "ls -la" sends "LIST -la"), the rest of LIST's argument
// is the path, blanks and all; NLST's path is its first word, and only -l
// or -all asks it for the long form.
TEST_F(ServerFtpThreadTest, ListAndNlstTakeLeadingDashWordsAsOptions) {
    root.dir("docs");
    root.write("docs/inner.txt", "i");
    root.write("my file.txt", "m");
    root.write("top.txt", "t");
    const std::set<std::string> top = {"docs", "my file.txt", "top.txt"};
    const std::set<std::string> docs = {"inner.txt"};
    const std::set<std::string> blank = {"my file.txt"};
    struct Form {
        const char* line;
        bool longForm;
        const std::set<std::string>& names;
    };
    const Form forms[] = {
        {"LIST", true, top},           {"LIST -la", true, top},
        {"LIST -a", true, top},        {"LIST  -l  -a ", true, top},
        {"LIST docs", true, docs},     {"LIST -la docs", true, docs},
        {"LIST my file.txt", true, blank}, {"LIST -l my file.txt", true, blank},
        {"NLST", false, top},          {"NLST -a", false, top},
        {"NLST -l", true, top},        {"NLST -ALL docs", true, docs},
        {"NLST docs -L", true, docs},  {"NLST -a docs", false, docs},
    };
    auto client = loggedInClient();
    for (const Form& form : forms) {
        const int data = client->passive();
        client->send(form.line);
        client->line();  // 150
        const std::string listing = readToEnd(data);
        ::close(data);
        EXPECT_EQ(COMPLETE, client->line()) << form.line;
        std::set<std::string> names;
        bool allLong = true;
        bool anyLong = false;
        std::string::size_type start = 0;
        for (std::string::size_type end; (end = listing.find("\r\n", start)) != std::string::npos; start = end + 2) {
            std::string name = listing.substr(start, end - start);
            const bool isLong = name.size() > 10 && (name[0] == '-' || name[0] == 'd') && name[10] == ' ';
            if (isLong) {
                // The name follows the eight fixed columns.
                std::size_t at = 0;
                for (int field = 0; field < 8; ++field) {
                    at = name.find_first_not_of(' ', at);
                    at = name.find(' ', at);
                }
                name = name.substr(at + 1);
            }
            allLong = allLong && isLong;
            anyLong = anyLong || isLong;
            if (name != "." && name != "..") names.insert(name);
        }
        EXPECT_EQ(form.names, names) << form.line;
        EXPECT_EQ(form.longForm, allLong && anyLong) << form.line << "\n" << listing;
    }
}

// Every listing ends its data connection itself (a client may wait for the
// 226 before it closes its own), leaves out names with a control byte (a CR
// LF in one would make a line the client takes for an entry or a reply),
// and answers 426, recorded as failed, when its send failed.
TEST_F(ServerFtpThreadTest, ListingsEndTheirDataConnectionLeaveOutControlNamesAndTell426) {
    root.write("ok.txt", "1");
    root.write("evil\r\n226 fake.txt", "2");
    root.write("tab\tname", "3");
    root.write("esc\x1b[2J", "4");
    auto client = loggedInClient();
    const struct {
        const char* line;
        const char* shown;
    } listings[] = {{"NLST", "NLST"}, {"LIST", "LIST"}, {"MLSD", "MLSD"}};
    for (const auto& listing : listings) {
        const int data = client->passive();
        client->send(listing.line);
        EXPECT_EQ(0u, client->line().find(std::string("150 Opening ASCII mode data connection for ") +
                                          listing.shown))
            << listing.line;
        // Read to the server's end while our side stays open.
        const std::string sent = readToEnd(data);
        EXPECT_EQ(COMPLETE, client->line()) << listing.line;
        ::close(data);
        EXPECT_NE(std::string::npos, sent.find("ok.txt")) << listing.line;
        for (const char* hidden : {"fake", "tab", "esc", "\t", "\x1b"}) {
            EXPECT_EQ(std::string::npos, sent.find(hidden)) << listing.line << " " << hidden;
        }
    }

    // A data connection the client reset before the listing went out.
    for (const auto& listing : listings) {
        const int data = client->passive();
        const linger reset{1, 0};
        ::setsockopt(data, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(data);
        client->send(listing.line);
        EXPECT_EQ(0u, client->line().find("150 ")) << listing.line;
        EXPECT_EQ(ABORTED, client->line()) << listing.line;
    }
    std::lock_guard<std::mutex> guard(server.hooks.lock);
    ASSERT_EQ(3u, server.hooks.failed.size());
    EXPECT_EQ("NLST ", server.hooks.failed[0]);
    EXPECT_EQ("LIST ", server.hooks.failed[1]);
    EXPECT_EQ("MLSD ", server.hooks.failed[2]);
}

// Every long line carries its own entry's date, though the listing keeps
// the date text of the last minute met: entries of one minute, the next
// minute, the next day and the turn of the year each show theirs. The
// rights are the owner's bits, whoever owns the entry; a link shows what it
// leads to.
TEST_F(ServerFtpThreadTest, LongLinesDateEachEntryAndShowTheOwnersRights) {
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    ::localtime_r(&now, &today);
    const int year = today.tm_year + 1900;
    struct Entry {
        const char* name;
        int year;
        int month;  // 1-12
        int day;
        int hour;
        int minute;
        int second;
        const char* shown;
    };
    const std::string lastYear = std::to_string(year - 1);
    const Entry entries[] = {
        {"a-early", year, 3, 5, 9, 7, 10, " Mar  5  9:07 a-early"},
        {"b-same-minute", year, 3, 5, 9, 7, 50, " Mar  5  9:07 b-same-minute"},
        {"c-next-minute", year, 3, 5, 9, 8, 0, " Mar  5  9:08 c-next-minute"},
        {"d-next-day", year, 3, 6, 9, 8, 0, " Mar  6  9:08 d-next-day"},
        {"e-years-end", year - 1, 12, 31, 23, 59, 30, nullptr},
        {"f-new-year", year, 1, 1, 0, 0, 0, " Jan  1  0:00 f-new-year"},
        {"g-back-again", year, 3, 5, 9, 7, 20, " Mar  5  9:07 g-back-again"},
    };
    for (const Entry& entry : entries) {
        root.write(entry.name, "12");
        std::tm when{};
        when.tm_year = entry.year - 1900;
        when.tm_mon = entry.month - 1;
        when.tm_mday = entry.day;
        when.tm_hour = entry.hour;
        when.tm_min = entry.minute;
        when.tm_sec = entry.second;
        when.tm_isdst = -1;
        const timeval times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
        ASSERT_EQ(0, ::utimes(root.path(entry.name).c_str(), times));
        ::chmod(root.path(entry.name).c_str(), 0644);
    }
    root.write("owned.sh", "#!");
    ::chmod(root.path("owned.sh").c_str(), 0751);
    // Root only; the bits hold either way.
    [[maybe_unused]] const int owned = ::chown(root.path("owned.sh").c_str(), 12345, 54321);
    root.write("target.txt", "abc");
    ::chmod(root.path("target.txt").c_str(), 0400);
    ASSERT_EQ(0, ::symlink("target.txt", root.path("link").c_str()));

    auto client = loggedInClient();
    const int data = client->passive();
    client->send("LIST");
    client->line();  // 150
    const std::string listing = readToEnd(data);
    ::close(data);
    EXPECT_EQ(COMPLETE, client->line());
    const auto lineOf = [&](const std::string& name) {
        const std::string::size_type end = listing.find(" " + name + "\r\n");
        if (end == std::string::npos) return std::string();
        const std::string::size_type start = listing.rfind("\r\n", end);
        return listing.substr(start == std::string::npos ? 0 : start + 2,
                              end + name.size() + 1 - (start == std::string::npos ? 0 : start + 2));
    };
    for (const Entry& entry : entries) {
        const std::string expected =
            "-rw-rw-rw-   1 owner    group                2" +
            (entry.shown != nullptr ? std::string(entry.shown) : " Dec 31 " + lastYear + " " + entry.name);
        EXPECT_EQ(expected, lineOf(entry.name)) << listing;
    }
    EXPECT_EQ(0u, lineOf("owned.sh").find("-rwxrwxrwx   1 owner    group                2 ")) << listing;
    EXPECT_EQ(0u, lineOf("link").find("-r--r--r--   1 owner    group                0 ")) << listing;
}
