/*
 * Works out which folders a removal would delete, shows them, and hands them on once the user
 * agrees. Each activation reads the installation record again and rebuilds the folders, the notes
 * and the labels from it; Next then judges those same members, so it depends on the activation
 * having run. Next goes through its refusals, the question and the stopping of a service in that
 * order, and only at the end writes the globals from which the removal page takes its work. Each
 * refusal keeps the wizard on this page.
 */
#include "PageConfirm.h"

#include <win32/comctl.h>
#include <win32/path.h>

#include "../../OrvaFtpServer/records/AccessConfig.h"
#include "../../OrvaFtpServer/records/DataConfig.h"
#include "../../OrvaFtpServer/records/ServiceUnitFile.h"
#include "../removal/UnInstallerGlobals.h"
#include "../removal/ThreadUnInstall.h"
#include "../removal/UtilityRemoval.h"
#include "ControlId.h"
#include "UtilityWizard.h"
#include "orva3/ShownPath.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityFormat.h"

using orva3::UtilityFile;

namespace {

// Beside the wizard's own "bin" folder.
const std::string RECORD_PATH = "\\..\\cnf\\initial.xml";
// Starts from the wizard's own folder, while SERVER_IN_FOLDER is appended to a program folder.
const std::string SERVER_PATH = "\\..\\bin\\OrvaFtpServer";
// An installation's program folder holds the server program.
const std::string SERVER_IN_FOLDER = "\\bin\\OrvaFtpServer";

const char* const BOX_CAPTION = "ORVA FTPサーバ　－アンインストーラー－";
const char* const TEXT_RECORD_DAMAGED =
    "構成ファイルの情報取得に失敗しました。構成情報が壊れている為、アンインストールできません。";
const char* const TEXT_SERVER_RUNNING = "ORVA FTPサーバが実行中です。プログラムを閉じて下さい。";
// Filled with the program folder first, then the data folder.
const char* const TEXT_QUESTION = "以下のファイルが全て削除されます。削除してもよろしいですか？\r\n\r\n・%s\n・%s\n";
const char* const TEXT_MOVED =
    "※ プログラムフォルダはインストールした %s から %s へ移動されています。今ある場所のものを削除します。\n";
const char* const TEXT_OTHER_INSTALLATION =
    "このアンインストーラーは、構成情報にあるプログラムフォルダ %s から起動されていません。そのフォルダには別のイン"
    "ストールがあるため、アンインストールできません。そのフォルダのアンインストーラーを使って下さい。";
const char* const TEXT_DATA_MISSING = "※ データフォルダ %s はありません (移動または削除されています)。\n";
const char* const TEXT_UPLOADS =
    "※ FTPルート %s は削除するフォルダの中にあるため、アップロードされたファイルも削除されます。\n";
const char* const UNIT_LINE = "・サービス %s\n";
const char* const USER_LINE = "・サービスのユーザ %s\n";

// The unit's Linux path, Shift_JIS.
std::string shownUnit(const std::string& linuxPath)
{
    // A path that cannot be converted is shown in its Linux form rather than left out.
    std::string stored;
    return win32::fromLinuxPath(linuxPath, stored) ? orva3::ShownPath::toShown(stored) : linuxPath;
}

}  // namespace

PageConfirm::PageConfirm() = default;

PageConfirm::~PageConfirm() = default;

// The folder, unit, user and note texts start empty because notifySetActive fills them at each
// activation.
int PageConfirm::processInitDialog()
{
    createFrame(ID_CONFIRM_LINE, ID_CONFIRM_TITLE, "アンインストール確認");
    createText(labelMessage, ID_CONFIRM_MESSAGE,
               "アンインストールの準備が完了しました。[次へ]を押すとアンインストールを開始します。", 5, 120, 630,
               50);
    createText(labelProgramDirCaption, ID_CONFIRM_PROGRAM_DIR_CAPTION, "削除ディレクトリ１：", 15, 150, 200, 25);
    createText(labelProgramDir, ID_CONFIRM_PROGRAM_DIR, "", 200, 150, 400, 25);
    createText(labelDataDirCaption, ID_CONFIRM_DATA_DIR_CAPTION, "削除ディレクトリ２：", 15, 180, 200, 25);
    createText(labelDataDir, ID_CONFIRM_DATA_DIR, "", 200, 180, 400, 25);
    createText(labelUnitCaption, ID_CONFIRM_UNIT_CAPTION, "", 15, 210, 200, 25);
    createText(labelUnit, ID_CONFIRM_UNIT, "", 200, 210, 400, 25);
    createText(labelUserCaption, ID_CONFIRM_USER_CAPTION, "", 15, 240, 200, 25);
    createText(labelUser, ID_CONFIRM_USER, "", 200, 240, 400, 25);
    createText(labelNote, ID_CONFIRM_NOTE, "", 15, 272, 590, 90);
    return 1;
}

int PageConfirm::notifySetActive(NMHDR*)
{
    // Read anew at every activation: a missing or foreign record leaves both
    // folders empty, which Next then refuses.
    const std::string record = UtilityFile::getFullPath(UtilityRemoval::getProgramFolder() + RECORD_PATH);
    AccessConfig access;
    DataConfig config;
    access.read(record, config);
    programDir = config.getProgramDir();
    dataDir = config.getDataDir();
    // The user can come back to this page, and notes is only ever appended to below, so what an
    // earlier activation found has to go first.
    movedFrom.clear();
    notes.clear();
    otherInstallation.clear();
    // Moved: the record names another program folder than the one this
    // wizard runs from, which holds an installation's programs (the record
    // itself is read from there), and no installation is left where the
    // record says. One that is still there is another installation's: its
    // own removal wizard removes it.
    const std::string wizard = UtilityRemoval::getProgramPath();
    const std::string here = UtilityFile::getFullPath(UtilityRemoval::getProgramFolder() + "\\..");
    // Example: the record says C:\old and the wizard runs from D:\new\bin, so here is D:\new. If
    // C:\old still holds a server program, otherInstallation becomes C:\old and Next refuses. If
    // not, movedFrom becomes C:\old and programDir becomes D:\new.
    if (!programDir.empty() && !UtilityRemoval::isOwnProgramFolder(programDir, wizard) &&
        UtilityRemoval::isOwnProgramFolder(here, wizard) && UtilityFile::exists(here + SERVER_IN_FOLDER)) {
        if (UtilityFile::exists(UtilityFile::removeBackslash(programDir) + SERVER_IN_FOLDER)) {
            otherInstallation = programDir;
        } else {
            // Has to be saved before programDir is overwritten in the next line.
            movedFrom = programDir;
            programDir = here;
            notes += orva3::UtilityFormat::format(TEXT_MOVED, orva3::ShownPath::toShown(movedFrom).c_str(),
                                                  orva3::ShownPath::toShown(here).c_str());
        }
    }
    // A missing data folder only adds a note here; whether the removal may go on is decided at
    // Next.
    if (!dataDir.empty() && !UtilityFile::exists(dataDir))
        notes += orva3::UtilityFormat::format(TEXT_DATA_MISSING, orva3::ShownPath::toShown(dataDir).c_str());
    // The uploads of an FTP root inside an installed folder go with it.
    DataConfig settings;
    if (access.read(UtilityFile::removeBackslash(dataDir) + "\\cnf\\config.xml", settings) == 0) {
        const std::string root = settings.getRootDir();
        // Both folders are tested, since the root may lie in either. By now programDir is the
        // place where a moved installation really is, not the one in the record.
        if (!root.empty() && (ThreadUnInstall::removes(dataDir, root) || ThreadUnInstall::removes(programDir, root)))
            notes += orva3::UtilityFormat::format(TEXT_UPLOADS, orva3::ShownPath::toShown(root).c_str());
    }
    // Only the labels get the shown form; the members keep the paths as they are used for file
    // access.
    labelProgramDir.setText(orva3::ShownPath::toShown(programDir));
    labelDataDir.setText(orva3::ShownPath::toShown(dataDir));
    labelNote.setText(notes);
    // The service and the user go with the installation.
    const ServiceUnitFile::Noted service = ServiceUnitFile::noted(programDir);
    // With no service or no user noted, the caption is emptied together with its value, so the row
    // disappears.
    labelUnitCaption.setText(service.present ? "削除するサービス：" : "");
    labelUnit.setText(service.present ? shownUnit(service.unit) : "");
    labelUserCaption.setText(service.userMade ? "削除するユーザ：" : "");
    labelUser.setText(service.userMade ? ServiceUnitFile::SERVICE_USER : "");
    setWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return 1;
}

// Returns 1 on every path; a message result of -1 is what holds the wizard on this page, and
// without it the sheet moves on.
int PageConfirm::notifyWizNext(NMHDR*)
{
    const std::string wizard = UtilityRemoval::getProgramPath();
    const std::string server = UtilityFile::getFullPath(UtilityRemoval::getProgramFolder() + SERVER_PATH);
    // Comes before the check of the record so that this case gets its own explanation and not the
    // text about a damaged record.
    if (!otherInstallation.empty())
        return refuse(orva3::UtilityFormat::format(TEXT_OTHER_INSTALLATION,
                                                   orva3::ShownPath::toShown(otherInstallation).c_str()));
    if (!UtilityFile::exists(programDir) || !UtilityRemoval::canRemove(programDir, dataDir, wizard)) {
        return refuse(TEXT_RECORD_DAMAGED);
    }
    // A server that the setup wizard made a service is stopped by the
    // removal itself, once the person has said yes; any other must be ended
    // first.
    const bool service = ServiceUnitFile::isInstalled(programDir);
    // Either sign is enough: the program found running under this path, or its lock held.
    if (!service && (UtilityWizard::isProgramRunning(server) || UtilityWizard::isServerLockHeld())) {
        return refuse(TEXT_SERVER_RUNNING);
    }
    std::string question = orva3::UtilityFormat::format(TEXT_QUESTION, orva3::ShownPath::toShown(programDir).c_str(),
                                                        orva3::ShownPath::toShown(dataDir).c_str());
    // Read again at this moment, so the question does not rely on what the labels showed at
    // activation.
    const ServiceUnitFile::Noted noted = ServiceUnitFile::noted(programDir);
    if (noted.present) question += orva3::UtilityFormat::format(UNIT_LINE, shownUnit(noted.unit).c_str());
    if (noted.userMade) question += orva3::UtilityFormat::format(USER_LINE, ServiceUnitFile::SERVICE_USER);
    if (!notes.empty()) question += "\r\n" + notes;
    // Any answer but Yes stays on the page, with nothing stopped and the globals untouched.
    if (MessageBoxA(window, question.c_str(), BOX_CAPTION, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        setMessageResult(-1);
        return 1;
    }
    // Stopping waits for the Yes, so that a No leaves the service running. The test is repeated
    // because a server may still be running after the stop.
    if (service) {
        ServiceUnitFile::stop(programDir);
        if (UtilityWizard::isProgramRunning(server) || UtilityWizard::isServerLockHeld())
            return refuse(TEXT_SERVER_RUNNING);
    }
    // Written only after the last refusal. The removal page reads uninstallProgramDir as soon as
    // its window is made, so these must be set before this method returns.
    uninstallProgramDir = programDir;
    uninstallDataDir = dataDir;
    uninstallMovedFrom = movedFrom;
    return 1;
}

// Returns the handler's own result, so that a caller can refuse and leave in one statement.
int PageConfirm::refuse(const std::string& text)
{
    MessageBoxA(window, text.c_str(), BOX_CAPTION, MB_OK | MB_ICONHAND);
    setMessageResult(-1);
    return 1;
}
