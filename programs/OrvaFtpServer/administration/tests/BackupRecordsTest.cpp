// A backup's records as JSON and back: what goes in comes out byte for
// byte (texts without a UTF-8 form included), secrets only as wrapped forms
// that unwrap under the key they were made with, settings that name the
// data folder's files moved to the folder restored into, and a document
// that does not read refused as bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "../../records/AccountFields.h"
#include "../../records/ConfigSettings.h"
#include "../../records/TlsSettings.h"
#include "../AdminError.h"
#include "../BackupRecords.h"
#include "orva3/type/Password.h"

namespace {

// Fixture for the cases below. It holds no members, so each case builds its own lists and records;
// what the cases share is the password key, set up once for the suite before a secret is wrapped
// or unwrapped.
class BackupRecordsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A key file named in the environment is left alone; without one, the path is built from
        // the source folder. It is handed over before initialize() runs.
        if (std::getenv("ORVA_KEY_FILE") == nullptr)
            orva3::type::Password::setKeyFile(std::string(ORVA_SOURCE_DIR) + "/dist/appData/cnf/OrvaPasswordKey.txt");
        orva3::type::Password::initialize();
    }
};

AdminRefusal refusalOf(const std::function<void()>& step)
{
    const AdminOutcome outcome = adminAttempt(step);
    // A step that was not refused has no refusal to read, so -1 stands for "done". The comparison
    // with INPUT then fails as a normal test failure instead of reading through an empty refusal.
    return outcome.done() ? static_cast<AdminRefusal>(-1) : outcome.refusal->kind;
}

TEST_F(BackupRecordsTest, AccountsComeBackFieldByFieldWithTheirSecretsWrapped)
{
    DataAccountList list;
    DataAccount account;
    // "\x83\x65\x83\x58\x83\x67": Japanese in Shift_JIS; a lead byte with
    // nothing after it: no character at all.
    account.setName("\x83\x65\x83\x58\x83\x67");
    account.setRemaker("odd byte \x81");
    account.limits().totpSecret = "JBFHX9CSUMMI2IFV";
    account.limits().folderRules = "/in=list\n/out=download";
    int id = 0;
    // add() fills in the id, which finds the same account again after the round trip.
    ASSERT_EQ(1, list.add(account, id));
    const nlohmann::json json = BackupRecords::accounts(list, false);
    // dump() throws on a string that is not valid UTF-8, so this line also shows that the lone
    // lead byte was not put into the JSON as it stands.
    const std::string text = json.dump();
    EXPECT_EQ(std::string::npos, text.find("JBFHX9CSUMMI2IFV")) << "a second factor's key in the clear";
    const nlohmann::json& fields = json["records"][0]["fields"];
    // Three two-byte characters become three UTF-8 sequences of three bytes: 83 65 gives E3 83 86,
    // 83 58 gives E3 82 B9 and 83 67 gives E3 83 88.
    EXPECT_EQ("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", fields["name"].get<std::string>());
    EXPECT_TRUE(fields["remaker"].contains("sjis"));
    EXPECT_TRUE(fields["totpSecret"].contains("wrapped"));

    const DataAccountList back = BackupRecords::accountsFrom(json, false);
    ASSERT_EQ(1u, back.getList().size());
    const DataAccount restored = back.findById(id);
    // The loop walks the table of account fields, so a field added to that table is compared here
    // without a change to the test.
    for (const RecordField<DataAccount>& field : AccountFields::all())
        EXPECT_EQ(field.get(account), field.get(restored)) << field.row.element;
    EXPECT_EQ(list.getMaxId(), back.getMaxId());
    EXPECT_EQ(BackupRecords::plain(json), BackupRecords::plain(BackupRecords::accounts(back, false)))
        << "a new wrap of one key compares equal in the clear";
}

TEST_F(BackupRecordsTest, SecretsUnwrapOnlyUnderTheirKey)
{
    std::string plain;
    EXPECT_TRUE(BackupRecords::unwrap(BackupRecords::wrap("secret text"), plain));
    EXPECT_EQ("secret text", plain);
    EXPECT_TRUE(BackupRecords::unwrap("", plain)) << "no secret";
    EXPECT_EQ("", plain);
    // An object of the right shape whose content does not open under the key gives false, and so
    // does a bare text. accountsFrom() makes a refusal of the latter, as the last of the cases
    // further down shows.
    EXPECT_FALSE(BackupRecords::unwrap(nlohmann::json{{"wrapped", "bm90IGEgc3RvcmVkIGZvcm0="}}, plain));
    EXPECT_FALSE(BackupRecords::unwrap("in the clear", plain));
}

TEST_F(BackupRecordsTest, ASettingOfTheDataFolderNamesTheFolderRestoredInto)
{
    SettingsRecord tls(TlsSettings::file());
    const int row = TlsSettings::file().rowOfElement("certificateFile");
    // A negative row means the element is not in the table; the case stops here rather than using
    // it as an index.
    ASSERT_GE(row, 0);
    tls.setText(row, "C:\\old\\data\\cnf\\server.crt");
    const nlohmann::json json = BackupRecords::settings(tls, "C:\\old\\data");
    // settings() is told the old data folder and takes it out of the value; settingsInto() puts
    // its own folder in its place. So C:\old\data\cnf\server.crt comes back as
    // C:\new\data\cnf\server.crt, and "old" may not occur in between.
    EXPECT_EQ(std::string::npos, json.dump().find("old")) << json.dump();
    SettingsRecord restored(TlsSettings::file());
    BackupRecords::settingsInto(json, restored, "C:\\new\\data", true);
    EXPECT_EQ("C:\\new\\data\\cnf\\server.crt", restored.getText(row));

    // A row without an admin key (the installation's own folders) stays.
    SettingsRecord config(ConfigSettings::file());
    const int dataDir = ConfigSettings::file().rowOfElement("dataDir");
    config.setText(dataDir, "C:\\elsewhere");
    SettingsRecord kept(ConfigSettings::file());
    kept.setText(dataDir, "C:\\here");
    // The two records hold different folders, so a value carried over from the document would show
    // as C:\elsewhere.
    BackupRecords::settingsInto(BackupRecords::settings(config, ""), kept, "C:\\here", true);
    EXPECT_EQ("C:\\here", kept.getText(dataDir));
}

TEST_F(BackupRecordsTest, ADocumentThatDoesNotReadIsBadInput)
{
    // In order: no object at all, no records, an id that is text, a name that is a number, one
    // name under two ids, and a second factor's key that is not wrapped. The depth of the braces
    // matters: nlohmann makes an object of a list whose members are all pairs starting with a
    // string, and an array of other lists.
    const nlohmann::json cases[] = {
        nlohmann::json::array(),
        {{"maxId", 1}},
        {{"maxId", 1}, {"records", {{{"id", "one"}, {"fields", nlohmann::json::object()}}}}},
        {{"maxId", 1}, {"records", {{{"id", 1}, {"fields", {{"name", 7}}}}}}},
        {{"maxId", 1}, {"records", {{{"id", 1}, {"fields", {{"name", "a"}}}}, {{"id", 2}, {"fields", {{"name", "a"}}}}}}},
        {{"maxId", 1}, {"records", {{{"id", 1}, {"fields", {{"name", "a"}, {"totpSecret", "CLEARTEXT"}}}}}}},
    };
    for (const nlohmann::json& document : cases)
        EXPECT_EQ(AdminRefusal::INPUT, refusalOf([&] { BackupRecords::accountsFrom(document, false); }))
            << document.dump();
    EXPECT_EQ(AdminRefusal::INPUT, refusalOf([&] { BackupRecords::sharesFrom({{{"id", "x"}}}); }));
    EXPECT_EQ(AdminRefusal::INPUT, refusalOf([&] { BackupRecords::adminsFrom({{{"name", "root"}}}); }));
}

TEST_F(BackupRecordsTest, FieldsOfANewerProgramAreReadPastAndNamed)
{
    const nlohmann::json accounts = {
        {"maxId", 2},
        {"records",
         {{{"id", 1}, {"fields", {{"name", "ann"}, {"colour", "blue"}, {"laterField", "x"}}}},
          {{"id", 2}, {"fields", {{"name", "ben"}, {"colour", "red"}}}}}}};
    const DataAccountList read = BackupRecords::accountsFrom(accounts, false);
    EXPECT_EQ(2u, read.getList().size());
    // Both records have "colour", yet it is named once. Reading still succeeds, so this list is
    // how a caller learns what was passed over.
    EXPECT_EQ((std::vector<std::string>{"colour", "laterField"}), BackupRecords::unknownFields("accounts", accounts));
    // What this program writes it reads back without a word.
    EXPECT_TRUE(BackupRecords::unknownFields("accounts", BackupRecords::accounts(read, false)).empty());
    EXPECT_TRUE(BackupRecords::unknownFields("groups", BackupRecords::accounts(DataAccountList(), true)).empty());
    // Kinds without a table of fields, and members of no known shape, name nothing.
    EXPECT_TRUE(BackupRecords::unknownFields("bans", accounts).empty());
    // The same empty array that accountsFrom() refuses gives an empty list here: judging the
    // document's shape is left to the reading functions.
    EXPECT_TRUE(BackupRecords::unknownFields("accounts", nlohmann::json::array()).empty());
}

}  // namespace
