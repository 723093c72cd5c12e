// The account dialog on its own: the OK checks of both modes against the
// page's working copy, the anonymous name, the stored password, and the
// ways it ends (only OK writes the caller's record back).
#include <algorithm>

#include "../../records/CommandId.h"
#include "../DialogAccount.h"
#include "../DialogFolderRule.h"
#include "../../records/AccountFields.h"
#include "../../records/AccountPassword.h"
#include "../../records/DataLock.h"
#include "../../records/ObjectStoreSettings.h"
#include "../../services/ProgramGlobals.h"
#include "PageDriver.h"
#include "orva3/convert/HashSha256.h"

using namespace CommandId;
using namespace pagetest;

namespace {

const std::string CAPTION = programTitle + "　－ユーザ情報－";
const std::string RULE_CAPTION = programTitle + "　－フォルダ規則－";

DataAccount named(const std::string& name)
{
    DataAccount made;
    made.setName(name);
    made.setStatus(1);
    made.setPassword(DialogAccount::encodePassword(name + "-pw"));
    return made;
}

struct DialogAccountTest : RecordTest {
    DataAccountList list;
    MessageBoxes boxes;
    DialogAccount dialog{nullptr};
    std::future<int> running;
    HWND window = nullptr;

    void fill(std::initializer_list<const char*> names)
    {
        int id = 0;
        for (const char* name : names) {
            DataAccount each = named(name);
            list.add(each, id);
        }
    }

    // Opens the dialog for record, which must outlive the run.
    void open(DataAccount& record)
    {
        dialog.setAccountList(&list);
        running = std::async(std::launch::async, [this, &record] { return dialog.doModal(nullptr, record); });
        window = waitForDialog(CAPTION);
        ASSERT_NE(nullptr, window);
    }

    HWND item(int id) { return childById(window, id); }

    static std::string textOf(HWND control)
    {
        char text[256] = {};
        GetWindowTextA(control, text, sizeof text);
        return text;
    }

    // OK when it should be accepted: the dialog's answer.
    int pressOk()
    {
        win32::testing::clickButton(item(ID_OK));
        return running.get();
    }

    // OK when it should be refused: true when the dialog stayed open (it is
    // then cancelled).
    bool pressOkStaysOpen()
    {
        win32::testing::clickButton(item(ID_OK));
        const bool open = running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
        if (open) win32::testing::clickButton(item(ID_CANCEL));
        running.get();
        return open;
    }

    void TearDown() override
    {
        if (running.valid()) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            running.get();
        }
        RecordTest::TearDown();
    }
};

struct CheckCase {
    const char* what;
    bool change;           // change bob (id 2) instead of adding
    bool anonymousExists;  // the list holds "anonymous" (id 3)
    const char* name;
    const char* password;  // add mode only
    const char* message;   // empty: accepted
    const char* stored;    // the name stored when accepted
};

const CheckCase CHECKS[] = {
    {"empty name", false, false, "", "pw", "ユーザ名は必須です。", ""},
    {"empty name on change", true, false, "", "", "ユーザ名は必須です。", ""},
    {"anonymous in any case while it exists", false, true, "AnonyMous", "", "匿名ユーザ名は既に存在します。", ""},
    {"anonymous needs no password", false, false, "ANONYMOUS", "", "", "anonymous"},
    {"password required", false, false, "dave", "", "パスワードは必須です。", ""},
    {"name exists", false, false, "alice", "pw", "該当のユーザ名は既に存在します。", ""},
    {"case makes another name", false, false, "Alice", "pw", "", "Alice"},
    {"blanks are kept, a blank password too", false, false, " dave ", " ", "", " dave "},
    {"change keeps its own name", true, false, "bob", "", "", "bob"},
    {"change to another account's name", true, false, "alice", "", "変更後のユーザ名は既に存在します。", ""},
    {"change to anonymous held by another", true, true, "Anonymous", "", "匿名ユーザが既に存在するため変更できません。",
     ""},
    {"change to anonymous while free", true, false, "Anonymous", "", "", "anonymous"},
    {"a control character in the name", false, false, "\x7F" "bob", "pw",
     "「ユーザ名」に制御文字 (タブ、DEL など) は使えません。", ""},
    {"a control character in the password", false, false, "bob", "p\tw",
     "「パスワード」に制御文字 (タブ、DEL など) は使えません。", ""},
};

TEST_F(DialogAccountTest, OkChecksTheNameAgainstTheListInBothModes)
{
    for (const CheckCase& check : CHECKS) {
        SCOPED_TRACE(check.what);
        list.clear();
        fill({"alice", "bob"});
        if (check.anonymousExists) fill({"anonymous"});
        DataAccount record = check.change ? list.findByName("bob") : DataAccount();
        const DataAccount given = record;
        open(record);
        setText(item(ID_USER_BOX), check.name);
        if (!check.change) setText(item(ID_PASSWORD_BOX), check.password);
        if (*check.message != '\0') {
            EXPECT_TRUE(pressOkStaysOpen());
            const std::vector<ShownBox> shown = boxes.taken();
            ASSERT_EQ(1u, shown.size());
            EXPECT_EQ(check.message, shown[0].text);
            EXPECT_EQ(programTitle + "　－ユーザ設定－", shown[0].caption);
            EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), shown[0].type);
            EXPECT_EQ(given.getName(), record.getName());
            continue;
        }
        EXPECT_EQ(IDOK, pressOk());
        EXPECT_TRUE(boxes.taken().empty());
        EXPECT_EQ(check.stored, record.getName());
        if (check.change) {
            // The stored password stays as it was.
            EXPECT_EQ(given.getPassword().getStored(), record.getPassword().getStored());
        } else {
            EXPECT_EQ(AccountPassword::RIGHT, AccountPassword::check(record.getPassword(), check.password));
        }
    }
}

TEST_F(DialogAccountTest, ChangeModeShowsNoPasswordAndReturnsFieldsWithoutControlsUntouched)
{
    fill({"alice"});
    DataAccount record = list.findByName("alice");
    record.setPermission(7);
    record.setFailCount(4);
    record.setUserDir("/home");
    record.setRemaker("old");
    const DataAccount given = record;
    open(record);
    EXPECT_EQ(nullptr, item(ID_PASSWORD_BOX));
    EXPECT_EQ(nullptr, item(ID_PASSWORD_LABEL));
    EXPECT_EQ("/home", win32::testing::windowText(item(ID_USER_DIR_BOX)));
    setText(item(ID_REMARK_BOX), "新しい備考");
    setText(item(ID_LOGIN_DIR_BOX), "");
    win32::testing::selectComboItem(item(ID_STATUS_COMBO), 0);
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ("新しい備考", record.getRemaker());
    EXPECT_EQ("", record.getLoginDir());
    EXPECT_EQ(0, record.getStatus());
    EXPECT_EQ(given.getId(), record.getId());
    EXPECT_EQ(7, record.getPermission());
    EXPECT_EQ(4, record.getFailCount());
    EXPECT_EQ(given.getPassword().getStored(), record.getPassword().getStored());
}

TEST_F(DialogAccountTest, AnAnonymousNameStoredInUpperCaseIsShownAndStoredInLowerCase)
{
    fill({"ANONYMOUS"});
    DataAccount record = list.findByName("ANONYMOUS");
    open(record);
    EXPECT_EQ("anonymous", win32::testing::windowText(item(ID_USER_BOX)));
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ("anonymous", record.getName());
}

TEST_F(DialogAccountTest, ANewAccountOpensWithItsStatusSelected)
{
    DataAccount record;
    record.setStatus(1);
    open(record);
    EXPECT_EQ("有効", win32::testing::windowText(item(ID_STATUS_COMBO)));
    EXPECT_EQ("", win32::testing::windowText(item(ID_PASSWORD_BOX)));
    EXPECT_EQ(static_cast<LONG_PTR>(ES_PASSWORD), GetWindowLongPtrA(item(ID_PASSWORD_BOX), GWL_STYLE) & ES_PASSWORD);
    setText(item(ID_USER_BOX), "dave");
    setText(item(ID_PASSWORD_BOX), "pw");
    win32::testing::selectComboItem(item(ID_STATUS_COMBO), 0);
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ(0, record.getStatus());
}

TEST_F(DialogAccountTest, EnterRunsTheChecksEscapeAndTheCloseBoxCancel)
{
    fill({"alice"});
    DataAccount record = list.findByName("alice");
    const std::string before = record.getName();

    open(record);
    setText(item(ID_USER_BOX), "changed");
    PostMessageA(item(ID_USER_BOX), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(0, running.get());
    EXPECT_EQ(before, record.getName());

    open(record);
    setText(item(ID_USER_BOX), "changed");
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, running.get());
    EXPECT_EQ(before, record.getName());

    open(record);
    setText(item(ID_USER_BOX), "entered");
    PostMessageA(item(ID_USER_BOX), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(IDOK, running.get());
    EXPECT_EQ("entered", record.getName());
}

TEST_F(DialogAccountTest, ClicksOnTheLabelsThatCarryOkAndCancelDoNothing)
{
    fill({"alice"});
    DataAccount record = list.findByName("alice");
    open(record);
    setText(item(ID_USER_BOX), "");  // would fail the checks with a message
    for (int id : {ID_HEADER, ID_STATUS_LABEL}) {
        SendMessageA(item(id), WM_LBUTTONDOWN, 0, 0);
        SendMessageA(item(id), WM_LBUTTONUP, 0, 0);
    }
    EXPECT_TRUE(IsWindow(window));
    EXPECT_NE(std::future_status::ready, running.wait_for(std::chrono::milliseconds(100)));
    EXPECT_TRUE(boxes.taken().empty());
    setText(item(ID_USER_BOX), "alice");
    EXPECT_EQ(IDOK, pressOk());
}

}  // namespace

namespace {

bool checked(HWND box)
{
    return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

}  // namespace

TEST_F(DialogAccountTest, TheLimitsTabShowsTheAccountsPolicyAndStoresItsChanges)
{
    fill({"alice"});
    DataAccount record = list.findByName("alice");
    record.setPermission(32 | 64);  // delete, rename
    record.limits().folderRules = "/inbox=upload, list\n/pub=download";
    record.limits().downloadLimit = 100;
    record.limits().quotaBytes = 2LL * 1024 * 1024;
    record.limits().expires = "2030-01-31";
    record.limits().requireTls = true;
    open(record);
    // The first tab is the one shown: the limits lie hidden behind it.
    EXPECT_TRUE(IsWindowVisible(item(ID_USER_BOX)));
    EXPECT_FALSE(IsWindowVisible(item(ID_QUOTA_BYTES_BOX)));
    EXPECT_TRUE(checked(item(ID_OPERATION_FIRST)));        // list
    EXPECT_FALSE(checked(item(ID_OPERATION_FIRST + 5)));   // delete
    EXPECT_FALSE(checked(item(ID_OPERATION_FIRST + 6)));   // rename
    // The folder rules in a list, each rule's operations in the ticks' names.
    const HWND rules = item(ID_FOLDER_RULES_BOX);
    ASSERT_EQ(2, rowCount(rules));
    EXPECT_EQ((std::vector<std::string>{"/inbox", "一覧、アップロード"}), rowCells(rules, 0, 2));
    EXPECT_EQ((std::vector<std::string>{"/pub", "ダウンロード"}), rowCells(rules, 1, 2));
    EXPECT_EQ("100", win32::testing::windowText(item(ID_ACCOUNT_DOWNLOAD_BOX)));
    EXPECT_EQ("2", win32::testing::windowText(item(ID_QUOTA_BYTES_BOX)));
    EXPECT_EQ("2030-01-31", win32::testing::windowText(item(ID_EXPIRES_BOX)));
    EXPECT_TRUE(checked(item(ID_REQUIRE_TLS)));

    win32::testing::clickButton(item(ID_OPERATION_FIRST + 5));  // delete allowed again
    win32::testing::clickButton(item(ID_OPERATION_FIRST + 7));  // mkdir denied
    setText(item(ID_MAX_SESSIONS_BOX), "3");
    setText(item(ID_ALLOW_FROM_BOX), "10.0.0.0/8 ,2001:db8::/32");
    // The first rule changed in its dialog (一覧 no longer allowed there),
    // the second deleted by the Delete key after the question.
    selectRows(rules, {0});
    clickLater(item(ID_FOLDER_RULE_CHANGE));
    const HWND rule = waitForDialog(RULE_CAPTION);
    ASSERT_NE(nullptr, rule);
    EXPECT_EQ("/inbox", win32::testing::windowText(childById(rule, ID_RULE_FOLDER_BOX)));
    EXPECT_EQ("/inbox=一覧,アップロード", win32::testing::windowText(childById(rule, ID_RULE_TEXT_BOX)));
    win32::testing::clickButton(childById(rule, ID_OPERATION_FIRST));
    EXPECT_EQ("/inbox=アップロード", win32::testing::windowText(childById(rule, ID_RULE_TEXT_BOX)));
    win32::testing::clickButton(childById(rule, ID_OK));
    ASSERT_TRUE(waitGone(rule));
    EXPECT_EQ((std::vector<std::string>{"/inbox", "アップロード"}), rowCells(rules, 0, 2));
    selectRows(rules, {1});
    boxes.answerWith(IDNO);
    SendMessageA(rules, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(2, rowCount(rules)) << "いいえ keeps the rule";
    boxes.answerWith(IDYES);
    SendMessageA(rules, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(1, rowCount(rules));
    const std::vector<ShownBox> asked = boxes.taken();
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("本当に削除してもよろしいですか？", asked[1].text);
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ(64 | 128, record.getPermission());
    EXPECT_EQ("/inbox=upload", record.getLimits().folderRules);
    EXPECT_EQ(3, record.getLimits().maxSessions);
    EXPECT_EQ("10.0.0.0/8, 2001:db8::/32", record.getLimits().allowFrom);
    EXPECT_EQ(100, record.getLimits().downloadLimit);
    EXPECT_EQ(2LL * 1024 * 1024, record.getLimits().quotaBytes);
    EXPECT_TRUE(record.getLimits().requireTls);
}

struct LimitRefusal {
    int control;
    const char* text;
    const char* message;
};

const LimitRefusal LIMIT_REFUSALS[] = {
    {ID_QUOTA_BYTES_BOX, "12a", "容量制限は 0 以上の数値 (MB) で指定して下さい。"},
    {ID_ACCOUNT_DOWNLOAD_BOX, "2000000", "ダウンロードの速度制限は 0～1048576 の数値で指定して下さい。"},
    {ID_ALLOW_FROM_BOX, "10.0.0.1/8",
     "接続元アドレスは IPv4 / IPv6 のアドレスかプレフィックスをカンマで区切って指定して下さい。"},
    {ID_EXPIRES_BOX, "2030-02-30", "有効期限は YYYY-MM-DD の形で指定して下さい。"},
    {ID_MAX_SESSIONS_BOX, "3\x7F", "「同時セッション数」に制御文字 (タブ、DEL など) は使えません。"},
    {ID_ALLOW_FROM_BOX, "10.0.0.0/8\t", "「接続元アドレス」に制御文字 (タブ、DEL など) は使えません。"},
};

TEST_F(DialogAccountTest, OkRefusesALimitItsRowRefusesAndKeepsTheRecord)
{
    fill({"alice"});
    for (const LimitRefusal& refusal : LIMIT_REFUSALS) {
        SCOPED_TRACE(refusal.text);
        DataAccount record = list.findByName("alice");
        open(record);
        setText(item(refusal.control), refusal.text);
        EXPECT_TRUE(pressOkStaysOpen());
        const std::vector<ShownBox> shown = boxes.taken();
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(refusal.message, shown[0].text);
        EXPECT_EQ(AccountLimits(), record.getLimits());
    }
}

TEST_F(DialogAccountTest, ANewAnonymousAccountMayOnlyListAndDownload)
{
    DataAccount record;
    record.setStatus(1);
    open(record);
    setText(item(ID_USER_BOX), "anonymous");
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ(511 & ~(1 | 2), record.getPermission());
}

namespace {

// A rule line the records cannot read (a hand-edited file) shows marked in
// the list and is refused at OK, selected, until it is mended or deleted;
// the refusal names the words a rule takes.
TEST_F(DialogAccountTest, OkRefusesAFolderRuleTheRecordsCannotRead)
{
    fill({"alice"});
    for (const char* unreadable : {"/inbox=fly", "/../up=list"}) {
        SCOPED_TRACE(unreadable);
        DataAccount record = list.findByName("alice");
        record.limits().folderRules = std::string("/pub=download\n") + unreadable;
        const AccountLimits before = record.getLimits();
        open(record);
        const HWND rules = item(ID_FOLDER_RULES_BOX);
        ASSERT_EQ(2, rowCount(rules));
        EXPECT_EQ((std::vector<std::string>{unreadable, "（規則として読めません）"}), rowCells(rules, 1, 2));
        EXPECT_TRUE(pressOkStaysOpen());
        const std::vector<ShownBox> shown = boxes.taken();
        ASSERT_EQ(1u, shown.size());
        EXPECT_NE(std::string::npos, shown[0].text.find("アップロード、上書き、追記・再開")) << shown[0].text;
        EXPECT_NE(std::string::npos, shown[0].text.find("upload, overwrite, append")) << shown[0].text;
        EXPECT_EQ(before, record.getLimits());
    }
}

// The rule dialog's text form takes the window's names and the English
// ones, moves the folder and the ticks with it, and OK refuses a text that
// is no rule; what the records keep is English.
TEST_F(DialogAccountTest, TheRuleDialogsTextFormTakesEitherNamesAndSetsTheTicks)
{
    fill({"alice"});
    DataAccount record = list.findByName("alice");
    open(record);
    clickLater(item(ID_FOLDER_RULE_ADD));
    const HWND rule = waitForDialog(RULE_CAPTION);
    ASSERT_NE(nullptr, rule);
    const HWND text = childById(rule, ID_RULE_TEXT_BOX);
    setText(text, "/out=ダウンロード、一覧");
    EXPECT_EQ("/out", win32::testing::windowText(childById(rule, ID_RULE_FOLDER_BOX)));
    for (int index = 0; index < 9; ++index)
        EXPECT_EQ(index < 2, checked(childById(rule, ID_OPERATION_FIRST + index))) << index;
    setText(text, "/out=download, Upload");
    EXPECT_TRUE(checked(childById(rule, ID_OPERATION_FIRST + 2)));
    EXPECT_FALSE(checked(childById(rule, ID_OPERATION_FIRST)));
    setText(text, "/out=アップ");
    win32::testing::clickButton(childById(rule, ID_OK));
    const std::vector<ShownBox> refused = boxes.taken();
    ASSERT_EQ(1u, refused.size());
    EXPECT_EQ(AccountFields::folderRules().row.pageRefusal, refused[0].text);
    ASSERT_TRUE(IsWindow(rule));
    setText(text, "/out=一覧,ダウンロード");
    win32::testing::clickButton(childById(rule, ID_OK));
    ASSERT_TRUE(waitGone(rule));
    const HWND rules = item(ID_FOLDER_RULES_BOX);
    ASSERT_EQ(1, rowCount(rules));
    EXPECT_EQ((std::vector<std::string>{"/out", "一覧、ダウンロード"}), rowCells(rules, 0, 2));
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ("/out=list, download", record.getLimits().folderRules);
}

// A folder the browser gives, as the rule's folder below the home.
TEST(DialogFolderRule, AChosenFolderIsNamedBelowTheHome)
{
    const std::string home = "C:\\srv\\ftp\\alice";
    const struct {
        const char* chosen;
        const char* below;
    } cases[] = {
        {"C:\\srv\\ftp\\alice\\inbox", "/inbox"},
        {"C:\\srv\\ftp\\alice\\in\\deep", "/in/deep"},
        {"C:\\srv\\ftp\\alice", "/"},
        {"C:\\srv\\ftp\\alice\\表示", "/表示"},  // 表's second byte is a backslash's
        {"C:\\srv\\ftp\\alicex", ""},
        {"C:\\srv\\ftp\\bob", ""},
        {"C:\\srv\\ftp", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DialogFolderRule::folderBelow(home, c.chosen), c.below) << c.chosen;
    EXPECT_EQ(DialogFolderRule::folderBelow("", "C:\\srv"), "");
}

}  // namespace

namespace {

// Two public keys (not secrets) and their fingerprints as ssh-keygen -l
// shows them.
const char* const LAPTOP_KEY = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGxvaLl+kmwvEzhbIZJEV2tj/8KA7IcG8cIsRJN5I+N4 laptop";
const char* const LAPTOP_PRINT = "SHA256:WODx/jXV7lLaACx0FcNeauReitmW5TzMYGPw0CScT0o";
const char* const CI_KEY =
    "ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBMgLRpSkSACdXkUhfw8VodpsteNSB5Ts+Sb6"
    "erceqMtQ/B5XBm2nIfHwh/iZ+9g5DEPJhH3b+RgaC042uN/8zGk= ci";
const char* const CI_PRINT = "SHA256:tqB1XIr/U4si0RevJRTlP9Xi0KePMz32G6zKpxy+lCo";

struct DialogAccountKeysTest : DialogAccountTest {
    // A public key file of the test's own, its path as Linux writes it.
    std::string keyFile(const std::string& text)
    {
        const std::string path = ::testing::TempDir() + "orva-dialog-key.pub";
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fputs(text.c_str(), file);
        std::fclose(file);
        return path;
    }

    // The key box's text added by 追加: the message a refusal showed ("" none).
    std::string add(const std::string& text)
    {
        setText(item(ID_SSH_KEY_BOX), text);
        win32::testing::clickButton(item(ID_SSH_KEY_ADD));
        const auto shown = boxes.taken();
        return shown.empty() ? std::string() : shown[0].text;
    }
};

TEST_F(DialogAccountKeysTest, KeysAreAddedFromAFileOrALineOnceEachAndKeptWithTheMethodsAtOk)
{
    fill({"alice"});
    DataAccount record = list.findByName("alice");
    open(record);
    const HWND keys = item(ID_SSH_KEY_LIST);
    EXPECT_EQ(0, rowCount(keys));
    EXPECT_TRUE(checked(item(ID_SSH_METHOD_BOTH)));
    EXPECT_EQ("", add(keyFile(std::string(LAPTOP_KEY) + "\n")));
    EXPECT_EQ("", win32::testing::windowText(item(ID_SSH_KEY_BOX))) << "an added key leaves the box empty";
    EXPECT_EQ("", add(std::string("  ") + CI_KEY + " "));
    // A key held already is not listed twice; it is selected.
    EXPECT_EQ("", add(LAPTOP_KEY));
    ASSERT_EQ(2, rowCount(keys));
    EXPECT_EQ((std::vector<std::string>{LAPTOP_PRINT, "ssh-ed25519", "laptop"}), rowCells(keys, 0, 3));
    EXPECT_EQ((std::vector<std::string>{CI_PRINT, "ecdsa-sha2-nistp256", "ci"}), rowCells(keys, 1, 3));
    win32::testing::clickButton(item(ID_SSH_METHOD_KEY));
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ(std::string(LAPTOP_KEY) + "\n" + CI_KEY + "\n", record.getLimits().sshKeys);
    EXPECT_EQ("publickey", record.getLimits().sshMethods);
}

// The steps list offers the row's choices in order, shows the account's,
// and keeps the one chosen at OK; steps none of the choices are (a file
// edited by hand) are shown as none chosen and kept while none is.
TEST_F(DialogAccountKeysTest, TheStepsListShowsTheAccountsStepsAndKeepsTheOneChosenAtOk)
{
    fill({"alice"});
    DataAccount record = list.findByName("alice");
    open(record);
    const HWND steps = item(ID_SSH_STEPS_BOX);
    ASSERT_EQ(4, static_cast<int>(SendMessageA(steps, CB_GETCOUNT, 0, 0)));
    EXPECT_EQ("なし（いずれか一つの方式）", win32::testing::windowText(steps));
    EXPECT_EQ("SFTP の二段階認証：", win32::testing::windowText(item(ID_SSH_STEPS_LABEL)));
    const struct {
        int index;
        const char* shown;
        const char* kept;
    } choices[] = {
        {1, "公開鍵の後にパスワード", "publickey,password"},
        {2, "公開鍵の後に確認コード", "publickey,keyboard-interactive"},
        {3, "パスワードの後に確認コード", "password,keyboard-interactive"},
        {0, "なし（いずれか一つの方式）", ""},
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.kept);
        win32::testing::selectComboItem(item(ID_SSH_STEPS_BOX), choice.index);
        ASSERT_EQ(IDOK, pressOk());
        EXPECT_EQ(choice.kept, record.getLimits().sshSteps);
        open(record);
        EXPECT_EQ(choice.shown, win32::testing::windowText(item(ID_SSH_STEPS_BOX)));
    }
    ASSERT_EQ(IDOK, pressOk());

    record.limits().sshSteps = "password,publickey";
    open(record);
    EXPECT_EQ(CB_ERR, SendMessageA(item(ID_SSH_STEPS_BOX), CB_GETCURSEL, 0, 0));
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ("password,publickey", record.getLimits().sshSteps);
}

struct KeyRefusal {
    const char* what;
    const char* text;  // "FILE": a file that is not there
    const char* message;
};

const KeyRefusal KEY_REFUSALS[] = {
    {"empty", "  ", "公開鍵ファイルのパス、または公開鍵の行を入力して下さい。"},
    {"no file", "FILE", "公開鍵ファイルを読み込めません。"},
    {"no key", "ssh-ed25519 AAAA", "公開鍵として使用できません"},
    {"a private key's first line", "-----BEGIN OPENSSH PRIVATE KEY-----", "公開鍵として使用できません"},
    {"a tab", "ssh-ed25519\tAAAA", "制御文字"},
};

TEST_F(DialogAccountKeysTest, WhatIsNoPublicKeyIsRefusedAtTheBoxAndTheKeysStayAsTheyWere)
{
    fill({"alice"});
    DataAccount record = list.findByName("alice");
    record.limits().sshKeys = std::string(CI_KEY) + "\n";
    const DataAccount given = record;
    open(record);
    for (const KeyRefusal& refusal : KEY_REFUSALS) {
        SCOPED_TRACE(refusal.what);
        const std::string text = std::string(refusal.text) == "FILE" ? ::testing::TempDir() + "no-such.pub"
                                                                     : std::string(refusal.text);
        EXPECT_NE(std::string::npos, add(text).find(refusal.message));
        EXPECT_EQ(1, rowCount(item(ID_SSH_KEY_LIST)));
    }
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ(given.getLimits(), record.getLimits());
}

TEST_F(DialogAccountKeysTest, TheSelectedKeyIsRemovedAfterTheQuestionAndUnreadLinesStayUntilKeysAreEdited)
{
    fill({"alice"});
    DataAccount record = list.findByName("alice");
    record.limits().sshKeys = std::string(LAPTOP_KEY) + "\n" + CI_KEY + "\n";
    record.limits().sshMethods = "password";
    open(record);
    const HWND keys = item(ID_SSH_KEY_LIST);
    ASSERT_EQ(2, rowCount(keys));
    EXPECT_TRUE(checked(item(ID_SSH_METHOD_PASSWORD)));
    // 削除 with nothing selected asks nothing.
    win32::testing::clickButton(item(ID_SSH_KEY_REMOVE));
    EXPECT_TRUE(boxes.taken().empty());
    selectRows(keys, {0});
    boxes.answerWith(IDNO);
    win32::testing::clickButton(item(ID_SSH_KEY_REMOVE));
    EXPECT_EQ(2, rowCount(keys)) << "いいえ keeps the key";
    boxes.answerWith(IDYES);
    win32::testing::clickButton(item(ID_SSH_KEY_REMOVE));
    ASSERT_EQ(1, rowCount(keys));
    EXPECT_EQ(CI_PRINT, rowCells(keys, 0, 1)[0]);
    const auto asked = boxes.taken();
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("本当に削除してもよろしいですか？", asked[1].text);
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ(std::string(CI_KEY) + "\n", record.getLimits().sshKeys);
    EXPECT_EQ("password", record.getLimits().sshMethods);

    // A line this reading does not take is kept by an OK that edits no key.
    record.limits().sshKeys = std::string(CI_KEY) + "\nssh-dss AAAA old\n";
    const std::string unread = record.getLimits().sshKeys;
    open(record);
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ(unread, record.getLimits().sshKeys);
}

}  // namespace

TEST_F(DialogAccountKeysTest, EnterInTheKeyBoxAddsTheKeyAndDeleteOnTheListRemovesTheSelectedOne)
{
    fill({"alice"});
    DataAccount record = list.findByName("alice");
    open(record);
    const HWND keys = item(ID_SSH_KEY_LIST);
    const HWND box = item(ID_SSH_KEY_BOX);
    // Enter is the dialog loop's (posted, as a key press is), and what it
    // does is seen once the list or the dialog changes.
    const auto enter = [&](HWND where, int rows) {
        PostMessageA(where, WM_KEYDOWN, VK_RETURN, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (rowCount(keys) != rows && running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < end) {
        }
    };
    SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(box), TRUE);
    setText(box, LAPTOP_KEY);
    enter(box, 1);
    ASSERT_EQ(std::future_status::timeout, running.wait_for(std::chrono::milliseconds(0))) << "the dialog stays";
    ASSERT_EQ(1, rowCount(keys)) << "Enter added the typed key";
    EXPECT_EQ("", win32::testing::windowText(box));
    EXPECT_TRUE(boxes.taken().empty());
    setText(box, CI_KEY);
    enter(box, 2);
    ASSERT_EQ(2, rowCount(keys));

    selectRows(keys, {0});
    boxes.answerWith(IDNO);
    SendMessageA(keys, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(2, rowCount(keys)) << "いいえ keeps the key";
    boxes.answerWith(IDYES);
    SendMessageA(keys, WM_KEYDOWN, VK_DELETE, 0);
    ASSERT_EQ(1, rowCount(keys));
    EXPECT_EQ(CI_PRINT, rowCells(keys, 0, 1)[0]);
    EXPECT_EQ(2u, boxes.taken().size());

    // Enter anywhere else is still OK.
    SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item(ID_USER_BOX)), TRUE);
    PostMessageA(item(ID_USER_BOX), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(IDOK, running.get());
    EXPECT_EQ(std::string(CI_KEY) + "\n", record.getLimits().sshKeys);
}

// The 「アクセス」 tab: groups checked against the server's groups, the
// protocols' boxes as the field (all four: empty), the storage by its row.
struct AccessCase {
    const char* what;
    const char* groups;
    int unchecked;  // bits of the protocol boxes clicked off (FTP 1, FTPS 2, SFTP 4, Web 8)
    const char* storage;
    const char* message;  // empty: accepted
    const char* storedGroups;
    const char* storedProtocols;
    const char* storedStorage;
};

const AccessCase ACCESS[] = {
    {"nothing narrowed", "", 0, "local", "", "", "", ""},
    {"known groups in order, as the records list them", " staff ,web-only", 0, "local", "", "staff, web-only", "", ""},
    {"a group the server does not hold", "staff,nosuch", 0, "local", "グループ「nosuch」は存在しません。", "", "",
     ""},
    {"SFTP alone", "", 1 | 2 | 8, "local", "", "", "sftp", ""},
    {"FTP with TLS and the web", "", 1 | 4, "local", "", "", "ftps, web", ""},
    {"no protocol at all", "", 1 | 2 | 4 | 8, "local", "プロトコルを一つ以上選択して下さい。", "", "", ""},
    {"storage that is no form of it", "", 0, "s3://bucket",
     "ストレージは local、または object:ストア名/プレフィックス（一覧のストア）で指定して下さい。", "",
     "", ""},
};

TEST_F(DialogAccountTest, AccessTabChecksGroupsProtocolsAndStorageAndStoresThem)
{
    {
        DataLock::Guard guard(DataLock::get());
        dataGroupList.clear();
        for (const char* name : {"staff", "web-only"}) {
            DataAccount group;
            group.setName(name);
            int id = 0;
            dataGroupList.add(group, id);
        }
    }
    for (const AccessCase& check : ACCESS) {
        SCOPED_TRACE(check.what);
        list.clear();
        fill({"alice"});
        DataAccount record = list.findByName("alice");
        open(record);
        dialog.showTab(3);
        setText(item(ID_GROUPS_BOX), check.groups);
        setText(item(ID_STORAGE_BOX), check.storage);
        for (int index = 0; index < 4; ++index)
            if ((check.unchecked & (1 << index)) != 0) win32::testing::clickButton(item(ID_PROTOCOL_FIRST + index));
        if (*check.message != '\0') {
            EXPECT_TRUE(pressOkStaysOpen());
            const std::vector<ShownBox> shown = boxes.taken();
            ASSERT_EQ(1u, shown.size());
            EXPECT_EQ(check.message, shown[0].text);
            continue;
        }
        ASSERT_EQ(IDOK, pressOk());
        EXPECT_EQ(check.storedGroups, record.getGroups());
        EXPECT_EQ(check.storedProtocols, record.getLimits().protocols);
        EXPECT_EQ(check.storedStorage, record.getLimits().storage);
    }
    DataLock::Guard guard(DataLock::get());
    dataGroupList.clear();
}

// The storage box offers the local disk and each store the server holds,
// a store only named (no file, no set accepted) not among them; a store
// chosen there takes a prefix typed after it.
TEST_F(DialogAccountTest, StorageBoxOffersLocalAndTheServersStores)
{
    ObjectStoreSettings::keep("offered");
    ObjectStoreSettings::file("unmade");
    fill({"alice"});
    DataAccount record = list.findByName("alice");
    open(record);
    dialog.showTab(3);
    const HWND box = item(ID_STORAGE_BOX);
    std::vector<std::string> offered;
    for (int at = 0; at < static_cast<int>(SendMessageA(box, CB_GETCOUNT, 0, 0)); ++at) {
        char text[128] = {};
        SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
        offered.emplace_back(text);
    }
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ("local", offered.front());
    const auto store = std::find(offered.begin(), offered.end(), "object:offered/");
    ASSERT_NE(offered.end(), store);
    EXPECT_EQ(offered.end(), std::find(offered.begin(), offered.end(), "object:unmade/"));
    EXPECT_EQ("local", textOf(box));

    win32::testing::selectComboItem(box, static_cast<int>(store - offered.begin()));
    EXPECT_EQ("object:offered/", textOf(box));
    setText(box, textOf(box) + "alice/");
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ("object:offered/alice/", record.getLimits().storage);
}
