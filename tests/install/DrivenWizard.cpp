// DrivenWizard: the setup wizard with a driver, for the whole-program test
// only; never on the medium. The test puts it in place of ZebInstaller in a
// copy of the medium and starts the real launcher, which starts it in the
// medium's bin folder. It runs the wizard's own WinMain and walks it page by
// page through the window layer's test driving, as a person would: the
// licence refused and then agreed, the settings typed in (refused ones
// first, when asked), the confirmation answered, the install, Finish.
//
// ORVA_INSTALL_PLAN names a file of "key=value" lines:
//   program, data, root   the folders to type in (Win32 form, Shift_JIS)
//   port                  the port to type in
//   anonymous             1: create the anonymous account
//   service               1: register the service (its box must be usable)
//   refusals              1: first try an empty and a relative folder and port 0
//   kept                  1: the data folder's settings and accounts are there
//                         already, and the question must say they are kept
//   offered               the port the settings page must offer at first
//   refuse1, refuse2...   "field|value|message": the settings with one field
//                         (program, data, root or port) set to the value must
//                         be refused with that message, in this order
//   finish                "failed": the finish page must name failed steps
//                         (by default it must report success)
//   report                the file (Linux path) that receives one line per
//                         check that failed, "finish <line>" for each line of
//                         the finish page's text, then "end N" with WinMain's
//                         answer
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../programs/ZebInstaller/wizard/tests/WizardDriver.h"
#include "orva3/ShownPath.h"

using installer_test::Driver;

namespace {

std::map<std::string, std::string> readPlan(const char* path) {
    std::map<std::string, std::string> plan;
    std::ifstream in(path ? path : "");
    std::string line;
    while (std::getline(in, line)) {
        size_t equals = line.find('=');
        if (equals != std::string::npos) plan[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return plan;
}

struct Checks {
    std::vector<std::string> failed;
    bool that(bool condition, const std::string& what) {
        if (!condition) failed.push_back(what);
        return condition;
    }
};

// The finish page's text as the walk found it.
std::string finishText;

void walk(Driver& d, std::map<std::string, std::string>& plan, Checks& check) {
    if (!check.that(d.sheet != nullptr, "the wizard's sheet appears")) return;
    if (!check.that(d.waitForPage("はじめに"), "the welcome page comes first")) return;
    check.that(d.buttonsWhenSettled(PSWIZB_NEXT) == PSWIZB_NEXT, "the welcome page offers Next only");
    d.next();

    if (!check.that(d.waitForPage("使用許諾："), "the licence page follows")) return;
    check.that(d.buttonsWhenSettled(PSWIZB_BACK) == PSWIZB_BACK, "Next is disabled until the licence is agreed");
    HWND licence = d.page();
    d.next();
    check.that(d.page() == licence, "Next does nothing while the licence is refused");
    win32::testing::clickButton(d.control(controlId::LICENSE_AGREE));
    check.that(d.buttonsWhenSettled(PSWIZB_BACK | PSWIZB_NEXT) == (PSWIZB_BACK | PSWIZB_NEXT),
               "agreeing enables Next");
    d.next();

    if (!check.that(d.waitForPage("インストール設定"), "the settings page follows")) return;
    if (!plan["offered"].empty())
        check.that(d.text(controlId::SETTING_PORT) == plan["offered"],
                   "the port offered is " + plan["offered"] + ": " + d.text(controlId::SETTING_PORT));
    for (int n = 1; plan.count("refuse" + std::to_string(n)); ++n) {
        const std::string refusal = plan["refuse" + std::to_string(n)];
        const size_t first = refusal.find('|');
        const size_t second = refusal.find('|', first + 1);
        if (!check.that(first != std::string::npos && second != std::string::npos, "a refusal of the plan: " + refusal))
            continue;
        const std::string field = refusal.substr(0, first);
        const std::string value = refusal.substr(first + 1, second - first - 1);
        const std::string message = refusal.substr(second + 1);
        std::map<std::string, std::string> settings = {
            {"program", plan["program"]}, {"data", plan["data"]}, {"root", plan["root"]}, {"port", plan["port"]}};
        settings[field] = value;
        size_t before = d.shownBoxes().size();
        d.fillSettings(settings["program"], settings["data"], settings["root"], settings["port"]);
        d.next();
        auto boxes = d.shownBoxes();
        check.that(boxes.size() == before + 1 && boxes.back().text == message,
                   "refused: " + field + "=" + value + ": " + (boxes.size() > before ? boxes.back().text : "no box"));
        // A setting that went through must never be installed: the wizard
        // is cancelled before its confirmation page can start anything.
        if (!check.that(d.waitForPage("インストール設定"), "a refused setting keeps the settings page")) {
            d.click("キャンセル");
            return;
        }
    }
    if (plan["refusals"] == "1") {
        struct Refused {
            std::string program, data, port;
            const char* message;
        } refusals[] = {
            {"", plan["data"], plan["port"], "プログラムディレクトリには絶対パスを入力してください。"},
            {plan["program"], "data\\OrvaFtpServer", plan["port"], "データディレクトリには絶対パスを入力してください。"},
            {plan["program"], plan["data"], "0", "ポートには1から65535までの数値を入力してください。"},
        };
        for (const auto& r : refusals) {
            size_t before = d.shownBoxes().size();
            d.fillSettings(r.program, r.data, plan["root"], r.port);
            d.next();
            auto boxes = d.shownBoxes();
            check.that(boxes.size() == before + 1 && boxes.back().text == r.message, std::string("refused: ") + r.message);
            if (!check.that(d.waitForPage("インストール設定"), "a refused setting keeps the settings page")) {
                d.click("キャンセル");
                return;
            }
        }
    }
    d.fillSettings(plan["program"], plan["data"], plan["root"], plan["port"]);
    if (plan["anonymous"] == "1") win32::testing::clickButton(d.control(controlId::SETTING_ANONYMOUS));
    const bool serviceUsable = IsWindowEnabled(d.control(controlId::SETTING_SERVICE)) != FALSE;
    const std::string serviceReason = d.text(controlId::SETTING_SERVICE_REASON);
    if (plan["service"] == "1" &&
        check.that(serviceUsable && serviceReason.empty(), "the service box can be ticked: " + serviceReason))
        win32::testing::clickButton(d.control(controlId::SETTING_SERVICE));
    d.next();

    if (!check.that(d.waitForPage("インストール確認"), "the confirmation page follows")) return;
    // Shown as Linux shows it, whichever form was typed.
    check.that(d.text(controlId::CONFIRM_PROGRAM) == orva3::ShownPath::toShown(plan["program"]),
               "the program folder is shown: " + d.text(controlId::CONFIRM_PROGRAM));
    check.that((d.text(controlId::CONFIRM_SERVICE).rfind("あり", 0) == 0) == (plan["service"] == "1"),
               "the service choice is shown: " + d.text(controlId::CONFIRM_SERVICE));
    check.that(d.text(controlId::CONFIRM_PORT) == plan["port"], "the port is shown");
    check.that(d.text(controlId::CONFIRM_ANONYMOUS) == (plan["anonymous"] == "1" ? "あり" : "なし"),
               "the anonymous choice is shown");
    size_t before = d.shownBoxes().size();
    d.next();

    if (!check.that(d.waitForPage(plan["finish"] == "failed" ? "インストール失敗" : "インストール完了"), "the install runs and the finish page follows")) return;
    auto boxes = d.shownBoxes();
    bool keptSaid = false;
    for (size_t i = before; i < boxes.size(); ++i)
        if (boxes[i].text.find("config.xml") != std::string::npos) keptSaid = true;
    check.that(keptSaid == (plan["kept"] == "1"), "the question says whether settings and accounts are kept");
    const std::string finish = d.text(controlId::FINISH_TEXT);
    finishText = finish;
    if (plan["finish"] == "failed")
        check.that(finish.rfind("ORVA FTPサーバのインストール中に、次の処理が失敗しました。", 0) == 0,
                   "the finish page names the failed steps: " + finish);
    else
        check.that(finish == "ORVA FTPサーバのインストールが完了しました。", "the finish page reports success: " + finish);
    check.that(d.buttonsWhenSettled(PSWIZB_FINISH) == PSWIZB_FINISH, "the finish page offers Finish only");
    d.click("完了");
}

}  // namespace

int main() {
    auto plan = readPlan(std::getenv("ORVA_INSTALL_PLAN"));
    Checks check;
    int result = -1;
    {
        Driver d;
        walk(d, plan, check);
        result = d.waitForEnd();
    }
    std::ofstream report(plan["report"]);
    for (const auto& failed : check.failed) report << "failed: " << failed << "\n";
    size_t start = 0;
    while (!finishText.empty() && start <= finishText.size()) {
        size_t end = finishText.find("\r\n", start);
        if (end == std::string::npos) end = finishText.size();
        report << "finish " << finishText.substr(start, end - start) << "\n";
        start = end + 2;
    }
    report << "end " << result << "\n";
    return check.failed.empty() && result == 0 ? 0 : 1;
}
