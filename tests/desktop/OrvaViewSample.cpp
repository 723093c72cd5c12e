// A small program of the window toolkit's controls for the desktop tests of
// the GTK view: a property sheet (or, with --wizard, a wizard) whose pages
// hold every kind of control the programs use. It says on standard output,
// one line each, what its window procedures heard, so that a test driving
// it with real X input sees which Win32 messages a person's actions made:
//   char <code>            WM_CHAR reached the name box's procedure
//   change <id> <text>     EN_CHANGE of the name, port and memo boxes, with the text
//   clicked <id>           BN_CLICKED
//   check <id> <state>     a check box or radio button after its click
//   scroll <position>      WM_VSCROLL from the up-down arrows
//   select <index>         CBN_SELCHANGE
//   active <page>          PSN_SETACTIVE
//   apply                  PSN_APPLY
//   list <code> <row>      NM_CLICK, NM_DBLCLK or NM_RCLICK of the list
//   list return            NM_RETURN of the list (Enter on it)
//   list key <key>         LVN_KEYDOWN of the list, with the virtual key
//   box <id> <hwnd>        a box of the third page ("入力"), one of each kind
//                          (line, password, digits, spin, editable drop-down,
//                          lines), with its handle as the layout writes it
//   text <id> <text>       that box's text when F5 is pressed in it (line
//                          breaks as \n): after every key typed before F5
//   command <id>           the popup menu's choice
//   answer <id>            the message box's answer
//   folder <path>          the folder browser's answer ("" when cancelled)
//   wizard <code>          PSN_WIZNEXT, PSN_WIZBACK or PSN_WIZFINISH
//   exit <result>          the sheet's result
#include <win32/codepage.h>
#include <win32/comctl.h>
#include <win32/gdi.h>
#include <win32/session.h>
#include <win32/shell.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "orva3/windows/Control/Button.h"
#include "orva3/windows/Control/CheckBox.h"
#include "orva3/windows/Control/CombBox.h"
#include "orva3/windows/Control/EditBox.h"
#include "orva3/windows/Control/EditBoxNumber.h"
#include "orva3/windows/Control/Label.h"
#include "orva3/windows/Control/Picture.h"
#include "orva3/windows/Control/UpDown.h"
#include "orva3/windows/FolderDialog/FolderDialog.h"
#include "orva3/windows/Font/Font.h"
#include "orva3/windows/Image/Image.h"
#include "orva3/windows/ListView/ListView.h"
#include "orva3/windows/Menu/PopUpMenu.h"
#include "orva3/windows/Property/Property.h"
#include "orva3/windows/Property/PropertyPage.h"

using namespace orva3::windows;

namespace {

std::string utf8(const std::string& sjis) {
    std::string out;
    return win32::cp932::toUtf8(sjis, out) ? out : sjis;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

enum : int {
    idName = 101, idPort, idSpin, idStart, idTray, idRadioA, idRadioB, idCity, idBrowse, idProgress, idIcon,
    idState, idMemo, idFixed, idSecret, idList = 201, idChange = 301, idDelete,
    idLine = 401, idPassword, idDigits, idSpinBox, idSpinArrows, idChoice, idLines
};

// The name box: every WM_CHAR it gets is reported before the box takes it.
class NameBox : public EditBox {
public:
    int processChar(WPARAM code, LPARAM data) override {
        say("char " + std::to_string(code));
        return EditBox::processChar(code, data);
    }
};

class GeneralPage : public PropertyPage {
public:
    int processInitDialog() override {
        large.create(28, "ＭＳ ゴシック", 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0);
        small.create(12, "ＭＳ ゴシック", 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0);
        caption.create(window, 1, "状態：", 20, 10, 100, 40);
        caption.setFont(large, false);
        state.create(window, idState, "停止　", 130, 10, 200, 40);
        state.setFont(large, false);
        nameCaption.create(window, 1, "名前：", 20, 64, 80, 20);
        nameCaption.setFont(small, false);
        name.create(window, idName, "", 110, 60, 200, 23, Control::DEFAULT_STYLE, Control::DEFAULT_STYLE, WS_EX_CLIENTEDGE);
        name.setFont(small, false);
        portCaption.create(window, 1, "ポート：", 20, 94, 80, 20);
        portCaption.setFont(small, false);
        port.create(window, idPort, 21, 110, 90, 70, 23, Control::DEFAULT_STYLE, Control::DEFAULT_STYLE, WS_EX_CLIENTEDGE);
        port.setFont(small, false);
        spin.create(window, idSpin, 0, 0, 0, 0);
        spin.setBuddy(port.getHwnd());
        spin.setRange(1, 65535);
        spin.setPosition(21);
        start.create(window, idStart, "開始", 330, 60, 100, 30);
        start.setFont(small, false);
        tray.create(window, idTray, "起動時にタスクトレイに入れる", 20, 130, 260, 22);
        tray.setFont(small, false);
        radioA.create(window, idRadioA, "自動", 20, 160, 100, 22, BS_AUTORADIOBUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP);
        radioA.setFont(small, false);
        radioB.create(window, idRadioB, "手動", 130, 160, 100, 22, BS_AUTORADIOBUTTON);
        radioB.setFont(small, false);
        city.createDropDownList(window, idCity, 20, 195, 150, 200);
        city.setFont(small, false);
        city.addItem("東京");
        city.addItem("大阪");
        city.setSelection(0);
        browse.create(window, idBrowse, "参照", 200, 195, 60, 24);
        browse.setFont(small, false);
        CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 20, 235, 300, 16, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(idProgress)), nullptr, nullptr);
        SendDlgItemMessageA(window, idProgress, PBM_SETPOS, 40, 0);
        if (icon.loadIconFromFile(nullptr, iconFile, 32, 32, 0)) picture.create(window, idIcon, icon, 400, 10, 32, 32);
        // A second box to paste into, a read-only one and a password box.
        const char* captions[] = {"備考：", "固定：", "暗証："};
        for (int i = 0; i < 3; ++i) {
            boxCaptions[i].create(window, 1, captions[i], 300, 130 + 30 * i, 50, 20);
            boxCaptions[i].setFont(small, false);
        }
        memo.create(window, idMemo, "", 350, 126, 160, 23, Control::DEFAULT_STYLE, Control::DEFAULT_STYLE, WS_EX_CLIENTEDGE);
        memo.setFont(small, false);
        fixed.create(window, idFixed, "変更できません", 350, 156, 160, 23, Control::DEFAULT_STYLE, Control::DEFAULT_STYLE,
                     WS_EX_CLIENTEDGE);
        fixed.setFont(small, false);
        fixed.setReadOnly(true);
        secret.createPassword(window, idSecret, "secret", 350, 186, 160, 23, ES_PASSWORD | ES_AUTOHSCROLL,
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE);
        secret.setFont(small, false);
        return 1;
    }

    int processCommand(WORD id, WORD code, HWND sender) override {
        if (code == EN_CHANGE && (id == idName || id == idPort || id == idMemo)) {
            const std::string text = id == idName ? name.getText() : id == idPort ? port.getText() : memo.getText();
            say("change " + std::to_string(id) + " " + utf8(text));
            setChanged();
            return 1;
        }
        if (code == CBN_SELCHANGE && id == idCity) {
            say("select " + std::to_string(city.getSelection()));
            return 1;
        }
        if (code != BN_CLICKED) return 0;
        say("clicked " + std::to_string(id));
        if (id == idTray || id == idRadioA || id == idRadioB)
            say("check " + std::to_string(id) + " " + std::to_string(SendMessageA(sender, BM_GETCHECK, 0, 0)));
        if (id == idStart) {
            int answer = MessageBoxA(window, "サーバを開始しますか？", "表示テスト　－確認－",
                                     MB_YESNO | MB_ICONQUESTION);
            say("answer " + std::to_string(answer));
            if (answer == IDYES) {
                state.setText("起動中");
                InvalidateRect(state.getHwnd(), nullptr, TRUE);
            }
        }
        if (id == idBrowse) {
            FolderDialog dialog;
            std::string path = "C:\\tmp";
            dialog.doModal(window, path, BIF_STATUSTEXT | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE);
            say("folder " + utf8(path));
        }
        return 1;
    }

    int processVScroll(HWND scroll, WORD request, WORD position) override {
        if (scroll == spin.getHwnd() && request == SB_THUMBPOSITION) {
            say("scroll " + std::to_string(position));
            port.setNumber(position);
        }
        return 0;
    }

    HBRUSH processCtlColorStatic(HWND control, HDC dc) override {
        if (control != state.getHwnd()) return nullptr;
        SetTextColor(dc, state.getText() == "起動中" ? RGB(0, 0, 255) : RGB(255, 0, 0));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }

    int notifySetActive(NMHDR*) override {
        say("active 0");
        return 0;
    }
    int notifyApply(NMHDR*) override {
        say("apply");
        return 0;
    }

    std::string iconFile;

private:
    Font large, small;
    Label caption, state, nameCaption, portCaption;
    NameBox name;
    EditBoxNumber port;
    Label boxCaptions[3];
    EditBox memo, fixed, secret;
    UpDown spin;
    Button start, browse;
    CheckBox tray;
    Button radioA, radioB;
    CombBox city;
    Image icon;
    Picture picture;
};

// The list: rows coloured by their state column, as the programs' lists do.
class SampleList : public ListView {
public:
    int notifyCustomDraw(NMHDR* header) override {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
        if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
            bool on = getItemText(static_cast<int>(draw->nmcd.dwItemSpec), 1) == "有効";
            draw->clrText = draw->iSubItem == 1 ? (on ? RGB(0, 0, 255) : RGB(255, 0, 0)) : RGB(0, 0, 0);
        }
        return 0;
    }
};

class ListPage : public PropertyPage {
public:
    int processInitDialog() override {
        list.create(window, idList, "", 10, 10, 420, 220,
                    LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP,
                    WS_EX_CLIENTEDGE);
        list.setExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        list.addColumn("名前", 200);
        list.addColumn("状態", 120);
        const char* rows[][2] = {{"山田", "有効"}, {"佐藤", "無効"}, {"鈴木", "有効"}};
        for (int i = 0; i < 3; ++i) {
            list.addItem(0, rows[i][0]);
            list.setItemText(i, 1, rows[i][1]);
        }
        return 1;
    }

    int processNotify(NMHDR* header) override {
        if (header->hwndFrom == list.getHwnd()) {
            const char* name = header->code == NM_CLICK ? "click" : header->code == NM_DBLCLK ? "dblclk"
                               : header->code == NM_RCLICK ? "rclick" : nullptr;
            if (name) say(std::string("list ") + name + " " + std::to_string(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem));
            if (header->code == NM_RETURN) say("list return");
            if (header->code == LVN_KEYDOWN)
                say("list key " + std::to_string(reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey));
            if (header->code == NM_RCLICK) {
                PopUpMenu menu;
                menu.create();
                menu.addItem("変更(&M)", idChange);
                menu.addItem("削除(&R)", idDelete);
                menu.addSeparator();
                menu.addItem("キャンセル", -1);
                POINT at;
                GetCursorPos(&at);
                UINT chosen = TrackPopupMenuEx(menu.getHandle(), TPM_RETURNCMD, at.x, at.y, window, nullptr);
                say("command " + std::to_string(chosen));
            }
            int result = list.reflectNotify(header);
            if (header->code != NM_CUSTOMDRAW) return result;
            // The page's answer goes through its message result.
            setMessageResult(result);
            return 1;
        }
        if (header->code == PSN_SETACTIVE) say("active 1");
        return PropertyPage::processNotify(header);
    }

private:
    SampleList list;
};

// A box that says its text when F5 is pressed in it.
template <class Box>
class Reported : public Box {
public:
    int processKeyDown(WPARAM key, LPARAM data) override {
        if (key != 0x74) return Box::processKeyDown(key, data);
        char text[4096] = {};
        GetWindowTextA(this->getHwnd(), text, sizeof text);
        std::string shown;
        for (const char* c = text; *c; ++c) {
            if (*c == '\r') continue;
            shown += *c == '\n' ? std::string("\\n") : std::string(1, *c);
        }
        say("text " + std::to_string(GetDlgCtrlID(this->getHwnd())) + " " + utf8(shown));
        return 1;
    }
};

// One box of each kind a person types into, for the editing keys: a line,
// a password, digits only, a spin field, an editable drop-down and lines.
class FieldsPage : public PropertyPage {
public:
    int processInitDialog() override {
        font.create(12, "ＭＳ ゴシック", 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0);
        const char* captions[] = {"一行：", "暗証：", "数字：", "ポート：", "選択：", "複数行："};
        for (int i = 0; i < 6; ++i) {
            labels[i].create(window, 1, captions[i], 10, 14 + 34 * i, 70, 20);
            labels[i].setFont(font, false);
        }
        const DWORD base = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
        line.create(window, idLine, "", 90, 10, 300, 23, ES_AUTOHSCROLL, base, WS_EX_CLIENTEDGE);
        password.createPassword(window, idPassword, "", 90, 44, 300, 23, ES_PASSWORD | ES_AUTOHSCROLL, base,
                                WS_EX_CLIENTEDGE);
        digits.create(window, idDigits, "", 90, 78, 120, 23, ES_NUMBER | ES_AUTOHSCROLL, base, WS_EX_CLIENTEDGE);
        spinBox.create(window, idSpinBox, 21, 90, 112, 100, 23, Control::DEFAULT_STYLE, Control::DEFAULT_STYLE,
                       WS_EX_CLIENTEDGE);
        arrows.create(window, idSpinArrows, 0, 0, 0, 0);
        arrows.setBuddy(spinBox.getHwnd());
        arrows.setRange(0, 99999);
        arrows.setPosition(21);
        choice.createDropDown(window, idChoice, 90, 146, 200, 150, CBS_DROPDOWN | CBS_AUTOHSCROLL,
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP);
        choice.addItem("421");
        choice.addItem("550");
        lines.createMultiLine(window, idLines, "", 90, 180, 300, 60, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                              base | WS_VSCROLL, WS_EX_CLIENTEDGE);
        for (Control* box : std::initializer_list<Control*>{&line, &password, &digits, &spinBox, &choice, &lines}) {
            box->setFont(font, false);
            char handle[32];
            std::snprintf(handle, sizeof handle, "%lx",
                          static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(box->getHwnd())));
            say("box " + std::to_string(GetDlgCtrlID(box->getHwnd())) + " " + handle);
        }
        return 1;
    }

    int notifySetActive(NMHDR*) override {
        say("active 2");
        return 0;
    }

private:
    Font font;
    Label labels[6];
    Reported<EditBox> line, password, digits, lines;
    Reported<EditBoxNumber> spinBox;
    UpDown arrows;
    Reported<CombBox> choice;
};

// A wizard page: the banner across its top, Next (or Finish) for its buttons.
class WizardPage : public PropertyPage {
public:
    WizardPage(int index, bool last) : index(index), last(last) {}
    int processInitDialog() override {
        separator.create(window, 1, "", 0, 80, 630, 2, SS_NOTIFY | 0x12);
        title.create(window, 2, index == 0 ? "はじめに" : "完了", 5, 90, 280, 25);
        return 1;
    }
    int processPaint() override {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        SetBkMode(dc, TRANSPARENT);
        HANDLE banner = LoadImageA(instance, "IDI_SAMPLE_BANNER", IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
        BITMAP info{};
        GetObjectA(banner, sizeof info, &info);
        HDC memory = CreateCompatibleDC(dc);
        SelectObject(memory, banner);
        StretchBlt(dc, 0, 0, 610, 65, memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        DeleteDC(memory);
        DeleteObject(banner);
        EndPaint(window, &ps);
        return 1;
    }
    int notifySetActive(NMHDR*) override {
        say("active " + std::to_string(index));
        PostMessageA(GetParent(window), PSM_SETWIZBUTTONS, 0, last ? PSWIZB_BACK | PSWIZB_FINISH : PSWIZB_NEXT);
        return 0;
    }
    int notifyWizNext(NMHDR*) override {
        say("wizard next");
        return 0;
    }
    int notifyWizBack(NMHDR*) override {
        say("wizard back");
        return 0;
    }
    int notifyWizFinish(NMHDR*) override {
        say("wizard finish");
        return 0;
    }

private:
    int index;
    bool last;
    Label separator, title;
};

HINSTANCE module() { return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x400000)); }

}  // namespace

int main(int argc, char** argv) {
    // A stop signal ends the session: an open message box goes with it, and
    // the sheet, which nothing closes, stays.
    win32::endSessionOnSignals();
    bool wizard = argc > 1 && std::strcmp(argv[1], "--wizard") == 0;
    static const OrvaDialogTemplate templates[] = {
        {"IDD_SAMPLE_GENERAL", 0, 300, 180, "一般", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_SAMPLE_LIST", 0, 300, 180, "一覧", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, "ＭＳ Ｐゴシック", 9},
        {"IDD_SAMPLE_WIZARD", 0, 350, 240, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, "ＭＳ Ｐゴシック", 8},
    };
    RegisterDialogTemplates(module(), templates, sizeof templates / sizeof templates[0]);
    static const OrvaImageResource images[] = {{"IDI_SAMPLE_BANNER", 0, IMAGE_BITMAP, 396, 112}};
    RegisterImageResources(module(), images, 1);

    Property sheet;
    GeneralPage general;
    ListPage list;
    FieldsPage fields;
    WizardPage first(0, false), second(1, true);
    INT_PTR result;
    if (wizard) {
        first.setTemplate(module(), "IDD_SAMPLE_WIZARD");
        second.setTemplate(module(), "IDD_SAMPLE_WIZARD");
        sheet.addPage(first, "表示テスト　－はじめに－", nullptr);
        sheet.addPage(second, "表示テスト　－完了－", nullptr);
        result = sheet.doModal(module(), "表示テスト　－ウィザード－", nullptr, PSH_WIZARD, nullptr);
    } else {
        general.iconFile = argc > 2 ? argv[2] : "";
        general.setTemplate(module(), "IDD_SAMPLE_GENERAL");
        list.setTemplate(module(), "IDD_SAMPLE_LIST");
        fields.setTemplate(module(), "IDD_SAMPLE_LIST");
        sheet.addPage(general, "一般", nullptr);
        sheet.addPage(list, "一覧", nullptr);
        sheet.addPage(fields, "入力", nullptr);
        result = sheet.doModal(module(), "表示テスト", nullptr, 0, nullptr);
    }
    say("exit " + std::to_string(result));
    return 0;
}
