#pragma once
// One icon with a tip in the notification area for one window. Remove it
// (or destroy the object) before the window is destroyed. A refused add in
// moveToTray brings the window back, so the program never becomes invisible
// without an icon.
#include <string>
#include <win32/shell.h>
#include "orva3/Object.h"

namespace orva3::windows {

class Image;

class TaskTray : public orva3::Object {
public:
    TaskTray();
    ~TaskTray() override;
    TaskTray(const TaskTray&) = delete;
    TaskTray& operator=(const TaskTray&) = delete;

    // Keeps the values for the next add, modify and remove; shows nothing.
    void set(HWND window, UINT iconId, Image* image, UINT callbackMessage, const std::string& tip);
    BOOL add();
    // Only while shown; otherwise 0 and nothing is stored.
    BOOL modify(Image* image, const std::string& tip);
    BOOL remove();
    BOOL moveToTray(HWND window);
    BOOL restoreFromTray(HWND window);
    int isShown() const;

private:
    void fill(NOTIFYICONDATAA& data, bool withTip);

    int shown;
    HWND window;
    UINT iconId;
    std::string tip;
    UINT callbackMessage;
    Image* image;  // not owned
};

}  // namespace orva3::windows
