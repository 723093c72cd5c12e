"""Folder rules made in the real OrvaFtpServer's account dialog, with real X
input, and proven by a real FTP client: on the 「制限」 tab a rule is added
with the folder browser (inside the account's home) and the ticks of the
account's own operations, a second one by its text form in the window's
Japanese names ("/out=ダウンロード、一覧"), which sets the ticks; a text that
is no rule is refused with a box that names the words a rule takes. After
Apply and a start, the client may upload into /inbox but not download
there, may download from /out but not upload there, and does everything
elsewhere; account.xml keeps the rules in English."""

import os
import time

import desktop
import serverdesktop as sd
from serverdesktop import harness

ACCOUNT_DIALOG = "ORVA FTPサーバ　－ユーザ情報－"
RULE_DIALOG = "ORVA FTPサーバ　－フォルダ規則－"
PASSWORD = "alice-pass"


def own(app, dialog, **wanted):
    """A control of the dialog (made after it: the dialog under it may have
    one of the same text at the same place)."""
    deadline = time.time() + desktop.WAIT
    while True:
        for e in app.layout():
            if e["kind"] == "window" and int(e["hwnd"], 16) > int(dialog["hwnd"], 16) \
                    and all(e.get(k) == v for k, v in wanted.items()):
                return e
        assert time.time() < deadline, "the dialog shows no %r" % wanted
        time.sleep(0.05)


def checked(app, dialog, text):
    return "c" in own(app, dialog, cls="BUTTON", text=text)["flags"]


def rule_dialog(server, app, account, out, name):
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="追加...", inside=account))
    dialog = app.wait_entry(kind="window", cls="#32770", text=RULE_DIALOG)
    if name:
        screen, _ = app.painted(own(app, dialog, cls="STATIC", text="許可する操作："))
        desktop.check_screen(screen, name, out, dialog)
        desktop.check_buttons_inside(server, app, dialog, "the folder-rule dialog")
    return dialog


def rule_box(app, dialog):
    label = own(app, dialog, cls="STATIC", text="規則：")
    return next(e for e in app.layout() if e["kind"] == "window" and e["cls"] == "EDIT"
                and int(e["hwnd"], 16) > int(label["hwnd"], 16))


def typed_rule(server, app, account, rule):
    """A new rule's dialog with the rule typed in its text form."""
    dialog = rule_dialog(server, app, account, None, None)
    desktop.click_into(server, app, rule_box(app, dialog))
    server.key("ctrl+a")
    server.type_text(rule)
    return dialog


def main(server, tree, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    listing = sd.show_tab(server, app, "ユーザ", dict(kind="window", cls="SysListView32"))
    server.click_at(app.wait_entry(kind="row", hwnd=listing["hwnd"], index="0"), repeat=2)
    account = app.wait_entry(kind="window", cls="#32770", text=ACCOUNT_DIALOG)
    server.click_at(app.wait_entry(kind="tab", text="制限"))
    rules = app.wait_entry(kind="window", cls="SysListView32", inside=account)

    # The first rule: its folder chosen in the browser inside the home, its
    # operations ticked.
    dialog = rule_dialog(server, app, account, out, "dialog-folder-rule")
    server.click_at(own(app, dialog, cls="BUTTON", text="参照..."))
    app.wait_entry(kind="dialog", owner="folderchooser")
    server.click_at(app.wait_entry(kind="item", owner="folderchooser", text="alice"), repeat=2)
    server.click_at(app.wait_entry(kind="item", owner="folderchooser", text="inbox"))
    app.wait_entry(kind="item", owner="folderchooser", text="inbox", flags_re="s")
    server.click_at(app.wait_entry(kind="button", owner="folderchooser", text="OK"))
    app.wait_gone(kind="dialog", owner="folderchooser")
    own(app, dialog, cls="EDIT", text="/inbox")
    for text in ("アップロード", "一覧"):
        server.click_at(own(app, dialog, cls="BUTTON", text=text))
    screen, _ = app.painted(own(app, dialog, cls="EDIT", text="/inbox=一覧,アップロード"))
    desktop.check_screen(screen, "dialog-folder-rule-ticked", out, dialog)
    server.click_at(own(app, dialog, cls="BUTTON", text="OK"))
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])
    app.wait_entry(kind="row", hwnd=rules["hwnd"], index="0")

    # The second by its text form, in the window's names: the ticks follow.
    dialog = typed_rule(server, app, account, "/out=ダウンロード、一覧")
    own(app, dialog, cls="EDIT", text="/out")
    ticks = {"ダウンロード": True, "一覧": True, "アップロード": False}
    deadline = time.time() + desktop.WAIT
    while {text: checked(app, dialog, text) for text in ticks} != ticks:
        assert time.time() < deadline, "the ticks do not follow the text: %r" % app.layout()
        time.sleep(0.05)
    server.click_at(own(app, dialog, cls="BUTTON", text="OK"))
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])
    app.wait_entry(kind="row", hwnd=rules["hwnd"], index="1")

    # A text that is no rule: refused, the box naming the words a rule takes.
    dialog = typed_rule(server, app, account, "/bad=アップ")
    server.click_at(own(app, dialog, cls="BUTTON", text="OK"))
    # (The layout writes the box's wrapped lines joined by blanks.)
    refusal = app.wait_entry(kind="text", owner="messagebox", text_re="操作には 一覧、ダウンロード")
    for word in ("フォルダ削除", "なし", "list,", "rmdir", "none"):
        assert word in refusal["text"], (word, refusal)
    screen, refusal = app.painted(refusal)
    desktop.check_screen(screen, "dialog-folder-rule-refused", out,
                         app.wait_entry(kind="dialog", owner="messagebox"))
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="OK"))
    app.wait_gone(kind="dialog", owner="messagebox")
    server.key("Escape")
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])

    screen, _ = app.painted(app.wait_entry(kind="window", cls="STATIC", text="フォルダ規則：", inside=account))
    desktop.check_screen(screen, "dialog-account-folder-rules", out, account)
    # The dialog, its rules tab shown, is no taller than the window it
    # opens from.
    account = app.current(account)
    assert account["h"] <= sheet["h"], (account, sheet)
    shown = desktop.check_buttons_inside(server, app, account, "account dialog's rules")
    assert any(e["text"] == "TLS 接続を必須にする" for e in shown), shown
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="OK", inside=account))
    app.wait_gone(kind="window", hwnd=account["hwnd"])
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="適用(A)"))
    app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags="d")

    start = sd.show_tab(server, app, "制御", dict(kind="window", cls="BUTTON", text="開始"))
    server.click_at(start)
    app.wait_entry(kind="window", cls="STATIC", text="起動中")
    ftp = harness.login(tree.port, "alice", PASSWORD)
    try:
        assert harness.store_code(ftp, "/inbox/new.txt", b"new")[:1] == "2", "no upload into /inbox"
        assert harness.retrieve_code(ftp, "/inbox/old.txt") == "550", "a download from /inbox"
        assert harness.store_code(ftp, "/out/new.txt", b"new") == "553", "an upload into /out"
        assert harness.retrieve_code(ftp, "/out/report.txt") == "226", "no download from /out"
        assert "old.txt" in ftp.nlst("/inbox"), "no listing of /inbox"
        assert harness.store_code(ftp, "/top.txt", b"top")[:1] == "2", "the account's own operations elsewhere"
    finally:
        ftp.quit()
    assert os.path.exists(os.path.join(tree.root, "alice", "inbox", "new.txt"))
    assert not os.path.exists(os.path.join(tree.root, "alice", "out", "new.txt"))

    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル", inside=sheet))
    app.expect_exit(1)
    _, kept = harness.records_of(tree.account_path, "account")
    alice = next(a for a in kept if a["name"] == "alice")
    assert alice.get("folderRules") == "/inbox=list, upload\n/out=list, download", alice


def prepare(tree):
    for folder, name, data in (("inbox", "old.txt", b"old"), ("out", "report.txt", b"report")):
        os.makedirs(os.path.join(tree.root, "alice", folder))
        harness.write_file(os.path.join(tree.root, "alice", folder, name), data)


if __name__ == "__main__":
    sd.run_with_tree(main, [harness.Account("alice", PASSWORD, "/alice")],
                     {"initStart": "FALSE", "confirmClose": "FALSE"}, prepare)
