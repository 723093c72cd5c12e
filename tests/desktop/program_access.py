"""Account groups, protocols and storage in the real OrvaFtpServer's
settings window, driven with real X input: the Users page's 「グループ...」
opens the groups' dialog, where a group is made, its byte quota changed
and another group made and removed (group.xml holds each at once); the account dialog's 「アクセス」 tab refuses
a group the server does not hold at its field, takes a group typed and one
offered from the list, protocols unchecked, and the object store its
storage box offers. Applied and the server
started: account.xml holds what the window set, an SFTP-only account is
refused over FTP, and an FTP upload of an account of the group stops at the
group's quota. The directory's dialog shows ldap.xml's rows, refuses a
server that is no LDAP URI at its field and keeps one that is. Screenshots
of the dialogs are looked at."""

import os
import time

import desktop
import serverdesktop as sd
from serverdesktop import harness

ACCOUNT_DIALOG = "ORVA FTPサーバ　－ユーザ情報－"
GROUPS_DIALOG = "ORVA FTPサーバ　－グループ－"
UNKNOWN_GROUP = "グループ「nosuch」は存在しません。"
DIRECTORY_DIALOG = "ORVA FTPサーバ　－ディレクトリ－"
SERVERS_REFUSED = "LDAP サーバは ldaps:// または ldap:// で始まる URI をカンマで区切って指定して下さい。"
ACCOUNTS = [harness.Account("alice", "alice-pass", "/alice"), harness.Account("bob", "bob-pass", "/bob")]
MIB = 1048576
STORE_OFFERED = "object:main/"


def until(check, what):
    deadline = time.time() + desktop.WAIT
    while not check():
        assert time.time() < deadline, "never: " + what
        time.sleep(0.05)


# The mount typed into bob's dialog, as the record keeps it.
BOB_MOUNT = "/shared=local:/bob-shared"

def box_beside(app, dialog, label):
    """The edit box on the caption's line, right of it."""
    caption = app.wait_entry(kind="window", cls="STATIC", text=label, inside=dialog)
    middle = caption["y"] + caption["h"] // 2
    boxes = lambda: [e for e in app.layout() if e["kind"] == "window" and e["cls"] == "EDIT"
                     and e["x"] > caption["x"] and e["y"] <= middle < e["y"] + e["h"] and desktop.within(e, dialog)]
    until(lambda: len(boxes()) == 1, "the box beside " + label)
    return boxes()[0]


def button(app, dialog, text):
    """The dialog's enabled button: the page's own, grey below the dialog,
    may lie within its area too."""
    return app.wait_entry(kind="window", cls="BUTTON", text=text, flags_re="^[^d]*$", inside=dialog)


def records(path, tag):
    """Each record's elements by the record's name."""
    return {r.findtext("name"): {c.tag: (c.text or "") for c in r} for r in harness.parse_xml(path).iter(tag)}


def groups_held(tree):
    return records(os.path.join(tree.data, "dat", "group.xml"), "group")


def make_group(server, app, tree, out):
    """The group staff made in the groups' dialog and its byte quota
    changed to 2 MB; a second group made and removed. The dialog's entry."""
    sd.show_tab(server, app, "ユーザ", dict(kind="window", cls="SysListView32"))
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="グループ..."))
    dialog = app.wait_entry(kind="window", cls="#32770", text=GROUPS_DIALOG)
    listing = app.wait_entry(kind="window", cls="SysListView32", inside=dialog)
    name = box_beside(app, dialog, "グループ名：")
    desktop.click_into(server, app, name)
    desktop.type_into(server, app, name, "staff")
    desktop.retype(server, app, box_beside(app, dialog, "容量制限(MB)："), "1")
    server.click_at(button(app, dialog, "追加"))
    app.wait_entry(kind="row", hwnd=listing["hwnd"], index="0", flags="s")
    # 変更 puts the fields into the selected group: a quota of 2 MB.
    desktop.retype(server, app, box_beside(app, dialog, "容量制限(MB)："), "2")
    server.click_at(button(app, dialog, "変更"))
    until(lambda: groups_held(tree).get("staff", {}).get("quotaBytes") == str(2 * MIB), "the quota changed")
    # A second group made and removed after the question.
    desktop.retype(server, app, name, "temp")
    server.click_at(button(app, dialog, "追加"))
    app.wait_entry(kind="row", hwnd=listing["hwnd"], index="1", flags="s")
    server.click_at(button(app, dialog, "削除"))
    app.wait_entry(kind="text", owner="messagebox", text="本当に削除してもよろしいですか？")
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="はい(_Y)"))
    app.wait_gone(kind="dialog", owner="messagebox")
    app.wait_gone(kind="row", hwnd=listing["hwnd"], index="1")
    assert sorted(groups_held(tree)) == ["staff"], groups_held(tree)
    server.click_at(app.wait_entry(kind="row", hwnd=listing["hwnd"], index="0"))
    app.wait_entry(kind="window", hwnd=name["hwnd"], text="staff")
    screen, caption = app.painted(app.wait_entry(kind="window", cls="STATIC", text="アカウントグループ：", inside=dialog))
    desktop.check_screen(screen, "dialog-groups", out, dialog)
    desktop.check_japanese(screen, caption, "groups' dialog")
    return dialog


def set_directory(server, app, tree, out):
    """The directory's dialog shows ldap.xml's rows with their labels; a
    server that is no LDAP URI is refused at its field, one that is is
    kept in ldap.xml at OK."""
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="ディレクトリ..."))
    dialog = app.wait_entry(kind="window", cls="#32770", text=DIRECTORY_DIALOG)
    assert box_beside(app, dialog, "タイムアウト(秒)：")["text"] == "5"
    assert box_beside(app, dialog, "ホーム（%u：ユーザ名）：")["text"] == "/%u"
    app.wait_entry(kind="window", cls="BUTTON", text="StartTLS を使用する", inside=dialog)
    servers = box_beside(app, dialog, "LDAP サーバ：")
    desktop.click_into(server, app, servers)
    desktop.type_into(server, app, servers, "http://ldap.example.com")
    screen, caption = app.painted(app.wait_entry(kind="window", cls="STATIC", text="バインドパスワードファイル：",
                                                 inside=dialog))
    desktop.check_screen(screen, "dialog-directory", out, dialog)
    desktop.check_japanese(screen, caption, "directory dialog")
    server.click_at(button(app, dialog, "OK"))
    sd.refusal_closed(server, app, out, SERVERS_REFUSED, "dialog-directory-refused", "LDAP server refusal")
    app.wait_entry(kind="window", hwnd=servers["hwnd"], flags_re="f")
    desktop.retype(server, app, servers, "ldaps://ldap.example.com")
    server.click_at(button(app, dialog, "OK"))
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])
    kept = harness.parse_xml(os.path.join(tree.data, "cnf", "ldap.xml")).find("ldap")
    assert kept.findtext("servers") == "ldaps://ldap.example.com", [(c.tag, c.text) for c in kept]


def open_access_tab(server, app, row, user, out, shot):
    accounts = sd.show_tab(server, app, "ユーザ", dict(kind="window", cls="SysListView32"))
    server.click_at(app.wait_entry(kind="row", hwnd=accounts["hwnd"], index=str(row)), repeat=2)
    dialog = app.wait_entry(kind="window", cls="#32770", text=ACCOUNT_DIALOG)
    app.wait_entry(kind="window", cls="EDIT", text=user, inside=dialog)
    server.click_at(app.wait_entry(kind="tab", text="アクセス", index="3"))
    app.wait_entry(kind="window", cls="STATIC", text="許可するプロトコル：", inside=dialog)
    # The caption whose glyphs are looked at has no hollow square among
    # them: the box test takes a drawn ロ for a missing glyph.
    caption = app.wait_entry(kind="window", cls="STATIC", text="グループ：", inside=dialog)
    screen, caption = app.painted(caption)
    desktop.check_screen(screen, shot, out, dialog)
    desktop.check_japanese(screen, caption, "account dialog's access tab")
    return dialog


def choose_store(server, app, dialog, out, prefix):
    """The storage box's list, dropped by its arrow, offers local and the
    store main; main chosen, the prefix typed after it."""
    storage = app.wait_entry(kind="window", cls="COMBOBOX", text="local", inside=dialog)
    server.click(storage["x"] + storage["w"] - 8, storage["y"] + storage["h"] // 2)
    app.wait_entry(kind="dialog", owner="dropdown")
    app.wait_entry(kind="item", owner="dropdown", text="local", flags="s")
    offered = app.wait_entry(kind="item", owner="dropdown", text=STORE_OFFERED)
    screen, _ = app.painted(app.wait_entry(kind="window", cls="STATIC", text="ストレージ：", inside=dialog))
    desktop.check_screen(screen, "dialog-account-storage-offered", out, dialog)
    server.click_at(offered)
    app.wait_entry(kind="window", hwnd=storage["hwnd"], text=STORE_OFFERED)
    app.wait_gone(kind="dialog", owner="dropdown")
    server.click(storage["x"] + 10, storage["y"] + storage["h"] // 2)
    app.wait_entry(kind="window", hwnd=storage["hwnd"], flags_re="f")
    server.key("End")
    desktop.type_into(server, app, storage, prefix)


def close_with_ok(server, app, dialog):
    server.click_at(button(app, dialog, "OK"))
    app.wait_gone(kind="window", hwnd=dialog["hwnd"])


def main(server, tree, app, out):
    app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    state = app.wait_entry(kind="window", cls="STATIC", text="停止　")
    start = app.wait_entry(kind="window", cls="BUTTON", text="開始")

    groups_dialog = make_group(server, app, tree, out)
    server.click_at(button(app, groups_dialog, "閉じる"))
    app.wait_gone(kind="window", hwnd=groups_dialog["hwnd"])
    set_directory(server, app, tree, out)

    # alice: a group the server does not hold is refused at its field;
    # then staff, and SFTP alone.
    dialog = open_access_tab(server, app, 0, "alice", out, "dialog-account-access")
    groups = box_beside(app, dialog, "グループ：")
    desktop.click_into(server, app, groups)
    desktop.type_into(server, app, groups, "nosuch")
    server.click_at(button(app, dialog, "OK"))
    sd.refusal_closed(server, app, out, UNKNOWN_GROUP, "dialog-account-unknown-group", "unknown group refusal")
    app.wait_entry(kind="window", hwnd=groups["hwnd"], flags_re="f")
    desktop.retype(server, app, groups, "staff")
    for name in ("FTP", "FTPS（TLS 必須）", "Web"):
        box = app.wait_entry(kind="window", cls="BUTTON", text=name, flags_re="c", inside=dialog)
        server.click_at(box)
        app.wait_entry(kind="window", hwnd=box["hwnd"], flags_re="^[^c]*$")
    screen, _ = app.painted(app.wait_entry(kind="window", cls="STATIC", text="許可するプロトコル：", inside=dialog))
    desktop.check_screen(screen, "dialog-account-access-sftp-only", out, dialog)
    # Its files in the server's object store, offered by the storage box.
    choose_store(server, app, dialog, out, "alice/")
    close_with_ok(server, app, dialog)

    # bob: staff offered from the list of the server's groups.
    dialog = open_access_tab(server, app, 1, "bob", out, "dialog-account-access-bob")
    app.wait_entry(kind="window", cls="COMBOBOX", text="staff", inside=dialog)
    server.click_at(button(app, dialog, "追加"))
    app.wait_entry(kind="window", cls="EDIT", text="staff", inside=dialog)
    # A folder mounted in bob's tree, a line of the mounts' box.
    mounts = box_beside(app, dialog, "マウント：")
    desktop.click_into(server, app, mounts)
    desktop.type_into(server, app, mounts, BOB_MOUNT)
    close_with_ok(server, app, dialog)

    apply = app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags_re="^[^d]*$")
    server.click_at(apply)
    app.wait_entry(kind="window", hwnd=apply["hwnd"], flags="d")
    accounts = records(os.path.join(tree.data, "dat", "account.xml"), "account")
    assert (accounts["alice"].get("groups"), accounts["alice"].get("protocols")) == ("staff", "sftp"), accounts
    assert accounts["bob"].get("groups") == "staff" and not accounts["bob"].get("protocols"), accounts
    assert accounts["alice"].get("storage") == STORE_OFFERED + "alice/", accounts
    assert accounts["bob"].get("mounts") == BOB_MOUNT, accounts

    sd.show_tab(server, app, "制御", dict(kind="window", hwnd=start["hwnd"]))
    server.click_at(start)
    app.wait_entry(kind="window", hwnd=state["hwnd"], text="起動中")
    assert harness.login_code(harness.connect(tree.port), "alice", "alice-pass") == "530"
    with harness.login(tree.port, "bob", "bob-pass") as ftp:
        code = harness.store_code(ftp, "/big.bin", b"x" * (3 * MIB))
        assert "shared" in ftp.nlst("/"), ftp.nlst("/")
        assert harness.store_code(ftp, "/shared/in-mount.txt", b"mounted")[:1] == "2"
    assert code == "552", code
    with open(os.path.join(tree.root, "bob-shared", "in-mount.txt"), "rb") as f:
        assert f.read() == b"mounted"
    assert os.path.getsize(os.path.join(tree.root, "bob", "big.bin")) <= 2 * MIB


def prepare(tree):
    for account in ACCOUNTS:
        os.makedirs(os.path.join(tree.root, account.user_dir.strip("/")))
    os.makedirs(os.path.join(tree.root, "bob-shared"))
    # An object store the server holds: its file is there (its rows at
    # their defaults), so the account dialog offers it.
    with open(os.path.join(tree.data, "cnf", "object-store-main.xml"), "w") as f:
        f.write("<application/>")


if __name__ == "__main__":
    sd.run_with_tree(main, ACCOUNTS, {"initStart": "FALSE", "confirmClose": "FALSE"}, prepare)
