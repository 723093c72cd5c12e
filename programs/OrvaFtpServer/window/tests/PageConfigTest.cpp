// The Settings page in a real sheet: filled from the settings without
// counting as an edit, the port box and its spinner, the folder browser, the
// lock while the server runs, and Apply with its check of every field.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "../../records/CommandId.h"
#include "../../administration/SettingsOperations.h"
#include "../EditConflict.h"
#include "../PageConfig.h"
#include "PageDriver.h"

using namespace CommandId;
using namespace pagetest;

namespace {

// Runs the page in a real sheet on its own user-interface thread, while the test thread types,
// clicks and reads the boxes back through window messages. SetUp fills the global dataConfig with
// known values, and a test then calls open(), because the page takes its values from there and
// window is null until then. Edits show up in the global isDirty, applied values in dataConfig,
// and the lock follows serverStateText. TearDown closes the sheet first, which joins the
// user-interface thread, so nothing still reads those globals when they are reset.
struct PageConfigTest : RecordTest {
    // Roots the page takes must be folders there are: made below a
    // temporary folder of the test's own.
    std::string base;
    std::string serving;
    std::string moved;
    PageConfig page;
    orva3::windows::PropertyPage other;
    // Declared after the pages it shows: members are destroyed in reverse order, so ~Sheet joins
    // the user-interface thread while the pages still exist.
    Sheet sheet;
    MessageBoxes boxes;
    HWND window = nullptr;

    void SetUp() override
    {
        // Has to come first: it clears dataConfig, and values set before it would be lost.
        RecordTest::SetUp();
        char folder[] = "/tmp/orva-page-config-XXXXXX";
        // mkdtemp writes the folder's name into the array. If it fails, base stays empty, which
        // TearDown checks before it removes anything.
        ASSERT_NE(nullptr, mkdtemp(folder));
        base = folder;
        serving = made("srv");
        moved = made("data");
        // The numbers all differ, so a box filled from the wrong setting is noticed.
        dataConfig.setPort(2121);
        dataConfig.setRootDir(serving);
        dataConfig.setControlTimeout(60);
        dataConfig.setDataTimeout(30);
        dataConfig.setUserNumber(10);
        dataConfig.setInitStart(true);
        dataConfig.setConfirmClose(true);
        dataConfig.setFailure(true);
    }

    void open()
    {
        sheet.open({{&page, "構成"}, {&other, "その他"}});
        window = page.getWindow();
        ASSERT_NE(nullptr, window);
    }

    void TearDown() override
    {
        sheet.close();
        win32::testing::setFolderBrowserResponder(nullptr);
        RecordTest::TearDown();
        if (!base.empty()) std::filesystem::remove_all(base);
    }

    // A folder below base, in the records' form.
    std::string made(const char* name)
    {
        std::filesystem::create_directory(base + "/" + name);
        std::string path = "C:" + base + "/" + name;
        // For example, base + "/srv" becomes "C:\tmp\orva-page-config-ab12cd\srv", the form that
        // getRootDir() is compared with.
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    HWND item(int id) { return GetDlgItem(window, id); }
    std::string text(int id) { return win32::testing::windowText(item(id)); }
    bool checked(int id) { return SendMessageA(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // UDM_GETPOS32 gives the position as a full 32-bit number, so the upper half of the port range
    // does not come back as negative 16-bit values.
    int spinner() { return static_cast<int>(SendMessageA(item(ID_PORT_UPDOWN), UDM_GETPOS32, 0, 0)); }
};

TEST_F(PageConfigTest, ControlsShowTheSettingsAndFillingThemIsNoEdit)
{
    open();
    EXPECT_EQ("2121", text(ID_PORT_BOX));
    EXPECT_EQ(2121, spinner());
    EXPECT_EQ(base + "/srv", text(ID_ROOT_BOX));  // as Linux writes it
    EXPECT_EQ("60", text(ID_CONTROL_TIMEOUT_BOX));
    EXPECT_EQ("30", text(ID_DATA_TIMEOUT_BOX));
    EXPECT_EQ("10", text(ID_USER_NUMBER_BOX));
    EXPECT_FALSE(checked(ID_INIT_TASK_IN));
    EXPECT_TRUE(checked(ID_INIT_START));
    EXPECT_TRUE(checked(ID_CONFIRM_CLOSE));
    EXPECT_EQ(0, isDirty);
}

TEST_F(PageConfigTest, OpeningTheTabKeepsAnotherPagesUnappliedChange)
{
    // Set before the page is filled: filling has to leave the flag alone, neither raising it from
    // 0 nor clearing a 1 that another page has set.
    isDirty = 1;
    open();
    EXPECT_EQ(1, isDirty);
}

TEST_F(PageConfigTest, PortBoxAndSpinnerFollowEachOtherAndMarkTheEdit)
{
    open();
    setText(item(ID_PORT_BOX), "");
    win32::testing::typeText(item(ID_PORT_BOX), "2200");
    EXPECT_EQ(2200, spinner());
    EXPECT_EQ(1, isDirty);
    EXPECT_TRUE(sheet.isApplyEnabled());

    // Cleared so that the next check sees the mark made by the spinner alone: one click up takes
    // 2200 to 2201.
    isDirty = 0;
    win32::testing::clickUpDown(item(ID_PORT_UPDOWN), 1);
    EXPECT_EQ("2201", text(ID_PORT_BOX));
    EXPECT_EQ(1, isDirty);
    // Letters never reach the box.
    win32::testing::typeText(item(ID_PORT_BOX), "x");
    EXPECT_EQ("2201", text(ID_PORT_BOX));
}

TEST_F(PageConfigTest, BrowseReplacesTheRootAndCancelLeavesIt)
{
    char pattern[] = "/tmp/orvarootXXXXXX";
    const std::string chosen = mkdtemp(pattern);
    open();
    win32::testing::FolderBrowserShown seen;
    // The responder answers in place of a modal browser, so clickButton comes back with the choice
    // already in the box.
    win32::testing::setFolderBrowserResponder([&](const win32::testing::FolderBrowserShown& shown) {
        seen = shown;
        return chosen;
    });
    win32::testing::clickButton(item(ID_ROOT_BROWSE));
    EXPECT_EQ("フォルダを選択してください。", seen.title);
    EXPECT_EQ(window, seen.owner);
    const std::string expected = chosen;
    EXPECT_EQ(expected, text(ID_ROOT_BOX));
    EXPECT_EQ(1, isDirty);

    isDirty = 0;
    // An empty path is how the responder reports a cancelled browser.
    win32::testing::setFolderBrowserResponder([](const win32::testing::FolderBrowserShown&) { return std::string(); });
    win32::testing::clickButton(item(ID_ROOT_BROWSE));
    EXPECT_EQ(expected, text(ID_ROOT_BOX));
    EXPECT_EQ(0, isDirty);
    // This folder lies outside base, so TearDown would not remove it.
    rmdir(chosen.c_str());
}

TEST_F(PageConfigTest, EditingIsLockedWhileTheServerRuns)
{
    const int editing[] = {ID_PORT_BOX,    ID_PORT_UPDOWN,     ID_ROOT_BOX,     ID_ROOT_BROWSE,
                           ID_CONTROL_TIMEOUT_BOX, ID_DATA_TIMEOUT_BOX, ID_USER_NUMBER_BOX, ID_INIT_TASK_IN,
                           ID_CONFIRM_CLOSE, ID_INIT_START};
    // Set before open(), because the page reads the state when it becomes active, and the first
    // page does so on opening.
    serverStateText = SERVER_STATE_RUNNING;
    open();
    for (int id : editing) EXPECT_FALSE(IsWindowEnabled(item(id))) << id;
    // The lock works control by control; disabling the whole page would grey the labels too.
    EXPECT_TRUE(IsWindowEnabled(item(ID_PORT_LABEL)));

    // Applied while running: the unchanged values again.
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(2121, dataConfig.getPort());

    // The state is taken each time the page becomes active.
    serverStateText = SERVER_STATE_STOPPED;
    // Assigning the global sends the page no message, so it has to be left and shown again to read
    // the new state.
    sheet.showPage(1);
    sheet.showPage(0);
    for (int id : editing) EXPECT_TRUE(IsWindowEnabled(item(id))) << id;
}

TEST_F(PageConfigTest, ApplyStoresTheValuesAndLeavesTheFailureSwitch)
{
    open();
    // 65535 and the 1s below are the last values accepted; the refusal test tries 65536 and 0.
    setText(item(ID_PORT_BOX), "65535");
    setText(item(ID_ROOT_BOX), base + "/data");
    setText(item(ID_CONTROL_TIMEOUT_BOX), "1");
    setText(item(ID_DATA_TIMEOUT_BOX), "2");
    setText(item(ID_USER_NUMBER_BOX), "1");
    win32::testing::clickButton(item(ID_INIT_TASK_IN));
    win32::testing::clickButton(item(ID_INIT_START));
    win32::testing::clickButton(item(ID_CONFIRM_CLOSE));
    // SetUp had stored true before the page opened, so a page that wrote back its own earlier copy
    // of the settings would turn this on again.
    dataConfig.setFailure(false);  // the Failure-rules page's field
    isFirstPaint = 1;
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(65535, dataConfig.getPort());
    EXPECT_EQ(moved, dataConfig.getRootDir());
    EXPECT_EQ(1, dataConfig.getControlTimeout());
    EXPECT_EQ(2, dataConfig.getDataTimeout());
    EXPECT_EQ(1, dataConfig.getUserNumber());
    EXPECT_TRUE(dataConfig.isInitTaskIn());
    EXPECT_FALSE(dataConfig.isInitStart());
    EXPECT_FALSE(dataConfig.isConfirmClose());
    EXPECT_FALSE(dataConfig.isFailure());
    EXPECT_EQ(0, isDirty);
    EXPECT_EQ(0, isFirstPaint);
    EXPECT_TRUE(boxes.taken().empty());
    // resetGlobals() does not touch this flag, so it is put back by hand for later tests.
    isFirstPaint = 1;
}

TEST_F(PageConfigTest, ApplyRefusesAFieldOutOfRangeNamingItAndKeepsTheSettings)
{
    struct Case {
        int id;
        const char* value;
        // Searched for within the message, so it can be the field's name alone or the name with
        // the start of the complaint.
        const char* named;
    };
    const Case cases[] = {
        {ID_PORT_BOX, "0", "ポート"},
        {ID_PORT_BOX, "65536", "ポート"},
        {ID_PORT_BOX, "", "ポート"},
        {ID_ROOT_BOX, "", "ルートディレクトリ"},
        {ID_ROOT_BOX, "ftproot", "ルートディレクトリ"},
        {ID_ROOT_BOX, "\\ftproot", "ルートディレクトリ"},
        // A root that is not there would stop the next start.
        {ID_ROOT_BOX, "/tmp/orva-no-such-root", "ルートディレクトリには存在し"},
        {ID_CONTROL_TIMEOUT_BOX, "0", "制御コネクションタイムアウト(秒)"},
        {ID_DATA_TIMEOUT_BOX, "-1", "データコネクションタイムアウト(秒)"},
        {ID_USER_NUMBER_BOX, "0", "最大接続数"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.value);
        // The helper puts the control's old text back, so a case starts from a page with one wrong
        // field at most, and the last apply below succeeds.
        expectApplyRefused(sheet, boxes, item(c.id), c.value, c.named);
        EXPECT_EQ(2121, dataConfig.getPort());
        EXPECT_EQ(serving, dataConfig.getRootDir());
        EXPECT_EQ(60, dataConfig.getControlTimeout());
        EXPECT_EQ(30, dataConfig.getDataTimeout());
        EXPECT_EQ(10, dataConfig.getUserNumber());
    }
    EXPECT_TRUE(sheet.apply());
}

TEST_F(PageConfigTest, AnotherEditorsSettingsShowAtOnceAndASettingBothChangedIsAskedAbout)
{
    open();
    OtherEditor other;
    ASSERT_TRUE(SettingsOperations::set(other, {{"data-timeout", "45"}}).done());
    // The change is made on the test's thread and reaches the page on its own thread later, hence
    // the wait.
    EXPECT_TRUE(waitUntil([&] { return text(ID_DATA_TIMEOUT_BOX) == "45"; }));
    EXPECT_EQ(0, isDirty);
    EXPECT_FALSE(sheet.isApplyEnabled());

    setText(item(ID_PORT_BOX), "2222");
    OtherEditor again;
    ASSERT_TRUE(SettingsOperations::set(again, {{"port", "2300"}, {"control-timeout", "77"}}).done());
    // Once 77 is shown, the refresh has arrived, so the 2222 checked next was really kept and is
    // not just waiting to be overwritten.
    EXPECT_TRUE(waitUntil([&] { return text(ID_CONTROL_TIMEOUT_BOX) == "77"; }));
    EXPECT_EQ("2222", text(ID_PORT_BOX));

    // Set before apply(), which returns only after the question has been answered.
    boxes.answerWith(IDYES);
    ASSERT_TRUE(sheet.apply());
    const auto shown = boxes.taken();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(programTitle + EditConflict::CAPTION_SUFFIX, shown[0].caption);
    // Only the port was changed on both sides; the control time-out was changed by the other
    // editor alone and is taken without asking.
    EXPECT_NE(std::string::npos, shown[0].text.find("port")) << shown[0].text;
    EXPECT_EQ(std::string::npos, shown[0].text.find("control-timeout")) << shown[0].text;
    EXPECT_EQ(2222, dataConfig.getPort());
    EXPECT_EQ(77, dataConfig.getControlTimeout());
    EXPECT_EQ(45, dataConfig.getDataTimeout());
    EXPECT_NE(std::string::npos, fileText("cnf/config.xml").find("<port>2222</port>"));
}

TEST_F(PageConfigTest, NoToTheQuestionKeepsTheOthersValueAndShowsIt)
{
    open();
    setText(item(ID_PORT_BOX), "2222");
    setText(item(ID_USER_NUMBER_BOX), "7");
    OtherEditor other;
    ASSERT_TRUE(SettingsOperations::set(other, {{"port", "2300"}}).done());
    boxes.answerWith(IDNO);
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(1u, boxes.taken().size());
    // No gives up only the setting in conflict: the port becomes 2300, while the 7 typed for the
    // user number is still stored.
    EXPECT_EQ(2300, dataConfig.getPort());
    EXPECT_EQ(7, dataConfig.getUserNumber());
    EXPECT_EQ("2300", text(ID_PORT_BOX));
}

}  // namespace

