#pragma once
// Progress bar ("msctls_progress32"). Both wizards: the progress page
// creates it, the worker thread sets range and step once and then steps it.
// The three message operations send synchronously, so a worker thread that
// calls them waits until the window's thread has handled each one; that
// thread must keep its message loop running meanwhile. Without a window
// they send nothing and answer 0.
#include "orva3/windows/Control/Control.h"

namespace orva3::windows {

class Progress : public Control {
public:
    Progress();
    ~Progress() override;
    // style -1: PBS_SMOOTH; base -1: WS_CHILD | WS_VISIBLE.
    HWND create(HWND parent, int id, int x, int y, int width, int height, DWORD style = DEFAULT_STYLE,
                DWORD base = DEFAULT_STYLE, DWORD extendedStyle = 0);
    // Only the low 16 bits of each bound reach the bar (0 to 65535 at most).
    // Answers the previous range, low bound in the low word.
    LRESULT setRange(int low, int high);
    // The previous increment.
    LRESULT setStep(int step);
    // Advances by the increment (past the high bound the bar starts again
    // from the low one); answers the previous position.
    LRESULT stepIt();
    std::string getClassName() override;
};

}  // namespace orva3::windows
