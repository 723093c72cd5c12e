// The FTP word each SFTP request is matched by in the failure rules: what
// moves a file's bytes or changes the tree meets the rule written for FTP's
// command of the same effect; what only reads facts, sets times or modes,
// or makes a link (refused anyway) meets none.
#include <gtest/gtest.h>

#include <string>

#include "../SftpRuleCommand.h"
#include "orva3/sftp/SftpRules.h"

namespace {

using orva3::sftp::SftpRequest;

TEST(SftpRuleCommand, EachRequestIsMatchedByTheFtpCommandOfItsEffect)
{
    const struct {
        unsigned char type;
        const char* extension;
        std::uint32_t openFlags;
        const char* word;  // null: no rule
    } cases[] = {
        {SSH_FXP_OPEN, nullptr, SSH_FXF_READ, "RETR"},
        {SSH_FXP_OPEN, nullptr, SSH_FXF_WRITE | SSH_FXF_CREAT | SSH_FXF_TRUNC, "STOR"},
        {SSH_FXP_OPEN, nullptr, SSH_FXF_READ | SSH_FXF_WRITE, "STOR"},
        {SSH_FXP_OPEN, nullptr, SSH_FXF_APPEND, "STOR"},
        // An exclusive create makes a file whatever else it asks.
        {SSH_FXP_OPEN, nullptr, SSH_FXF_CREAT | SSH_FXF_EXCL, "STOR"},
        {SSH_FXP_OPENDIR, nullptr, 0, "LIST"},
        {SSH_FXP_MKDIR, nullptr, 0, "MKD"},
        {SSH_FXP_RMDIR, nullptr, 0, "RMD"},
        {SSH_FXP_REMOVE, nullptr, 0, "DELE"},
        {SSH_FXP_RENAME, nullptr, 0, "RNTO"},
        {SSH_FXP_EXTENDED, "posix-rename@openssh.com", 0, "RNTO"},
        {SSH_FXP_STAT, nullptr, 0, nullptr},
        {SSH_FXP_SETSTAT, nullptr, 0, nullptr},
        {SSH_FXP_REALPATH, nullptr, 0, nullptr},
        {SSH_FXP_SYMLINK, nullptr, 0, nullptr},
        {SSH_FXP_EXTENDED, "hardlink@openssh.com", 0, nullptr},
        {SSH_FXP_EXTENDED, "statvfs@openssh.com", 0, nullptr},
        {SSH_FXP_EXTENDED, "copy-data", 0, nullptr},
    };
    for (const auto& c : cases) {
        const SftpRequest* row = SftpRequest::find(c.type, c.extension);
        ASSERT_NE(nullptr, row) << int(c.type) << " " << (c.extension ? c.extension : "");
        const bool writes = c.type == SSH_FXP_OPEN && orva3::sftp::SftpRules::openAsk(c.openFlags).writes;
        const char* word = SftpRuleCommand::of(*row, writes);
        EXPECT_EQ(std::string(c.word ? c.word : "(none)"), std::string(word ? word : "(none)")) << row->name;
    }
}

}  // namespace
