// Edits made inside the running server (RunningInstallation.h) as the admin
// API and the settings window make them, on a data folder taken as the
// server takes it at its start: each edit is in the running records and in
// its file at once, written once and over the server's own version, never
// over a hand edit, never over a file that did not read, and the window
// hears of it through the change counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../administration/AccountOperations.h"
#include "../../administration/HookOperations.h"
#include "../../administration/RuleOperations.h"
#include "../../administration/SettingsOperations.h"
#include "../../hooks/HookRunner.h"
#include "../../records/AccessSettings.h"
#include "../../records/ConfigSettings.h"
#include "../../records/SettingsFiles.h"
#include "../../records/XmlReadState.h"
#include "../../server/OrvaFtpServerMain.h"
#include "../../services/ProgramGlobals.h"
#include "../../services/ProgramSource.h"
#include "../../services/RecordChanges.h"
#include "../RunningInstallation.h"
#include "orva3/lib/Xerces/Xerces.h"
#include "orva3/type/Password.h"

namespace {

// Keeps what an operation says to whoever asked instead of showing it, so a test can compare the
// lines and their order.
class TestEdit : public RunningInstallation {
public:
    void tell(const std::string& line) override { told.push_back(line); }
    void warn(const std::string& line) override { warned.push_back(line); }

    std::vector<std::string> told;
    std::vector<std::string> warned;
};

// Each test gets a fresh data folder under /tmp with only a config.xml in it, taken by start()
// when the test is ready, so a broken file can be put there first. The running records are globals
// shared by the whole process, so TearDown empties them for the next test.
class RunningInstallationTest : public ::testing::Test {
protected:
    // Runs once for the suite: Xerces must be initialized before a settings or list file is
    // parsed, and the key file is chosen before Password::initialize.
    static void SetUpTestSuite()
    {
        orva3::lib::Xerces::initialize();
        if (std::getenv("ORVA_KEY_FILE") == nullptr)
            orva3::type::Password::setKeyFile(std::string(ORVA_SOURCE_DIR) + "/dist/appData/cnf/OrvaPasswordKey.txt");
        orva3::type::Password::initialize();
    }

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/orva_running_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        for (const char* below : {"/cnf", "/dat", "/ftproot"}) std::filesystem::create_directories(folder + below);
        // The same folder in the two spellings the tests use: records are read and written through
        // the C: form, while std::filesystem and the streams look at the plain one.
        dataDir = "C:" + folder;
        DataConfig config;
        config.setPort(2121);
        config.setRootDir(dataDir + "\\ftproot");
        config.setControlTimeout(300);
        config.setDataTimeout(300);
        config.setUserNumber(10);
        AccessSettings writer;
        ASSERT_EQ(1, writer.write(dataDir + ConfigSettings::file().path, config));
    }

    void TearDown() override
    {
        dataAccountList.clear();
        dataFailureList.clear();
        dataConfig.clear();
        HookRunner::global().setHooks({});
        std::filesystem::remove_all(folder);
    }

    // The folder's files as a starting server takes them.
    void start()
    {
        AccessSettings reader;
        DataConfig config;
        reader.read(dataDir + ConfigSettings::file().path, config);
        config.setDataDir(dataDir);
        dataConfig = config;
        for (const SettingsFile* file : SettingsFiles::all()) {
            const std::string path = dataDir + file->path;
            SettingsRecord record(*file);
            AccessSettings settingsReader;
            // Taken before the read, so a change made while the file is being read shows later as
            // a different stamp and is not mistaken for what the server holds.
            const DataFileStamp stamp = DataFileStamp::of(path);
            settingsReader.read(path, record);
            // Noted for config.xml too, so that later writes can judge whether the file is still
            // the version the server took.
            setSettingsFileState(*file, settingsReader.getReadState(), stamp);
            // The record of config.xml already went to dataConfig above, with its data folder set;
            // putting this bare copy there would lose that.
            if (file != &ConfigSettings::file()) globalSettings(*file) = record;
        }
        ProgramSource::open(dataDir, DataStoreSettings());
        std::string unread;
        if (const auto lists = ProgramSource::get().readRunning(unread)) {
            dataAccountList = lists->accounts;
            dataFailureList = lists->failures;
        }
        ProgramSource::get().noteRunning();
    }

    std::string text(const std::string& relative)
    {
        std::ifstream file(folder + "/" + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // The files of a folder written beside their own (a dated name).
    int besideCount(const std::string& relative)
    {
        int count = 0;
        // account.xml itself has nothing after .xml and is not counted; a copy such as
        // account.xml.1 is.
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/" + relative))
            if (entry.path().filename().string().find(".xml.") != std::string::npos) ++count;
        return count;
    }

    // The callback supplies the password, as the words give none; the account's directory follows
    // its name, so bob gets /bob.
    AdminOutcome addAccount(TestEdit& edit, const std::string& name)
    {
        AccountEdit words;
        words.name = name;
        words.give("dir", "/" + name);
        return AccountOperations::add(edit, words, [] { return std::string("pw-of-the-test"); });
    }

    std::string folder;
    std::string dataDir;
};

// Two edits and a write-back in a row must each find the file as the server last wrote it;
// otherwise a dated copy would appear in dat, which the last check counts.
TEST_F(RunningInstallationTest, AnAddedAccountIsRunningAndInItsFileAtOnceAndTheStopWritesOverItAsItsOwn)
{
    start();
    const unsigned long long before = RecordChanges::count(RecordChanges::Kind::ACCOUNTS);
    TestEdit edit;
    ASSERT_TRUE(addAccount(edit, "bob").done());
    EXPECT_EQ(std::vector<std::string>{"account bob added"}, edit.told);
    EXPECT_TRUE(dataAccountList.exists("bob"));
    EXPECT_TRUE(dataAccountList.checkPassword("bob", "pw-of-the-test"));
    EXPECT_NE(std::string::npos, text("dat/account.xml").find("<name>bob</name>"));
    EXPECT_GT(RecordChanges::count(RecordChanges::Kind::ACCOUNTS), before);
    // The settings files were not touched.
    EXPECT_FALSE(std::filesystem::exists(folder + "/cnf/tls.xml"));

    TestEdit second;
    ASSERT_TRUE(addAccount(second, "carol").done());
    // Stands for the write-back at the server's stop; it must keep carol, added after the first
    // write.
    EXPECT_TRUE(ProgramSource::get().writeBack(dataAccountList, dataFailureList).empty());
    EXPECT_NE(std::string::npos, text("dat/account.xml").find("<name>carol</name>"));
    EXPECT_EQ(0, besideCount("dat"));
}

// The hand edit is made after start(), so the file is no longer the version the server took. The
// edit still succeeds in the running list; only its file goes elsewhere.
TEST_F(RunningInstallationTest, AFileChangedByHandIsKeptAndTheEditGoesBesideItWithAWarning)
{
    start();
    {
        std::ofstream hand(folder + "/dat/account.xml", std::ios::binary);
        hand << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><accounts/>";
    }
    const std::string byHand = text("dat/account.xml");
    TestEdit edit;
    ASSERT_TRUE(addAccount(edit, "bob").done());
    EXPECT_EQ(byHand, text("dat/account.xml"));
    EXPECT_EQ(1, besideCount("dat"));
    // Said beside the warning of passwords in clear (TLS is off here).
    ASSERT_EQ(2u, edit.warned.size());
    // A result of 0 from find means the warning starts with this text; the one about the hand edit
    // comes first of the two.
    EXPECT_EQ(0u, edit.warned.front().find("a file was changed on disk since the server read it and is kept as it is; "
                                            "the server's version went beside it: " +
                                            folder + "/dat/account.xml."))
        << edit.warned.front();
    EXPECT_TRUE(dataAccountList.exists("bob"));
}

// The file is broken before start(), so its failed read is what the server has noted. The edit
// must be refused with the list, the file and the lock as they were before it.
TEST_F(RunningInstallationTest, AListFileThatDidNotReadAtTheStartIsRefusedAndNothingChanges)
{
    {
        std::ofstream broken(folder + "/dat/account.xml", std::ios::binary);
        broken << "<accounts><account";
    }
    start();
    const std::string before = text("dat/account.xml");
    TestEdit edit;
    const AdminOutcome outcome = addAccount(edit, "bob");
    ASSERT_FALSE(outcome.done());
    EXPECT_EQ(AdminRefusal::FAILED, outcome.refusal->kind);
    EXPECT_NE(std::string::npos, std::string(outcome.refusal->what()).find("did not read")) << outcome.refusal->what();
    EXPECT_FALSE(dataAccountList.exists("bob"));
    EXPECT_EQ(before, text("dat/account.xml"));
    // The lock went with the refusal: the next edit is made.
    TestEdit rules;
    RuleEdit words;
    words.name = "no uploads";
    words.kind = "upload";
    words.give("code", "550");
    int id = 0;
    EXPECT_TRUE(RuleOperations::add(rules, words, id).done());
    // The accounts file is still broken, yet the rule goes in: the refusal concerned only the edit
    // that needed that file.
    EXPECT_EQ(1u, dataFailureList.getList().size());
}

// One call changes settings of two files: control-timeout belongs to config.xml, download-limit to
// network.xml. No tls.xml may appear, as nothing in it was edited.
TEST_F(RunningInstallationTest, ASettingIsRunningAndInItsOwnFileAloneAndAHookReachesTheRunner)
{
    start();
    const unsigned long long before = RecordChanges::count(RecordChanges::Kind::SETTINGS);
    TestEdit edit;
    ASSERT_TRUE(SettingsOperations::set(edit, {{"control-timeout", "90"}, {"download-limit", "64"}}).done());
    EXPECT_EQ(90, dataConfig.getControlTimeout());
    EXPECT_EQ(dataDir, dataConfig.getDataDir());
    EXPECT_EQ(64, dataNetwork.getDownloadLimit());
    EXPECT_NE(std::string::npos, text("cnf/config.xml").find("<controlTimeout>90</controlTimeout>"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/cnf/network.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/cnf/tls.xml"));
    EXPECT_GT(RecordChanges::count(RecordChanges::Kind::SETTINGS), before);
    // What the server wrote is its own: written again in place.
    bool unread = true;
    // The flag starts true so that the false below shows the call set it; getting the file's own
    // path back shows the edit's version was noted as the server's.
    EXPECT_EQ(dataDir + ConfigSettings::file().path, writeSettingsFile(dataConfig, unread));
    EXPECT_FALSE(unread);
    EXPECT_EQ(0, besideCount("cnf"));

    TestEdit hook;
    HookEdit words;
    words.give("events", "upload");
    words.give("command", "/bin/true");
    long long id = 0;
    ASSERT_TRUE(HookOperations::add(hook, words, id).done());
    EXPECT_EQ(1u, HookRunner::global().hookCount());
    EXPECT_TRUE(std::filesystem::exists(folder + "/cnf/hooks.xml"));
}

}  // namespace
