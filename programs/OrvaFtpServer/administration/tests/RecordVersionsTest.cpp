// The versions of written records (RecordVersions.h): what a write of a
// list gives each record from the list as it stood, the refusal of an
// editor that read another version, and the version in account.xml (an
// entry without one, as an older program or a hand wrote it, reads as 0).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../../records/AccessAccount.h"
#include "../AdminError.h"
#include "../RecordVersions.h"
#include "orva3/lib/Xerces/Xerces.h"

namespace {

// The folder follows from the name, so two accounts made with the same arguments are equal and any
// difference comes from the edit under test.
DataAccount account(int id, const std::string& name, int version)
{
    DataAccount made;
    made.setId(id);
    made.setName(name);
    made.setUserDir("/" + name);
    made.setStatus(1);
    made.setVersion(version);
    return made;
}

DataAccountList listOf(const std::vector<DataAccount>& all)
{
    DataAccountList list;
    for (const DataAccount& each : all) list.addLoaded(each);
    // One above the count, so that the list holding alice alone already has a maximum of 2, which
    // covers bob's id when a case adds him by hand.
    list.setMaxId(static_cast<int>(all.size()) + 1);
    return list;
}

// One row of the table: bob as the list held him, the edit made to his copy, and the version he
// must have after the write.
struct VersionCase {
    const char* what;
    void (*write)(DataAccount& written);
    int before;  // bob's version in the list as it stood; -1: not there
    int after;   // bob's version once written
};

// The version rises by one from the one in the earlier list when a field an editor sets has
// changed, as from 4 to 5, and stays when nothing or just the fail count differs.
const VersionCase CASES[] = {
    {"an account written as it was keeps its version", [](DataAccount&) {}, 4, 4},
    {"a changed field moves it on", [](DataAccount& a) { a.limits().quotaBytes = 1 << 20; }, 4, 5},
    {"a remark alone moves it on", [](DataAccount& a) { a.setRemaker("note"); }, 4, 5},
    {"a switch moves it on", [](DataAccount& a) { a.setStatus(0); }, 4, 5},
    {"a login's fail count is no edit", [](DataAccount& a) { a.setFailCount(3); }, 4, 4},
    {"an account of a file without versions is at 1 after its first change",
     [](DataAccount& a) { a.setUserDir("/elsewhere"); }, 0, 1},
    {"a new account starts at 1", [](DataAccount&) {}, -1, 1},
    {"an editor's copy of an older version changed moves on from the record's",
     [](DataAccount& a) {
         // The copy claims version 2 while the record stands at 6. The result must be 7, not 3, so
         // the count goes on from the record and not from what the copy carries.
         a.setVersion(2);
         a.setRemaker("old copy");
     },
     6, 7},
};

TEST(RecordVersions, AWriteGivesEachAccountItsVersionFromTheListAsItStood)
{
    for (const VersionCase& each : CASES) {
        // Alice is at 9 in every case and no case edits her, which shows that a write of the whole
        // list moves on just the records that differ.
        const DataAccountList before = each.before < 0 ? listOf({account(1, "alice", 9)})
                                                       : listOf({account(1, "alice", 9), account(2, "bob", each.before)});
        DataAccountList written = before;
        DataAccount bob = each.before < 0 ? account(2, "bob", 0) : before.findByName("bob");
        each.write(bob);
        // Bob is not in the list yet, so there is no entry for update to replace and he has to be
        // added.
        if (each.before < 0)
            written.addLoaded(bob);
        else
            written.update("bob", bob);
        const DataAccountList versioned = RecordVersions::accounts(before, written);
        EXPECT_EQ(each.after, versioned.findByName("bob").getVersion()) << each.what;
        EXPECT_EQ(9, versioned.findByName("alice").getVersion()) << each.what << ": an account left alone";
    }
}

TEST(RecordVersions, AFailureRuleChangedMovesOnAndOneLeftAloneKeepsItsVersion)
{
    DataFailure kept;
    kept.setId(1);
    kept.setName("kept");
    kept.setVersion(3);
    // Both rules start at version 3, so the difference in the results can come from the edit
    // alone.
    DataFailure changed = kept;
    changed.setId(2);
    changed.setName("changed");
    DataFailureList before;
    before.append(kept);
    before.append(changed);
    DataFailureList written = before;
    // Must come after the earlier list was filled; set sooner, the message would be in both lists
    // and there would be no change to find.
    changed.setMessage("busy");
    written.update(2, changed);
    const DataFailureList versioned = RecordVersions::failures(before, written);
    EXPECT_EQ(3, versioned.findById(1).getVersion());
    EXPECT_EQ(4, versioned.findById(2).getVersion());
}

TEST(RecordVersions, AnEditorThatReadAnotherVersionIsRefusedAsStale)
{
    const DataAccount bob = account(2, "bob", 5);
    // An editor that names no version is let through; the check applies once one is given.
    EXPECT_NO_THROW(RecordVersions::require(bob, std::nullopt, "account", "bob"));
    EXPECT_NO_THROW(RecordVersions::require(bob, 5, "account", "bob"));
    // The version has to be equal, not merely recent enough: 6 is refused against 5 just as 4 is.
    // 0 is refused too, so it does not work as "any version".
    for (int read : {0, 4, 6}) {
        try {
            RecordVersions::require(bob, read, "account", "bob");
            // Reached when nothing was thrown. It records the failure without ending the test, so
            // the other versions are still tried.
            ADD_FAILURE() << "version " << read << " was taken";
        } catch (const AdminError& error) {
            EXPECT_EQ(AdminRefusal::STALE, error.kind);
            EXPECT_EQ(412, error.httpStatus());
            EXPECT_EQ(3, error.status);
            EXPECT_EQ("version", error.field);
            EXPECT_NE(std::string::npos, std::string(error.what()).find("the account bob was changed"))
                << error.what();
        }
    }
}

TEST(RecordVersions, AVersionWordIsAWholeNumberFromZeroOn)
{
    std::optional<int> version;
    EXPECT_TRUE(RecordVersions::parse("0", version));
    EXPECT_EQ(0, *version);
    EXPECT_TRUE(RecordVersions::parse("17", version));
    EXPECT_EQ(17, *version);
    // A sign, a letter, a fraction, a leading space and a number too large for an int are each
    // refused, as is an empty word.
    for (const char* bad : {"", "-1", "v7", "1.5", " 3", "99999999999"}) {
        EXPECT_FALSE(RecordVersions::parse(bad, version)) << bad;
        // The same variable held 17 from the word before, so this also shows that a refused word
        // clears an earlier value.
        EXPECT_FALSE(version.has_value()) << bad;
    }
}

class AccountFileVersions : public ::testing::Test {
protected:
    // Xerces has to be initialized before the first document is parsed, and once for the whole
    // suite is enough.
    static void SetUpTestSuite() { orva3::lib::Xerces::initialize(); }

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orva_versions_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
    }

    void TearDown() override { ASSERT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str())); }

    std::string folder;
};

TEST_F(AccountFileVersions, AVersionIsWrittenAndReadBackAndAnEntryWithoutOneReadsAsZero)
{
    // The record classes take a path in Windows form. It names the same file that the stream below
    // opens by its Linux path.
    const std::string path = "C:" + folder + "\\account.xml";
    {
        std::ofstream file(folder + "/account.xml", std::ios::binary);
        // Alice's entry has no version attribute and bob's has 7, so one file covers both ways of
        // reading.
        file << "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<accounts><maxId>2</maxId>"
                "<account id=\"1\"><name>alice</name><status>1</status><userDir>/alice</userDir></account>"
                "<account id=\"2\" version=\"7\"><name>bob</name><status>1</status><userDir>/bob</userDir></account>"
                "</accounts>\r\n";
    }
    DataAccountList read;
    AccessAccount reader;
    reader.read(path, read);
    ASSERT_EQ(XmlReadState::LOADED, reader.getReadState());
    EXPECT_EQ(0, read.findByName("alice").getVersion());
    EXPECT_EQ(7, read.findByName("bob").getVersion());

    DataAccount alice = read.findByName("alice");
    alice.setRemaker("changed");
    DataAccountList written = read;
    written.update("alice", alice);
    AccessAccount writer;
    // The versions are worked out from the list as read before anything is written: alice goes
    // from 0 to 1 for her remark and bob stays at 7.
    ASSERT_TRUE(writer.write(path, RecordVersions::accounts(read, written)));
    DataAccountList again;
    // A new reader and an empty list, so that the versions compared come from the file and not
    // from what the earlier objects hold.
    AccessAccount rereader;
    rereader.read(path, again);
    EXPECT_EQ(1, again.findByName("alice").getVersion());
    EXPECT_EQ(7, again.findByName("bob").getVersion());
}

}  // namespace
