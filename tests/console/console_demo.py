"""scripts/run's demo as a newcomer meets it: the tree laid out by the
setup wizard's own install code (ZebInstallerDev, as scripts/run calls it:
the account demo, TLS on and required for logins, the web console with its
administrator, SFTP), the server started from its bin folder with its
settings window on an X server of the test's own (--desktop) or headless.
Through the console in headless Chromium an account, a failure rule, a ban
and a hook are added while the server runs, and each acts at once, without
a reload: the account logs in over FTPS, the rule answers its command, the
banned address is closed at accept, the hook gets the account's upload.
(The demo's failure rules are switched on at the console's settings
first.) The window lists the new account. orva-ftpd-admin's account add against
the running server logs in at once too. After the server stops,
account.xml, failure.xml, hooks.xml and ban.txt hold every edit, with
nothing written beside them. Screenshots go to ORVA_CONSOLE_SHOTS (and the
window's to --out)."""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "service"))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from console_pages import browser, fill, go, log_in, shot, shown, text_of, wait  # noqa: E402
from service_api_edits import hook_command, hook_events  # noqa: E402

CONSOLE_ADMIN = "admin"
CONSOLE_PASSWORD = "demo-console-pw"
ERIN = "erin-demo-pw"
FRANK = "frank-demo-pw"
BANNED = "127.0.0.3"


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dev", required=True, help="path of ZebInstallerDev")
    parser.add_argument("--medium", required=True, help="the distribution medium's folder")
    parser.add_argument("--desktop", action="store_true", help="the settings window on an X server of its own")
    parser.add_argument("--out", default=os.getcwd(), help="where the window's screenshots go")
    return parser.parse_args()


class Demo:
    """The demo's tree under a temporary folder, laid out as scripts/run
    lays out build/demo."""

    def __init__(self, options):
        self.options = options
        self.base = tempfile.mkdtemp(prefix="orva-demo-")
        self.program = os.path.join(self.base, "program")
        self.data = os.path.join(self.base, "data")
        self.runtime = os.path.join(self.base, "run")
        os.mkdir(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.env.pop("ORVA_KEY_FILE", None)
        self.env.pop("NOTIFY_SOCKET", None)
        self.admin_program = os.path.join(self.program, "bin", "orva-ftpd-admin")
        self.account_path = os.path.join(self.data, "dat", "account.xml")
        self.log_path = os.path.join(self.data, "log", "OrvaFtpServer.log")

    def install(self):
        # The setup wizard's menu entries stay inside the tree, as scripts/run keeps them.
        menu = os.path.join(self.base, "menu")
        done = subprocess.run([self.options.dev, "--medium", self.options.medium, "--program", self.program,
                               "--data", self.data, "--port", str(h.free_port()), "--user", "demo", "--tls"],
                              env=dict(self.env, XDG_DATA_HOME=menu, XDG_DATA_DIRS=menu), capture_output=True,
                              text=True, timeout=s.WAIT)
        if done.returncode != 0:
            raise RuntimeError("ZebInstallerDev: %s%s" % (done.stdout, done.stderr))
        said = dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)
        self.port = int(said["port"])
        self.password = said["password"]
        self.console_port = h.free_port()
        self.admin("admin", "add", CONSOLE_ADMIN, "--password-stdin", stdin=CONSOLE_PASSWORD + "\n")
        self.admin("settings", "set", "console", "on", "console-address", h.HOST, "console-port",
                   str(self.console_port))
        self.admin("settings", "set", "sftp-port", str(h.free_port()))
        self.admin("host-keys")

    def admin(self, *words, stdin=None):
        done = subprocess.run([self.admin_program, "--data-dir", self.data] + list(words), input=stdin,
                              env=self.env, capture_output=True, text=True, timeout=s.WAIT)
        if done.returncode != 0:
            raise RuntimeError("orva-ftpd-admin %s: %s%s" % (" ".join(words), done.stdout, done.stderr))
        return done.stdout, done.stderr

    def log_records(self):
        return h.Tree.log_records(types.SimpleNamespace(log_path=self.log_path))

    def log_count(self, code):
        return len([r for r in self.log_records() if r.code == code])

    def files(self):
        return {name: os.path.join(self.data, folder, name)
                for folder, name in (("dat", "account.xml"), ("dat", "failure.xml"), ("cnf", "hooks.xml"),
                                     ("dat", "ban.txt"))}

    def cleanup(self):
        shutil.rmtree(self.base, ignore_errors=True)


def wait_for(what, condition):
    deadline = time.monotonic() + s.WAIT
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("no %s within %s s" % (what, s.WAIT))
        time.sleep(0.05)


def accepts(port):
    try:
        socket.create_connection((h.HOST, port), timeout=2).close()
        return True
    except OSError:
        return False


def closed_at_accept(port, source):
    """A connection from the source address gets no greeting: closed."""
    with socket.create_connection((h.HOST, port), timeout=h.IO_TIMEOUT, source_address=(source, 0)) as sock:
        try:
            return sock.recv(100) == b""
        except (ConnectionResetError, socket.timeout):
            return True


def check_console_edits(results, demo):
    """The account, the rule, the ban and the hook, each added at its page
    and acting at once."""
    driver = browser("en-US", os.path.join(demo.base, "chromium"))
    try:
        driver.get("https://%s:%d/" % (h.HOST, demo.console_port))
        log_in(driver, CONSOLE_ADMIN, CONSOLE_PASSWORD)
        results.equal("the console shows the demo server running", shown(driver, "#state").text, "running")

        go(driver, "account-new", "#account-form")
        fill(driver, "#account-form", {"name": "erin", "password": ERIN, "dir": "/"})
        shown(driver, "#account[data-account='erin']")
        driver.execute_script("window.scrollTo(0, 0)")
        shot(driver, "demo-account")
        ftp = h.login_tls(demo.port, "erin", ERIN)
        results.equal("the account logs in at once over FTPS", ftp.pwd(), "/")
        ftp.quit()
        results.equal("without a reload", demo.log_count(2000040), 0)

        # The demo's failure rules are off until switched on at the settings.
        go(driver, "settings", "#settings-form")
        fill(driver, "#settings-form", {"failure-rules": True})
        shown(driver, "#settings-form .notice")
        go(driver, "rules", "#rule-form")
        fill(driver, "#rule-form", {"name": "no site", "kind": "other", "code": 504, "method": "SITE"})
        wait(driver, lambda d: "no site" in text_of(d, "#rules table"))
        shot(driver, "demo-rule")
        ftp = h.login_tls(demo.port, "erin", ERIN)
        results.equal("the rule answers at once", h.reply_code(ftp, "SITE HELP"), "504")
        ftp.quit()

        go(driver, "bans", "#ban-form")
        fill(driver, "#ban-form", {"address": BANNED})
        shown(driver, "button[data-address='%s']" % BANNED)
        shot(driver, "demo-ban")
        results.check("the banned address is closed at accept at once", closed_at_accept(demo.port, BANNED))

        go(driver, "hooks", "#hook-form")
        fill(driver, "#hook-form", {"event_upload": True, "command": hook_command(demo)})
        shown(driver, "button[data-hook='1']")
        shot(driver, "demo-hook")
        ftp = h.login_tls(demo.port, "erin", ERIN)
        h.store(ftp, "hooked.txt", b"hooked")
        ftp.quit()
        wait_for("hook event", lambda: [e["event"] for e in hook_events(demo)] == ["upload"])
        results.equal("the hook gets the upload at once", [(e["account"], e["path"]) for e in hook_events(demo)],
                      [("erin", "/hooked.txt")])
        results.equal("and no edit reloaded the server", demo.log_count(2000040), 0)
    finally:
        driver.quit()


def check_admin_command(results, demo):
    out, err = demo.admin("account", "add", "frank", "--dir", "/", "--password-stdin", stdin=FRANK + "\n")
    results.check("orva-ftpd-admin account add against the running server says what it did (%s)" % err,
                  "account frank added" in out and "reload" not in out, out)
    ftp = h.login_tls(demo.port, "frank", FRANK)
    results.equal("and the account logs in at once", ftp.pwd(), "/")
    ftp.quit()


def check_window(results, demo, app, out):
    import desktop
    import serverdesktop as sd
    sheet = app.wait_entry(kind="window", cls="#32770", text=sd.SHEET_CAPTION)
    accounts = sd.show_tab(app.server, app, "ユーザ", dict(kind="window", cls="SysListView32"))
    # demo, erin and frank.
    app.wait_entry(kind="row", hwnd=accounts["hwnd"], index="2")
    screen, _ = app.painted(app.wait_entry(kind="window", cls="STATIC", text="FTPサーバのユーザ情報を設定して下さい。"))
    desktop.check_screen(screen, "demo-window-users", out, sheet)
    results.equal("the window lists the accounts added while it runs",
                  len([e for e in app.layout() if e["kind"] == "row" and e["hwnd"] == accounts["hwnd"]]), 3)


def check_files(results, demo):
    names = [a["name"] for a in h.records_of(demo.account_path, "account")[1]]
    results.equal("account.xml holds every account", names, ["demo", "erin", "frank"])
    rules = [r["name"] for r in h.records_of(demo.files()["failure.xml"], "failure")[1]]
    results.equal("failure.xml holds the rule", rules, ["no site"])
    with open(demo.files()["hooks.xml"], encoding="cp932") as f:
        results.check("hooks.xml holds the hook", hook_command(demo) in f.read())
    with open(demo.files()["ban.txt"], encoding="utf-8", errors="replace") as f:
        results.check("ban.txt holds the ban", BANNED in f.read())
    beside = [n for folder in ("cnf", "dat") for n in os.listdir(os.path.join(demo.data, folder)) if ".xml.20" in n]
    results.equal("nothing was written beside them", beside, [])


def main():
    options = parse_arguments()
    results = h.Results("console_demo" + ("_desktop" if options.desktop else ""))
    demo = Demo(options)
    xserver = app = process = None
    try:
        demo.install()
        bin_folder = os.path.join(demo.program, "bin")
        program = [os.path.join(bin_folder, "OrvaFtpServer")]
        if options.desktop:
            import desktop
            xserver = desktop.XServer()
            app = desktop.Program(xserver, program, cwd=bin_folder, env=demo.env)
            process = app.process
        else:
            process = subprocess.Popen(program, cwd=bin_folder, env=dict(demo.env, ORVA_HEADLESS="1"),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        wait_for("FTP server", lambda: accepts(demo.port))
        wait_for("web console", lambda: accepts(demo.console_port))
        results.run("the console's edits", check_console_edits, results, demo)
        results.run("the admin command", check_admin_command, results, demo)
        if app is not None:
            results.run("the window", check_window, results, demo, app, options.out)
        # Ctrl-C (or the window closed) stops it; its records go back first.
        process.send_signal(signal.SIGINT)
        results.equal("the server stops and writes its records back", process.wait(s.WAIT), 1)
        results.run("the files", check_files, results, demo)
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait(10)
        if app is not None:
            app.stop()
        if xserver is not None:
            xserver.stop()
        demo.cleanup()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
