#pragma once
// The removal page: starts the removal thread when its window is made, polls
// it every 100 ms and, once it has ended, moves the wizard on by itself.
//
// The page never goes away under its thread: while the thread runs, Cancel,
// the close box and every wizard button are refused; Back and Finish are
// never offered here at all.
#include "PageFrame.h"
#include "../removal/ThreadUnInstall.h"
#include "orva3/windows/Control/Progress.h"
#include "orva3/windows/Timer/Timer.h"

class PageUnInstall : public PageFrame {
public:
    PageUnInstall();
    ~PageUnInstall() override;

    int processInitDialog() override;
    int processTimer(WPARAM timerId, LPARAM callback) override;
    int notifySetActive(NMHDR* header) override;
    int notifyQueryCancel(NMHDR* header) override;
    int notifyWizBack(NMHDR* header) override;
    int notifyWizNext(NMHDR* header) override;
    int notifyWizFinish(NMHDR* header) override;

private:
    bool isRemoving();

    orva3::windows::Label labelStatus;
    orva3::windows::Progress progress;
    orva3::windows::Timer timer;
    ThreadUnInstall thread;
};
