#pragma once
// The Control page (first tab): starts and stops the listening server, shows
// its state ("停止　" red, "起動中" blue), puts the settings window into the
// tray and takes it out again, minimises it, answers the tray icon's mouse
// with a menu, carries out the start-up switches (window to the tray, server
// on) at its first paint, and asks before the program ends when the settings
// say so. A second instance's restore command (43) reaches this page through
// the sheet, which hands the commands it does not know to its active page.
//
// Threads: user-interface thread only; starting and stopping the server and
// the forced disconnections of the stop run here too. serverStateText and
// the flags are written on this thread only.
#include <string>

#include "SheetCloseGuard.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/Property/PropertyPage.h"
#include "orva3/windows/TaskTray/TaskTray.h"

class PageControl : public orva3::windows::PropertyPage {
public:
    PageControl();
    ~PageControl() override;

    // Answers 0 (no default focus) when the window goes to the tray at start.
    int processInitDialog() override;
    int processClose(HWND window) override;
    // The state label's colours; 0 (the defaults) for every other control.
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    // Commands 4, 5, 42, 43, 44 and 51 (answered 1); 0 for any other.
    int processCommand(WORD id, WORD code, HWND control) override;
    // The tray icon's callback message.
    int processOtherMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The start-up switches, on the first paint only. Always 0.
    int processPaint() override;
    // OK asks before the program ends; Apply never asks.
    int notifyApply(NMHDR* header) override;
    int notifySetActive(NMHDR* header) override;
    int notifyReset(NMHDR* header) override;

    void setStateText(const std::string& text);
    int messageBox(const std::string& text, const std::string& caption, UINT type);

private:
    HWND sheetWindow() const;
    void startServer();
    // The start box's text after a failed start on the port: lack of
    // privileges said as such, otherwise the port may be in use.
    std::string startFailureText(int port) const;
    void stopServer();
    void moveToTray();
    void restoreFromTray();
    void showTrayMenu();
    // Marks the program as ending when the administrator agrees (or the
    // settings do not ask); applying tells OK from the other ways of closing.
    bool confirmExit(bool applying);
    // The state text, the label, the buttons and the tray icon for a state.
    void showState(bool running);
    std::string trayTip(bool running) const;

    orva3::windows::Font largeFont;  // 28 pixels
    orva3::windows::Font smallFont;  // 14 pixels
    orva3::windows::Label captionLabel;
    orva3::windows::Label stateLabel;
    orva3::windows::Button startButton;
    orva3::windows::Button stopButton;
    orva3::windows::Button trayButton;
    orva3::windows::Button minimizeButton;
    orva3::windows::TaskTray taskTray;
    SheetCloseGuard closeGuard;
    // Set while the start-up puts the window into the tray: a desktop
    // without one then shows the window without a word.
    bool startingInTray = false;
};
