/*
 * Shows the chosen settings once more and decides whether the installation may begin. The labels
 * are built once, when the dialog is initialised, and their values are filled in from the
 * program-wide settings whenever the page becomes active. Next then checks that the installation
 * data is there and asks about folders that already exist; a refusal keeps the wizard on this
 * page. Nothing here changes a setting or touches the disk beyond looking.
 */
#include "PageConfirm.h"

#include <win32/shell.h>

#include "InstallerGlobals.h"
#include "ThreadInstall.h"
#include "orva3/ShownPath.h"
#include "orva3/UtilityFile.h"
#include "orva3/UtilityFormat.h"
#include "orva3/UtilityNumber.h"

namespace {

const char* const missingData = "致命的なエラーが発生しました。\r\n\r\n理由=[インストールデータが存在しません。]";
// This and keptQuestion each take exactly one %s, the folder as shown, because notifyWizNext
// passes either of them to the same format call.
const char* const existsQuestion = "%sディレクトリは既に存在します。インストールを続行してもよろしいですか？";
const char* const keptQuestion =
    "%sディレクトリは既に存在します。\r\n既存の設定ファイル(config.xml)とアカウントファイル(account.xml)は"
    "上書きせず、そのまま使用します。\r\nインストールを続行してもよろしいですか？";
// The plain number form: digits, "-" before a negative value, no "+".
constexpr int plainNumber = 4;

}  // namespace

PageConfirm::PageConfirm() = default;
PageConfirm::~PageConfirm() = default;

int PageConfirm::processPaint() { return paintBanner(); }

int PageConfirm::processCommand(WORD, WORD, HWND) { return 0; }

HBRUSH PageConfirm::processCtlColorStatic(HWND, HDC) { return leaveColours(); }

int PageConfirm::processInitDialog() {
    // The fonts come first, as createLabel sets them on each label at once.
    createFonts(fontTitle, fontText);
    createSeparator(separator, controlId::CONFIRM_LINE);
    createLabel(title, controlId::CONFIRM_TITLE, "インストール確認", 5, 90, 280, 25, &fontTitle);
    createLabel(description, controlId::CONFIRM_TEXT,
                "インストールの準備が完了しました。[次へ]を押すとインストールを開始します。", 5, 120, 630, 50, &fontText);
    struct Row {
        orva3::windows::Label& caption;
        int captionId;
        const char* text;
        orva3::windows::Label& value;
        int valueId;
    } rows[] = {
        {programCaption, controlId::CONFIRM_PROGRAM_CAPTION, "プログラムディレクトリ：", programValue,
         controlId::CONFIRM_PROGRAM},
        {dataCaption, controlId::CONFIRM_DATA_CAPTION, "データディレクトリ：", dataValue, controlId::CONFIRM_DATA},
        {rootCaption, controlId::CONFIRM_ROOT_CAPTION, "FTPルートディレクトリ：", rootValue, controlId::CONFIRM_ROOT},
        {portCaption, controlId::CONFIRM_PORT_CAPTION, "ポート：", portValue, controlId::CONFIRM_PORT},
        {anonymousCaption, controlId::CONFIRM_ANONYMOUS_CAPTION, "匿名ユーザの作成：", anonymousValue,
         controlId::CONFIRM_ANONYMOUS},
        {serviceCaption, controlId::CONFIRM_SERVICE_CAPTION, "サービスとして登録：", serviceValue,
         controlId::CONFIRM_SERVICE},
    };
    // Six rows 30 apart, at y 150, 180 and so on to 300. Row holds references, so the loop creates
    // the page's own labels and not copies.
    int y = 150;
    for (auto& row : rows) {
        createLabel(row.caption, row.captionId, row.text, 15, y, 200, 25, &fontText);
        createLabel(row.value, row.valueId, "", 200, y, 400, 25, &fontText);
        y += 30;
    }
    return 1;
}

// The values are set here and not in processInitDialog because the user can go back, change the
// settings and return, while the dialog is initialised only once.
int PageConfirm::notifySetActive(NMHDR*) {
    programValue.setText(orva3::ShownPath::toShown(installProgramDir));
    dataValue.setText(orva3::ShownPath::toShown(installDataDir));
    rootValue.setText(orva3::ShownPath::toShown(installRootDir));
    portValue.setText(orva3::UtilityNumber::intToString(installPort, plainNumber));
    anonymousValue.setText(installAnonymous ? "あり" : "なし");
    // The kind of service depends on the rights the wizard runs with: an administrator sees the
    // system's service, anyone else the user's own.
    serviceValue.setText(!installService ? "なし"
                         : IsUserAnAdmin() ? "あり（システムのサービス、ユーザ orva-ftpd）"
                                           : "あり（このユーザのサービス）");
    setWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return 1;
}

// A box with MB_YESNO has no Cancel, so IDNO is the one refusal it can report.
bool PageConfirm::askToContinue(const std::string& question) {
    return MessageBoxA(window, question.c_str(), boxCaption().c_str(), MB_YESNO | MB_ICONQUESTION) != IDNO;
}

int PageConfirm::notifyWizNext(NMHDR*) {
    if (!orva3::UtilityFile::exists(ThreadInstall::distributionFolder())) {
        MessageBoxA(window, missingData, boxCaption().c_str(), MB_OK | MB_ICONHAND);
        // A result of -1 to the Next notification stops the wizard from turning the page; the
        // return value 1 only says that the message was handled.
        setMessageResult(-1);
        return 1;
    }
    // Refusals are gathered instead of returning at the first, so one No is enough to stay, even
    // when the other question is answered with Yes.
    bool stay = false;
    const bool programExists = orva3::UtilityFile::exists(installProgramDir);
    if (programExists && !askToContinue(orva3::UtilityFormat::format(
                             existsQuestion, orva3::ShownPath::toShown(installProgramDir).c_str())))
        stay = true;
    // The data folder is asked about after the program folder, whatever the
    // answer; also without an existing program folder when its settings and
    // accounts would be kept, so that the user is told.
    if (orva3::UtilityFile::exists(installDataDir)) {
        // With kept files the longer question is asked in any case. Without them an existing data
        // folder is asked about only when the program folder exists too; if only the data folder
        // exists, the wizard goes on without a question.
        const bool kept = ThreadInstall::keepsDataFiles(installDataDir);
        if ((programExists || kept) &&
            !askToContinue(orva3::UtilityFormat::format(kept ? keptQuestion : existsQuestion,
                                                        orva3::ShownPath::toShown(installDataDir).c_str())))
            stay = true;
    }
    if (stay) setMessageResult(-1);
    return 1;
}
