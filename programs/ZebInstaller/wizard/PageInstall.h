#pragma once
// Install page: starts the install thread as soon as it is built, shows
// the thread's status line and progress bar, enables no wizard button, and
// once a 100 ms poll finds the thread ended writes the completion text and
// presses Next itself. Cancel is refused while the thread runs, so the page
// (which owns the thread) never goes away under it.
#include "PageCommon.h"
#include "ThreadInstall.h"
#include "orva3/windows/Control/Progress.h"
#include "orva3/windows/Timer/Timer.h"

class PageInstall : public PageCommon {
public:
    PageInstall();
    ~PageInstall() override;

    int processPaint() override;
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    int processTimer(WPARAM timerId, LPARAM callback) override;
    int processInitDialog() override;
    int notifySetActive(NMHDR* header) override;
    int notifyQueryCancel(NMHDR* header) override;

private:
    orva3::windows::Label separator;
    orva3::windows::Label title;
    orva3::windows::Label statusLine;
    orva3::windows::Progress progress;
    orva3::windows::Timer pollTimer;
    ThreadInstall thread;
    orva3::windows::Font fontTitle;
    orva3::windows::Font fontText;
};
