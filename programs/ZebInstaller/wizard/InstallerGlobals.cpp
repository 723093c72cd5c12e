/*
 * Holds the answers and results that the setup wizard's pages and install thread exchange, and
 * numbers the pages' controls. The settings start empty, zero or false and mean something only
 * once the settings page has written them. The texts and numbers are built during start-up in an
 * order fixed only within one source file, so the initialiser of a global in another file must not
 * read them.
 */
#include "InstallerGlobals.h"

#include "UtilityWizard.h"

const std::string PRODUCT_TITLE = "ORVA FTPサーバ";
const std::string PRODUCT_TITLE_ENGLISH = "ORVA FTPServer";
const std::string PRODUCT_SHORT_NAME = "ZEB";
const std::string START_MENU_FOLDER = "ORVA FTPサーバ";
const std::string ANONYMOUS_USER = "anonymous";

std::string installProgramDir;
std::string installDataDir;
std::string installRootDir;
int installPort = 0;
bool installAnonymous = false;
bool installService = false;

std::vector<std::string> installFailures;
std::vector<std::string> installLeft;
bool installServiceUndone = false;
bool installWithoutLogin = false;

// The shared class only declares this member. The text must equal the name
// registerInstallerResources gives the banner, or drawBanner finds no bitmap and draws nothing.
std::string UtilityWizard::bannerBitmapName = "IDI_IST_BPM_TOP";

namespace controlId {
namespace {
// Set to 0 before any next() runs, so FIRST_LINE gets 1.
int lastId = 0;
int next() { return ++lastId; }
}  // namespace

// Dynamic initialisation runs in the order of definition within this file.
const int FIRST_LINE = next(), FIRST_TITLE = next(), FIRST_TEXT = next();
const int LICENSE_LINE = next(), LICENSE_CAPTION = next(), LICENSE_TEXT = next(), LICENSE_AGREE = next(),
          LICENSE_DISAGREE = next();
const int SETTING_LINE = next(), SETTING_TITLE = next(), SETTING_TEXT = next();
const int SETTING_PROGRAM_CAPTION = next(), SETTING_PROGRAM = next(), SETTING_PROGRAM_BROWSE = next();
const int SETTING_DATA_CAPTION = next(), SETTING_DATA = next(), SETTING_DATA_BROWSE = next();
const int SETTING_ROOT_CAPTION = next(), SETTING_ROOT = next(), SETTING_ROOT_BROWSE = next();
const int SETTING_ANONYMOUS = next(), SETTING_PORT_CAPTION = next(), SETTING_PORT = next(), SETTING_PORT_ARROWS = next();
const int CONFIRM_LINE = next(), CONFIRM_TITLE = next(), CONFIRM_TEXT = next();
const int CONFIRM_PROGRAM_CAPTION = next(), CONFIRM_PROGRAM = next(), CONFIRM_DATA_CAPTION = next(),
          CONFIRM_DATA = next();
const int CONFIRM_ROOT_CAPTION = next(), CONFIRM_ROOT = next(), CONFIRM_PORT_CAPTION = next(), CONFIRM_PORT = next();
const int CONFIRM_ANONYMOUS_CAPTION = next(), CONFIRM_ANONYMOUS = next();
const int INSTALL_LINE = next(), INSTALL_TITLE = next(), INSTALL_STATUS = next(), INSTALL_PROGRESS = next(),
          INSTALL_TIMER = next();
const int FINISH_LINE = next(), FINISH_TITLE = next(), FINISH_TEXT = next();
// This is 46, right after FINISH_TEXT's 45; an identifier inserted further up would shift those
// that follow it.
const int SETTING_SERVICE = next();
const int FINISH_NOTE = next();
const int SETTING_SERVICE_REASON = next(), CONFIRM_SERVICE_CAPTION = next(), CONFIRM_SERVICE = next();
}  // namespace controlId
