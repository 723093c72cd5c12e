#include "PageSetting.h"

#include <win32/path.h>
#include <win32/shell.h>

#include "InstallerGlobals.h"
#include "../../OrvaFtpServer/records/ServiceUnitFile.h"
#include "ProtectedFolders.h"
#include "orva3/windows/Control/FieldText.h"
#include "orva3/ShownPath.h"
#include "orva3/UtilityFile.h"
#include "orva3/windows/FolderDialog/FolderDialog.h"
#include "orva3/windows/Shell/UtilityShell.h"

namespace {

const std::string defaultFolderSuffix = "\\Orva\\OrvaFtpServer";
// Ports below 1024 are the administrator's on Linux: a user's server could
// not listen there.
constexpr int administratorPort = 21;
constexpr int userPort = 2121;
constexpr int firstUserPort = 1024;
// The library's path buffers hold 779 bytes; the installation's own files lie
// a few dozen bytes below its folders.
constexpr std::size_t longestFolder = 700;
// The longest name of one folder or file on Linux (NAME_MAX), in its UTF-8 form.
constexpr std::size_t longestName = 255;
constexpr UINT browseFlags = BIF_STATUSTEXT | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
constexpr DWORD childVisible = WS_CHILD | WS_VISIBLE;

}  // namespace

PageSetting::PageSetting() { portBox.mode = 1; }
PageSetting::~PageSetting() = default;

int PageSetting::processPaint() { return paintBanner(); }

HBRUSH PageSetting::processCtlColorStatic(HWND, HDC) { return leaveColours(); }

int PageSetting::processInitDialog() {
    createFonts(fontTitle, fontText);
    const DWORD boxBase = childVisible | WS_BORDER | WS_TABSTOP;
    const DWORD buttonBase = childVisible | WS_TABSTOP;
    auto folderRow = [&](orva3::windows::Label& caption, int captionId, const char* text, int captionY,
                         orva3::windows::EditBox& box, int boxId, int boxY, const std::string& value,
                         orva3::windows::Button& button, int buttonId) {
        createLabel(caption, captionId, text, 15, captionY, 400, 25, &fontText);
        box.create(window, boxId, "", 35, boxY, 450, 23, ES_AUTOHSCROLL, boxBase, WS_EX_CLIENTEDGE);
        box.setFont(fontText, false);
        box.setText(orva3::ShownPath::toShown(value));
        // The button sits beside its field, on the same line.
        button.create(window, buttonId, "参照", 500, boxY, 60, 23, BS_PUSHBUTTON, buttonBase);
        button.setFont(fontText, false);
    };

    // The rows stand close enough that, grown to the desktop's entries,
    // they fit the page: the wizard keeps its size on this page too.
    createSeparator(separator, controlId::SETTING_LINE);
    createLabel(title, controlId::SETTING_TITLE, "インストール設定", 5, 90, 280, 25, &fontTitle);
    createLabel(description, controlId::SETTING_TEXT, productTitle + "をインストールするための情報を入力します。", 5,
                120, 630, 50, &fontText);
    const std::string programFiles = orva3::UtilityShell::getProgramFilesPath();
    const std::string appData = orva3::UtilityShell::getCommonAppDataPath();
    folderRow(programCaption, controlId::SETTING_PROGRAM_CAPTION, "プログラムディレクトリ：", 150, programBox,
              controlId::SETTING_PROGRAM, 170, programFiles + defaultFolderSuffix, programBrowse,
              controlId::SETTING_PROGRAM_BROWSE);
    folderRow(dataCaption, controlId::SETTING_DATA_CAPTION, "データディレクトリ：", 203, dataBox,
              controlId::SETTING_DATA, 218, appData + defaultFolderSuffix, dataBrowse, controlId::SETTING_DATA_BROWSE);
    folderRow(rootCaption, controlId::SETTING_ROOT_CAPTION, "FTPルートディレクトリ：", 255, rootBox,
              controlId::SETTING_ROOT, 272, appData + defaultFolderSuffix + "\\ftproot", rootBrowse,
              controlId::SETTING_ROOT_BROWSE);

    createLabel(portCaption, controlId::SETTING_PORT_CAPTION, "ポート：", 25, 315, 60, 25, &fontText);
    const int defaultPort = IsUserAnAdmin() ? administratorPort : userPort;
    portBox.create(window, controlId::SETTING_PORT, defaultPort, 100, 312, 90, 23, ES_AUTOHSCROLL, boxBase,
                   WS_EX_CLIENTEDGE);
    portBox.setFont(fontText, false);
    portArrows.create(window, controlId::SETTING_PORT_ARROWS, 0, 0, 0, 0, UDS_ALIGNRIGHT, childVisible | WS_BORDER);
    portArrows.setFont(fontText, false);
    portArrows.setBuddy(portBox.getHwnd());
    portArrows.setRange(1, 65535);
    portArrows.setPosition(defaultPort);
    // No more digits than 65535 has.
    SendMessageA(portBox.getHwnd(), EM_LIMITTEXT, 5, 0);

    anonymous.create(window, controlId::SETTING_ANONYMOUS, "匿名ユーザを作成する", 280, 312, 155, 23,
                     BS_AUTOCHECKBOX, buttonBase);
    anonymous.setFont(fontText, false);
    anonymous.setCheck(0);

    // A row of its own, below the port: as root a system unit, otherwise
    // the user's own (ServiceUnitFile.h). Where no service manager answers
    // the box is grey, and the reason stands beside it before anything is
    // installed.
    service.create(window, controlId::SETTING_SERVICE, "サービスとして登録", 25, 343, 150, 23, BS_AUTOCHECKBOX,
                   buttonBase);
    service.setFont(fontText, false);
    service.setCheck(0);
    std::string reason;
    const bool answers = ServiceUnitFile::managerAnswers(reason);
    service.enable(answers);
    createLabel(serviceReason, controlId::SETTING_SERVICE_REASON, reason, 180, 341, 420, 36, &fontText);
    return 1;
}

int PageSetting::notifySetActive(NMHDR*) {
    setWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return 0;
}

int PageSetting::processCommand(WORD, WORD code, HWND control) {
    for (auto* box : {&programBox, &dataBox, &rootBox}) {
        if (control != box->getHwnd()) continue;
        if (code != EN_SETFOCUS) return 0;
        box->setSel(0, 0);
        return 1;
    }
    if (control == programBrowse.getHwnd()) return browse(programBox) ? 1 : 0;
    if (control == dataBrowse.getHwnd()) return browse(dataBox) ? 1 : 0;
    if (control == rootBrowse.getHwnd()) return browse(rootBox) ? 1 : 0;
    if (control == portBox.getHwnd()) {
        if (code == EN_UPDATE) portArrows.setPosition(portBox.getNumber());
        return 1;
    }
    return 0;
}

bool PageSetting::browse(orva3::windows::EditBox& box) {
    orva3::windows::FolderDialog dialog;
    std::string path = orva3::ShownPath::fromShown(box.getText());
    if (dialog.doModal(window, path, browseFlags) != 1) return false;
    box.setText(orva3::ShownPath::toShown(path));
    return true;
}

int PageSetting::processVScroll(HWND scrollBar, WORD request, WORD position) {
    if (scrollBar != portArrows.getHwnd()) return PageCommon::processVScroll(scrollBar, request, position);
    portBox.setNumber(position);
    return 0;
}

namespace {

bool hasAbsoluteForm(const std::string& path) {
    return path.size() >= 3 && orva3::UtilityFile::hasDrive(path) && (path[2] == '\\' || path[2] == '/');
}

}  // namespace

std::string PageSetting::folderOf(orva3::windows::EditBox& box) {
    return orva3::ShownPath::fromShown(box.getText());
}

bool PageSetting::isAbsoluteFolder(const std::string& path) {
    std::string linuxPath;
    return hasAbsoluteForm(path) && !orva3::UtilityFile::getFullPath(path).empty() &&
           win32::toLinuxPath(path, linuxPath);
}

bool PageSetting::isTooLong(const std::string& path) {
    if (path.size() > longestFolder) return true;
    std::string linuxPath;
    if (!win32::toLinuxPath(path, linuxPath)) return false;
    std::size_t start = 0;
    while (start < linuxPath.size()) {
        std::size_t end = linuxPath.find('/', start);
        if (end == std::string::npos) end = linuxPath.size();
        if (end - start > longestName) return true;
        start = end + 1;
    }
    return false;
}

PageSetting::FolderProblem PageSetting::folderProblem(const std::string& path) {
    // The length first: a path too long for the system cannot be resolved
    // either, and the user must hear why.
    if (!hasAbsoluteForm(path)) return FolderProblem::notAbsolute;
    if (isTooLong(path)) return FolderProblem::tooLong;
    if (!isAbsoluteFolder(path)) return FolderProblem::notAbsolute;
    // What the removal wizard would refuse could never be removed again.
    if (ProtectedFolders::isProtected(path)) return FolderProblem::protectedFolder;
    return FolderProblem::none;
}

std::string PageSetting::firstInvalidSetting() {
    // A folder chosen with the browser may bear a name no person types.
    if (HWND field = orva3::windows::FieldText::firstWithControl(
            {programBox.getHwnd(), dataBox.getHwnd(), rootBox.getHwnd(), portBox.getHwnd()}))
        return orva3::windows::FieldText::controlRefusal(field);
    struct Folder {
        std::string path;
        const char* name;
    } folders[] = {
        {folderOf(programBox), "プログラムディレクトリ"},
        {folderOf(dataBox), "データディレクトリ"},
        {folderOf(rootBox), "FTPルートディレクトリ"},
    };
    for (const Folder& folder : folders) {
        switch (folderProblem(folder.path)) {
        case FolderProblem::notAbsolute: return std::string(folder.name) + "には絶対パスを入力してください。";
        case FolderProblem::tooLong:
            return std::string(folder.name) + "のパスが長すぎます。短いパスを入力してください。";
        case FolderProblem::protectedFolder:
            return std::string(folder.name) +
                   "には、システムのフォルダ、ユーザのホームフォルダおよびその上位のフォルダは指定できません。"
                   "別のフォルダを入力してください。";
        case FolderProblem::none: break;
        }
    }
    const int port = portBox.getNumber();
    if (port < 1 || port > 65535) return "ポートには1から65535までの数値を入力してください。";
    if (port < firstUserPort && !IsUserAnAdmin())
        return "ポートには1024から65535までの数値を入力してください。"
               "1024未満のポートは管理者(root)の権限がないと使用できません。";
    return std::string();
}

int PageSetting::notifyWizNext(NMHDR*) {
    // Checked here, before anything is shown as the settings to install.
    const std::string refusal = firstInvalidSetting();
    if (!refusal.empty()) {
        MessageBoxA(window, refusal.c_str(), boxCaption().c_str(), MB_OK | MB_ICONHAND);
        setMessageResult(-1);
        return 1;
    }
    installProgramDir = folderOf(programBox);
    installDataDir = folderOf(dataBox);
    installRootDir = folderOf(rootBox);
    installPort = portBox.getNumber();
    installAnonymous = anonymous.getCheck() != 0;
    installService = service.getCheck() != 0;
    return 1;
}
