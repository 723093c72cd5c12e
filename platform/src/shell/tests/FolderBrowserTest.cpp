// The folder browser as a folder dialog drives it: the shell allocator, the
// drives folder as root, the callback setting the selection and the status
// text, and the answers a person (the responder) can give.
#include <win32/shell.h>

#include "../../user/tests/TestWindows.h"

using namespace testwin;
using namespace win32::testing;

namespace {

// Drives SHBrowseForFolderA from start to finish and checks what the caller gets back. A Dialog
// travels through lParam to browseCallback, which records each message, sets the starting
// selection and echoes selection changes as status text. browse wraps one run: it allocates the
// buffer and the root list, reads the answer into a Result and frees everything. The tests choose
// the answer through setFolderBrowserResponder and afterwards look at the Result, at the recorded
// messages and at lastFolderBrowser.
struct Dialog {
    explicit Dialog(std::string start, bool refuseOk = false) : initial(std::move(start)), disableOk(refuseOk) {}
    std::string initial;
    bool disableOk;
    std::vector<UINT> callbacks;
};

// The data parameter is the Dialog address that browse put in lParam, so the Dialog must live
// until SHBrowseForFolderA returns.
int CALLBACK browseCallback(HWND browser, UINT message, LPARAM param, LPARAM data) {
    auto* d = reinterpret_cast<Dialog*>(data);
    d->callbacks.push_back(message);
    if (message == BFFM_INITIALIZED) {
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(d->initial.c_str()));
    } else if (message == BFFM_SELCHANGED) {
        char path[780];
        // The call fails for the drives folder, which has no path; then no status text is sent and
        // the earlier one stays.
        if (SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(param), path))
            SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
        // Sent on each selection change, including the one caused by the starting selection.
        if (d->disableOk) SendMessageA(browser, BFFM_ENABLEOK, 0, FALSE);
    }
    return 0;
}

struct Result {
    bool chosen = false;      // the browser answered an item
    bool hasPath = false;     // the item has a file-system path
    std::string path;
    std::string displayName;
};

// What the library's folder dialog does around the browser.
Result browse(HWND owner, Dialog& dialog, UINT flags) {
    Result r;
    LPMALLOC allocator = nullptr;
    EXPECT_EQ(SHGetMalloc(&allocator), S_OK);
    auto* buffer = static_cast<char*>(allocator->Alloc(780));
    // The buffer begins with the starting folder, and the browser overwrites it with the display
    // name when an item is chosen. That is why displayName is read only for a non-null result.
    std::strcpy(buffer, dialog.initial.c_str());
    LPITEMIDLIST root = nullptr;
    EXPECT_EQ(SHGetSpecialFolderLocation(owner, CSIDL_DRIVES, &root), S_OK);
    BROWSEINFOA info{};
    info.hwndOwner = owner;
    info.pidlRoot = root;
    info.pszDisplayName = buffer;
    info.lpszTitle = "フォルダを選択してください。";
    info.ulFlags = flags;
    info.lpfn = browseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&dialog);
    LPITEMIDLIST result = SHBrowseForFolderA(&info);
    r.chosen = result != nullptr;
    if (result) r.displayName = buffer;
    // Reuses the buffer, so the display name has to be copied out before this line. After a cancel
    // the list is null, and the call then answers FALSE and empties the buffer.
    r.hasPath = SHGetPathFromIDListA(result, buffer) != FALSE;
    if (r.hasPath) r.path = buffer;
    // The result list belongs to the caller and comes from the shell allocator. It is null after a
    // cancel, which Free accepts.
    allocator->Free(result);
    allocator->Free(root);
    allocator->Free(buffer);
    allocator->Release();
    return r;
}

struct FolderBrowser : Clean {
    HWND owner = nullptr;
    void SetUp() override {
        Clean::SetUp();
        owner = makeRecorder();
    }
    void TearDown() override {
        // The responder outlives a single test, and the lambdas capture local variables by
        // reference, so it must be removed before another test could call it.
        setFolderBrowserResponder(nullptr);
        Clean::TearDown();
    }
};

}  // namespace

TEST_F(FolderBrowser, WithoutAResponderItCancelsAfterShowingTheStartingFolder) {
    Dialog dialog{"C:\\srv\\ftp"};
    Result r = browse(owner, dialog, BIF_STATUSTEXT | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE);
    EXPECT_FALSE(r.chosen);
    EXPECT_FALSE(r.hasPath);
    ASSERT_FALSE(dialog.callbacks.empty());
    EXPECT_EQ(dialog.callbacks.front(), static_cast<UINT>(BFFM_INITIALIZED));
    FolderBrowserShown shown = lastFolderBrowser();
    EXPECT_EQ(shown.owner, owner);
    EXPECT_EQ(shown.title, "フォルダを選択してください。");
    // The four flags together: 0x04 + 0x10 + 0x20 + 0x40 = 0x74.
    EXPECT_EQ(shown.flags, 0x74u);
    EXPECT_EQ(shown.selection, "C:\\srv\\ftp");
    EXPECT_EQ(shown.statusText, "C:\\srv\\ftp") << "the starting selection is announced too";
    EXPECT_EQ(FindWindowA("OrvaFolderBrowser", nullptr), nullptr) << "the browser window is gone";
}

TEST_F(FolderBrowser, AnswersAreFoldersOfTheVirtualDrive) {
    struct Case {
        std::string answer;
        bool chosen;
        bool hasPath;
        std::string path;
        std::string displayName;
    };
    // Win32 and Linux spellings of a folder must give the same result, with a trailing backslash
    // removed except on the drive root. A drives-folder answer is chosen but has no path, whereas
    // an empty answer chooses nothing.
    const std::vector<Case> cases = {
        {"C:\\tmp", true, true, "C:\\tmp", "tmp"},
        {"C:\\tmp\\", true, true, "C:\\tmp", "tmp"},
        {"C:\\", true, true, "C:\\", "C:\\"},  // a drive root keeps its backslash
        {"/tmp", true, true, "C:\\tmp", "tmp"},
        {"/", true, true, "C:\\", "C:\\"},
        {"C:\\ＦＴＰ\\表", true, true, "C:\\ＦＴＰ\\表", "表"},  // 表 ends in 0x5C
        {drivesFolder, true, false, "", "コンピュータ"},    // chosen, but no file-system path
        {"", false, false, "", ""},                          // cancel
    };
    for (auto& c : cases) {
        std::string seenSelection;
        setFolderBrowserResponder([&](const FolderBrowserShown& shown) {
            // Records what is selected before the answer is applied; it must be the folder that
            // the callback set on BFFM_INITIALIZED.
            seenSelection = shown.selection;
            EXPECT_TRUE(IsWindow(shown.browser));
            return c.answer;
        });
        Dialog dialog{"C:\\"};
        Result r = browse(owner, dialog, BIF_STATUSTEXT);
        EXPECT_EQ(seenSelection, "C:\\");
        EXPECT_EQ(r.chosen, c.chosen) << c.answer;
        EXPECT_EQ(r.hasPath, c.hasPath) << c.answer;
        EXPECT_EQ(r.path, c.path) << c.answer;
        if (c.chosen) {
            EXPECT_EQ(r.displayName, c.displayName) << c.answer;
        }
    }
}

TEST_F(FolderBrowser, SelectionChangesShowStatusTextOnlyWithAStatusArea) {
    setFolderBrowserResponder([](const FolderBrowserShown&) { return std::string("C:\\var\\ftp"); });
    for (UINT flags : {static_cast<UINT>(BIF_STATUSTEXT), 0u}) {
        Dialog dialog{"C:\\srv"};
        Result r = browse(owner, dialog, flags);
        EXPECT_TRUE(r.hasPath);
        EXPECT_EQ(r.path, "C:\\var\\ftp");
        // The first BFFM_SELCHANGED comes from the starting selection "C:\srv", the second from
        // the answer "C:\var\ftp".
        std::vector<UINT> expected = {BFFM_INITIALIZED, BFFM_SELCHANGED, BFFM_SELCHANGED};
        EXPECT_EQ(dialog.callbacks, expected);
        // The callback sends its status text in both rounds, but without BIF_STATUSTEXT the
        // browser must keep none.
        EXPECT_EQ(lastFolderBrowser().statusText, flags ? "C:\\var\\ftp" : "") << flags;
    }
}

// The responder does name a folder, yet the result must be a cancel, because the callback has
// switched OK off by the time the answer is applied.
TEST_F(FolderBrowser, ACallbackThatDisablesOkLeavesOnlyCancel) {
    setFolderBrowserResponder([](const FolderBrowserShown&) { return std::string("C:\\tmp"); });
    Dialog dialog("C:\\", true);
    Result r = browse(owner, dialog, BIF_STATUSTEXT);
    EXPECT_FALSE(r.chosen);
    EXPECT_FALSE(lastFolderBrowser().okEnabled);
}

TEST(ShellMemory, AllocatorAndItemLists) {
    LPMALLOC allocator = nullptr;
    ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
    void* block = allocator->Alloc(780);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocator->GetSize(block), 780u);
    block = allocator->Realloc(block, 1000);
    EXPECT_EQ(allocator->GetSize(block), 1000u);
    allocator->Free(block);
    // Freeing null must do nothing, as browse relies on it after a cancel.
    allocator->Free(nullptr);
    allocator->Release();

    // A non-null marker value, so that the check below proves that a failed call sets the output
    // to null. The marker must never be dereferenced or freed.
    LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(1);
    EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list), E_INVALIDARG);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &list), S_OK);
    // Starts with text in it to show that a failing call still empties the buffer.
    char path[MAX_PATH] = "stale";
    EXPECT_FALSE(SHGetPathFromIDListA(list, path)) << "the drives folder has no path";
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
    ILFree(list);
}
