// The write-back of a data file: in place while the file is as it was read;
// a file changed, removed or made since is kept and the server's version
// goes beside it under a dated name, with the kept file's mode.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <win32/path.h>

#include "../../records/AccessConfig.h"
#include "../../records/DataConfig.h"
#include "../DataFileWriteBack.h"

namespace {

struct DataFileWriteBackTest : ::testing::Test {
    std::string folder;
    std::string file;  // Linux form
    std::string path;  // Win32 form, as the server names it

    void SetUp() override
    {
        char pattern[] = "/tmp/orvawritebackXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        file = folder + "/config.xml";
        ASSERT_TRUE(win32::fromLinuxPath(file, path));
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    static void put(const std::string& where, const std::string& bytes)
    {
        std::ofstream(where, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string bytesOf(const std::string& where)
    {
        std::ifstream in(where, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The server's version: a real settings file by its writer.
    static bool writeServers(const std::string& to)
    {
        DataConfig config;
        config.setPort(2121);
        AccessConfig writer;
        return writer.write(to, config) == 1;
    }
    // The files of the folder other than config.xml.
    std::vector<std::string> others() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename() != "config.xml") names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(DataFileWriteBackTest, AFileAsItWasReadIsWrittenInPlace)
{
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there);
        std::filesystem::remove(file);
        if (there) put(file, "<application/>\r\n");
        const DataFileStamp read = DataFileStamp::of(path);
        EXPECT_EQ(path, DataFileWriteBack::write(path, read, writeServers));
        EXPECT_NE(std::string::npos, bytesOf(file).find("<port>2121</port>"));
        EXPECT_TRUE(others().empty());
    }
}

TEST_F(DataFileWriteBackTest, AFileChangedSinceItWasReadIsKeptAndTheServersVersionGoesBeside)
{
    struct Case {
        const char* name;
        const char* before;  // null: no file at the read
        const char* after;   // null: no file at the write
    };
    const Case cases[] = {
        {"edited, same size", "<application><a>1</a></application>", "<application><a>2</a></application>"},
        {"edited, longer", "<application/>", "<application><port>21</port></application>"},
        {"made since", nullptr, "<application/>"},
        {"removed since", "<application/>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        if (c.before != nullptr) put(file, c.before);
        const DataFileStamp read = DataFileStamp::of(path);
        if (c.after != nullptr) {
            // A new file, as an editor that writes and renames leaves it.
            put(file + ".edit", c.after);
            chmod((file + ".edit").c_str(), 0640);
            std::filesystem::rename(file + ".edit", file);
        } else {
            std::filesystem::remove(file);
        }
        const std::string written = DataFileWriteBack::write(path, read, writeServers);
        ASSERT_NE(path, written);
        ASSERT_FALSE(written.empty());
        std::string writtenFile;
        ASSERT_TRUE(win32::toLinuxPath(written, writtenFile));
        EXPECT_EQ(c.after != nullptr, std::filesystem::exists(file));
        if (c.after != nullptr) {
            EXPECT_EQ(c.after, bytesOf(file));
            struct stat info {};
            ASSERT_EQ(0, stat(writtenFile.c_str(), &info));
            EXPECT_EQ(0640u, info.st_mode & 07777);
        }
        EXPECT_NE(std::string::npos, bytesOf(writtenFile).find("<port>2121</port>"));
        // The name says when: config.xml.YYYY-MM-DDTHH-MM-SS.
        const std::string name = std::filesystem::path(writtenFile).filename();
        EXPECT_EQ(0u, name.rfind("config.xml.", 0)) << name;
        EXPECT_EQ(std::string("config.xml.").size() + 19, name.size()) << name;
        EXPECT_EQ(std::vector<std::string>{name}, others());
        std::filesystem::remove(writtenFile);
    }
}

TEST_F(DataFileWriteBackTest, ATakenDatedNameIsLeftAndTheNextIsUsed)
{
    put(file, "<application/>");
    const DataFileStamp read = DataFileStamp::of(path);
    put(file, "<application><port>21</port></application>");
    const std::time_t now = std::time(nullptr);
    // Both names of this second and the next are taken: the write happens
    // within one of them.
    std::vector<std::string> taken;
    for (const std::time_t when : {now, now + 1}) {
        std::string dated;
        ASSERT_TRUE(win32::toLinuxPath(DataFileWriteBack::besideName(path, when), dated));
        put(dated, "mine");
        taken.push_back(dated);
    }
    const std::string written = DataFileWriteBack::write(path, read, writeServers);
    std::string writtenFile;
    ASSERT_TRUE(win32::toLinuxPath(written, writtenFile));
    EXPECT_TRUE(writtenFile == taken[0] + "-2" || writtenFile == taken[1] + "-2") << writtenFile;
    for (const std::string& dated : taken) EXPECT_EQ("mine", bytesOf(dated));
}

TEST_F(DataFileWriteBackTest, AWriteThatFailsLeavesNothingHalfWritten)
{
    put(file, "<application/>");
    const DataFileStamp read = DataFileStamp::of(path);
    put(file, "<application><port>21</port></application>");
    // A writer that fails (a full disk) writes nothing anywhere.
    const auto refuse = [](const std::string&) { return false; };
    EXPECT_EQ("", DataFileWriteBack::write(path, read, refuse));
    EXPECT_EQ("<application><port>21</port></application>", bytesOf(file));
    EXPECT_TRUE(others().empty());
}

}  // namespace
