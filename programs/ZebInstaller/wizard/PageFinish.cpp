/*
 * Turns the outcome held in the installer's globals into the wizard's last page. An empty
 * installFailures selects a plain label, with the login note below it when installWithoutLogin is
 * set; otherwise an edit box takes that label's place under the same control id. The globals are
 * read once, while the dialog is built, so they must be final before this page is created.
 */
#include "PageFinish.h"

#include "InstallerGlobals.h"
#include "UtilityWizard.h"

PageFinish::PageFinish() = default;
PageFinish::~PageFinish() = default;

int PageFinish::processPaint() { return paintBanner(); }

// The failures decide first: when there are none, left is not looked at.
std::string PageFinish::finishMessage(const std::vector<std::string>& failures,
                                      const std::vector<std::string>& left) const {
    if (failures.empty()) return productTitle + "のインストールが完了しました。";
    std::string text = productTitle + "のインストール中に、次の処理が失敗しました。" + UtilityWizard::listLines(failures);
    const std::string service = installServiceUndone ? "サービスの登録（ユニットファイルとユーザ）も取り消しました。" : "";
    if (left.empty()) return text + "\r\n\r\nこのインストールで作成したファイルとフォルダは削除しました。" + service;
    return text + "\r\n\r\nこのインストールで作成したもののうち、次のものを削除できませんでした。" +
           UtilityWizard::listLines(left);
}

std::string PageFinish::loginNoteText() const {
    return "アカウントがなく、匿名ログインも無効なため、このままではどのユーザもログインできません。" + productTitle +
           "を起動し、プロパティの「ユーザ」ページでアカウントを追加してください。";
}

// The box is created only after a failure; the null test keeps a null control from matching a box
// that has no window.
HBRUSH PageFinish::processCtlColorStatic(HWND control, HDC dc) {
    // The read-only list keeps the page's colour, as a static text does.
    if (control != nullptr && control == failureText.getHwnd()) return failureText.reflectCtlColorDialog(control, dc);
    return leaveColours();
}

int PageFinish::processInitDialog() {
    createFonts(fontTitle, fontText);
    createSeparator(separator, controlId::FINISH_LINE);
    const bool failed = !installFailures.empty();
    // Inside the page, whatever its width.
    RECT client{};
    GetClientRect(window, &client);
    // With controls starting at x = 10, this leaves 10 pixels on the right too: a client width of
    // 600 gives 580.
    const int width = static_cast<int>(client.right - client.left) - 20;
    createLabel(title, controlId::FINISH_TITLE, failed ? "インストール失敗" : "インストール完了", 5, 90, 280, 25,
                &fontTitle);
    if (!failed) {
        createLabel(message, controlId::FINISH_TEXT, finishMessage(installFailures, installLeft), 10, 120, 630, 25, &fontText);
        if (installWithoutLogin)
            createLabel(loginNote, controlId::FINISH_NOTE, loginNoteText(), 10, 155, width, 75, &fontText);
        return 1;
    }
    // Long paths wrap at the box's edge; a long list scrolls.
    failureText.createMultiLine(window, controlId::FINISH_TEXT, "", 10, 120, width, 230, ES_MULTILINE | ES_AUTOVSCROLL,
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, WS_EX_CLIENTEDGE);
    failureText.setText(finishMessage(installFailures, installLeft));
    failureText.setFont(fontText, false);
    failureText.setReadOnly(true);
    return 1;
}

int PageFinish::notifySetActive(NMHDR*) {
    setWizardButtons(PSWIZB_FINISH);
    UtilityWizard::disableCancel(window);
    return 0;
}

// No message result is set, so nothing holds the wizard back from closing.
int PageFinish::notifyWizFinish(NMHDR*) { return 1; }
