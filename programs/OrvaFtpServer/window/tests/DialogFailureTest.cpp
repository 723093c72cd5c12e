// The failure-rule dialog on its own: a rule shown and stored back field by
// field, the enabled states that follow the two kind lists, the reply code
// that brings its standard text only when it changes, and the endings.
#include <memory>

#include "../../records/CommandId.h"
#include "../DialogFailure.h"
#include "PageDriver.h"

using namespace CommandId;
using namespace pagetest;

namespace {

// Serves two purposes: open() finds the dialog's window by this exact text, so a changed caption
// fails every test here at that step.
const std::string CAPTION = programTitle + "　－障害情報－";

// Request type 2 and response type 0 are positions in the two kind lists, so they show as "ファイル受信"
// and "応答する". The id, the time and the creation year are set so that a later test can see them
// survive an OK.
DataFailure sampleRule()
{
    DataFailure rule;
    rule.setId(12);
    rule.setName("夜間の受信");
    rule.setEnable(true);
    rule.setCondUserName("nobody-here");
    rule.setCondTime(5);
    rule.setCondIpAddress("10.0.0.9");
    rule.setRequestType(2);
    rule.setMethod("");
    rule.setOption("*.zip");
    rule.setResponseType(0);
    rule.setCode(550);
    rule.setMessage("Not now.");
    orva3::type::DateTime stamp;
    stamp.setYear(2020);
    rule.setCreateDate(stamp);
    return rule;
}

// Runs the dialog modally on a second thread while the test thread drives it through window
// messages. Both threads use the same rule, so a test sets it before open() and reads it only
// after the future has been taken. The member order matters: running is destroyed before rule and
// dialog, and a future from std::async waits for its thread, so that thread never outlives what it
// uses.
struct DialogFailureTest : RecordTest {
    std::unique_ptr<DialogFailure> dialog;
    DataFailure rule = sampleRule();
    std::future<int> running;
    HWND window = nullptr;

    // May be called again within a test, but only once the previous run has ended, because it
    // destroys the old dialog object. The rule is not reset: a second dialog starts from what the
    // first one stored.
    void open()
    {
        dialog = std::make_unique<DialogFailure>(nullptr);
        // doModal blocks until the dialog ends, hence the thread. Without launch::async the call
        // could be deferred until get(), and no window would appear to wait for.
        running = std::async(std::launch::async, [this] { return dialog->doModal(nullptr, rule); });
        window = waitForDialog(CAPTION);
        ASSERT_NE(nullptr, window);
    }

    HWND item(int id) { return childById(window, id); }
    std::string text(int id) { return win32::testing::windowText(item(id)); }
    bool enabled(int id) { return IsWindowEnabled(item(id)) != FALSE; }

    void chooseCode(const char* code)
    {
        // Starting at -1 searches from the first entry, and the exact form matches whole strings,
        // so "55" would not find "550". A missing code gives CB_ERR, which is -1 and fails the
        // check below.
        const int index = static_cast<int>(
            SendMessageA(item(ID_CODE_COMBO), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(code)));
        ASSERT_GE(index, 0);
        win32::testing::selectComboItem(item(ID_CODE_COMBO), index);
    }

    // Waits until doModal returns, so it fits only where OK is accepted; after a refusal the
    // dialog stays open and get() would block. It also uses up the future, so TearDown has nothing
    // left to close.
    int pressOk()
    {
        win32::testing::clickButton(item(ID_OK));
        return running.get();
    }

    void TearDown() override
    {
        // The future is still valid only when a test stopped before ending its dialog. Closing it
        // and waiting here ends the dialog thread before the base class cleans up.
        if (running.valid()) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            running.get();
        }
        RecordTest::TearDown();
    }
};

TEST_F(DialogFailureTest, ShowsTheRuleAndOffersAccountsKindsAndTheReplyCodes)
{
    int id = 0;
    for (const char* name : {"alice", "anonymous", "bob"}) {
        DataAccount account;
        account.setName(name);
        dataAccountList.add(account, id);
    }
    open();
    EXPECT_EQ("夜間の受信", text(ID_NAME_BOX));
    EXPECT_EQ("nobody-here", text(ID_USER_COMBO));  // no account of that name: shown all the same
    EXPECT_EQ("10.0.0.9", text(ID_IP_ADDRESS_BOX));
    EXPECT_EQ("ファイル受信", text(ID_REQUEST_TYPE_COMBO));
    EXPECT_EQ("*.zip", text(ID_OPTION_BOX));
    EXPECT_EQ("応答する", text(ID_RESPONSE_TYPE_COMBO));
    EXPECT_EQ("550", text(ID_CODE_COMBO));
    EXPECT_EQ("Not now.", text(ID_MESSAGE_BOX));
    EXPECT_EQ(BST_CHECKED, SendMessageA(item(ID_ENABLE), BM_GETCHECK, 0, 0));

    auto entries = [this](int id) {
        std::vector<std::string> all;
        const int count = static_cast<int>(SendMessageA(item(id), CB_GETCOUNT, 0, 0));
        for (int index = 0; index < count; ++index) {
            // CB_GETLBTEXT takes no buffer size, so this must hold the longest entry and its
            // terminator.
            char entry[64] = {};
            SendMessageA(item(id), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry));
            all.push_back(entry);
        }
        return all;
    };
    EXPECT_EQ((std::vector<std::string>{"alice", "anonymous", "bob"}), entries(ID_USER_COMBO));
    // The order is part of the rule format: the stored number is the position in this list, 0 for
    // "接続" up to 7 for "それ以外".
    EXPECT_EQ((std::vector<std::string>{"接続", "ログイン", "ファイル受信", "ファイル送信", "削除", "ファイル名変更",
                                        "ログアウト", "それ以外"}),
              entries(ID_REQUEST_TYPE_COMBO));
    EXPECT_EQ((std::vector<std::string>{"応答する", "応答しない"}), entries(ID_RESPONSE_TYPE_COMBO));
    const std::vector<std::string> codes = entries(ID_CODE_COMBO);
    // Stops the test on a wrong count, since the element accesses below rely on the size.
    ASSERT_EQ(40u, codes.size());
    EXPECT_EQ("110", codes.front());
    EXPECT_EQ("227", codes[15]);
    EXPECT_EQ("553", codes.back());
}

TEST_F(DialogFailureTest, TheKindListsEnableTheirBoxesAndDisabledBoxesAreStoredAllTheSame)
{
    open();
    EXPECT_FALSE(enabled(ID_METHOD_BOX));
    EXPECT_TRUE(enabled(ID_CODE_COMBO));
    // Of the kinds tried here, 2 and 3 leave the method box disabled and 7, "それ以外", enables it.
    win32::testing::selectComboItem(item(ID_REQUEST_TYPE_COMBO), 7);
    EXPECT_TRUE(enabled(ID_METHOD_BOX));
    setText(item(ID_METHOD_BOX), "SITE");
    win32::testing::selectComboItem(item(ID_REQUEST_TYPE_COMBO), 3);
    EXPECT_FALSE(enabled(ID_METHOD_BOX));
    win32::testing::selectComboItem(item(ID_RESPONSE_TYPE_COMBO), 1);
    EXPECT_FALSE(enabled(ID_CODE_COMBO));
    EXPECT_FALSE(enabled(ID_MESSAGE_BOX));

    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ(3, rule.getRequestType());
    EXPECT_EQ("SITE", rule.getMethod());
    EXPECT_EQ(1, rule.getResponseType());
    EXPECT_EQ(550, rule.getCode());
    EXPECT_EQ("Not now.", rule.getMessage());
}

TEST_F(DialogFailureTest, ANewCodeBringsItsStandardTextOtherNotificationsKeepTheMessage)
{
    open();
    setText(item(ID_MESSAGE_BOX), "written by hand");
    // Focus, the drop-down and a reselection of the same code report
    // commands too; none of them may replace what was written.
    SendMessageA(item(ID_CODE_COMBO), WM_SETFOCUS, 0, 0);
    SendMessageA(item(ID_CODE_COMBO), CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageA(item(ID_CODE_COMBO), CB_SHOWDROPDOWN, FALSE, 0);
    chooseCode("550");
    EXPECT_EQ("written by hand", text(ID_MESSAGE_BOX));

    chooseCode("227");
    // The standard text is shown as a template, with its %d places unfilled.
    EXPECT_EQ("Entering Passive Mode (%d,%d,%d,%d,%d,%d).", text(ID_MESSAGE_BOX));
    setText(item(ID_MESSAGE_BOX), "again by hand");
    // A code typed that the table lacks gives an empty text; typed on to
    // one it has, that one's text.
    setText(item(ID_CODE_COMBO), "");
    win32::testing::typeText(item(ID_CODE_COMBO), "999");
    EXPECT_EQ("", text(ID_MESSAGE_BOX));
    setText(item(ID_CODE_COMBO), "");
    win32::testing::typeText(item(ID_CODE_COMBO), "450");
    EXPECT_EQ("Requested file action not taken.", text(ID_MESSAGE_BOX));

    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ(450, rule.getCode());
    EXPECT_EQ("Requested file action not taken.", rule.getMessage());
}

// A rule that answers needs a code of the reply table, or every request it
// meets would be answered by a line without a code: OK refuses an empty
// code and any other text with a box that names the field, and the dialog
// stays for the code to be mended. A rule that does not answer needs none.
TEST_F(DialogFailureTest, OkRefusesAnAnsweringRuleWithoutACodeOfTheTable)
{
    MessageBoxes boxes;
    const std::string required = "コードは必須です。";
    const std::string notInTable = "コードには一覧にある3桁の応答コードを指定して下さい。";
    // The messages are held by reference, so the two strings above must outlive the table. "0550"
    // equals 550 as a number yet is refused, which shows that the text itself must match an entry.
    const struct {
        const char* typed;
        const std::string& message;
    } refusals[] = {
        {"", required}, {"5500", notInTable}, {"999", notInTable}, {"0", notInTable},
        {"55", notInTable}, {"0550", notInTable}, {"abc", notInTable},
    };
    open();
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.typed);
        setText(item(ID_CODE_COMBO), "");
        win32::testing::typeText(item(ID_CODE_COMBO), refusal.typed);
        // Clicks directly instead of calling pressOk(), which would wait for an ending that a
        // refusal does not bring. One box per round also relies on taken() handing over only the
        // boxes shown since its last call.
        win32::testing::clickButton(item(ID_OK));
        const std::vector<ShownBox> shown = boxes.taken();
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(refusal.message, shown[0].text);
        EXPECT_EQ(programTitle + "　－障害情報－", shown[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), shown[0].type);
    }
    // Still open: a code of the table is taken.
    chooseCode("421");
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ(421, rule.getCode());
    EXPECT_TRUE(boxes.taken().empty());

    open();
    win32::testing::selectComboItem(item(ID_RESPONSE_TYPE_COMBO), 1);
    setText(item(ID_CODE_COMBO), "");
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_TRUE(boxes.taken().empty());
    EXPECT_EQ(1, rule.getResponseType());
    // An empty code is stored as 0; the 421 from the first dialog does not remain.
    EXPECT_EQ(0, rule.getCode());
}

TEST_F(DialogFailureTest, OkReplacesEveryEditedFieldAndKeepsIdStampsAndTime)
{
    open();
    setText(item(ID_NAME_BOX), "");
    setText(item(ID_USER_COMBO), "typed-user");
    setText(item(ID_IP_ADDRESS_BOX), "2001:db8::7");
    win32::testing::clickButton(item(ID_ENABLE));
    setText(item(ID_MESSAGE_BOX), "");
    // The typed carriage return becomes a line break in the box and is stored as "\r\n".
    win32::testing::typeText(item(ID_MESSAGE_BOX), "line one\rline two");
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ("", rule.getName());
    EXPECT_EQ("typed-user", rule.getCondUserName());
    EXPECT_EQ("2001:db8::7", rule.getCondIpAddress());
    EXPECT_FALSE(rule.isEnable());
    EXPECT_EQ("line one\r\nline two", rule.getMessage());
    // These values were not edited; a rule built afresh from the controls alone would lose them.
    EXPECT_EQ(12, rule.getId());
    EXPECT_EQ(5, rule.getCondTime());
    EXPECT_EQ(2020, rule.getCreateDate().getYear());
}

// Kinds 9 and 4 lie past the ends of their lists (last positions 7 and 1), so nothing is selected.
// The combo reports that as CB_ERR, -1, and OK stores it, replacing the original numbers even
// though nothing was edited.
TEST_F(DialogFailureTest, AKindWithoutAnEntryIsStoredAsMinusOne)
{
    rule.setRequestType(9);
    rule.setResponseType(4);
    open();
    EXPECT_EQ(CB_ERR, SendMessageA(item(ID_REQUEST_TYPE_COMBO), CB_GETCURSEL, 0, 0));
    EXPECT_FALSE(enabled(ID_CODE_COMBO));
    ASSERT_EQ(IDOK, pressOk());
    EXPECT_EQ(-1, rule.getRequestType());
    EXPECT_EQ(-1, rule.getResponseType());
}

TEST_F(DialogFailureTest, CancelEscapeAndTheCloseBoxLeaveTheRuleAsItWas)
{
    // Each ending looks up its window when it runs, because every round opens a new one. The key
    // is posted, not sent, so that it passes through the dialog's message loop.
    const std::vector<std::function<void()>> endings = {
        [this] { win32::testing::clickButton(item(ID_CANCEL)); },
        [this] { PostMessageA(item(ID_NAME_BOX), WM_KEYDOWN, VK_ESCAPE, 0); },
        [this] { PostMessageA(window, WM_CLOSE, 0, 0); },
    };
    for (const auto& end : endings) {
        open();
        setText(item(ID_NAME_BOX), "edited");
        chooseCode("421");
        end();
        // All three endings return 0, not IDCANCEL. The new code had already changed the message
        // box, so the checks below also show that nothing reaches the rule before OK.
        EXPECT_EQ(0, running.get());
        EXPECT_EQ("夜間の受信", rule.getName());
        EXPECT_EQ(550, rule.getCode());
        EXPECT_EQ("Not now.", rule.getMessage());
    }
}

TEST_F(DialogFailureTest, ClicksOnTheHeadingAndCaptionsDoNothingEnterIsOk)
{
    open();
    setText(item(ID_NAME_BOX), "by enter");
    for (int id : {ID_HEADER, ID_NAME_LABEL, ID_CODE_LABEL, ID_MESSAGE_LABEL}) {
        SendMessageA(item(id), WM_LBUTTONDOWN, 0, 0);
        SendMessageA(item(id), WM_LBUTTONUP, 0, 0);
    }
    // A future not ready after 50 ms shows that the clicks did not end the dialog.
    EXPECT_NE(std::future_status::ready, running.wait_for(std::chrono::milliseconds(50)));
    EXPECT_EQ("Not now.", text(ID_MESSAGE_BOX));
    PostMessageA(item(ID_NAME_BOX), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(IDOK, running.get());
    EXPECT_EQ("by enter", rule.getName());
}

}  // namespace
