// Whether a logged-in session may go on after the records changed: its
// home is where its login found it unless the account now leads to other
// files (another folder, object store, bucket or prefix), whatever kind of
// storage the home is and whatever else was edited.
#include "../AccountRevocation.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <win32/path.h>

#include "../../records/AccessSettings.h"
#include "../../records/DataLock.h"
#include "../../records/ObjectStoreSettings.h"
#include "../../storage/AccountStorage.h"
#include "../../storage/ObjectStores.h"
#include "../ProgramGlobals.h"

namespace {

using orva3::storage::StorageLocation;

constexpr int STATUS_ENABLED = 1;

// Each test runs against process-wide records: the account list, the root folder and the object
// store settings. SetUp points them at a fresh temporary tree holding three accounts, and TearDown
// empties the list before it removes the tree. loggedIn then takes a session's home as a login
// would find it, edit or writeStore changes the records, and reasonFor is asked about the session
// taken earlier.
struct AccountRevocationTest : ::testing::Test {
    std::string base;
    std::string dataDir;  // the settings' form, "C:\..."
    std::string rootDir;

    void SetUp() override
    {
        // mkdtemp writes the name it chose over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/orvarevokeXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        base = pattern;
        // Parents come before their children, since mkdir makes one level at a time.
        for (const char* folder : {"/data", "/data/cnf", "/ftp", "/ftp/plain", "/ftp/moved"})
            ASSERT_EQ(0, ::mkdir((base + folder).c_str(), 0755));
        ASSERT_TRUE(win32::fromLinuxPath(base + "/data", dataDir));
        ASSERT_TRUE(win32::fromLinuxPath(base + "/ftp", rootDir));
        ::setenv("ORVA_S3_MAIN_ACCESS_KEY", "access", 1);
        ::setenv("ORVA_S3_MAIN_SECRET_KEY", "secret", 1);
        ObjectStores::setDataFolder(dataDir);
        writeStore("orva", "site/");
        // Held to the end of SetUp: add takes no lock of its own, while edit and loggedIn do.
        DataLock::Guard guard(DataLock::get());
        dataConfig.setRootDir(rootDir);
        dataAccountList.clear();
        add("acme", "/acme", "object:main/acme/");
        add("plain", "/plain", "");
        add("other", "/other", "");
    }
    void TearDown() override
    {
        {
            DataLock::Guard guard(DataLock::get());
            dataAccountList.clear();
        }
        ObjectStores::setDataFolder("");
        std::filesystem::remove_all(base);
    }

    // The store "main" as its settings file says (an endpoint nobody
    // answers at: nothing here asks the store).
    void writeStore(const std::string& bucket, const std::string& prefix)
    {
        const SettingsFile& table = ObjectStoreSettings::keep("main");
        SettingsRecord settings(table);
        settings.setText(ObjectStoreSettings::ENDPOINT, "http://127.0.0.1:1");
        settings.setText(ObjectStoreSettings::BUCKET, bucket);
        settings.setText(ObjectStoreSettings::PREFIX, prefix);
        // The settings file holds no keys; SetUp puts them in the environment before this is
        // written.
        settings.setText(ObjectStoreSettings::CREDENTIALS, ObjectStoreSettings::FROM_ENVIRONMENT);
        AccessSettings writer;
        ASSERT_EQ(1, writer.write(dataDir + table.path, settings));
    }

    // The caller holds DataLock.
    static void add(const std::string& name, const std::string& userDir, const std::string& storage)
    {
        DataAccount account;
        account.setName(name);
        account.setUserDir(userDir);
        account.setStatus(STATUS_ENABLED);
        account.limits().storage = storage;
        int id = 0;
        dataAccountList.add(account, id);
    }
    // The account is read, changed and put back under one lock, so no other change can fall in
    // between. The change is a plain function pointer: a lambda given here cannot capture
    // anything.
    static void edit(const std::string& name, void (*change)(DataAccount&))
    {
        DataLock::Guard guard(DataLock::get());
        DataAccount account = dataAccountList.findByName(name);
        change(account);
        dataAccountList.update(name, account);
    }

    // The session of a login now: the location its login keeps.
    AccountRevocation::Session loggedIn(const std::string& name) const
    {
        DataAccount account;
        {
            // The lock covers just the copying of the account; its storage is opened after the
            // lock is released.
            DataLock::Guard guard(DataLock::get());
            account = dataAccountList.findByName(name);
        }
        AccountRevocation::Session session;
        session.account = name;
        // Kept as it was at this moment. Later edits do not reach it, which is what lets reasonFor
        // tell the old home from the one the account leads to now.
        session.home = AccountStorage::open(account, rootDir, false).location;
        session.address = "127.0.0.1";
        return session;
    }
};

}  // namespace

TEST_F(AccountRevocationTest, AHomeStaysWhileItsAccountLeadsToTheSameFiles)
{
    const AccountRevocation::Session acme = loggedIn("acme");
    const AccountRevocation::Session plain = loggedIn("plain");
    ASSERT_EQ(StorageLocation::Kind::OBJECT, acme.home.kind);
    ASSERT_EQ("s3://orva/site/acme/", acme.home.shown);
    ASSERT_EQ(StorageLocation::Kind::LOCAL, plain.home.kind);
    // A null reason means the session may go on. It is asked before any edit too, so that a later
    // reason can only come from the edit.
    EXPECT_EQ(nullptr, AccountRevocation::reasonFor(acme));
    EXPECT_EQ(nullptr, AccountRevocation::reasonFor(plain));

    // Edits that leave where the files are: another account, the
    // account's own quota, the site's object store settings other than
    // its place.
    edit("other", [](DataAccount& account) { account.setUserDir("/elsewhere"); });
    // The quota sits in the same limits as the storage setting, so a check that compared the
    // limits as a whole would fail here.
    edit("acme", [](DataAccount& account) { account.limits().quotaBytes = 1024; });
    edit("plain", [](DataAccount& account) { account.limits().quotaBytes = 1024; });
    EXPECT_EQ(nullptr, AccountRevocation::reasonFor(acme));
    EXPECT_EQ(nullptr, AccountRevocation::reasonFor(plain));
}

TEST_F(AccountRevocationTest, AnotherFolderStorePrefixOrBucketIsAnotherHome)
{
    using Change = void (*)(AccountRevocationTest&);
    // The changes capture nothing and get the fixture as an argument, through which they reach
    // writeStore and base.
    const struct {
        const char* account;
        Change change;
    } cases[] = {
        {"acme",
         [](AccountRevocationTest&) { edit("acme", [](DataAccount& a) { a.limits().storage = "object:main/b/"; }); }},
        {"acme", [](AccountRevocationTest&) { edit("acme", [](DataAccount& a) { a.limits().storage = ""; }); }},
        {"acme", [](AccountRevocationTest& t) { t.writeStore("orva", "other/"); }},
        {"acme", [](AccountRevocationTest& t) { t.writeStore("another", "site/"); }},
        {"acme", [](AccountRevocationTest& t) { std::filesystem::remove(t.base + "/data/cnf/object-store-main.xml"); }},
        {"plain", [](AccountRevocationTest&) { edit("plain", [](DataAccount& a) { a.setUserDir("/moved"); }); }},
        {"plain",
         [](AccountRevocationTest&) { edit("plain", [](DataAccount& a) { a.limits().storage = "object:main/p/"; }); }},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Every case starts from fresh records; otherwise case 0 would leave acme at
        // "object:main/b/" for case 1. The first TearDown undoes the framework's own SetUp, and
        // the framework's final TearDown matches the last SetUp here.
        TearDown();
        SetUp();
        const AccountRevocation::Session session = loggedIn(cases[i].account);
        ASSERT_EQ(nullptr, AccountRevocation::reasonFor(session)) << i;
        cases[i].change(*this);
        // Case 4 edits no account: it deletes the store's settings file, and a home whose store is
        // gone counts as changed as well.
        EXPECT_STREQ(AccountRevocation::REASON_HOME, AccountRevocation::reasonFor(session)) << i;
    }
}

TEST_F(AccountRevocationTest, RemovedOrDisabledEndsAnyHome)
{
    const AccountRevocation::Session acme = loggedIn("acme");
    edit("acme", [](DataAccount& account) { account.setStatus(0); });
    EXPECT_STREQ(AccountRevocation::REASON_DISABLED, AccountRevocation::reasonFor(acme));
    {
        DataLock::Guard guard(DataLock::get());
        dataAccountList.remove("acme");
    }
    // The account was already disabled when it was removed; with no record left, the reason turns
    // from disabled to removed.
    EXPECT_STREQ(AccountRevocation::REASON_REMOVED, AccountRevocation::reasonFor(acme));
}

// A login the external source amended keeps the home and protocols the
// source gave it: an edit of the account's own does not end it, its
// removal or disabling does.
TEST_F(AccountRevocationTest, AnAmendedLoginEndsOnlyWhenItsAccountIsRemovedOrDisabled)
{
    AccountRevocation::Session plain = loggedIn("plain");
    plain.amended = true;
    plain.protocol = AccountProtocols::Protocol::SFTP;
    // Two grounds to end an ordinary session at once: the home moves, and "ftp" leaves out the
    // session's SFTP.
    edit("plain", [](DataAccount& account) {
        account.setUserDir("/moved");
        account.limits().protocols = "ftp";
    });
    EXPECT_EQ(nullptr, AccountRevocation::reasonFor(plain));
    plain.amended = false;
    // With the flag cleared, the same edit ends the session. Both grounds hold, and the home is
    // the one reported, ahead of the protocol.
    EXPECT_STREQ(AccountRevocation::REASON_HOME, AccountRevocation::reasonFor(plain));
    plain.amended = true;
    edit("plain", [](DataAccount& account) { account.setStatus(0); });
    EXPECT_STREQ(AccountRevocation::REASON_DISABLED, AccountRevocation::reasonFor(plain));
    {
        DataLock::Guard guard(DataLock::get());
        dataAccountList.remove("plain");
    }
    EXPECT_STREQ(AccountRevocation::REASON_REMOVED, AccountRevocation::reasonFor(plain));
}

TEST_F(AccountRevocationTest, AProtocolTakenAwayEndsItsSessionsAlone)
{
    using Protocol = AccountProtocols::Protocol;
    // "ftp" and "ftps" both concern Protocol::FTP, and tls tells them apart: under "ftps" an FTP
    // session without TLS ends and one with it stays. A comma separates several protocols.
    const struct {
        const char* protocols;
        Protocol protocol;
        bool tls;
        bool ends;
    } cases[] = {
        {"", Protocol::SFTP, false, false},      {"ftp", Protocol::FTP, false, false},
        {"ftp", Protocol::SFTP, false, true},    {"ftp", Protocol::WEB, false, true},
        {"ftps", Protocol::FTP, false, true},    {"ftps", Protocol::FTP, true, false},
        {"sftp,web", Protocol::WEB, false, false}, {"sftp,web", Protocol::FTP, true, true},
    };
    // One session serves all rows, since changing the protocols leaves acme's home alone; each row
    // sets the list, the protocol and tls anew.
    AccountRevocation::Session session = loggedIn("acme");
    for (const auto& c : cases) {
        {
            // Written out instead of calling edit, because the change needs c and edit's function
            // pointer cannot carry a capture.
            DataLock::Guard guard(DataLock::get());
            DataAccount account = dataAccountList.findByName("acme");
            account.limits().protocols = c.protocols;
            dataAccountList.update("acme", account);
        }
        session.protocol = c.protocol;
        session.tls = c.tls;
        const char* reason = AccountRevocation::reasonFor(session);
        // This compares pointers, not text as EXPECT_STREQ does: reasonFor has to return the
        // REASON_PROTOCOL constant itself.
        EXPECT_EQ(c.ends ? AccountRevocation::REASON_PROTOCOL : nullptr, reason)
            << c.protocols << " " << static_cast<int>(c.protocol) << " " << c.tls;
    }
    EXPECT_EQ(Protocol::SFTP, AccountRevocation::protocolOf("sftp"));
    // A session's name for its protocol can differ from the word in an account's list: "webdav"
    // here, "web" there.
    EXPECT_EQ(Protocol::WEB, AccountRevocation::protocolOf("webdav"));
    EXPECT_EQ(Protocol::FTP, AccountRevocation::protocolOf("ftp"));
}
