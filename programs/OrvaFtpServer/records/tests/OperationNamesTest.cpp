// The operations' names people write: English or the window's Japanese,
// in --allow and --deny, in folder rules of the window, the admin command
// and account.xml; kept in English.
#include <gtest/gtest.h>

#include "../AccountFields.h"
#include "../OperationNames.h"
#include "../SettingChecks.h"
#include "orva3/session/SessionPolicy.h"

using orva3::session::SessionPolicy;

namespace {

constexpr int LIST = SessionPolicy::OP_LIST;
constexpr int DOWNLOAD = SessionPolicy::OP_DOWNLOAD;
constexpr int UPLOAD = SessionPolicy::OP_UPLOAD;

TEST(OperationNames, EnglishAndTheWindowsNamesAreTheSameOperations)
{
    // Names may be parted by a comma, a full-width comma or the Japanese mark, with plain or
    // full-width spaces around them. A semicolon, a shortened name or a space inside a name is
    // refused. Empty text is read as no operations.
    const struct {
        const char* text;
        bool read;
        int operations;
    } cases[] = {
        {"upload,list", true, UPLOAD | LIST},
        {"アップロード,一覧", true, UPLOAD | LIST},
        {"アップロード、一覧", true, UPLOAD | LIST},
        {" アップロード ，　一覧　", true, UPLOAD | LIST},
        {"Upload, LIST", true, UPLOAD | LIST},
        {"追記・再開,フォルダ作成,フォルダ削除,名前変更,削除,上書き,ダウンロード", true,
         SessionPolicy::ALL_OPERATIONS & ~(UPLOAD | LIST)},
        {"なし", true, 0},
        {"none", true, 0},
        {"", true, 0},
        {"アップ", false, 0},
        {"upload;list", false, 0},
        {"フォルダ 作成", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at -1, which no accepted text gives, so a refused text can be seen to leave the
        // result untouched.
        int operations = -1;
        EXPECT_EQ(OperationNames::parse(c.text, operations), c.read) << c.text;
        if (c.read) EXPECT_EQ(operations, c.operations) << c.text;
        else EXPECT_EQ(operations, -1) << c.text;
    }
    // Walks the operations bit by bit up to OP_RMDIR; an operation with a higher bit would not be
    // visited here.
    for (int bit = 1; bit <= SessionPolicy::OP_RMDIR; bit <<= 1) {
        int operations = 0;
        EXPECT_TRUE(OperationNames::parse(OperationNames::shown(bit), operations)) << bit;
        EXPECT_EQ(operations, bit);
        EXPECT_TRUE(OperationNames::isName(OperationNames::shown(bit)));
        EXPECT_TRUE(OperationNames::isName(SessionPolicy::name(bit)));
    }
    // isName takes a single name: a list is refused, and so is empty text, although parse accepts
    // both kinds.
    EXPECT_FALSE(OperationNames::isName("一覧、削除"));
    EXPECT_FALSE(OperationNames::isName(""));
    EXPECT_EQ(OperationNames::shownList(UPLOAD | LIST), "一覧、アップロード");
    EXPECT_EQ(OperationNames::shownList(0), "なし");
}

TEST(OperationNames, AFolderRuleTakesEitherNamesAndIsKeptInEnglish)
{
    SessionPolicy::FolderRule rule;
    ASSERT_TRUE(OperationNames::parseRule("/inbox=アップロード,一覧", rule));
    EXPECT_EQ(rule.path, "/inbox");
    EXPECT_EQ(rule.allowed, UPLOAD | LIST);
    ASSERT_TRUE(OperationNames::parseRule("　/受信/箱 = なし", rule));
    EXPECT_EQ(rule.path, "/受信/箱");
    EXPECT_EQ(rule.allowed, 0);
    // Refused in turn: no equals sign, a path with "..", an unknown name, a control character. The
    // last literal is split because "b" is a hex digit and would otherwise join the \x7F escape.
    for (const char* refused : {"/inbox", "/a/../b=一覧", "/inbox=アップ", "/in\x7F" "box=一覧"})
        EXPECT_FALSE(OperationNames::parseRule(refused, rule)) << refused;

    EXPECT_TRUE(SettingChecks::isFolderRules("/inbox=アップロード、一覧\n\n/pub=none"));
    // One bad line refuses the whole text, even after a good one.
    EXPECT_FALSE(SettingChecks::isFolderRules("/inbox=アップロード\n/pub=だめ"));
    // What the server reads already stays as it was written; a rule in the
    // window's names is written in English; a line that is no rule stays.
    EXPECT_EQ(OperationNames::keptRules("/inbox=upload, list\n/out=ダウンロード、一覧\nbroken"),
              "/inbox=upload, list\n/out=list, download\nbroken");
    DataAccount account;
    // Setting the field rewrites the rule: upload and list typed in Japanese are kept as "list,
    // upload", in the operations' own order and not as typed.
    AccountFields::folderRules().set(account, "/inbox=アップロード,一覧");
    EXPECT_EQ(account.getLimits().folderRules, "/inbox=list, upload");
    ASSERT_EQ(SessionPolicy::readRules(account.getLimits().folderRules).size(), 1u);
}

TEST(OperationNames, TheRefusalNamesTheWordsARuleTakes)
{
    const std::string refusal = AccountFields::folderRules().row.pageRefusal;
    // The refusal must hold both names of each operation, so one added up to OP_RMDIR without a
    // change to that text fails here.
    for (int bit = 1; bit <= SessionPolicy::OP_RMDIR; bit <<= 1) {
        EXPECT_NE(refusal.find(OperationNames::shown(bit)), std::string::npos) << bit;
        EXPECT_NE(refusal.find(SessionPolicy::name(bit)), std::string::npos) << bit;
    }
    EXPECT_EQ(OperationNames::acceptedEnglish(),
              "list, download, upload, overwrite, append, delete, rename, mkdir, rmdir, none");
}

}  // namespace
