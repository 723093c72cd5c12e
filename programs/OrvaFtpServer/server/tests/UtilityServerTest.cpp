/*
 * Checks the server's helper code from the outside: command numbers, shared state texts and flags,
 * the formatting, file-size and log-level helpers, and the named mutex. The file-based tests make
 * a fresh directory under /tmp, write bytes there, and pass the path to the helper in the form
 * win32::fromLinuxPath gives. The log-level test also encodes its input with Password, so the key
 * file must be loaded before any stored form is built.
 */
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <win32/path.h>

#include "../../records/CommandId.h"
#include "../MutexZeb.h"
#include "../../services/ProgramGlobals.h"
#include "../UtilityServer.h"
#include "orva3/type/Password.h"

namespace {

std::string tempDir()
{
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/orvacoreXXXXXX";
    const char* made = mkdtemp(pattern);
    // A failed mkdtemp becomes an empty string, which callers must reject before they build paths
    // from it.
    return made != nullptr ? std::string(made) : std::string();
}

std::string win32Path(const std::string& linuxPath)
{
    std::string sjis;
    win32::fromLinuxPath(linuxPath, sjis);
    return sjis;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // The stream is closed when the function returns, so a helper called next reads the complete
    // bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The distribution's key file, unless the environment names one.
bool useDistKeyFile()
{
    // The path has to be set before initialize() is called, whose result tells the caller whether
    // encoding can go ahead.
    orva3::type::Password::setKeyFile(win32Path(std::string(ORVA_SOURCE_DIR) +
                                                "/dist/appData/cnf/OrvaPasswordKey.txt"));
    return orva3::type::Password::initialize();
}

std::string storedForm(const std::string& plain)
{
    orva3::type::Password password;
    password.encode(plain);
    return password.getStored();
}

}  // namespace

// The expected values are anchors along the numbering: an entry slipped in between two of them
// shifts the later ones and fails here.
TEST(CommandId, NumberedWithoutGapsWithTheCrossProcessRestoreAt43AndTheTlsPageAfter98)
{
    EXPECT_EQ(1, CommandId::ID_HEADER);
    EXPECT_EQ(2, CommandId::ID_STATUS_LABEL);
    EXPECT_EQ(19, CommandId::ID_CANCEL);
    EXPECT_EQ(22, CommandId::ID_CHANGE);
    EXPECT_EQ(32, CommandId::ID_OK);
    EXPECT_EQ(42, CommandId::ID_TO_TRAY);
    EXPECT_EQ(43, CommandId::ID_RESTORE);
    EXPECT_EQ(51, CommandId::ID_EXIT);
    EXPECT_EQ(96, CommandId::ID_HELP);
    EXPECT_EQ(98, CommandId::ID_DATA_TIMEOUT_BOX);
    EXPECT_EQ(99, CommandId::ID_TLS_ENABLE);
    EXPECT_EQ(113, CommandId::ID_TLS_REQUIRE_REUSE);
    EXPECT_EQ(120, CommandId::ID_LOG_SIZE_LABEL);
    EXPECT_EQ(181, CommandId::ID_LOG_VERIFIED_LABEL);
    EXPECT_EQ(184, CommandId::ID_LOG_VERIFIED_SECONDS_BOX);
    EXPECT_EQ(185, CommandId::ID_DEFENDER_ENABLE);
    EXPECT_EQ(220, CommandId::ID_BAN_LABEL);
    EXPECT_EQ(221, CommandId::ID_LOG_LEVEL_LABEL);
    EXPECT_EQ(227, CommandId::ID_LOG_LEVEL_FATAL);
    EXPECT_EQ(236, CommandId::ID_RULE_NOTE);
    EXPECT_EQ(316, CommandId::ID_DEFENDER_WEIGHT_KEY_PROBE_BOX);
    EXPECT_EQ(318, CommandId::ID_SSH_STEPS_BOX);
    EXPECT_EQ(CommandId::ID_COUNT, CommandId::ID_MOUNTS_NOTE);
    EXPECT_EQ(1025u, CommandId::trayCallbackMessage);
}

TEST(ProgramGlobals, StateTextsDifferAndStoppedIsAsWideAsRunning)
{
    const std::string stopped = SERVER_STATE_STOPPED;
    const std::string running = SERVER_STATE_RUNNING;
    EXPECT_NE(stopped, running);
    // Sizes are in bytes: the stopped text is three double-byte characters, so the running text
    // must also take six.
    EXPECT_EQ(stopped.size(), running.size());
    // "停止" and a full-width blank in Shift_JIS.
    EXPECT_EQ(std::string("\x92\xe2\x8e\x7e\x81\x40"), stopped);
    EXPECT_EQ("ORVA FTP Server", programTitleEnglish);
    EXPECT_EQ("anonymous", anonymousUserName);
    EXPECT_EQ(1, isFirstPaint);
    EXPECT_EQ(0, isDirty);
}

TEST(UtilityServer, ElapsedSecondsAsHoursMinutesSeconds)
{
    struct Case {
        int seconds;
        const char* text;
    };
    // 3725 is 1 * 3600 + 2 * 60 + 5, and hours run past 99 without rolling into days. For negative
    // input each part keeps its own sign, so -3725 gives -1, -2 and -5.
    const Case cases[] = {
        {0, "00:00:00"},       {3725, "01:02:05"}, {360000, "100:00:00"},
        {59, "00:00:59"},      {3600, "01:00:00"}, {-5, "00:00:-5"},
        {-3725, "-1:-2:-5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, UtilityServer::formatElapsedSeconds(c.seconds)) << c.seconds;
}

TEST(UtilityServer, FileSizeIsZeroForAMissingFile)
{
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(0, UtilityServer::getFileSize(win32Path(dir + "/none.log")));
    writeFile(dir + "/some.log", std::string(1234, 'x'));
    EXPECT_EQ(1234, UtilityServer::getFileSize(win32Path(dir + "/some.log")));
    std::remove((dir + "/some.log").c_str());
    // rmdir removes only an empty directory, so the file has to go first.
    rmdir(dir.c_str());
}

TEST(UtilityServer, LogLevelFileChoosesTheLevelOrInfo)
{
    ASSERT_TRUE(useDistKeyFile());
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/OrvaLogLevel.txt";
    struct Case {
        std::string content;
        const char* level;
    };
    // Names are padded to five characters. The match is exact: "error" instead of "err", capitals
    // or a trailing line break all fall back to "INFO ".
    const Case cases[] = {
        {storedForm("loglevel=trace"), "TRACE"},
        {storedForm("loglevel=debug"), "DEBUG"},
        {storedForm("loglevel=info"), "INFO "},
        {storedForm("loglevel=warn"), "WARN "},
        {storedForm("loglevel=err"), "ERROR"},
        {storedForm("loglevel=fatal"), "FATAL"},
        {storedForm("loglevel=error"), "INFO "},
        {storedForm("LOGLEVEL=DEBUG"), "INFO "},
        {storedForm("loglevel=debug\r\n"), "INFO "},
        {"loglevel=debug", "INFO "},  // plain text is no stored form
        {"!!!damaged!!!", "INFO "},
        {"", "INFO "},
        // The content ends at the first zero byte; what follows (here
        // past the 256 bytes read) takes no part.
        {storedForm("loglevel=warn") + std::string(1, '\0') + std::string(400, 'z'), "WARN "},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same path, so the level must be read from the file anew on
        // every call.
        writeFile(file, c.content);
        EXPECT_EQ(c.level, UtilityServer::getLogLevelNameOf(win32Path(file))) << c.content;
    }
    std::remove(file.c_str());
    // With the file gone, the level is the same default as for unreadable content.
    EXPECT_EQ("INFO ", UtilityServer::getLogLevelNameOf(win32Path(file)));
    // Bytes beyond the first 256 are never read, so a stored form pushed
    // past them by padding cannot decode.
    writeFile(file, std::string(256, 'A') + storedForm("loglevel=trace"));
    EXPECT_EQ("INFO ", UtilityServer::getLogLevelNameOf(win32Path(file)));
    std::remove(file.c_str());
    rmdir(dir.c_str());
}

TEST(MutexZeb, SecondCreateOfTheSameNameSeesTheFirstUntilItIsReleased)
{
    // The process id keeps test runs going on at the same time from seeing each other's mutex.
    const std::string name = "core test " + std::to_string(getpid());
    MutexZeb first(name);
    ASSERT_NE(nullptr, first.getHandle());
    EXPECT_FALSE(first.isAlreadyExists());
    {
        MutexZeb second(name);
        EXPECT_TRUE(second.isAlreadyExists());
        EXPECT_EQ(1, second.release());
        // A repeated release reports 0 because the first one already gave up the handle.
        EXPECT_EQ(0, second.release());
    }
    EXPECT_EQ(1, first.release());
    MutexZeb again(name);
    // The name is free only once both earlier holders have let go; a handle still open in either
    // would make this report an existing mutex.
    EXPECT_FALSE(again.isAlreadyExists());
}
