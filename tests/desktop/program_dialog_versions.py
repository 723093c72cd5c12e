"""The account dialog of the real OrvaFtpServer's settings window while
another administrator edits the same account, driven with real X input:
the dialog is open with the window's own remark typed when orva-ftpd-admin
changes the account's byte quota through the running program's API, and
the Users page under the dialog has taken the change. OK then Apply asks before the dialog's older values overwrite the other's; No
keeps the other's quota (account.xml and the API say so). Again with the
API changing the quota while the dialog is open: Yes keeps the window's
values, the other's quota overwritten as asked."""

import os
import subprocess

import desktop
import serverdesktop as sd
from serverdesktop import harness
from program_access import ACCOUNT_DIALOG, box_beside, close_with_ok, records
from program_live_edits import ADMIN, api, wait_for_api

MIB = 1048576


def alice(tree):
    return records(os.path.join(tree.data, "dat", "account.xml"), "account")["alice"]


def open_dialog(server, app):
    accounts = sd.show_tab(server, app, "ユーザ", dict(kind="window", cls="SysListView32"))
    server.click_at(app.wait_entry(kind="row", hwnd=accounts["hwnd"], index="0"), repeat=2)
    dialog = app.wait_entry(kind="window", cls="#32770", text=ACCOUNT_DIALOG)
    app.wait_entry(kind="window", cls="EDIT", text="alice", inside=dialog)
    return accounts, dialog


def page_took(tree, app, accounts, name, row):
    """Another account added after the edit of alice, shown on the page
    under the dialog: the page has taken alice's edit while the dialog is
    open (one reading of the records gives both)."""
    status, answer = api(tree, "POST", "/accounts", {"name": name, "password": name + "-pass", "dir": "/" + name})
    assert status == 201, (status, answer)
    app.wait_entry(kind="row", hwnd=accounts["hwnd"], index=str(row))


def type_remark(server, app, dialog, text):
    remark = box_beside(app, dialog, "備考：")
    desktop.retype(server, app, remark, text)


def apply_and_answer(server, app, answer, out):
    """Apply, the question about alice, answered (its screen kept as a
    person sees it)."""
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags_re="^[^d]*$"))
    question = app.wait_entry(kind="text", owner="messagebox", text_re="このウィンドウで変更した次の項目は")
    assert "alice" in question["text"], question
    image, _ = app.painted(question)
    desktop.check_screen(image, "dialog-versions-question-%s" % ("no" if "_N" in answer else "yes"), out)
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text=answer))
    app.wait_gone(kind="dialog", owner="messagebox")


def main(server, tree, app, out):
    app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    wait_for_api(tree)

    # The admin command's edit comes while the dialog is open; No keeps it.
    accounts, dialog = open_dialog(server, app)
    type_remark(server, app, dialog, "from the window")
    done = subprocess.run([ADMIN, "--data-dir", tree.data, "account", "change", "alice", "--quota-bytes", "7M"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=desktop.WAIT)
    assert done.returncode == 0 and "account alice changed" in done.stdout.decode(errors="replace"), \
        (done.returncode, done.stdout, done.stderr)
    assert alice(tree).get("quotaBytes") == str(7 * MIB), alice(tree)
    page_took(tree, app, accounts, "zed", 1)
    close_with_ok(server, app, dialog)
    apply_and_answer(server, app, "いいえ(_N)", out)
    held = alice(tree)
    assert held.get("quotaBytes") == str(7 * MIB) and held.get("remaker", "") != "from the window", held
    status, answer = api(tree, "GET", "/accounts/alice", {})
    assert status == 200 and answer["quota_bytes"] == 7 * MIB, (status, answer)

    # The API's edit comes while the dialog is open; Yes keeps the window's.
    accounts, dialog = open_dialog(server, app)
    type_remark(server, app, dialog, "window again")
    status, answer = api(tree, "PATCH", "/accounts/alice", {"quota_bytes": 9 * MIB})
    assert status == 200 and answer["quota_bytes"] == 9 * MIB, (status, answer)
    page_took(tree, app, accounts, "yan", 2)
    close_with_ok(server, app, dialog)
    apply_and_answer(server, app, "はい(_Y)", out)
    held = alice(tree)
    assert held.get("quotaBytes") == str(7 * MIB) and held.get("remaker") == "window again", held
    status, answer = api(tree, "GET", "/accounts/alice", {})
    assert status == 200 and answer["quota_bytes"] == 7 * MIB, (status, answer)

    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル"))
    app.expect_exit(1)


if __name__ == "__main__":
    def prepare(tree):
        for name in ("alice", "zed", "yan"):
            os.makedirs(os.path.join(tree.root, name), exist_ok=True)

    sd.run_with_tree(main, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initStart": "FALSE", "confirmClose": "FALSE"}, prepare)
