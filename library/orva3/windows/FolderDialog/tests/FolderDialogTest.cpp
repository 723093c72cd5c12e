// The folder browser as the settings page and the setup wizard use it.
#include "orva3/windows/FolderDialog/FileDialog.h"
#include "orva3/windows/FolderDialog/FolderDialog.h"
#include "../../Procedure/tests/ToolkitFixture.h"

using orva3::windows::FileDialog;
using orva3::windows::FolderDialog;
using win32::testing::FolderBrowserShown;

namespace {

constexpr UINT settingsFlags = BIF_STATUSTEXT | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;

struct FolderDialogTest : toolkit::Fixture {
    FolderBrowserShown shown;
    // The responder runs later, inside doModal, so it holds its own copy of the choice. Through
    // this it keeps what the browser was shown for the test to examine.
    void answer(const std::string& choice) {
        win32::testing::setFolderBrowserResponder([this, choice](const FolderBrowserShown& s) {
            shown = s;
            return choice;
        });
    }
};

TEST_F(FolderDialogTest, CancellingAnswersZeroAndEmptiesThePath) {
    FolderDialog dialog;
    // Starts filled, so an empty path afterwards must be the work of doModal.
    std::string path = "C:\\srv\\ftp";
    answer("");
    EXPECT_EQ(dialog.doModal(nullptr, path, settingsFlags), 0);
    EXPECT_EQ(path, "");
    // Headless without a responder cancels too.
    win32::testing::setFolderBrowserResponder(nullptr);
    // Filled again, because the first cancel has emptied it.
    path = "C:\\tmp";
    EXPECT_EQ(dialog.doModal(nullptr, path, settingsFlags), 0);
    EXPECT_EQ(path, "");
}

TEST_F(FolderDialogTest, TheBrowserOpensOnThePathWithTheTitleAndFlags) {
    FolderDialog dialog;
    HWND owner = toolkit::makeHost();
    // The start folder and the answer differ, so the checks can tell the selection passed in from
    // the path passed out.
    std::string path = "C:\\tmp";
    answer("C:\\");
    EXPECT_EQ(dialog.doModal(owner, path, settingsFlags), 1);
    EXPECT_EQ(path, "C:\\");  // a drive root keeps its backslash
    EXPECT_EQ(shown.owner, owner);
    EXPECT_EQ(shown.title, "フォルダを選択してください。");
    EXPECT_EQ(shown.flags, settingsFlags);
    // The start folder arrives through the callback, which sends it once the browser reports that
    // it is initialized.
    EXPECT_EQ(shown.selection, "C:\\tmp");
    // The status shows the folder chosen and not the start folder, since the callback writes it
    // when the selection changes.
    EXPECT_EQ(win32::testing::lastFolderBrowser().statusText, "C:\\");
}

TEST_F(FolderDialogTest, WithoutStatusTextFlagNoStatusIsShown) {
    FolderDialog dialog;
    std::string path = "C:\\";
    answer("C:\\tmp");
    // Without BIF_STATUSTEXT the callback ignores selection changes, but the chosen path is still
    // returned.
    EXPECT_EQ(dialog.doModal(nullptr, path, BIF_NEWDIALOGSTYLE), 1);
    EXPECT_EQ(path, "C:\\tmp");
    EXPECT_EQ(win32::testing::lastFolderBrowser().statusText, "");
}

TEST_F(FolderDialogTest, TheDrivesFolderItselfHasNoPath) {
    FolderDialog dialog;
    std::string path = "C:\\tmp";
    // Here a folder is chosen, yet it has no file-system path, so the caller sees the same 0 and
    // empty path as after a cancel.
    answer(win32::testing::drivesFolder);
    EXPECT_EQ(dialog.doModal(nullptr, path, settingsFlags), 0);
    EXPECT_EQ(path, "");
}

TEST(FileDialogTest, TheHookAnswersZeroAndNothingIsShown) {
    FileDialog dialog;
    // The hook uses none of its arguments, so a null window will do.
    EXPECT_EQ(dialog.hookProcedure(nullptr, WM_INITDIALOG, 0, 0), 0u);
}

}  // namespace
