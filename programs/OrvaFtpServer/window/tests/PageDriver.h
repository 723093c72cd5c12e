#pragma once
// Drives the settings window's record pages and dialogs as an administrator
// does: a real property sheet (or a modal dialog) runs on a user-interface
// thread of its own, and the test thread clicks, types, picks rows and menu
// items and answers message boxes through the window layer's test driving.
//
// A click that opens a modal dialog is posted (clickLater): a sent click
// would only come back once the dialog had ended. settle() returns once the
// user-interface thread has finished what it was doing and waits for input.
#include <gtest/gtest.h>
#include <win32/comctl.h>
#include <win32/testing.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../edits/RunningInstallation.h"
#include "../../records/SettingsFiles.h"
#include "../../records/XmlReadState.h"
#include "../../server/OrvaFtpServerMain.h"
#include "../../services/ProgramGlobals.h"
#include "../../services/ProgramSource.h"
#include "../RecordDialogTemplates.h"
#include "orva3/type/Password.h"
#include "orva3/windows/Property/Property.h"
#include "orva3/windows/Property/PropertyPage.h"

namespace pagetest {

inline const char* const SHEET_CAPTION = "テスト";
inline const char* const SHEET_WINDOW = "テストのプロパティ";
inline const char* const PAGE_TEMPLATE = "IDD_TEST_RECORD_PAGE";

inline void registerPageTemplate()
{
    static const OrvaDialogTemplate page[] = {
        {PAGE_TEMPLATE, 0, 315, 240, "テスト", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0,
         "ＭＳ Ｐゴシック", 9},
    };
    RegisterDialogTemplates(nullptr, page, 1);
}

// Waits (bounded) until the condition holds; false when it never did.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A message box as the responder saw it.
struct ShownBox {
    std::string text;
    std::string caption;
    UINT type = 0;
    HWND owner = nullptr;
};

// Records every message box and answers it with the answer set.
class MessageBoxes {
public:
    MessageBoxes()
    {
        win32::testing::setMessageBoxResponder([this](HWND owner, const std::string& text,
                                                      const std::string& caption, UINT type) {
            std::lock_guard<std::mutex> lock(mutex);
            shown.push_back({text, caption, type, owner});
            return answer;
        });
    }
    ~MessageBoxes() { win32::testing::setMessageBoxResponder(nullptr); }
    void answerWith(int button)
    {
        std::lock_guard<std::mutex> lock(mutex);
        answer = button;
    }
    std::vector<ShownBox> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<ShownBox> result;
        result.swap(shown);
        return result;
    }

private:
    std::mutex mutex;
    std::vector<ShownBox> shown;
    int answer = IDOK;
};

// Chooses one command of the next popup menus and keeps what they offered.
class Menus {
public:
    Menus()
    {
        win32::testing::setMenuResponder([this](HWND owner, const std::vector<win32::testing::MenuItem>& items) {
            std::lock_guard<std::mutex> lock(mutex);
            offered.push_back(items);
            owners.push_back(owner);
            return choice;
        });
    }
    ~Menus() { win32::testing::setMenuResponder(nullptr); }
    void choose(UINT id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        choice = id;
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(offered.size());
    }
    std::vector<win32::testing::MenuItem> last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return offered.empty() ? std::vector<win32::testing::MenuItem>{} : offered.back();
    }
    HWND lastOwner()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return owners.empty() ? nullptr : owners.back();
    }

private:
    std::mutex mutex;
    std::vector<std::vector<win32::testing::MenuItem>> offered;
    std::vector<HWND> owners;
    UINT choice = 0;
};

// ---- list views, read and changed with their own messages ----
inline int rowCount(HWND list)
{
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

inline std::string cell(HWND list, int row, int column)
{
    char buffer[1024] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

inline std::vector<std::string> rowCells(HWND list, int row, int columns)
{
    std::vector<std::string> cells;
    for (int column = 0; column < columns; ++column) cells.push_back(cell(list, row, column));
    return cells;
}

// The text colour a cell was last painted with; waits for its first paint.
inline COLORREF paintedText(HWND list, int row, int column)
{
    waitUntil([&] { return win32::testing::listCellLook(list, row, column).customised; });
    return win32::testing::listCellLook(list, row, column).text;
}

inline UINT rowState(HWND list, int row)
{
    return static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                                          LVIS_SELECTED | LVIS_FOCUSED));
}

inline void selectRows(HWND list, const std::vector<int>& rows)
{
    LVITEMA clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    for (int row : rows) {
        LVITEMA set{};
        set.state = LVIS_SELECTED;
        set.stateMask = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&set));
    }
}

// ---- windows ----
inline HWND child(HWND parent, const char* className, const char* text)
{
    return win32::testing::findChild(parent, className, text);
}

inline HWND childById(HWND parent, int id)
{
    return win32::testing::findControl(parent, id);
}

inline void setText(HWND window, const std::string& text)
{
    SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// A click whose handling opens a modal window: posted, so the test thread
// stays free to act in that window.
inline void clickLater(HWND button)
{
    PostMessageA(button, BM_CLICK, 0, 0);
}

// A top-level dialog with the caption, once it has been set up: the caption
// is set before the controls exist, and a message sent from this thread is
// handled only once the dialog's thread reads its queue, after its set-up.
inline HWND waitForDialog(const std::string& caption)
{
    HWND found = win32::testing::waitForWindow("#32770", caption.c_str(), 20000);
    if (found != nullptr) SendMessageA(found, WM_NULL, 0, 0);
    return found;
}

inline bool waitGone(HWND window)
{
    return waitUntil([window] { return !IsWindow(window); });
}

// A property sheet of the given pages on a user-interface thread of its own.
class Sheet {
public:
    ~Sheet() { close(); }

    void open(const std::vector<std::pair<orva3::windows::PropertyPage*, const char*>>& pages)
    {
        registerPageTemplate();
        for (const auto& page : pages) page.first->setTemplate(nullptr, PAGE_TEMPLATE);
        WNDCLASSA markerClass{};
        markerClass.lpfnWndProc = markerProcedure;
        markerClass.lpszClassName = "PageDriverMarker";
        RegisterClassA(&markerClass);
        std::promise<HWND> markerMade;
        std::future<HWND> markerReady = markerMade.get_future();
        ui = std::thread([this, pages, &markerMade] {
            HWND own = CreateWindowExA(0, "PageDriverMarker", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                       nullptr);
            markerMade.set_value(own);
            orva3::windows::Property sheet;
            for (const auto& page : pages) sheet.addPage(*page.first, page.second, nullptr);
            result = sheet.doModal(nullptr, SHEET_CAPTION, nullptr, 0, nullptr);
            DestroyWindow(own);
        });
        marker = markerReady.get();
        window = win32::testing::waitForWindow("#32770", SHEET_WINDOW, 20000);
        ASSERT_NE(nullptr, window);
        settle();
    }

    // The sheet's OK, Apply, Cancel...: PSBTN_*.
    void press(int button)
    {
        PostMessageA(window, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
    }

    // Every page that has a window is asked to apply, as Apply does.
    bool apply()
    {
        return SendMessageA(window, PSM_APPLY, 0, 0) != 0;
    }

    void showPage(int index)
    {
        SendMessageA(window, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
        settle();
    }

    bool isApplyEnabled()
    {
        return IsWindowEnabled(GetDlgItem(window, IDC_PS_APPLYNOW)) != FALSE;
    }

    // The control that has the keyboard focus on the user-interface thread,
    // once that thread has handled everything posted to it so far.
    HWND focused()
    {
        settle();
        return reinterpret_cast<HWND>(SendMessageA(marker, WM_APP + 1, 0, 0));
    }

    // Returns once the user-interface thread has handled everything posted
    // to it so far (a handler that opened a modal window counts as done once
    // that window waits for input).
    void settle()
    {
        std::promise<void> reached;
        std::future<void> done = reached.get_future();
        PostMessageA(marker, WM_APP, 0, reinterpret_cast<LPARAM>(&reached));
        ASSERT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(20)));
    }

    void close(int button = PSBTN_CANCEL)
    {
        if (!ui.joinable()) return;
        if (IsWindow(window)) press(button);
        ui.join();
    }

    HWND window = nullptr;
    int result = -2;

private:
    // A hidden window of the user-interface thread that answers settle().
    static LRESULT CALLBACK markerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_APP + 1) return reinterpret_cast<LRESULT>(GetFocus());
        if (message != WM_APP) return DefWindowProcA(window, message, wParam, lParam);
        reinterpret_cast<std::promise<void>*>(lParam)->set_value();
        return 0;
    }

    std::thread ui;
    HWND marker = nullptr;
};

// Runs a modal dialog's doModal on a user-interface thread of its own.
template <typename Function>
std::future<int> runModal(Function function)
{
    return std::async(std::launch::async, function);
}

// Apply with a control's text replaced: refused with one error box that
// names the field. The page stays unapplied whatever was marked before (the
// edit marked, Apply enabled), and the focus is on the field the box names
// (the control itself); the control gets its text back.
inline void expectApplyRefused(Sheet& sheet, MessageBoxes& boxes, HWND control, const std::string& value,
                               const std::string& named)
{
    const std::string before = win32::testing::windowText(control);
    setText(control, value);
    isDirty = 0;
    EXPECT_FALSE(sheet.apply());
    const auto shown = boxes.taken();
    EXPECT_EQ(1u, shown.size());
    if (!shown.empty()) {
        EXPECT_NE(std::string::npos, shown[0].text.find(named)) << shown[0].text;
        EXPECT_EQ("ORVA FTPサーバ　エラー", shown[0].caption);
    }
    EXPECT_EQ(1, isDirty);
    EXPECT_TRUE(sheet.isApplyEnabled());
    EXPECT_EQ(control, sheet.focused());
    setText(control, before);
}

// The globals the pages read, back to a stopped server with nothing loaded.
inline void resetGlobals()
{
    dataAccountList.clear();
    dataFailureList.clear();
    dataConfig.clear();
    dataTls.clear();
    dataNetwork.clear();
    serverStateText = SERVER_STATE_STOPPED;
    isDirty = 0;
}

}  // namespace pagetest

namespace pagetest {

// Every test starts and ends with a stopped server, empty records and no
// responder.
// Another editor inside the server (the admin API's kind), on the test's
// thread while the page runs on its own.
class OtherEditor : public RunningInstallation {
public:
    void tell(const std::string&) override {}
    void warn(const std::string&) override {}
};

// The pages' Apply writes the files it changed: a data folder of the
// test's own (cnf, dat), its files read as a starting server reads them.
struct RecordTest : ::testing::Test {
    std::string dataFolder;

    void SetUp() override
    {
        resetGlobals();
        registerRecordDialogTemplates(nullptr);
        // The distribution's key file, for accounts' stored passwords (the
        // environment's ORVA_KEY_FILE wins when it is set).
        orva3::type::Password::setKeyFile(std::string("C:") + ORVA_SOURCE_DIR +
                                          "/dist/appData/cnf/OrvaPasswordKey.txt");
        char folder[] = "/tmp/orva-page-data-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        dataFolder = folder;
        std::filesystem::create_directories(dataFolder + "/cnf");
        std::filesystem::create_directories(dataFolder + "/dat");
        takeDataFolder();
    }
    void TearDown() override
    {
        resetGlobals();
        win32::testing::setMessageBoxResponder(nullptr);
        win32::testing::setMenuResponder(nullptr);
        if (!dataFolder.empty()) std::filesystem::remove_all(dataFolder);
    }

    // The folder's files as the server takes them at its start (after a
    // test put some there).
    void takeDataFolder()
    {
        const std::string dataDir = "C:" + dataFolder;
        dataConfig.setDataDir(dataDir);
        ProgramSource::open(dataDir, DataStoreSettings());
        std::string unread;
        ProgramSource::get().readRunning(unread);
        ProgramSource::get().noteRunning();
        for (const SettingsFile* file : SettingsFiles::all())
            setSettingsFileState(*file, XmlReadState::NOT_READ, DataFileStamp::of(dataDir + file->path));
    }

    std::string fileText(const std::string& relative) const
    {
        std::ifstream file(dataFolder + "/" + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
};

// A list view of the given class, with its columns, in a hidden window of
// the test thread.
template <typename List>
struct HostedListTest : RecordTest {
    HWND host = nullptr;
    List list;

    void SetUp() override
    {
        RecordTest::SetUp();
        host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        list.create(host, 1, "", 0, 0, 300, 200, WS_CHILD | WS_VISIBLE | LVS_REPORT, 0);
        list.createColumns();
    }
    void TearDown() override
    {
        DestroyWindow(host);
        RecordTest::TearDown();
    }
};

}  // namespace pagetest
