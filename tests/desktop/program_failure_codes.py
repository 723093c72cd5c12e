"""The failure-rule dialog of the real OrvaFtpServer under real X input: OK
on a rule that answers without a code of the reply table is refused by an
error box that names the field, and the dialog stays open. Met twice: a
new rule, whose code box shows no code until one is chosen from its list
(its code is 0), and a rule whose failure.xml holds a four-digit code,
which the list lacks too. A code chosen from the list is taken, and the
new rule gets its row with that code."""

import desktop
import serverdesktop as sd
from serverdesktop import harness

RULE_DIALOG = "ORVA FTPサーバ　－障害情報－"
BOX_CAPTION = "ORVA FTPサーバ　－障害情報－"
NOT_IN_TABLE = "コードには一覧にある3桁の応答コードを指定して下さい。"
RULES = [harness.Rule("四桁のコード", 1, code=5020, message="Never sent.")]


def press_ok(server, app, dialog):
    """Enter in the name box (the dialog's first edit box), which is OK as
    in any dialog."""
    desktop.click_into(server, app, app.wait_entry(kind="window", cls="EDIT", inside=dialog))
    server.key("Return")


def refused(server, app, out, dialog, name):
    """OK brings the error box, which names the code field; a click on its
    OK closes it and the dialog is still there."""
    press_ok(server, app, dialog)
    app.wait_entry(kind="dialog", owner="messagebox", text=BOX_CAPTION)
    sd.refusal_closed(server, app, out, NOT_IN_TABLE, name, "code refusal")
    app.wait_entry(kind="window", hwnd=dialog["hwnd"])


def choose_code(server, app, code_box):
    """Opens the code box's list with a click on its arrow (it drops down
    under the box as a list of its own) and clicks the first code the list
    shows whole; the code the box then shows."""
    server.click(code_box["x"] + code_box["w"] - 8, code_box["y"] + code_box["h"] // 2)
    app.wait_entry(kind="item", owner="dropdown", text_re=r"^\d{3}")
    now = app.layout()
    dropped = next(e for e in now if e["kind"] == "dialog" and e["owner"] == "dropdown")
    shown = [e for e in now if e["kind"] == "item" and e["owner"] == "dropdown"
             and dropped["y"] <= e["y"] and e["y"] + e["h"] <= dropped["y"] + dropped["h"]
             and e["y"] + e["h"] <= server.height]
    assert shown, app.layout()
    first = min(shown, key=lambda e: e["y"])
    server.click_at(first)
    app.wait_gone(kind="dialog", owner="dropdown")
    chosen = app.wait_entry(kind="window", hwnd=code_box["hwnd"], text_re=r"^\d{3}$")["text"]
    assert first["text"].startswith(chosen), (first, chosen)
    return chosen


def main(server, tree, app, out):
    app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    rules = sd.show_tab(server, app, "障害条件", dict(kind="window", cls="SysListView32"))
    row = app.wait_entry(kind="row", hwnd=rules["hwnd"], index="0")

    # A new rule: no code is refused, a code from the list is taken.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="追加"))
    dialog = app.wait_entry(kind="window", cls="#32770", text=RULE_DIALOG)
    code_box = app.wait_entry(kind="window", cls="ComboBoxEx32", text="0", inside=dialog)
    name_box = app.wait_entry(kind="window", cls="EDIT", text="新しい障害", inside=dialog)
    desktop.retype(server, app, name_box, "no code")
    refused(server, app, out, dialog, "failure-code-zero-refused")
    chosen = choose_code(server, app, code_box)
    press_ok(server, app, dialog)
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])
    app.wait_entry(kind="row", hwnd=rules["hwnd"], index="1")

    # The rule read from failure.xml with four digits: refused too; Escape
    # (Cancel) leaves it as it was.
    server.click_at(row)
    app.wait_entry(kind="row", hwnd=rules["hwnd"], index="0", flags="s")
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="変更"))
    dialog = app.wait_entry(kind="window", cls="#32770", text=RULE_DIALOG)
    app.wait_entry(kind="window", cls="EDIT", text="Never sent.", inside=dialog)
    refused(server, app, out, dialog, "failure-code-four-digits-refused")
    server.key("Escape")
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])

    # Applied and written back at the end: the new rule with its code, the
    # old one unchanged.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="OK"))
    app.expect_exit(1)
    _, kept = harness.records_of(tree.failure_path, "failure")
    assert [(r["name"], r["code"]) for r in kept] == [("四桁のコード", "5020"), ("no code", chosen)], kept


if __name__ == "__main__":
    sd.run_with_tree(main, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initStart": "FALSE", "confirmClose": "FALSE"},
                     lambda tree: harness.os.makedirs(harness.os.path.join(tree.root, "alice")), RULES)
