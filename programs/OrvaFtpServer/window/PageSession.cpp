#include "PageSession.h"

PageSession::PageSession() {}

PageSession::~PageSession() {}

int PageSession::processCommand(WORD, WORD, HWND) { return 1; }

HBRUSH PageSession::processCtlColorStatic(HWND, HDC) { return nullptr; }

int PageSession::processNotify(NMHDR* header) { return orva3::windows::PropertyPage::processNotify(header); }

int PageSession::processClose(HWND) { EndDialog(window, 0); return 1; }

int PageSession::processInitDialog() { return 1; }

int PageSession::notifyApply(NMHDR*) { return 0; }

int PageSession::notifySetActive(NMHDR*) { return 0; }
