#include "PageInstall.h"

#include "InstallerGlobals.h"

namespace {
constexpr UINT pollMilliseconds = 100;
}  // namespace

PageInstall::PageInstall() = default;

// The thread has ended by now: Cancel is refused while it runs, and its own
// destructor would wait for it anyway.
PageInstall::~PageInstall() = default;

int PageInstall::processPaint() { return paintBanner(); }

HBRUSH PageInstall::processCtlColorStatic(HWND, HDC) { return leaveColours(); }

int PageInstall::processInitDialog() {
    createFonts(fontTitle, fontText);
    createSeparator(separator, controlId::INSTALL_LINE);
    createLabel(title, controlId::INSTALL_TITLE, "インストール中...", 5, 90, 280, 25, &fontTitle);
    createLabel(statusLine, controlId::INSTALL_STATUS, "インストール準備をしています...", 20, 130, 570, 25, &fontText);
    progress.create(window, controlId::INSTALL_PROGRESS, 20, 160, 570, 15, PBS_SMOOTH, WS_CHILD | WS_VISIBLE);
    pollTimer.start(window, static_cast<UINT_PTR>(controlId::INSTALL_TIMER), pollMilliseconds);
    thread.setup(installProgramDir, &statusLine, &progress);
    thread.start(CREATE_SUSPENDED, 0, nullptr);
    thread.resume();
    return 1;
}

int PageInstall::notifySetActive(NMHDR*) {
    setWizardButtons(0);
    return 0;
}

int PageInstall::processTimer(WPARAM timerId, LPARAM) {
    if (timerId != static_cast<WPARAM>(controlId::INSTALL_TIMER)) return 0;
    if (thread.getExitCode() == STILL_ACTIVE) return 1;
    pollTimer.stop();
    statusLine.setText("処理が完了しました。");
    pressButton(GetParent(window), PSBTN_NEXT);
    return 1;
}

int PageInstall::notifyQueryCancel(NMHDR*) {
    // While the thread writes, the wizard stays: nothing is cut off half-way.
    if (thread.getExitCode() != STILL_ACTIVE) return 0;
    MessageBeep(0);
    setMessageResult(TRUE);
    return 1;
}
