#pragma once
// The Log page: the server program's own log file as a growing table. A
// 500 ms timer starts the next pass of the reader (ThreadLog) whenever the
// previous one has ended; the reader hands the new records to this page's
// thread, which appends them to the table. "クリア" empties the table; the
// file is not touched. Nothing is read before the tab is first opened; from
// then on the passes go on while other tabs show, until the window closes.
//
// Above the table, the log's settings (cnf/log.xml): the size of a log file
// in KB and the number of older files kept; below them the same size
// and number for the security log, and the records a second one account
// (or all sessions before their login) may write (0: no bound), each bound
// to its row of log.xml's table; in a third row the accounts whose verified
// password logins keep, and for how many seconds; in a fourth a radio
// button for each level of the records the log keeps. Apply checks them by
// the table and stores them in dataLogSettings; the level takes effect at
// once, the rest at the server's next start.
//
// Threads: user-interface thread, and one reader thread per pass. The
// destructor waits for a pass that still runs (it stops early once
// isExitConfirmed is set, as it is before the window closes).
#include "ListViewLog.h"
#include "SettingsControls.h"
#include "ThreadLog.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/EditBoxNumber.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Control/Radio.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/Property/PropertyPage.h"
#include "orva3/windows/Timer/Timer.h"

class PageLog : public orva3::windows::PropertyPage {
public:
    PageLog();
    ~PageLog() override;

    // "クリア" empties the table; every command is answered 1.
    int processCommand(WORD id, WORD code, HWND control) override;
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    int processTimer(WPARAM timerId, LPARAM callback) override;
    int processNotify(NMHDR* header) override;
    int processInitDialog() override;
    // The reader's records are waiting.
    int processOtherMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int notifyApply(NMHDR* header) override;
    int notifyReset(NMHDR* header) override;

    // A new pass, unless the previous one still runs.
    void restartReader();

    // The settings' controls from dataLogSettings.
    void loadSettings();

private:
    orva3::windows::Font introFont;   // 14 pixels
    orva3::windows::Font buttonFont;  // 12 pixels
    orva3::windows::Label intro;
    orva3::windows::Timer timer;
    orva3::windows::Button clearButton;
    ListViewLog table;
    ThreadLog reader;
    orva3::windows::Label sizeLabel;
    orva3::windows::EditBoxNumber sizeBox;
    orva3::windows::Label filesLabel;
    orva3::windows::EditBoxNumber filesBox;
    orva3::windows::Label securitySizeLabel;
    orva3::windows::EditBoxNumber securitySizeBox;
    orva3::windows::Label securityFilesLabel;
    orva3::windows::EditBoxNumber securityFilesBox;
    orva3::windows::Label recordsLabel;
    orva3::windows::EditBoxNumber recordsBox;
    orva3::windows::Label verifiedLabel;
    orva3::windows::EditBoxNumber verifiedBox;
    orva3::windows::Label verifiedSecondsLabel;
    orva3::windows::EditBoxNumber verifiedSecondsBox;
    orva3::windows::Label levelLabel;
    orva3::windows::Radio levelButtons[6];  // TRACE ... FATAL
    // The seven boxes and the level's buttons as rows of log.xml's table.
    SettingsControls settings;
    bool updating = false;
};
