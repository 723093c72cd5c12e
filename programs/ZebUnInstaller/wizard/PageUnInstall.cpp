/*
 * Runs the removal on a thread of its own while a timer on the window's thread watches for its
 * end. The thread's exit code is the one state that the timer, Cancel and Next all consult.
 */
#include "PageUnInstall.h"

#include <win32/comctl.h>

#include "ControlId.h"
#include "../removal/UnInstallerGlobals.h"

namespace {

constexpr UINT POLL_MILLISECONDS = 100;
constexpr DWORD STILL_RUNNING = 259;
constexpr DWORD CREATE_SUSPENDED_FLAG = 4;
constexpr DWORD PBS_SMOOTH_STYLE = 1;

}  // namespace

PageUnInstall::PageUnInstall() = default;

PageUnInstall::~PageUnInstall() = default;

int PageUnInstall::processInitDialog()
{
    createFrame(ID_UNINSTALL_LINE, ID_UNINSTALL_TITLE, "アンインストール中...");
    createText(labelStatus, ID_UNINSTALL_STATUS, "アンインストール準備をしています...", 20, 130, 570, 25);
    progress.create(window, ID_UNINSTALL_PROGRESS, 20, 160, 570, 15, PBS_SMOOTH_STYLE, WS_CHILD | WS_VISIBLE, 0);
    timer.start(window, ID_UNINSTALL_TIMER, POLL_MILLISECONDS);
    // The thread gets pointers to this page's controls, so they are created first and the page
    // must outlive the thread.
    thread.setup(uninstallProgramDir, &labelStatus, &progress);
    thread.start(CREATE_SUSPENDED_FLAG, 0, nullptr);
    thread.resume();
    return 1;
}

int PageUnInstall::processTimer(WPARAM timerId, LPARAM)
{
    if (timerId != static_cast<WPARAM>(ID_UNINSTALL_TIMER)) return 0;
    if (isRemoving()) return 1;
    // Stopped before Next is pressed, so that no later tick presses it a second time.
    timer.stop();
    labelStatus.setText("処理が完了しました。");
    pressButton(GetParent(window), PSBTN_NEXT);
    return 1;
}

int PageUnInstall::notifySetActive(NMHDR*)
{
    setWizardButtons(0);
    return 0;
}

int PageUnInstall::notifyQueryCancel(NMHDR*)
{
    if (!isRemoving()) return 0;
    setMessageResult(TRUE);
    return 1;
}

int PageUnInstall::notifyWizBack(NMHDR*)
{
    setMessageResult(-1);
    return 1;
}

int PageUnInstall::notifyWizNext(NMHDR*)
{
    // The press from processTimer arrives after the thread has ended and is let through here.
    if (!isRemoving()) return 0;
    setMessageResult(-1);
    return 1;
}

int PageUnInstall::notifyWizFinish(NMHDR*)
{
    setMessageResult(TRUE);
    return 1;
}

bool PageUnInstall::isRemoving()
{
    // A thread that could not be made reads 0 here: the removal counts as
    // done.
    return thread.getExitCode() == STILL_RUNNING;
}
