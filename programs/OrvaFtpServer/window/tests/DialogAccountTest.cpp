// The account dialog on its own: the OK checks of both modes against the
// page's working copy, the anonymous name, the stored password, and the
// ways it ends (only OK writes the caller's record back).
#include "../../records/CommandId.h"
#include "../DialogAccount.h"
#include "../../records/AccountPassword.h"
#include "PageDriver.h"
#include "orva3/convert/HashSha256.h"

using namespace CommandId;
using namespace pagetest;

namespace {

const std::string CAPTION = programTitle + "　－ユーザ情報－";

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
    EXPECT_EQ("/inbox=upload, list\r\n/pub=download", win32::testing::windowText(item(ID_FOLDER_RULES_BOX)));
    EXPECT_EQ("100", win32::testing::windowText(item(ID_ACCOUNT_DOWNLOAD_BOX)));
    EXPECT_EQ("2", win32::testing::windowText(item(ID_QUOTA_BYTES_BOX)));
    EXPECT_EQ("2030-01-31", win32::testing::windowText(item(ID_EXPIRES_BOX)));
    EXPECT_TRUE(checked(item(ID_REQUIRE_TLS)));

    win32::testing::clickButton(item(ID_OPERATION_FIRST + 5));  // delete allowed again
    win32::testing::clickButton(item(ID_OPERATION_FIRST + 7));  // mkdir denied
    setText(item(ID_MAX_SESSIONS_BOX), "3");
    setText(item(ID_ALLOW_FROM_BOX), "10.0.0.0/8 ,2001:db8::/32");
    setText(item(ID_FOLDER_RULES_BOX), "/inbox=upload\r\n");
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
    {ID_FOLDER_RULES_BOX, "/inbox=fly", "フォルダ規則は「/フォルダ=操作,操作」の形で1行に1つ指定して下さい。"},
    {ID_FOLDER_RULES_BOX, "/../up=list", "フォルダ規則は「/フォルダ=操作,操作」の形で1行に1つ指定して下さい。"},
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
