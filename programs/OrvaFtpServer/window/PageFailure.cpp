#include "PageFailure.h"

PageFailure::PageFailure() {}

PageFailure::~PageFailure() {}

int PageFailure::processCommand(WORD, WORD, HWND) { return 1; }

HBRUSH PageFailure::processCtlColorStatic(HWND, HDC) { return nullptr; }

int PageFailure::processNotify(NMHDR* header) { return orva3::windows::PropertyPage::processNotify(header); }

int PageFailure::processClose(HWND) { EndDialog(window, 0); return 1; }

int PageFailure::processInitDialog() { return 1; }

int PageFailure::notifyApply(NMHDR*) { return 0; }

int PageFailure::notifySetActive(NMHDR*) { return 0; }
