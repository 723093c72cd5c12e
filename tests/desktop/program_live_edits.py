"""The real OrvaFtpServer's settings window as a view of the server's
records, driven with real X input while the admin API edits them from
outside (its UNIX socket, as the web console and orva-ftpd-admin reach
it): an account the API adds shows on the Users page at once; a setting it
changes shows on the Settings page at once, where a setting the window is
editing keeps the window's value; Apply then asks before it overwrites
what both changed, and No keeps the API's value and shows it; started, the
server takes the API's account for a login without a reload, and
orva-ftpd-admin's account add too; at the window's close account.xml and
config.xml hold every edit, with nothing beside them."""

import http.client
import json
import os
import socket
import subprocess
import time

import desktop
import serverdesktop as sd
from serverdesktop import harness


# The admin command's path.
ADMIN = sd.take_program_argument("--admin")


class UnixConnection(http.client.HTTPConnection):
    def __init__(self, path):
        super().__init__("localhost", timeout=desktop.WAIT)
        self.path = path

    def connect(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(desktop.WAIT)
        self.sock.connect(self.path)


def api(tree, method, target, body):
    """One request of the admin API: (status, JSON answer)."""
    connection = UnixConnection(os.path.join(tree.data, "dat", "orva-ftpd-api.sock"))
    connection.request(method, target, json.dumps(body) if method != "GET" else None,
                       {"Content-Type": "application/json"})
    answer = connection.getresponse()
    status, text = answer.status, answer.read()
    connection.close()
    return status, json.loads(text)


def wait_for_api(tree):
    """Until the window's program answers on its API's socket."""
    deadline = time.monotonic() + desktop.WAIT
    while True:
        try:
            api(tree, "GET", "/status", {})
            return
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def rows(app, list_entry):
    return [e for e in app.layout() if e["kind"] == "row" and e["hwnd"] == list_entry["hwnd"]]


def main(server, tree, app, out):
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    start = app.wait_entry(kind="window", cls="BUTTON", text="開始")
    wait_for_api(tree)
    accounts = sd.show_tab(server, app, "ユーザ", dict(kind="window", cls="SysListView32"))
    app.wait_entry(kind="row", hwnd=accounts["hwnd"], index="0")
    assert len(rows(app, accounts)) == 1, rows(app, accounts)

    # An account the API adds is on the page at once.
    status, answer = api(tree, "POST", "/accounts", {"name": "bob", "password": "bob-pass", "dir": "/bob"})
    assert status == 201 and answer["told"] == ["account bob added"], (status, answer)
    app.wait_entry(kind="row", hwnd=accounts["hwnd"], index="1")
    sd.check_page(app, sheet, "program-live-edits-users", out,
                  app.wait_entry(kind="window", cls="STATIC", text="FTPサーバのユーザ情報を設定して下さい。"))

    # The Settings page: the window edits the port; the API changes the
    # control time-out, which shows at once, and the port too.
    port_box = sd.show_tab(server, app, "構成", dict(kind="window", cls="EDIT", text=str(tree.port)))
    window_port = harness.free_port()
    desktop.retype(server, app, port_box, str(window_port))
    api_port = harness.free_port()
    status, answer = api(tree, "PATCH", "/settings", {"port": api_port, "control-timeout": 321})
    assert status == 200, (status, answer)
    app.wait_entry(kind="window", cls="EDIT", text="321")
    app.wait_entry(kind="window", hwnd=port_box["hwnd"], text=str(window_port))

    # Apply asks before it overwrites the API's port; No keeps it.
    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="適用(A)", flags="-"))
    question = app.wait_entry(kind="text", owner="messagebox", text_re="このウィンドウで変更した次の項目は")
    assert "port" in question["text"], question
    screen, _ = app.painted(question)
    desktop.check_screen(screen, "program-live-edits-question", out, app.wait_entry(kind="dialog", owner="messagebox"))
    server.click_at(app.wait_entry(kind="button", owner="messagebox", text="いいえ(_N)"))
    app.wait_gone(kind="dialog", owner="messagebox")
    app.wait_entry(kind="window", hwnd=port_box["hwnd"], text=str(api_port))

    # Started, the server listens on the API's port and takes the API's
    # account for a login without a reload, and the admin command's too.
    sd.show_tab(server, app, "制御", dict(kind="window", hwnd=start["hwnd"]))
    server.click_at(start)
    app.wait_entry(kind="window", cls="STATIC", text="起動中")
    ftp = harness.login(api_port, "bob", "bob-pass")
    ftp.quit()
    done = subprocess.run([ADMIN, "--data-dir", tree.data, "account", "add", "carol", "--dir", "/carol",
                           "--password-stdin"], input=b"carol-pass\n", stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=desktop.WAIT)
    said = done.stdout.decode(errors="replace")
    assert done.returncode == 0 and "account carol added" in said and "reload" not in said, \
        (done.returncode, said, done.stderr.decode(errors="replace"))
    ftp = harness.login(api_port, "carol", "carol-pass")
    ftp.quit()
    assert not [r for r in tree.log_records() if r.code == 2000040], "an edit reloaded the server"
    sd.show_tab(server, app, "ユーザ", dict(kind="window", hwnd=accounts["hwnd"]))
    app.wait_entry(kind="row", hwnd=accounts["hwnd"], index="2")
    sd.check_page(app, sheet, "program-live-edits-users-running", out,
                  app.wait_entry(kind="window", cls="STATIC", text="FTPサーバのユーザ情報を設定して下さい。"))

    server.click_at(app.wait_entry(kind="window", cls="BUTTON", text="キャンセル"))
    app.expect_exit(1)
    names = [a["name"] for a in harness.records_of(tree.account_path, "account")[1]]
    assert names == ["alice", "bob", "carol"], names
    values = harness.config_values(tree.config_path)
    assert values["port"] == str(api_port) and values["controlTimeout"] == "321", values
    beside = [n for folder in ("cnf", "dat") for n in os.listdir(os.path.join(tree.data, folder)) if ".xml.20" in n]
    assert beside == [], beside


if __name__ == "__main__":
    def prepare(tree):
        for name in ("alice", "bob", "carol"):
            os.makedirs(os.path.join(tree.root, name), exist_ok=True)

    sd.run_with_tree(main, [harness.Account("alice", "alice-pass", "/alice")],
                     {"initStart": "FALSE", "confirmClose": "FALSE"}, prepare)
