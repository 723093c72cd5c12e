#pragma once
// The setup wizard's program-wide data, built at start-up before the
// wizard runs: the product texts, the control identifiers of the six pages,
// and the install settings through which the pages and the install thread
// pass the user's answers (they are not members of the wizard).
//
// Threads: the settings page writes the install settings on the
// user-interface thread before the install page starts the install thread;
// the thread reads them and writes installFailures; the finish page reads
// installFailures after the thread has ended. No two of them run at once,
// so there is no lock.
#include <string>
#include <vector>

extern const std::string PRODUCT_TITLE;          // "ORVA FTPサーバ"
extern const std::string PRODUCT_TITLE_ENGLISH;  // "ORVA FTPServer"
extern const std::string PRODUCT_SHORT_NAME;     // "ZEB"
// The Start-menu folder's name and the anonymous account's name, the same
// texts the server program builds for its title and its anonymous user.
extern const std::string START_MENU_FOLDER;
extern const std::string ANONYMOUS_USER;

// The install settings, written only by the settings page's Next.
extern std::string installProgramDir;
extern std::string installDataDir;
extern std::string installRootDir;
extern int installPort;
extern bool installAnonymous;
// Install and enable the systemd unit (ServiceUnitFile.h).
extern bool installService;

// The steps of the last installation that failed, one text each (empty: all
// went well); written by the install thread.
extern std::vector<std::string> installFailures;
// What the take-back of a failed installation could not remove, one text
// each (empty: everything it made is gone again).
extern std::vector<std::string> installLeft;
// The service's registration was tried and taken back.
extern bool installServiceUndone;
// The last installation wrote an account list without accounts (no anonymous
// login either): nobody can log in until the ユーザ page adds one.
extern bool installWithoutLogin;

// Control identifiers, given out 1, 2, 3... at start-up in this order.
namespace controlId {
extern const int FIRST_LINE, FIRST_TITLE, FIRST_TEXT;
extern const int LICENSE_LINE, LICENSE_CAPTION, LICENSE_TEXT, LICENSE_AGREE, LICENSE_DISAGREE;
extern const int SETTING_LINE, SETTING_TITLE, SETTING_TEXT;
extern const int SETTING_PROGRAM_CAPTION, SETTING_PROGRAM, SETTING_PROGRAM_BROWSE;
extern const int SETTING_DATA_CAPTION, SETTING_DATA, SETTING_DATA_BROWSE;
extern const int SETTING_ROOT_CAPTION, SETTING_ROOT, SETTING_ROOT_BROWSE;
extern const int SETTING_ANONYMOUS, SETTING_PORT_CAPTION, SETTING_PORT, SETTING_PORT_ARROWS;
extern const int CONFIRM_LINE, CONFIRM_TITLE, CONFIRM_TEXT;
extern const int CONFIRM_PROGRAM_CAPTION, CONFIRM_PROGRAM, CONFIRM_DATA_CAPTION, CONFIRM_DATA;
extern const int CONFIRM_ROOT_CAPTION, CONFIRM_ROOT, CONFIRM_PORT_CAPTION, CONFIRM_PORT;
extern const int CONFIRM_ANONYMOUS_CAPTION, CONFIRM_ANONYMOUS;
extern const int INSTALL_LINE, INSTALL_TITLE, INSTALL_STATUS, INSTALL_PROGRESS, INSTALL_TIMER;
extern const int FINISH_LINE, FINISH_TITLE, FINISH_TEXT;
// Added after the others, so that their numbers stay.
extern const int SETTING_SERVICE;
extern const int FINISH_NOTE;
extern const int SETTING_SERVICE_REASON, CONFIRM_SERVICE_CAPTION, CONFIRM_SERVICE;
}  // namespace controlId
