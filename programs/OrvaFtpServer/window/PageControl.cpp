/*
 * Runs the FTP server from a property page and ties the sheet window to the task tray. Buttons,
 * the tray menu and the start-up switches send the same command ids, so processCommand is the
 * meeting point for starting, stopping, hiding, restoring and leaving. A start or stop ends in
 * showState, which writes serverStateText and brings the label, the buttons and the tray icon into
 * line with it; the tray code later reads that text to learn whether the server runs. Closing
 * passes through confirmExit, either from the close guard or from notifyApply. processInitDialog
 * must have built the controls before any of this is used.
 */
#include "PageControl.h"

#include <climits>
#include <cstdint>

#include "../records/CommandId.h"
#include "../server/OrvaFtpServer.h"
#include "../services/ProgramGlobals.h"
#include "../server/ProgramIcons.h"
#include "../server/ServerReload.h"
#include "../server/ServerStart.h"
#include "../records/DataLock.h"
#include "ConfigCheck.h"
#include "GothicFont.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityFormat.h"
#include "orva3/windows/Menu/PopUpMenu.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

using namespace CommandId;

namespace {

const char* const CONFIRM_SUFFIX = "　－確認－";
const char* const ERROR_SUFFIX = "　エラー";
constexpr int LARGE_FONT = 28;
constexpr int SMALL_FONT = 14;
const DWORD LABEL_STYLE = SS_NOTIFY;
const DWORD LABEL_BASE = WS_CHILD | WS_VISIBLE;
const DWORD BUTTON_BASE = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

}  // namespace

PageControl::PageControl() {}

PageControl::~PageControl() {}

// The page is a child of the sheet, and it is the sheet that gets hidden, minimised, closed or
// brought to the front.
HWND PageControl::sheetWindow() const
{
    return orva3::UtilityWindow::getParentWindow(window);
}

int PageControl::processInitDialog()
{
    GothicFont::create(largeFont, LARGE_FONT);
    GothicFont::create(smallFont, SMALL_FONT);
    captionLabel.create(window, ID_STATUS_LABEL, "状態：", 100, 20, 100, 75, LABEL_STYLE, LABEL_BASE);
    captionLabel.setFont(largeFont, true);
    // The label takes whatever serverStateText holds at this moment, so text and colour agree from
    // the first paint.
    stateLabel.create(window, ID_STATE_VALUE, serverStateText, 240, 20, 400, 75, LABEL_STYLE, LABEL_BASE);
    stateLabel.setFont(largeFont, true);
    startButton.create(window, ID_SERVER_START, "開始", 80, 100, 120, 50, BS_PUSHBUTTON, BUTTON_BASE);
    startButton.setFont(largeFont, true);
    // Created disabled while the start button is enabled; from then on showState keeps the two
    // opposite.
    stopButton.create(window, ID_SERVER_STOP, "停止", 300, 100, 120, 50, BS_PUSHBUTTON, BUTTON_BASE | WS_DISABLED);
    stopButton.setFont(largeFont, true);
    trayButton.create(window, ID_TO_TRAY, "タスクトレイに入れる", 45, 220, 180, 25, BS_PUSHBUTTON, BUTTON_BASE);
    trayButton.setFont(smallFont, true);
    minimizeButton.create(window, ID_MINIMIZE, "ウィンドウの最小化", 300, 220, 180, 25, BS_PUSHBUTTON,
                          BUTTON_BASE);
    minimizeButton.setFont(smallFont, true);

    orva3::UtilityWindow::centerWindow(sheetWindow());
    // The guard covers the ways of closing that discard edits, hence false; OK comes through
    // notifyApply and passes true.
    closeGuard.attach(sheetWindow(), [this] { return confirmExit(false); });
    return dataConfig.isInitTaskIn() ? 0 : 1;
}

int PageControl::processClose(HWND)
{
    EndDialog(window, 0);
    return 1;
}

HBRUSH PageControl::processCtlColorStatic(HWND control, HDC dc)
{
    // nullptr leaves the control its default colours.
    if (control == nullptr || control != stateLabel.getHwnd()) return nullptr;
    // The colour follows the text on show, compared exactly with the two state constants; a
    // different text set through setStateText keeps the default text colour.
    const std::string text = stateLabel.getText();
    if (text == SERVER_STATE_STOPPED)
        SetTextColor(dc, RGB(255, 0, 0));
    else if (text == SERVER_STATE_RUNNING)
        SetTextColor(dc, RGB(0, 0, 255));
    // The text background gets the dialog's face colour, because the null brush returned below
    // paints nothing behind the label.
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

// The notification code is ignored, so a button click, a menu choice and a WM_COMMAND sent by the
// page itself act alike.
int PageControl::processCommand(WORD id, WORD, HWND)
{
    switch (id) {
    case ID_SERVER_START:
        startServer();
        return 1;
    case ID_SERVER_STOP:
        stopServer();
        return 1;
    case ID_TO_TRAY:
        moveToTray();
        return 1;
    case ID_RESTORE:
        restoreFromTray();
        return 1;
    case ID_MINIMIZE:
        ShowWindow(sheetWindow(), SW_MINIMIZE);
        return 1;
    case ID_EXIT:
        // Closes as Cancel does, with the exit question.
        SendMessageA(sheetWindow(), WM_CLOSE, 0, 0);
        return 1;
    default:
        return 0;
    }
}

int PageControl::processOtherMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The tray icon reports with this message and puts the mouse message into lParam. A
    // double-click goes on as ID_RESTORE, the right button opens the menu, and other mouse
    // messages are answered without effect.
    if (message != trayCallbackMessage)
        return orva3::windows::PropertyPage::processOtherMessage(message, wParam, lParam);
    if (lParam == WM_LBUTTONDBLCLK)
        SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(ID_RESTORE), 0);
    else if (lParam == WM_RBUTTONDOWN)
        showTrayMenu();
    return 1;
}

int PageControl::processPaint()
{
    if (!isFirstPaint) return 0;
    // The tray comes before the server start: the icon goes in for the current state, and
    // showState changes it once the server runs.
    if (dataConfig.isInitTaskIn()) {
        ShowWindow(sheetWindow(), SW_HIDE);
        // At start-up a desktop without a tray just shows the window.
        startingInTray = true;
        // SendMessageA returns only after moveToTray has finished, so startingInTray is set for
        // exactly that call. A posted message would run after the flag was cleared again.
        SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(ID_TO_TRAY), 0);
        startingInTray = false;
    }
    if (dataConfig.isInitStart()) SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(ID_SERVER_START), 0);
    isFirstPaint = 0;
    return 0;
}

// lParam of the notification is nonzero for OK and zero for Apply. Apply therefore returns 0 at
// once, while OK goes on only if confirmExit agrees; answering 1 makes the sheet read the result
// set below.
int PageControl::notifyApply(NMHDR* header)
{
    const bool closing = reinterpret_cast<PSHNOTIFY*>(header)->lParam != 0;
    if (!closing || confirmExit(true)) return 0;
    // The sheet neither applies nor closes, and stays as it was: the page
    // shown and the focus where the person left them.
    setMessageResult(PSNRET_INVALID_NOCHANGEPAGE);
    return 1;
}

int PageControl::notifySetActive(NMHDR*)
{
    return 0;
}

int PageControl::notifyReset(NMHDR*)
{
    // The close guard asked before the sheet decided to close.
    isExitConfirmed = true;
    return 0;
}

// With the question switched off, this only marks the exit as confirmed. Otherwise unapplied edits
// choose the longer text: OK (applying true) warns that they will be applied, other ways of
// closing that they will be lost. Answering No leaves isExitConfirmed as it was.
bool PageControl::confirmExit(bool applying)
{
    if (dataConfig.isConfirmClose()) {
        std::string text = "プログラムを終了してもよろしいですか？";
        if (isDirty) {
            text = applying ? "変更中の設定が適応されていません。\r\n\r\n"
                              "変更内容を適応し、プログラムを終了してもよろしいですか？"
                            : "変更中の設定が適応されていません。\r\n\r\n"
                              "変更内容を適応せずに、プログラムを終了してもよろしいですか？";
        }
        if (messageBox(text, programTitle + CONFIRM_SUFFIX, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    }
    isExitConfirmed = true;
    return true;
}

void PageControl::setStateText(const std::string& text)
{
    stateLabel.setText(text);
}

int PageControl::messageBox(const std::string& text, const std::string& caption, UINT type)
{
    return MessageBoxA(window, text.c_str(), caption.c_str(), type);
}

// Each check that fails shows its own box and returns before showState, so label, buttons and tray
// icon stay as they were.
void PageControl::startServer()
{
    // Cleared before the first message box can open: a box handles messages while it waits, and a
    // paint arriving then would run the start-up switches a second time.
    isFirstPaint = 0;
    const std::string errorCaption = programTitle + ERROR_SUFFIX;
    const char* const rootMissing = "ルートディレクトリのパスが存在しません。";
    if (!orva3::UtilityFile::isDirectory(dataConfig.getRootDir())) {
        messageBox(rootMissing, errorCaption, MB_OK | MB_ICONERROR);
        return;
    }
    // Declining gives up the start altogether; the server is not started on the old values behind
    // the edits still on show.
    if (isDirty) {
        if (messageBox("変更中の設定が適応されていません。適応してもよろしいですか？", programTitle + CONFIRM_SUFFIX,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // A page that refuses its values has said why.
        if (!apply()) return;
    }

    // The start uses the values just applied.
    const DataConfig settings = dataConfig;
    // An empty text means the settings passed; otherwise it is the message to show.
    const std::string refused = checkConfig(settings);
    if (!refused.empty()) {
        messageBox(refused, errorCaption, MB_OK | MB_ICONERROR);
        return;
    }
    if (ftpServer == nullptr) {
        messageBox(startFailureText(settings.getPort()), errorCaption, MB_OK | MB_ICONERROR);
        return;
    }
    // An edit inside the server (the admin API's) applies settings to the
    // listening server: never beside its start or stop.
    const ServerStart::Outcome outcome = [] {
        // The hold ends with the lambda, so it is already released when a message box below waits
        // for the person.
        const auto held = ServerReload::holdServer();
        return ServerStart::start(*ftpServer, false);
    }();
    // STARTED is the one result that changes the display.
    switch (outcome.result) {
    case ServerStart::Result::STARTED:
        showState(true);
        return;
    // The folder was checked above, but it can vanish before the server gets to it.
    case ServerStart::Result::ROOT_MISSING:
        messageBox(rootMissing, errorCaption, MB_OK | MB_ICONERROR);
        return;
    case ServerStart::Result::TLS_REFUSED:
        messageBox(outcome.message, errorCaption, MB_OK | MB_ICONERROR);
        return;
    case ServerStart::Result::NODE_TAKEN:
        messageBox("同じノード名のサーバがストアに接続しているため、起動できません。\r\n\r\n" + outcome.message,
                   errorCaption, MB_OK | MB_ICONERROR);
        return;
    case ServerStart::Result::NOT_LISTENING:
        messageBox(startFailureText(outcome.port), errorCaption, MB_OK | MB_ICONERROR);
        return;
    }
}

std::string PageControl::startFailureText(int port) const
{
    // Linux keeps ports below 1024 for the administrator: a user's bind
    // there fails although nothing listens, and "in use" would mislead.
    if (ftpServer != nullptr && ftpServer->getStartError() == WSAEACCES)
        return orva3::UtilityFormat::format(
            "FTPサーバが起動できませんでした。ポート%dを使用する権限がありません。"
            "1024未満のポートは管理者(root)の権限がないと使用できません。1024以上のポートを設定してください。",
            port);
    // Also the answer when there is no server object, since there is then no start error to read.
    return "FTPサーバが起動できませんでした。設定したポートが既に使用されている可能性があります。";
}

// Takes the same hold as the start and gives it back before the display changes. Without a server
// object the page still shows the stopped state.
void PageControl::stopServer()
{
    if (ftpServer != nullptr) {
        const auto held = ServerReload::holdServer();
        ServerStart::stop(*ftpServer);
    }
    showState(false);
}

// The one place where the state changes on screen. A tray icon not on show is left alone, because
// moveToTray picks icon and tip from serverStateText when it puts one there.
void PageControl::showState(bool running)
{
    startButton.enable(!running);
    stopButton.enable(running);
    serverStateText = running ? SERVER_STATE_RUNNING : SERVER_STATE_STOPPED;
    setStateText(serverStateText);
    if (taskTray.isShown()) taskTray.modify(running ? &iconTrayRunning : &iconTrayStopped, trayTip(running));
}

std::string PageControl::trayTip(bool running) const
{
    return programTitle + (running ? "　－起動中－" : "　－停止－");
}

void PageControl::moveToTray()
{
    // Cleared for the same reason as in startServer: the box below lets paints through.
    isFirstPaint = 0;
    const bool running = serverStateText == SERVER_STATE_RUNNING;
    // The icon, its callback message and its tip must be set before the window is moved, as the
    // move itself is told only which window to hide.
    taskTray.set(window, ID_TO_TRAY, running ? &iconTrayRunning : &iconTrayStopped, trayCallbackMessage,
                 trayTip(running));
    if (taskTray.moveToTray(sheetWindow()) || startingInTray) return;
    // No tray on this desktop: the window stays where it is, and says why.
    messageBox("デスクトップにタスクトレイがないため、タスクトレイに入れることができません。\r\n"
               "「ウィンドウの最小化」でウィンドウを最小化できます。",
               programTitle + ERROR_SUFFIX, MB_OK | MB_ICONINFORMATION);
}

void PageControl::restoreFromTray()
{
    if (!taskTray.restoreFromTray(sheetWindow())) {
        // Not in the tray (minimized, or behind other windows, when a second
        // start asks): the window comes to the front all the same.
        ShowWindow(sheetWindow(), SW_SHOW);
        // SW_SHOW leaves a minimised window minimised; SW_RESTORE opens it again.
        ShowWindow(sheetWindow(), SW_RESTORE);
        SetForegroundWindow(sheetWindow());
    }
    // However the icon went, it is not in the tray any more.
    taskTray.remove();
}

void PageControl::showTrayMenu()
{
    orva3::windows::PopUpMenu menu;
    menu.create();
    // A menu opened from a tray icon closes on a click elsewhere only if the program has the
    // foreground, so this comes before the tracking.
    SetForegroundWindow(sheetWindow());
    menu.addItem("サーバ起動(&S)", ID_SERVER_START);
    menu.addItem("サーバ停止(&T)", ID_SERVER_STOP);
    menu.addSeparator();
    menu.addItem("タスクトレイから出す(&O)", ID_RESTORE);
    menu.addSeparator();
    menu.addItem("終了する(&X)", ID_EXIT);
    menu.addSeparator();
    // processCommand has no case for this id, so choosing it just closes the menu.
    menu.addItem("キャンセル", ID_MENU_CANCEL);
    const bool running = serverStateText == SERVER_STATE_RUNNING;
    // Grays the command that does not fit the state: start while running, stop while stopped. The
    // items are found by id, so they must have been added already.
    menu.enableItem(running ? ID_SERVER_START : ID_SERVER_STOP, MF_BYCOMMAND | MF_GRAYED);
    menu.trackAtCursor(window, 0, nullptr);
}
