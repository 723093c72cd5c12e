"""The distribution medium as a user meets it.

A copy of the built medium goes into a temporary folder, and HOME and the
XDG folders point below it (root's Start menu is the first XDG_DATA_DIRS
folder, so it lands there too). Then:

1. The launcher, started from elsewhere, ends at once and starts nothing.
2. The launcher, started from the medium's root, starts the real setup
   wizard in data/appProg/bin and ends once the wizard's window is there;
   the wizard runs on. WizardRemote drives it across processes (Next,
   Back, Cancel) and it ends having written nothing.
3. With DrivenWizard in ZebInstaller's place, the launcher starts the wizard
   again; it walks itself page by page (licence refused then agreed, refused
   settings, the real ones, the confirmation answered, the install, Finish).
   The program and data trees are checked entry for entry against the
   medium, initial.xml, config.xml and account.xml field by field, and the
   three desktop entries with desktop-file-validate and for their targets.
4. The installed OrvaFtpServer, started from its bin folder, serves
   Python's ftplib on the chosen port (skipped, with a message, while the
   medium has no server program).
5. A second installation over the first keeps config.xml and account.xml.

With --desktop all of it runs under the GTK view on an X server of the
test's own (tests/desktop's helpers), and the real wizard's first page is
photographed: its banner must be drawn across the top of the page.

Every wait is bounded.
"""

import argparse
import ftplib
import io
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from serverharness import free_port  # noqa: E402

PROCESS_TIMEOUT = 120.0
START_MENU = "ORVA FTPサーバ"
ENTRIES = {
    "ORVA_FTPサーバ.desktop": ("Application", "bin/OrvaFtpServer"),
    "ヘルプ.desktop": ("Link", "hlp/ZebMainFrame.htm"),
    "アンインストーラー.desktop": ("Application", "bin/ZebUnInstaller"),
}

failures = []
checks = [0]
desktop = None  # tests/desktop's helpers, with --desktop


def check(condition, what):
    checks[0] += 1
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return condition


def win32_path(path):
    """The programs' own form of a Linux path: C: is the Linux root."""
    return "C:" + os.path.abspath(path).replace("/", "\\")


def entries_below(root, leave_out=()):
    """Every entry below a folder, relative, "/" after folders."""
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs:
            found.add(os.path.relpath(os.path.join(folder, name), root) + "/")
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found - set(leave_out)


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("cp932", errors="replace")
    except OSError:
        return ""


def same_content(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def parse_xml(path):
    """A Shift_JIS data file as an element tree (expat knows no Shift_JIS)."""
    with open(path, "rb") as f:
        raw = f.read()
    check(b"\r\n" in raw and b"\n" not in raw.replace(b"\r\n", b""), path + " has CR LF line ends")
    text = raw.decode("cp932")
    check(re.match(r'^<\?xml[^>]*encoding="shift-jis"', text, re.I) is not None, path + " is declared shift-jis")
    return ET.fromstring(re.sub(r"^\s*<\?xml[^>]*\?>", "", text))


def config_fields(path):
    config = parse_xml(path).find("config")
    return [(child.tag, child.text or "") for child in config] if config is not None else []


def processes_of(program):
    """Ids of the running processes whose program file is this one."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink("/proc/%s/exe" % entry)
        except OSError:
            continue
        if exe == program or exe == program + " (deleted)":
            found.append(int(entry))
    return found


def wait_until(condition, timeout=PROCESS_TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


class Run:
    def __init__(self, options):
        self.options = options
        self.server = desktop.XServer() if options.desktop else None
        self.base_holder = tempfile.TemporaryDirectory(prefix="orva-medium-")
        self.base = self.base_holder.name
        self.medium = os.path.join(self.base, "medium")
        shutil.copytree(options.medium, self.medium, symlinks=True)
        self.home = os.path.join(self.base, "home")
        self.data_home = os.path.join(self.home, ".local", "share")
        os.makedirs(self.data_home)
        # The programs' single-instance locks: this run's own, so that a
        # server of a test running beside this one is not taken for ours.
        self.runtime = os.path.join(self.base, "run")
        os.mkdir(self.runtime, 0o700)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            # Root's menu goes to the first system data folder; the desktop's
            # own data (icons, the MIME database) stays reachable behind it.
            "XDG_DATA_DIRS": self.data_home + ":/usr/local/share:/usr/share",
            "XDG_RUNTIME_DIR": self.runtime,
            "ORVA_HEADLESS": "1",
            "ORVA_DESKTOP": "install-medium-%d" % os.getpid(),
        })
        self.env.pop("ORVA_KEY_FILE", None)
        if self.server:
            self.env = self.server.env(self.env)
            self.env.pop("ORVA_HEADLESS", None)
        self.bin = os.path.join(self.medium, "data", "appProg", "bin")
        self.wizard = os.path.join(self.bin, "ZebInstaller")
        self.menu = os.path.join(self.data_home, "applications", START_MENU)
        self.target = os.path.join(self.base, "installed")
        self.program = os.path.join(self.target, "program")
        self.data = os.path.join(self.target, "data")
        self.root = os.path.join(self.data, "ftproot")

    def launch(self, cwd, extra_env=None):
        """Runs the launcher to its end; its exit code."""
        env = dict(self.env)
        env.update(extra_env or {})
        launcher = subprocess.Popen([os.path.join(self.medium, "Installer")], cwd=cwd, env=env,
                                    stdin=subprocess.DEVNULL)
        try:
            return launcher.wait(timeout=PROCESS_TIMEOUT)
        except subprocess.TimeoutExpired:
            launcher.kill()
            launcher.wait()
            return None

    # --- 1 and 2: the launcher and the real wizard ----------------------------

    def launcher_and_real_wizard(self):
        check(self.launch(self.base) == 0, "the launcher ends with 0 when started outside the medium")
        check(processes_of(self.wizard) == [], "started outside the medium, the launcher starts no wizard")

        layout = os.path.join(self.base, "layout.txt")
        check(self.launch(self.medium, {"ORVA_VIEW_LAYOUT": layout}) == 0, "the launcher ends with 0")
        wizards = processes_of(self.wizard)
        if not check(len(wizards) == 1, "the wizard runs on after the launcher has ended"):
            return
        pid = wizards[0]
        check(os.readlink("/proc/%d/cwd" % pid) == self.bin, "the wizard runs in the medium's bin folder")
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            check(f.read().split(b"\0")[1:] == [b""], "the wizard gets no arguments")
        if self.server:
            self.check_banner(layout)
        remote = subprocess.run([self.options.remote, "walk"], env=self.env, stdin=subprocess.DEVNULL,
                                timeout=PROCESS_TIMEOUT, capture_output=True, text=True)
        check(remote.returncode == 0, "the real wizard is driven across processes: " + remote.stdout)
        check(wait_until(lambda: not os.path.exists("/proc/%d" % pid)), "the wizard ends on Cancel")
        check(not os.path.exists(self.target) and not os.path.exists(self.menu),
              "a cancelled wizard has written nothing")

    def check_banner(self, layout):
        """The first page on the screen: the banner's blend, dark on the left
        and light on the right, across the page's top."""
        def page():
            for line in read_text(layout).splitlines():
                fields = line.split("\t")
                if fields[0] == "window" and fields[2] == "#32770" and len(fields) > 9 and fields[9] == "":
                    return [int(v) for v in fields[3:7]]
            return None
        if not check(wait_until(lambda: page() is not None, 30.0), "the wizard's page is on the screen"):
            return
        x, y, w, h = page()

        def ends(screen):
            return screen.pixel(x + 10, y + 20), screen.pixel(x + min(w, 610) - 20, y + 20)

        def banner(screen):
            left, right = ends(screen)
            return sum(left) < 300 and left[2] > left[0] and sum(right) > sum(left) + 200

        screen = desktop.wait_painted(self.server, (x, y, w, h), also=banner)
        out = os.path.join(self.options.out, "install-welcome.png") if self.options.out else ""
        if out:
            os.makedirs(self.options.out, exist_ok=True)
            screen.save_png(out)
        left, right = ends(screen)
        check(sum(left) < 300 and left[2] > left[0], "the banner's left is dark blue: %r" % (left,))
        check(sum(right) > sum(left) + 200, "the banner lightens to the right: %r" % (right,))

    # --- 3: the driven installation -------------------------------------------

    def install(self, port, anonymous, refusals, kept, name):
        """Walks the wizard through an installation; True when it went through."""
        report = os.path.join(self.base, name + ".report")
        plan = os.path.join(self.base, name + ".plan")
        lines = ["program=" + win32_path(self.program), "data=" + win32_path(self.data),
                 "root=" + win32_path(self.root), "port=%d" % port, "anonymous=%d" % anonymous,
                 "refusals=%d" % refusals, "kept=%d" % kept, "report=" + report]
        with open(plan, "wb") as f:
            f.write("\n".join(lines).encode("cp932") + b"\n")
        # The real wizard leaves the medium; the driven one takes its name.
        real = os.path.join(self.base, "ZebInstaller.real")
        if not os.path.exists(real):
            os.rename(self.wizard, real)
        shutil.copy2(self.options.driven, self.wizard)
        check(self.launch(self.medium, {"ORVA_INSTALL_PLAN": plan}) == 0, name + ": the launcher ends with 0")
        if not check(wait_until(lambda: "end " in read_text(report)), name + ": the driven wizard ends"):
            for pid in processes_of(self.wizard):
                os.kill(pid, signal.SIGKILL)
            return False
        text = read_text(report)
        for line in text.splitlines():
            check(not line.startswith("failed:"), name + ": " + line)
        return check("end 0" in text, name + ": the wizard answers 0")

    def check_trees(self, first=True):
        """After the first installation the trees hold exactly the medium's
        entries and the files written; later the server's own files (its log,
        its failure rules) may be there too."""
        source_prog = os.path.join(self.medium, "data", "appProg")
        source_data = os.path.join(self.medium, "data", "appData")
        expected_prog = entries_below(source_prog, ["bin/ZebInstaller"])
        expected_data = entries_below(source_data)
        installed_prog = entries_below(self.program, ["cnf/initial.xml"])
        installed_data = entries_below(self.data, ["cnf/config.xml", "dat/account.xml"])
        if first:
            check(installed_prog == expected_prog, "the program tree is copied entry for entry, without the setup "
                  "wizard: %s" % sorted(installed_prog ^ expected_prog))
            check(installed_data == expected_data,
                  "the data tree is copied entry for entry: %s" % sorted(installed_data ^ expected_data))
        else:
            check(expected_prog <= installed_prog and expected_data <= installed_data,
                  "the trees hold every entry of the medium after a second installation")
        # The password key is the installation's own, never the medium's
        # published one, and so is the log-level file it encodes.
        own = ["cnf/OrvaPasswordKey.txt", "cnf/OrvaLogLevel.txt"]
        key = os.path.join(self.data, "cnf", "OrvaPasswordKey.txt")
        check(not same_content(os.path.join(source_data, "cnf", "OrvaPasswordKey.txt"), key),
              "the password key is the installation's own")
        for path, mode in ((key, 0o600), (os.path.join(self.data, "dat", "account.xml"), 0o600),
                           (os.path.join(self.data, "dat"), 0o700)):
            seen = stat.S_IMODE(os.stat(path).st_mode)
            check(seen == mode, "%s is its owner's alone: %o" % (os.path.relpath(path, self.data), seen))
        # The rest names accounts, addresses and files: the owner's group
        # reads it, other users nothing.
        for path in (self.data, os.path.join(self.data, "cnf"), os.path.join(self.data, "log")):
            seen = stat.S_IMODE(os.stat(path).st_mode)
            check(seen == 0o750, "%s is its owner's and group's: %o" % (os.path.relpath(path, self.data), seen))
        for source, installed in ((source_prog, self.program), (source_data, self.data)):
            for entry in entries_below(source, ["bin/ZebInstaller"] + own):
                if not entry.endswith("/"):
                    check(same_content(os.path.join(source, entry), os.path.join(installed, entry)),
                          entry + " arrives unchanged")
        server = os.path.join(self.program, "bin", "OrvaFtpServer")
        if os.path.exists(server):
            check(os.access(server, os.X_OK), "the installed server program can be run")

    def check_settings(self, port):
        program, data, root = win32_path(self.program), win32_path(self.data), win32_path(self.root)
        names = ["port", "programDir", "dataDir", "rootDir", "controlTimeout", "dataTimeout", "userNumber",
                 "initStart", "initTaskIn", "isFailure", "confirmClose"]
        initial = config_fields(os.path.join(self.program, "cnf", "initial.xml"))
        check(initial == list(zip(names, ["0", program, data, "", "0", "0", "0", "FALSE", "FALSE", "FALSE",
                                          "FALSE"])), "initial.xml names the two folders: %s" % initial)
        config = config_fields(os.path.join(self.data, "cnf", "config.xml"))
        check(config == list(zip(names, [str(port), program, data, root, "300", "300", "25", "FALSE", "FALSE",
                                         "FALSE", "TRUE"])), "config.xml holds the chosen settings: %s" % config)
        accounts = parse_xml(os.path.join(self.data, "dat", "account.xml"))
        check(accounts.findtext("maxId") == "1", "account.xml: maxId 1")
        listed = accounts.findall("account")
        if check(len(listed) == 1, "account.xml holds the anonymous account"):
            account = listed[0]
            check(account.get("id") == "1", "the anonymous account has id 1")
            check(account.findtext("name") == "anonymous", "its name is anonymous")
            check(account.findtext("remaker") == "匿名ユーザ", "its remark is 匿名ユーザ")
            check(account.findtext("status") == "1", "it is enabled")
        check(os.path.isdir(self.root), "the FTP root exists")

    def check_desktop_entries(self):
        found = sorted(os.listdir(self.menu)) if os.path.isdir(self.menu) else []
        check(found == sorted(ENTRIES), "the Start-menu folder holds the three entries: %s" % found)
        for name, (kind, target) in ENTRIES.items():
            path = os.path.join(self.menu, name)
            if not os.path.exists(path):
                continue
            if self.options.validate:
                result = subprocess.run([self.options.validate, path], capture_output=True, text=True)
                check(result.returncode == 0 and result.stdout.strip() == "",
                      name + " is valid for desktop-file-validate: " + result.stdout + result.stderr)
            with open(path, encoding="utf-8") as f:
                keys = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
            check(keys.get("Type") == kind, name + " is of type " + kind)
            folder = self.data if target.startswith("hlp/") else self.program
            file = os.path.join(folder, target)
            if kind == "Application":
                check(keys.get("Exec") == file, name + " runs " + file + ": " + keys.get("Exec", ""))
                check(keys.get("Path") == os.path.dirname(file), name + " starts in the bin folder")
            else:
                check(keys.get("URL") == "file://" + file, name + " opens " + file)
            check(keys.get("Name") == name[:-len(".desktop")].replace("_", " "),
                  name + " is shown as it reads: " + keys.get("Name", ""))
            icon = keys.get("Icon", "")
            check(icon.startswith(os.path.join(self.program, "res") + "/") and os.path.exists(icon),
                  name + " has the product's icon: " + icon)
            if os.path.exists(os.path.join(self.medium, "data", "appProg", "bin", os.path.basename(file))) \
                    or target.startswith("hlp/"):
                check(os.path.exists(file), name + " points at an installed file")

    # --- 4: the installed server ----------------------------------------------

    def serve(self, port):
        server = os.path.join(self.program, "bin", "OrvaFtpServer")
        if not os.path.exists(server):
            print("skipped: the installed server's FTP check: the medium has no OrvaFtpServer yet", flush=True)
            return
        config_path = os.path.join(self.data, "cnf", "config.xml")
        with open(config_path, "rb") as f:
            text = f.read()
        # Starting with the server running and ending without a question, as
        # an administrator may set it.
        with open(config_path, "wb") as f:
            f.write(text.replace(b"<initStart>FALSE</initStart>", b"<initStart>TRUE</initStart>")
                    .replace(b"<confirmClose>TRUE</confirmClose>", b"<confirmClose>FALSE</confirmClose>"))
        with open(os.path.join(self.root, "hello.txt"), "wb") as f:
            f.write(b"served from the installed root\r\n")
        process = subprocess.Popen([server], cwd=os.path.dirname(server), env=self.env,
                                   stdin=subprocess.DEVNULL)
        try:
            if check(wait_until(lambda: self.accepts(port), 60.0), "the installed server listens on port %d" % port):
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", port, timeout=PROCESS_TIMEOUT)
                ftp.login("anonymous", "guest@example.com")
                names = ftp.nlst()
                check("hello.txt" in names, "the FTP client lists the root: %s" % names)
                received = io.BytesIO()
                ftp.retrbinary("RETR hello.txt", received.write)
                check(received.getvalue() == b"served from the installed root\r\n",
                      "the FTP client downloads a file")
                ftp.quit()
            closed = subprocess.run([self.options.remote, "close-server"], env=self.env, stdin=subprocess.DEVNULL,
                                    timeout=PROCESS_TIMEOUT, capture_output=True, text=True)
            check(closed.returncode == 0, "the server's window takes OK: " + closed.stdout)
            check(process.wait(timeout=PROCESS_TIMEOUT) is not None, "the installed server ends")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    @staticmethod
    def accepts(port):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            return False

    # --- 5: a second installation ----------------------------------------------

    def reinstall(self):
        config = os.path.join(self.data, "cnf", "config.xml")
        accounts = os.path.join(self.data, "dat", "account.xml")
        with open(config, "rb") as f:
            config_before = f.read()
        with open(accounts, "rb") as f:
            accounts_before = f.read()
        key = os.path.join(self.data, "cnf", "OrvaPasswordKey.txt")
        with open(key, "rb") as f:
            key_before = f.read()
        if self.install(free_port(), anonymous=0, refusals=0, kept=1, name="second"):
            with open(config, "rb") as f:
                check(f.read() == config_before, "a second installation keeps config.xml")
            with open(accounts, "rb") as f:
                check(f.read() == accounts_before, "a second installation keeps account.xml")
            with open(key, "rb") as f:
                check(f.read() == key_before, "a second installation keeps the password key")
            self.check_trees(first=False)
            self.check_desktop_entries()

    def close(self):
        if self.server:
            self.server.stop()
        for program in (self.wizard, os.path.join(self.program, "bin", "OrvaFtpServer")):
            for pid in processes_of(program):
                os.kill(pid, signal.SIGKILL)
        self.base_holder.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--medium", required=True)
    parser.add_argument("--driven", required=True)
    parser.add_argument("--remote", required=True)
    parser.add_argument("--validate", default="")
    parser.add_argument("--desktop", action="store_true", help="run under the GTK view on an X server of its own")
    parser.add_argument("--out", default="", help="where the desktop run's screenshot goes")
    options = parser.parse_args()
    if options.desktop:
        global desktop
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
        import desktop
        desktop.require_tools()
    if not os.path.exists(os.path.join(options.medium, "Installer")):
        print("skipped: no medium at %s (build the target medium)" % options.medium, flush=True)
        sys.exit(77)
    if not options.validate:
        print("note: desktop-file-validate not found; entries are checked without it", flush=True)
    run = Run(options)
    try:
        run.launcher_and_real_wizard()
        port = free_port()
        if run.install(port, anonymous=1, refusals=1, kept=0, name="first"):
            run.check_trees()
            run.check_settings(port)
            run.check_desktop_entries()
            run.serve(port)
            run.reinstall()
    finally:
        run.close()
    if failures:
        print("%d check(s) failed" % len(failures), flush=True)
        sys.exit(1)
    print("all %d checks passed" % checks[0], flush=True)


if __name__ == "__main__":
    main()
