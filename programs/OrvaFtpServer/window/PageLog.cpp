/*
 * Fills a table from a log file through short reader passes on a second thread, and edits the
 * log's settings in the controls above it. The timer starts a new pass once the last has ended;
 * the ROWS_READY message brings the waiting rows to the window's thread, where deliverRows() runs.
 * SettingsControls fills, watches and applies the settings, while the updating flag keeps filling
 * from counting as an edit. The timer has to stop before the reader is closed.
 */
#include "PageLog.h"

#include "../records/CommandId.h"
#include "../services/ProgramGlobals.h"
#include "GothicFont.h"
#include "orva3/windows/Procedure/UtilityWindow.h"

#include <iterator>

using namespace CommandId;

namespace {
constexpr UINT READ_PERIOD = 500;
const DWORD LIST_STYLE = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;
const DWORD LABEL_BASE = WS_CHILD | WS_VISIBLE;
const DWORD EDIT_BASE = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
// The settings' four rows above the table.
constexpr int SETTINGS_Y = 34;
// The rows are 28 pixels apart, from 34 to 118, which puts the table at 146. Controls 22 high
// leave 6 between rows.
constexpr int SECURITY_Y = 62;
constexpr int LOGINS_Y = 90;
constexpr int LEVEL_Y = 118;
constexpr int TABLE_Y = 146;
// The level buttons' captions, in the order of log.xml's choices.
const char* const LEVEL_NAMES[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
}  // namespace

PageLog::PageLog() : settings(LogSettings::file()) {}

PageLog::~PageLog()
{
    // First, so that no further tick can start a pass while the reader is being closed.
    timer.stop();
    // Waits for a pass that still runs.
    reader.close();
}

int PageLog::processInitDialog()
{
    GothicFont::create(introFont, GothicFont::HEADING);
    GothicFont::create(buttonFont, GothicFont::NORMAL);
    RECT client{};
    orva3::UtilityWindow::getClientRect(window, &client);

    intro.create(window, ID_HEADER, "FTPサーバのログ情報です。", 10, 10, 300, 25, SS_NOTIFY, WS_CHILD | WS_VISIBLE);
    intro.setFont(introFont, true);
    sizeLabel.create(window, ID_LOG_SIZE_LABEL, "ファイルサイズ(KB)：", 15, SETTINGS_Y + 3, 125, 20, SS_NOTIFY,
                     LABEL_BASE);
    // The boxes start at 0 only until loadSettings() below fills them.
    sizeBox.create(window, ID_LOG_SIZE_BOX, 0, 140, SETTINGS_Y, 70, 22, ES_AUTOHSCROLL, EDIT_BASE, WS_EX_CLIENTEDGE);
    filesLabel.create(window, ID_LOG_FILES_LABEL, "旧ファイル数：", 220, SETTINGS_Y + 3, 90, 20, SS_NOTIFY,
                      LABEL_BASE);
    filesBox.create(window, ID_LOG_FILES_BOX, 0, 310, SETTINGS_Y, 40, 22, ES_AUTOHSCROLL, EDIT_BASE,
                    WS_EX_CLIENTEDGE);
    securitySizeLabel.create(window, ID_LOG_SECURITY_SIZE_LABEL, "セキュリティログ(KB)：", 15, SECURITY_Y + 3, 150,
                             20, SS_NOTIFY, LABEL_BASE);
    securitySizeBox.create(window, ID_LOG_SECURITY_SIZE_BOX, 0, 165, SECURITY_Y, 70, 22, ES_AUTOHSCROLL, EDIT_BASE,
                           WS_EX_CLIENTEDGE);
    securityFilesLabel.create(window, ID_LOG_SECURITY_FILES_LABEL, "旧ファイル数：", 245, SECURITY_Y + 3, 90, 20,
                              SS_NOTIFY, LABEL_BASE);
    securityFilesBox.create(window, ID_LOG_SECURITY_FILES_BOX, 0, 335, SECURITY_Y, 40, 22, ES_AUTOHSCROLL, EDIT_BASE,
                            WS_EX_CLIENTEDGE);
    recordsLabel.create(window, ID_LOG_RECORDS_LABEL, "記録/秒：", 385, SECURITY_Y + 3, 70, 20, SS_NOTIFY,
                        LABEL_BASE);
    recordsBox.create(window, ID_LOG_RECORDS_BOX, 0, 455, SECURITY_Y, 55, 22, ES_AUTOHSCROLL, EDIT_BASE,
                      WS_EX_CLIENTEDGE);
    verifiedLabel.create(window, ID_LOG_VERIFIED_LABEL, "パスワード記憶数：", 15, LOGINS_Y + 3, 125, 20, SS_NOTIFY,
                         LABEL_BASE);
    verifiedBox.create(window, ID_LOG_VERIFIED_BOX, 0, 140, LOGINS_Y, 70, 22, ES_AUTOHSCROLL, EDIT_BASE,
                       WS_EX_CLIENTEDGE);
    verifiedSecondsLabel.create(window, ID_LOG_VERIFIED_SECONDS_LABEL, "記憶秒数：", 220, LOGINS_Y + 3, 90, 20,
                                SS_NOTIFY, LABEL_BASE);
    verifiedSecondsBox.create(window, ID_LOG_VERIFIED_SECONDS_BOX, 0, 310, LOGINS_Y, 55, 22, ES_AUTOHSCROLL,
                              EDIT_BASE, WS_EX_CLIENTEDGE);
    levelLabel.create(window, ID_LOG_LEVEL_LABEL, "ログレベル：", 15, LEVEL_Y + 3, 90, 20, SS_NOTIFY, LABEL_BASE);
    // The loop makes each id by adding the index to the first, so captions and ids must match in
    // number and order. Index 2, INFO, gets ID_LOG_LEVEL_TRACE + 2 and x 105 + 136 = 241. A level
    // added to just one side stops the build.
    static_assert(std::size(LEVEL_NAMES) == ID_LOG_LEVEL_FATAL - ID_LOG_LEVEL_TRACE + 1);
    for (int i = 0; i < static_cast<int>(std::size(LEVEL_NAMES)); ++i)
        levelButtons[i].create(window, ID_LOG_LEVEL_TRACE + i, LEVEL_NAMES[i], 105 + 68 * i, LEVEL_Y, 66, 22, i == 0);
    for (orva3::windows::Component* control : std::initializer_list<orva3::windows::Component*>{
             &sizeLabel, &sizeBox, &filesLabel, &filesBox, &securitySizeLabel, &securitySizeBox,
             &securityFilesLabel, &securityFilesBox, &recordsLabel, &recordsBox, &verifiedLabel, &verifiedBox,
             &verifiedSecondsLabel, &verifiedSecondsBox, &levelLabel})
        control->setFont(buttonFont, true);
    for (orva3::windows::Radio& button : levelButtons) button.setFont(buttonFont, true);
    // Setting a box's text sends a change notice through processCommand(); the flag keeps that
    // from marking the page as edited.
    updating = true;
    loadSettings();
    updating = false;
    table.create(window, ID_LOG_LIST, "", 15, TABLE_Y, client.right - 15, client.bottom - TABLE_Y, LIST_STYLE, 0);
    table.setExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    table.setupColumns();
    clearButton.create(window, ID_LOG_CLEAR, "クリア", 440, 4, 60, 23, BS_PUSHBUTTON,
                       WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    clearButton.setFont(buttonFont, true);

    // A tick arrives only through the message loop, so none can reach restartReader() before the
    // reader is set up below.
    timer.start(window, ID_LOG_TIMER, READ_PERIOD);
    // The first pass runs at once.
    reader.start(CREATE_SUSPENDED, 0, nullptr);
    // The thread is created suspended so that the table, the window and the encoding are set
    // before it runs its first instruction.
    reader.setListView(&table);
    reader.setNotifyWindow(window);
    reader.setUtf8Expected(dataLogSettings.isLogUtf8());
    reader.resume();
    return 1;
}

void PageLog::restartReader()
{
    // A pass longer than the period just skips ticks, so two passes never overlap. The ended
    // thread is closed before the next starts. The table and window stay as set at the start, but
    // the encoding is read anew, so a changed setting counts from the next pass.
    if (!reader.isEnded()) return;
    reader.close();
    reader.start(CREATE_SUSPENDED, 0, nullptr);
    reader.setUtf8Expected(dataLogSettings.isLogUtf8());
    reader.resume();
}

int PageLog::processTimer(WPARAM timerId, LPARAM)
{
    if (timerId == static_cast<WPARAM>(ID_LOG_TIMER)) restartReader();
    // Called for every timer, the reader's too; settings sorts out its own by the id.
    settings.onTimer(window, timerId, updating);
    return 0;
}

int PageLog::processOtherMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The reader's thread does not touch the table here: the message moves the work to the thread
    // that owns the window.
    if (message != ThreadLog::ROWS_READY)
        return orva3::windows::PropertyPage::processOtherMessage(message, wParam, lParam);
    reader.deliverRows();
    return 1;
}

int PageLog::processCommand(WORD id, WORD code, HWND control)
{
    if (id == ID_LOG_CLEAR) reader.clearList();
    // Both conditions are needed: the notice must come from a settings control, and not from the
    // page filling it.
    if (settings.isEdit(window, control, code) && !updating) {
        // An edit not applied yet, as on every other page.
        setChanged();
        isDirty = 1;
    }
    return 1;
}

void PageLog::loadSettings()
{
    settings.show(window);
}

HBRUSH PageLog::processCtlColorStatic(HWND, HDC)
{
    return nullptr;
}

int PageLog::processNotify(NMHDR* header)
{
    if (header != nullptr && header->hwndFrom == table.getHwnd()) return table.reflectNotify(header);
    return orva3::windows::PropertyPage::processNotify(header);
}

int PageLog::notifyApply(NMHDR* header)
{
    // The level and the bounds a running server takes at once
    // (ServerReload::takeEdited).
    if (!settings.applyPage(*this, header)) return 1;
    isDirty = 0;
    return 0;
}

// Nothing to take back: edits stay in the controls until Apply stores them.
int PageLog::notifyReset(NMHDR*)
{
    return 0;
}
