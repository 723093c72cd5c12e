"""SFTP in the real OrvaFtpServer's settings window, driven with real X
input: the SFTP page (the eleventh tab) shows sftp.xml's settings, the host
keys' files as Linux writes paths; a port typed and a method clicked are
applied and kept in sftp.xml; a cipher libssh does not know is refused in
a message box naming the field. The account dialog's 「SFTP」 tab adds a
key from its public key file and one from its line typed into the box,
chooses the account's methods and, from its list, its two steps (a key
then the password); orva-ftpd-admin's account show lists what the window
kept. Opened again, the dialog lists both keys, removes
the selected one after the question, and account show no longer lists
it. Screenshots of the page and the dialog's tab are looked at."""

import os
import subprocess

import desktop
import serverdesktop as sd
from serverdesktop import harness

HEADER = "SFTPサーバを設定して下さい。"
DIALOG_HEADER = "SFTP の認証方式："
STEPS_NONE = "なし（いずれか一つの方式）"
STEPS_KEY_PASSWORD = "公開鍵の後にパスワード"
CIPHER_REFUSED = "SFTP の暗号には libssh の暗号名をカンマで区切って指定して下さい。"


# The admin command's path.
ADMIN = sd.take_program_argument("--admin")


def admin_show(tree, name):
    done = subprocess.run([ADMIN, "--data-dir", tree.data, "account", "show", name], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=desktop.WAIT)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return done.stdout.decode(errors="replace")


def make_key(tree, name, comment):
    """A new Ed25519 key pair in the tree's base folder: (the public key
    file's path, its line, its fingerprint as ssh-keygen shows it)."""
    path = os.path.join(tree.base, name)
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", comment, "-f", path], check=True,
                   timeout=desktop.WAIT)
    listed = subprocess.run(["ssh-keygen", "-l", "-f", path + ".pub"], stdout=subprocess.PIPE, check=True,
                            timeout=desktop.WAIT).stdout.decode().split()
    with open(path + ".pub", encoding="ascii") as f:
        line = f.read().strip()
    return path + ".pub", line, listed[1]


def sftp_values(tree):
    group = harness.parse_xml(os.path.join(tree.data, "cnf", "sftp.xml")).find("sftp")
    return {child.tag: (child.text or "") for child in group}


def apply_sheet(server, app):
    apply = app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags_re="^[^d]*$")
    server.click_at(apply)
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="d")
    return apply


def open_keys_tab(server, app, out, shot):
    """alice's account dialog opened from the Users page, on its 「SFTP」
    tab: the dialog's entry."""
    accounts = sd.show_tab(server, app, "ユーザ", dict(kind="window", cls="SysListView32"))
    server.click_at(app.wait_entry(kind="row", hwnd=accounts["hwnd"], index="0"), repeat=2)
    dialog = app.wait_entry(kind="window", cls="#32770", text_re="ユーザ情報")
    app.wait_entry(kind="window", cls="EDIT", text="alice", inside=dialog)
    # The dialog's third tab (the sheet's own SFTP tab is its eleventh).
    server.click_at(app.wait_entry(kind="tab", text="SFTP", index="2"))
    caption = app.wait_entry(kind="window", cls="STATIC", text=DIALOG_HEADER, inside=dialog)
    screen, caption = app.painted(caption)
    desktop.check_screen(screen, shot, out, dialog)
    desktop.check_japanese(screen, caption, "account dialog's SFTP tab")
    return dialog


def end_with_apply(server, app, dialog):
    """OK on the dialog, Apply on the sheet, then キャンセル ends the
    program (confirmClose is off) and the files are written."""
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="OK", flags_re="^[^d]*$", inside=dialog))
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])
    apply_sheet(server, app)
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル", flags_re="^[^d]*$"))
    app.expect_exit(1)


def main(server, tree, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    app.wait_entry(kind="tab", text="SFTP", index=str(len(sd.TAB_ORDER) - 1))
    tabs = sorted((e for e in app.layout() if e["kind"] == "tab"), key=lambda t: int(t["index"]))
    assert [t["text"] for t in tabs] == sd.TAB_ORDER, tabs

    # The page shows what sftp.xml holds: no SFTP, the data folder's host
    # keys as Linux writes their paths, either method.
    port = sd.show_tab(server, app, "SFTP", dict(kind="window", cls="EDIT", text="0"))
    keys_box = app.wait_entry(kind="window", cls="EDIT", text_re="^" + tree.data + "/cnf/ssh_host_ed25519_key, ")
    app.wait_entry(kind="window", cls="BUTTON", text="パスワードまたは公開鍵", flags_re="c")
    sd.check_page(app, sheet, "page-11-sftp", out, app.wait_entry(kind="window", cls="STATIC", text=HEADER))
    sd.check_controls_placed(app, sheet, "SFTP page")

    # A port typed and "key only" clicked, applied.
    desktop.retype(server, app, port, "2222")
    key_only = app.wait_entry(kind="window", cls="BUTTON", text="公開鍵")
    server.click_at(key_only)
    app.wait_entry(kind="window", hwnd=key_only["hwnd"], flags_re="c")
    apply_sheet(server, app)

    # A cipher libssh does not know: refused, named, the page kept.
    # The page's empty boxes are the address and, lowest, the ciphers.
    ciphers = max((e for e in app.layout() if e["kind"] == "window" and e["cls"] == "EDIT" and e["text"] == ""
                   and desktop.within(e, sheet)), key=lambda e: e["y"])
    assert ciphers["y"] > keys_box["y"], (ciphers, keys_box)
    desktop.click_into(server, app, ciphers)
    desktop.type_into(server, app, ciphers, "rot13")
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags_re="^[^d]*$"))
    sd.refusal_closed(server, app, out, CIPHER_REFUSED, "page-11-sftp-refused", "SFTP cipher refusal")
    app.wait_entry(kind="window", hwnd=ciphers["hwnd"], text="rot13")
    desktop.retype(server, app, ciphers, "aes256-gcm@openssh.com")
    apply_sheet(server, app)

    # The account dialog: a key from its file, one from its line, and the
    # password-only method.
    file_key, _, file_print = make_key(tree, "id_file", "from-file")
    _, typed_line, typed_print = make_key(tree, "id_typed", "typed-line")
    dialog = open_keys_tab(server, app, out, "dialog-account-sftp-empty")
    box = app.wait_entry(kind="window", cls="EDIT", text="", inside=dialog)
    # The Users page's own 追加 and 削除 lie below the dialog, disabled.
    add = app.wait_entry(kind="window", cls="BUTTON", text="追加", flags_re="^[^d]*$", inside=dialog)
    keys = app.wait_entry(kind="window", cls="SysListView32", inside=dialog)
    for text in (file_key, typed_line):
        desktop.click_into(server, app, box)
        desktop.type_into(server, app, box, text)
        server.click_at(add)
        app.wait_entry(kind="window", hwnd=box["hwnd"], text="")
    app.wait_entry(kind="row", hwnd=keys["hwnd"], index="1", flags="s")
    password_only = app.wait_entry(kind="window", cls="BUTTON", text="パスワードのみ", inside=dialog)
    server.click_at(password_only)
    app.wait_entry(kind="window", hwnd=password_only["hwnd"], flags_re="c")
    choose_steps(server, app, dialog)
    screen, _ = app.painted(app.wait_entry(kind="window", cls="STATIC", text=DIALOG_HEADER, inside=dialog))
    desktop.check_screen(screen, "dialog-account-sftp-keys", out, dialog)
    end_with_apply(server, app, dialog)

    kept = sftp_values(tree)
    assert (kept["port"], kept["methods"], kept["ciphers"]) == ("2222", "publickey", "aes256-gcm@openssh.com"), kept
    shown = admin_show(tree, "alice")
    for fingerprint, comment in ((file_print, "from-file"), (typed_print, "typed-line")):
        assert "ssh-key: ssh-ed25519 %s %s" % (fingerprint, comment) in shown, shown
    assert "ssh-methods: password\n" in shown, shown
    assert "ssh-steps: publickey,password\n" in shown, shown

    # Opened again: both keys listed; the first removed after the question.
    again = sd.launch(server, tree)
    try:
        again.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
        dialog = open_keys_tab(server, again, out, "dialog-account-sftp-listed")
        keys = again.wait_entry(kind="window", cls="SysListView32", inside=dialog)
        again.wait_entry(kind="row", hwnd=keys["hwnd"], index="1")
        server.click_at(again.wait_entry(kind="row", hwnd=keys["hwnd"], index="0"))
        again.wait_entry(kind="row", hwnd=keys["hwnd"], index="0", flags="s")
        server.click_at(again.wait_entry(kind="window", cls="BUTTON", text="削除", flags_re="^[^d]*$", inside=dialog))
        again.wait_entry(kind="text", owner="messagebox", text="本当に削除してもよろしいですか？")
        server.click_at(again.wait_entry(kind="button", owner="messagebox", text="はい(_Y)"))
        again.wait_gone(kind="dialog", owner="messagebox")
        again.wait_gone(kind="row", hwnd=keys["hwnd"], index="1")
        end_with_apply(server, again, dialog)
    finally:
        again.stop()
    shown = admin_show(tree, "alice")
    assert file_print not in shown and "ssh-key: ssh-ed25519 %s typed-line" % typed_print in shown, shown


def choose_steps(server, app, dialog):
    """The steps list, dropped by its arrow, offers none first (the
    account's now); a key then the password chosen."""
    steps = app.wait_entry(kind="window", cls="COMBOBOX", text=STEPS_NONE, inside=dialog)
    server.click(steps["x"] + steps["w"] - 8, steps["y"] + steps["h"] // 2)
    app.wait_entry(kind="dialog", owner="dropdown")
    app.wait_entry(kind="item", owner="dropdown", text=STEPS_NONE, flags="s")
    server.click_at(app.wait_entry(kind="item", owner="dropdown", text=STEPS_KEY_PASSWORD))
    app.wait_entry(kind="window", hwnd=steps["hwnd"], text=STEPS_KEY_PASSWORD)
    app.wait_gone(kind="dialog", owner="dropdown")


def prepare(tree):
    os.makedirs(os.path.join(tree.root, "alice"))


if __name__ == "__main__":
    sd.run_with_tree(main, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initStart": "FALSE", "confirmClose": "FALSE"}, prepare)
