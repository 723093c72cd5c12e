#include "../RecoveryCodes.h"

#include <gtest/gtest.h>

#include <set>

#include "../AccessAccount.h"
#include "RecordsTestSupport.h"

namespace {

struct Made {
    std::vector<std::string> codes;
    std::vector<std::string> digests;
};

Made made()
{
    Made set;
    EXPECT_TRUE(RecoveryCodes::make(set.codes, set.digests));
    return set;
}

}  // namespace

// Ten codes, each of two halves of five base32 letters, none twice, and
// kept as digests that give no code back.
TEST(RecoveryCodesTest, MakesTenCodesKeptAsDigestsOnly)
{
    const Made set = made();
    ASSERT_EQ(RecoveryCodes::COUNT, set.codes.size());
    ASSERT_EQ(RecoveryCodes::COUNT, set.digests.size());
    std::set<std::string> seen;
    for (std::size_t each = 0; each < set.codes.size(); ++each) {
        const std::string& code = set.codes[each];
        EXPECT_EQ(11u, code.size()) << code;
        EXPECT_EQ('-', code[5]) << code;
        EXPECT_TRUE(RecoveryCodes::looksLikeCode(code)) << code;
        EXPECT_EQ(RecoveryCodes::digest(code), set.digests[each]);
        EXPECT_EQ(std::string::npos, set.digests[each].find(code.substr(0, 5)));
        EXPECT_TRUE(seen.insert(code).second) << code;
    }
    // The record's form reads back as it was, and is a list isList takes.
    const std::string joined = RecoveryCodes::joined(set.digests);
    EXPECT_TRUE(RecoveryCodes::isList(joined));
    EXPECT_EQ(set.digests, RecoveryCodes::split(joined));
    EXPECT_TRUE(RecoveryCodes::isList(""));
    EXPECT_TRUE(RecoveryCodes::split("").empty());
    for (const std::string& bad : std::vector<std::string>{"abc", "abcde-fghij", ",", std::string(64, 'g'),
                                                             set.digests[0] + ","})
        EXPECT_FALSE(RecoveryCodes::isList(bad)) << bad;
}

// A code is taken once from the list that holds it; any other is not.
TEST(RecoveryCodesTest, SpendsARightCodeOnce)
{
    const Made mine = made();
    const Made others = made();
    const std::string first = mine.codes[0];
    std::string upperNoDash = first.substr(0, 5) + first.substr(6);
    for (char& c : upperNoDash) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);

    struct Case {
        const char* what;
        std::string given;
        bool taken;
    };
    std::vector<std::string> held = mine.digests;
    const std::vector<Case> cases = {
        {"the right code", mine.codes[0], true},
        {"the same code again", mine.codes[0], false},
        {"another right code, in capitals and without its dash", mine.codes[1].substr(0, 5) + " " +
                                                                     mine.codes[1].substr(6), true},
        {"a spent code written otherwise", upperNoDash, false},
        {"a wrong code", "aaaaa-aaaaa", false},
        {"a code of another account", others.codes[0], false},
        {"a six-digit code", "123456", false},
        {"nothing", "", false},
    };
    std::size_t left = held.size();
    for (const Case& each : cases) {
        EXPECT_EQ(each.taken, RecoveryCodes::spend(held, each.given)) << each.what;
        if (each.taken) --left;
        EXPECT_EQ(left, held.size()) << each.what;
    }
    // The codes not given are all still there, in their order.
    EXPECT_EQ(std::vector<std::string>(mine.digests.begin() + 2, mine.digests.end()), held);
    EXPECT_FALSE(RecoveryCodes::looksLikeCode("123456"));
    EXPECT_FALSE(RecoveryCodes::looksLikeCode("abcde-fghi1"));
}

class RecoveryCodesRecordTest : public records_test::TempFolderTest {};

// The digests travel in the account's record; an account of an older file,
// without the element, reads as one with no codes, and none is taken.
TEST_F(RecoveryCodesRecordTest, AccountKeepsDigestsAndOldFileHasNone)
{
    const Made set = made();
    DataAccountList list;
    DataAccount account;
    account.setName("holder");
    account.setId(1);
    account.limits().totpSecret = "JBSWY3DPEHPK3PXP";
    account.limits().totpRecovery = RecoveryCodes::joined(set.digests);
    list.addLoaded(account);
    list.setMaxId(1);
    ASSERT_TRUE(AccessAccount().write(path("account.xml"), list));
    const std::string file = readRaw("account.xml");
    for (const std::string& code : set.codes) EXPECT_EQ(std::string::npos, file.find(code)) << code;

    DataAccountList read;
    AccessAccount reader;
    reader.read(path("account.xml"), read);
    ASSERT_EQ(XmlReadState::LOADED, reader.getReadState());
    std::vector<std::string> held = RecoveryCodes::split(read.findByName("holder").getLimits().totpRecovery);
    EXPECT_EQ(set.digests, held);
    EXPECT_TRUE(RecoveryCodes::spend(held, set.codes[3]));

    // The same file as an older program wrote it: no totpRecovery element.
    std::string older = file;
    const std::size_t start = older.find("<totpRecovery>");
    ASSERT_NE(std::string::npos, start);
    older.erase(start, older.find("</totpRecovery>") + std::string("</totpRecovery>").size() - start);
    writeRaw("old.xml", older);
    DataAccountList oldList;
    AccessAccount oldReader;
    oldReader.read(path("old.xml"), oldList);
    ASSERT_EQ(XmlReadState::LOADED, oldReader.getReadState());
    const DataAccount oldAccount = oldList.findByName("holder");
    EXPECT_EQ("JBSWY3DPEHPK3PXP", oldAccount.getLimits().totpSecret);
    EXPECT_EQ("", oldAccount.getLimits().totpRecovery);
    std::vector<std::string> none = RecoveryCodes::split(oldAccount.getLimits().totpRecovery);
    EXPECT_FALSE(RecoveryCodes::spend(none, set.codes[0]));
}
