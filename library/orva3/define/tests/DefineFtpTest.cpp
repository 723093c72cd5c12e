/*
 * Checks the FTP reply table, the lookup by code, and the command, mode, type and port constants.
 * One literal list of 40 code and text pairs is the reference: the table is compared with it row
 * by row, the code constants are compared with its codes, and the table is compared again after a
 * second initialization. The tests share the one table, so a lookup must not alter it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "orva3/define/DefineFtp.h"

using orva3::define::DefineFtp;

namespace {

// The reply table as the protocol engine relies on it, row by row.
const std::vector<std::pair<int, std::string>> expectedReplies = {
    {110, "Restart marker reply."},
    {120, "Service ready in %d minutes."},
    {125, "Data connection already open; transfer starting."},
    {150, "Opening %s mode data connection for %s (%d bytes)."},
    {200, "Command okay."},
    {202, "Command not implemented, superfluous at this site."},
    {211, "System status, or system help reply."},
    {212, "Directory status."},
    {213, "File status."},
    {214, "Help message."},
    {215, "%s."},
    {220, "Service ready for new user."},
    {221, "Service closing control connection."},
    {225, "Data connection open; no transfer in progress."},
    {226, "Transfer complete."},
    {227, "Entering Passive Mode (%d,%d,%d,%d,%d,%d)."},
    {230, "User logged in, proceed."},
    {250, "Requested file action okay, completed."},
    {256, "\"%s\" is current directory."},
    {257, "%s created."},
    {331, "User name okay, need password."},
    {332, "Need account for login."},
    {350, "Requested file action pending further information."},
    {421, "Service not available, closing control connection."},
    {425, "Can't open data connection."},
    {426, "Connection closed; transfer aborted."},
    {450, "Requested file action not taken."},
    {451, "Requested action aborted. Local error in processing."},
    {452, "Requested action not taken."},
    {500, "Syntax error, command unrecognized."},
    {501, "Syntax error in parameters or arguments."},
    {502, "Command not implemented."},
    {503, "Bad sequence of commands."},
    {504, "Command not implemented for that parameter."},
    {530, "Not logged in."},
    {532, "Need account for storing files."},
    {550, "Requested action not taken."},
    {551, "Requested action aborted. Page type unknown."},
    {552, "Requested file action aborted."},
    {553, "Requested action not taken."},
};

}  // namespace

// Copying the table into a vector makes the comparison cover the number of rows and their order,
// so an extra or missing code fails even if each lookup below would succeed.
TEST(DefineFtp, ReplyTableHoldsExactlyItsRowsInCodeOrder)
{
    std::vector<std::pair<int, std::string>> rows(DefineFtp::responseMessages.begin(),
                                                  DefineFtp::responseMessages.end());
    EXPECT_EQ(rows, expectedReplies);
    for (const auto& [code, text] : expectedReplies) {
        // The lookup returns the pattern with its placeholders unfilled: the text for 227 still
        // holds six %d, so filling them in is a separate step.
        EXPECT_EQ(DefineFtp::getResponseMessage(code), text) << code;
    }
}

// The constants are listed in ascending order to line up with the reference rows; a new code must
// go at the same position in both lists.
TEST(DefineFtp, CodeConstantsEqualTheirCodes)
{
    const std::vector<int> constants = {
        DefineFtp::CODE_110, DefineFtp::CODE_120, DefineFtp::CODE_125, DefineFtp::CODE_150,
        DefineFtp::CODE_200, DefineFtp::CODE_202, DefineFtp::CODE_211, DefineFtp::CODE_212,
        DefineFtp::CODE_213, DefineFtp::CODE_214, DefineFtp::CODE_215, DefineFtp::CODE_220,
        DefineFtp::CODE_221, DefineFtp::CODE_225, DefineFtp::CODE_226, DefineFtp::CODE_227,
        DefineFtp::CODE_230, DefineFtp::CODE_250, DefineFtp::CODE_256, DefineFtp::CODE_257,
        DefineFtp::CODE_331, DefineFtp::CODE_332, DefineFtp::CODE_350, DefineFtp::CODE_421,
        DefineFtp::CODE_425, DefineFtp::CODE_426, DefineFtp::CODE_450, DefineFtp::CODE_451,
        DefineFtp::CODE_452, DefineFtp::CODE_500, DefineFtp::CODE_501, DefineFtp::CODE_502,
        DefineFtp::CODE_503, DefineFtp::CODE_504, DefineFtp::CODE_530, DefineFtp::CODE_532,
        DefineFtp::CODE_550, DefineFtp::CODE_551, DefineFtp::CODE_552, DefineFtp::CODE_553};
    // This must stop the test on a mismatch, because the loop indexes both lists with the same i
    // and would read past the end of expectedReplies if constants were longer.
    ASSERT_EQ(constants.size(), expectedReplies.size());
    for (std::size_t i = 0; i < constants.size(); ++i) {
        EXPECT_EQ(constants[i], expectedReplies[i].first);
    }
}

// An unknown code must be looked up without inserting it. With the operator[] of a std::map, the
// seven codes below would each add an empty row, giving 47 rows with -1 first and 999 last.
TEST(DefineFtp, UnknownCodeGivesEmptyTextAndAddsNoRow)
{
    for (int code : {0, -1, 100, 255, 258, 600, 999}) {
        EXPECT_EQ(DefineFtp::getResponseMessage(code), "") << code;
    }
    ASSERT_EQ(DefineFtp::responseMessages.size(), 40u);
    EXPECT_EQ(DefineFtp::responseMessages.begin()->first, 110);
    EXPECT_EQ(DefineFtp::responseMessages.rbegin()->first, 553);
}

TEST(DefineFtp, ResultIsACopy)
{
    // Appending to the returned string must not reach the table; the second lookup of 220 shows
    // the stored text unchanged.
    std::string text = DefineFtp::getResponseMessage(220);
    text += " changed";
    EXPECT_EQ(DefineFtp::getResponseMessage(220), "Service ready for new user.");
}

TEST(DefineFtp, DirectoryRepliesAndSharedTexts)
{
    // The iterator walks the table in code order, so two steps from 250 show that no other code
    // lies between 250, 256 and 257. The check against end() has to stop the test first, as
    // incrementing end() is undefined.
    auto next = DefineFtp::responseMessages.find(250);
    ASSERT_NE(next, DefineFtp::responseMessages.end());
    EXPECT_EQ((++next)->first, 256);
    EXPECT_EQ((++next)->first, 257);
    EXPECT_EQ(DefineFtp::getResponseMessage(256), "\"%s\" is current directory.");
    EXPECT_EQ(DefineFtp::getResponseMessage(257), "%s created.");
    // 452, 550 and 553 share one text, while 450 differs from it by the word "file", so a text
    // alone doesn't identify its code.
    EXPECT_EQ(DefineFtp::getResponseMessage(452), DefineFtp::getResponseMessage(550));
    EXPECT_EQ(DefineFtp::getResponseMessage(553), "Requested action not taken.");
    EXPECT_EQ(DefineFtp::getResponseMessage(450), "Requested file action not taken.");
}

TEST(DefineFtp, InitializeAgainKeepsTheForty)
{
    DefineFtp::initialize();
    // Compares the contents and not just the count, so a second run that altered a text would fail
    // too.
    std::vector<std::pair<int, std::string>> rows(DefineFtp::responseMessages.begin(),
                                                  DefineFtp::responseMessages.end());
    EXPECT_EQ(rows, expectedReplies);
}

TEST(DefineFtp, CommandNamesAreUpperCaseWords)
{
    // Each constant is paired with its expected word, so two swapped commands are caught, which a
    // check of the words as a set would miss.
    const std::vector<std::pair<std::string, std::string>> names = {
        {DefineFtp::COMMAND_USER, "USER"}, {DefineFtp::COMMAND_PASS, "PASS"},
        {DefineFtp::COMMAND_QUIT, "QUIT"}, {DefineFtp::COMMAND_CWD, "CWD"},
        {DefineFtp::COMMAND_PASV, "PASV"}, {DefineFtp::COMMAND_PORT, "PORT"},
        {DefineFtp::COMMAND_LIST, "LIST"}, {DefineFtp::COMMAND_STOR, "STOR"},
        {DefineFtp::COMMAND_APPE, "APPE"}, {DefineFtp::COMMAND_RETR, "RETR"},
        {DefineFtp::COMMAND_STOU, "STOU"}, {DefineFtp::COMMAND_PWD, "PWD"},
        {DefineFtp::COMMAND_TYPE, "TYPE"}, {DefineFtp::COMMAND_DELE, "DELE"},
        {DefineFtp::COMMAND_RNFR, "RNFR"}, {DefineFtp::COMMAND_RNTO, "RNTO"},
        {DefineFtp::COMMAND_MKD, "MKD"},   {DefineFtp::COMMAND_RMD, "RMD"},
        {DefineFtp::COMMAND_SYST, "SYST"}, {DefineFtp::COMMAND_HELP, "HELP"},
        {DefineFtp::COMMAND_NOOP, "NOOP"}, {DefineFtp::COMMAND_SITE, "SITE"},
        {DefineFtp::COMMAND_CDUP, "CDUP"}, {DefineFtp::COMMAND_NLST, "NLST"},
        {DefineFtp::COMMAND_XPWD, "XPWD"}, {DefineFtp::COMMAND_XCWD, "XCWD"},
        {DefineFtp::COMMAND_XMKD, "XMKD"}, {DefineFtp::COMMAND_XRMD, "XRMD"},
        {DefineFtp::COMMAND_STAT, "STAT"}, {DefineFtp::COMMAND_SIZE, "SIZE"},
        {DefineFtp::COMMAND_MDTM, "MDTM"}, {DefineFtp::COMMAND_MLSD, "MLSD"},
        {DefineFtp::COMMAND_MLST, "MLST"}, {DefineFtp::COMMAND_FEAT, "FEAT"},
        {DefineFtp::COMMAND_AUTH, "AUTH"}};
    // Guards the list above, not the class: a pair dropped by mistake would otherwise just mean
    // one check fewer.
    EXPECT_EQ(names.size(), 35u);
    for (const auto& [constant, word] : names) {
        EXPECT_EQ(constant, word);
    }
    // Callers upper-case the received word first: the names do not match
    // any other case.
    EXPECT_NE(DefineFtp::COMMAND_USER, "user");
    EXPECT_NE(DefineFtp::COMMAND_USER, "User");
    // The words served beyond the table.
    EXPECT_EQ(DefineFtp::COMMAND_REST, "REST");
    EXPECT_EQ(DefineFtp::COMMAND_EPSV, "EPSV");
    EXPECT_EQ(DefineFtp::COMMAND_EPRT, "EPRT");
    EXPECT_EQ(DefineFtp::COMMAND_OPTS, "OPTS");
}

TEST(DefineFtp, ModesTypesAndPort)
{
    static_assert(DefineFtp::MODE_ACTIVE == 1 && DefineFtp::MODE_PASSIVE == 2);
    static_assert(DefineFtp::TYPE_ASCII == 1 && DefineFtp::TYPE_BINARY == 2);
    static_assert(DefineFtp::DEFAULT_PORT == 21);
}
