#include "PageAccount.h"

PageAccount::PageAccount() {}

PageAccount::~PageAccount() {}

int PageAccount::processCommand(WORD, WORD, HWND) { return 1; }

HBRUSH PageAccount::processCtlColorStatic(HWND, HDC) { return nullptr; }

int PageAccount::processNotify(NMHDR* header) { return orva3::windows::PropertyPage::processNotify(header); }

int PageAccount::processClose(HWND) { EndDialog(window, 0); return 1; }

int PageAccount::processInitDialog() { return 1; }

int PageAccount::notifyApply(NMHDR*) { return 0; }

int PageAccount::notifySetActive(NMHDR*) { return 0; }
