#pragma once
// Settings page: the program, data and FTP-root folders (defaults below the
// Program Files and common application-data folders, shown and typed in
// their Linux form), the port, the anonymous account and the service's
// registration, greyed with the reason beside it where no service manager
// answers. Next refuses, with a message box naming the field and
// saying why, an empty or relative folder, a folder path too long for the
// system, a protected folder (ProtectedFolders: what the removal wizard would
// refuse), a port outside 1-65535 and, for a user who is not the
// administrator, a port below 1024; otherwise it stores the five answers as
// the install settings. The port offered is 21 for the administrator and 2121
// for anyone else.
#include "PageCommon.h"
#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/EditBoxNumber.h"
#include "orva3/windows/Control/UpDown.h"

class PageSetting : public PageCommon {
public:
    PageSetting();
    ~PageSetting() override;

    int processPaint() override;
    int processCommand(WORD id, WORD code, HWND control) override;
    HBRUSH processCtlColorStatic(HWND control, HDC dc) override;
    int processVScroll(HWND scrollBar, WORD request, WORD position) override;
    int processInitDialog() override;
    int notifySetActive(NMHDR* header) override;
    int notifyWizNext(NMHDR* header) override;

    // A folder the installation can use: a drive, a separator, and a form
    // the system can resolve ("C:\..." here).
    static bool isAbsoluteFolder(const std::string& path);
    // Longer than the installation can use: over 700 bytes, or a name longer
    // than a Linux name may be (255 bytes in its UTF-8 form).
    static bool isTooLong(const std::string& path);

    enum class FolderProblem { none, notAbsolute, tooLong, protectedFolder };
    // Why a folder cannot be one of the installation's; none when it can.
    static FolderProblem folderProblem(const std::string& path);

private:
    // The folder a box names, in the stored form (the box shows the Linux
    // form, and takes either).
    static std::string folderOf(orva3::windows::EditBox& box);
    // The folder browser for one row's box; true when a folder was chosen.
    bool browse(orva3::windows::EditBox& box);
    // The message of the first setting that cannot be used; empty when all can.
    std::string firstInvalidSetting();

    orva3::windows::Label separator;
    orva3::windows::Label title;
    orva3::windows::Label description;
    orva3::windows::Label programCaption;
    orva3::windows::EditBox programBox;
    orva3::windows::Button programBrowse;
    orva3::windows::Label dataCaption;
    orva3::windows::EditBox dataBox;
    orva3::windows::Button dataBrowse;
    orva3::windows::Label rootCaption;
    orva3::windows::EditBox rootBox;
    orva3::windows::Button rootBrowse;
    orva3::windows::Label portCaption;
    orva3::windows::EditBoxNumber portBox;
    orva3::windows::UpDown portArrows;
    orva3::windows::CheckBox anonymous;
    // Run the server as a systemd service (a system unit as root, a user
    // unit otherwise).
    orva3::windows::CheckBox service;
    // Why the box is grey: no service manager answers (empty otherwise).
    orva3::windows::Label serviceReason;
    orva3::windows::Font fontTitle;
    orva3::windows::Font fontText;
};
