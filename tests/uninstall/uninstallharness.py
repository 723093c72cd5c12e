"""Shared helpers of the removal wizard's whole-program tests.

An Installation copies the built distribution medium into a temporary
folder, points HOME, the XDG folders and the runtime folder of locks and
window sockets into that folder, and installs as a user does: the launcher
starts the setup wizard (the driven one of the medium test, in the real
one's place), which walks its pages. The removal wizard then runs as its
menu entry starts it, headless, on a desktop of the test's own, and
WizardDriver presses its buttons from another process. The installed server
program runs from the installed bin folder and is closed through its window.

Every wait is bounded. Nothing outside the temporary folder is written.
"""

import argparse
import hashlib
import os
import pwd
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import traceback

PROCESS_TIMEOUT = 120.0
SHEET_CAPTION = "ORVA FTPサーバ　－アンインストーラー－"
SERVER_CAPTION = "ORVA FTPサーバのプロパティ"
MENU_FOLDER = "ORVA FTPサーバ"
MENU_ENTRIES = ("ORVA_FTPサーバ.desktop", "アンインストーラー.desktop", "ヘルプ.desktop")

TEXT_DAMAGED = "構成ファイルの情報取得に失敗しました。構成情報が壊れている為、アンインストールできません。"
TEXT_RUNNING = "ORVA FTPサーバが実行中です。プログラムを閉じて下さい。"
TEXT_QUESTION = "以下のファイルが全て削除されます。削除してもよろしいですか？"
TEXT_FINISHED = "ORVA FTPサーバのアンインストールが完了しました。"


def parse_arguments():
    parser = argparse.ArgumentParser()
    for name in ("medium", "driven", "remote", "driver", "stand-in", "driven-uninstaller"):
        parser.add_argument("--" + name, required=True)
    options = parser.parse_args()
    for name in ("medium", "driven", "remote", "driver", "stand_in", "driven_uninstaller"):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    for program in ("Installer", "data/appProg/bin/ZebUnInstaller", "data/appProg/bin/OrvaFtpServer"):
        if not os.path.exists(os.path.join(options.medium, program)):
            print("skipped: the medium has no %s (build the target medium)" % program, flush=True)
            sys.exit(77)
    return options


def wait_until(condition, timeout=PROCESS_TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def mount_points():
    """Where mounts begin, from the kernel's table: a folder bind-mounted
    from the same disk keeps its device number, so os.path.ismount misses
    it."""
    points = set()
    with open("/proc/self/mountinfo", encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            field = line.split(" ")[4]
            points.add(re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), field))
    return points


def manifest(root, leave_out=()):
    """Every entry below root by its path: its type and, for a file, its size
    and SHA-256, for a link its target. Links are recorded, never followed;
    a folder where another mount begins is recorded and not entered."""
    entries = {}
    device = os.lstat(root).st_dev
    mounts = mount_points()
    for folder, dirs, files in os.walk(root):
        kept = []
        for name in dirs + files:
            path = os.path.join(folder, name)
            if any(path == out or path.startswith(out + "/") for out in leave_out):
                continue
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                entries[path] = ("link", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                entries[path] = ("dir", stat.S_IMODE(info.st_mode))
                if name in dirs and path not in mounts and info.st_dev == device:
                    kept.append(name)
            elif stat.S_ISSOCK(info.st_mode):
                # A running server's admin API socket: no content to read.
                entries[path] = ("socket", stat.S_IMODE(info.st_mode))
            else:
                digest = hashlib.sha256()
                with open(path, "rb") as f:
                    for block in iter(lambda: f.read(1 << 16), b""):
                        digest.update(block)
                entries[path] = (stat.filemode(info.st_mode), info.st_size, digest.hexdigest())
        dirs[:] = kept
    return entries


def differences(before, after):
    lines = []
    for path in sorted(set(before) | set(after)):
        if before.get(path) != after.get(path):
            state = lambda e: "missing" if e is None else e[0]
            lines.append("%s: %s -> %s" % (path, state(before.get(path)), state(after.get(path))))
    return lines


class Installation:
    def __init__(self, options, name, user=None):
        """user: run the programs as this user (setpriv), its HOME and
        runtime folder in the temporary folder and its own."""
        self.options = options
        self.user = pwd.getpwnam(user) if user else None
        self.temp = tempfile.mkdtemp(prefix="orva-uninstall-")
        if self.user:
            os.chmod(self.temp, 0o755)
        self.home = os.path.join(self.temp, "home")
        self.share = os.path.join(self.home, ".local", "share")
        self.runtime = os.path.join(self.temp, "run")
        os.makedirs(self.share)
        os.makedirs(self.runtime, mode=0o700)
        if self.user:
            for folder in (self.home, os.path.join(self.home, ".local"), self.share, self.runtime):
                os.chown(folder, self.user.pw_uid, self.user.pw_gid)
        self.program = os.path.join(self.home, ".local", "opt", "Orva", "OrvaFtpServer")
        self.data = os.path.join(self.share, "Orva", "OrvaFtpServer")
        self.root_dir = os.path.join(self.data, "ftproot")
        self.menu = os.path.join(self.share, "applications", MENU_FOLDER)
        self.environment = dict(os.environ)
        for variable in ("LOCALAPPDATA", "ORVA_KEY_FILE"):
            self.environment.pop(variable, None)
        self.environment.update({
            "HOME": self.home,
            # For root too: its menu folder is the first XDG_DATA_DIRS one.
            "XDG_DATA_HOME": self.share,
            "XDG_DATA_DIRS": self.share,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "ORVA_HEADLESS": "1",
            "ORVA_DESKTOP": "uninstall-%d-%s" % (os.getpid(), name),
        })

    def close(self):
        shutil.rmtree(self.temp, ignore_errors=True)

    def isolate_etc(self):
        """From now on every program of this installation runs in a mount
        namespace of its own over a copy of /etc (root only), where a
        service's install makes its user and its unit: the machine's own
        users and units are never touched. Answers the copy."""
        self.etc = os.path.join(self.temp, "etc")
        copy_etc(self.etc)
        self.around = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                       'mount --bind "$0" /etc && exec "$@"', self.etc]
        return self.etc

    def as_user(self, command):
        """The command as this installation's user runs it."""
        around = getattr(self, "around", [])
        if not self.user:
            return around + command
        return around + ["setpriv", "--reuid=%d" % self.user.pw_uid, "--regid=%d" % self.user.pw_gid,
                         "--clear-groups", "--"] + command

    # --- the installation ------------------------------------------------------

    def install(self, port=2121, plan=(), succeed=True):
        """The launcher starts the (driven) setup wizard from a copy of the
        medium; it installs into the two folders, the server's port set to
        port. plan: further lines of the driven wizard's plan. Answers the
        wizard's report; with succeed, first checks that all went well."""
        medium = os.path.join(self.temp, "medium")
        shutil.copytree(self.options.medium, medium, symlinks=True)
        shutil.copy2(self.options.driven, os.path.join(medium, "data", "appProg", "bin", "ZebInstaller"))
        # Where the installation's user may write.
        report = os.path.join(self.home, "install.report")
        plan_file = os.path.join(self.home, "install.plan")
        lines = ["program=" + win32_path(self.program), "data=" + win32_path(self.data),
                 "root=" + win32_path(self.root_dir), "port=%d" % port, "anonymous=1", "refusals=0", "kept=0",
                 "report=" + report] + list(plan)
        with open(plan_file, "wb") as f:
            f.write("\n".join(lines).encode("cp932") + b"\n")
        environment = dict(self.environment)
        environment["ORVA_INSTALL_PLAN"] = plan_file
        launcher = subprocess.run(self.as_user([os.path.join(medium, "Installer")]), cwd=medium, env=environment,
                                  stdin=subprocess.DEVNULL, timeout=PROCESS_TIMEOUT)
        assert launcher.returncode == 0, "the launcher ends with %d" % launcher.returncode
        assert wait_until(lambda: "end " in read_text(report)), "the setup wizard did not end"
        text = read_text(report)
        assert "end 0" in text and "failed:" not in text, "the install walk failed:\n" + text
        if succeed:
            for entry in MENU_ENTRIES:
                assert os.path.isfile(os.path.join(self.menu, entry)), entry
            for installed in ("bin/ZebUnInstaller", "bin/OrvaFtpServer", "cnf/initial.xml"):
                assert os.path.isfile(os.path.join(self.program, installed)), installed
        shutil.rmtree(medium)
        os.remove(plan_file)
        os.remove(report)
        return text

    def uninstaller_entry(self):
        """The program and the working folder the removal wizard's menu
        entry starts it with."""
        fields = {}
        with open(os.path.join(self.menu, "アンインストーラー.desktop"), encoding="utf-8") as f:
            for line in f:
                key, _, value = line.rstrip("\n").partition("=")
                fields.setdefault(key, value)
        command = shlex.split(fields["Exec"])
        return command, fields.get("Path", "")

    # --- the removal wizard --------------------------------------------------

    def run_uninstaller(self, actions, command=None, cwd=None):
        """Starts the removal wizard (by default as its menu entry does),
        presses the buttons, and answers the driver's and the wizard's exit
        codes and the wizard's standard error."""
        if command is None:
            command, cwd = self.uninstaller_entry()
        wizard = subprocess.Popen(self.as_user(command), cwd=cwd or None, env=self.environment,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            driver = subprocess.run(self.as_user([self.options.driver, SHEET_CAPTION] + list(actions)),
                                    env=self.environment, capture_output=True, text=True,
                                    timeout=PROCESS_TIMEOUT)
            _, errors = wizard.communicate(timeout=PROCESS_TIMEOUT)
        finally:
            if wizard.poll() is None:
                wizard.kill()
                wizard.wait()
        return driver.returncode, wizard.returncode, errors.decode("utf-8", "replace") + driver.stderr

    def run_driven_uninstaller(self, command=None, cwd=None):
        """DrivenUnInstaller, in the installed removal wizard's place, started
        as the menu entry starts that (or as command, from cwd): the removal
        walked through to Finish (or cancelled after a refusal). Answers its
        report's lines."""
        if command is None:
            command, cwd = self.uninstaller_entry()
        shutil.copy2(self.options.driven_uninstaller, command[0])
        report = os.path.join(self.home, "uninstall.report")
        environment = dict(self.environment)
        environment["ORVA_UNINSTALL_REPORT"] = report
        result = subprocess.run(self.as_user(command), cwd=cwd or None, env=environment, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=PROCESS_TIMEOUT)
        with open(report, encoding="utf-8") as f:
            lines = f.read().splitlines()
        os.remove(report)
        assert result.returncode == 0 and "end 0" in lines, (result.returncode, lines, result.stderr)
        return lines

    # --- a server program that runs ---------------------------------------------

    def start_server(self):
        """The installed server program, started from its bin folder as its
        menu entry starts it; answers once its settings window is there."""
        server = os.path.join(self.program, "bin", "OrvaFtpServer")
        process = subprocess.Popen(self.as_user([server]), cwd=os.path.dirname(server), env=self.environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        found = subprocess.run(self.as_user([self.options.driver, SERVER_CAPTION, "wait"]), env=self.environment,
                               capture_output=True, timeout=PROCESS_TIMEOUT)
        assert found.returncode == 0, "the installed server did not show its window"
        return process

    def stop_server(self, process):
        """OK on the server's settings window ends the program."""
        closed = subprocess.run(self.as_user([self.options.remote, "close-server"]), env=self.environment,
                                capture_output=True, text=True, timeout=PROCESS_TIMEOUT)
        try:
            assert closed.returncode == 0, closed.stdout
            _, errors = process.communicate(timeout=PROCESS_TIMEOUT)
            return errors.decode("utf-8", "replace")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def start_stand_in(self, program, lock):
        """A stand-in that shows the wizard one sign of a running server
        only: the lock, or a process of the given program file."""
        arguments = [program] + ([] if lock else ["--no-lock"])
        process = subprocess.Popen(arguments, cwd=os.path.dirname(program), env=self.environment,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = process.stdout.readline()
        assert line.strip() == b"running", "the stand-in did not start: %r" % line
        return process

    @staticmethod
    def stop_stand_in(process):
        process.stdin.close()
        process.wait(timeout=PROCESS_TIMEOUT)


# What the machine's own installation of the product put in /etc: its
# service's user and group, and its unit with the links that enable it.
PRODUCT_USER = "orva-ftpd"
PRODUCT_UNIT = "orva-ftpd.service"


def copy_etc(etc):
    """A copy of /etc at etc, without what the product's own installation
    on this machine put there (the Debian package's user, group and
    unit): a test's install into the copy makes its own, as on a machine
    without the product."""
    os.makedirs(etc, exist_ok=True)
    subprocess.run(["cp", "-a", "/etc/.", etc + "/"], check=True, timeout=PROCESS_TIMEOUT)
    for database in ("passwd", "group", "shadow", "gshadow", "subuid", "subgid"):
        path = os.path.join(etc, database)
        if not os.path.isfile(path):
            continue
        with open(path) as f:
            lines = f.readlines()
        kept = [line for line in lines if not line.startswith(PRODUCT_USER + ":")]
        if kept != lines:
            with open(path, "w") as f:
                f.writelines(kept)
    for folder, _, names in os.walk(os.path.join(etc, "systemd")):
        for name in names:
            if name == PRODUCT_UNIT:
                os.remove(os.path.join(folder, name))


def win32_path(path):
    """The programs' own form of a Linux path: C: is the Linux root."""
    return "C:" + path.replace("/", "\\")


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("cp932", errors="replace")
    except OSError:
        return ""


class Skipped(Exception):
    """A test that cannot run here, with the reason."""


def require_root(what):
    if os.geteuid() != 0:
        raise Skipped(what + " needs root")


REFUSED_ON_NEXT = ["wait", "next", "next", "alive", "cancel", "gone"]
REMOVE = ["wait", "next", "next", "finish-until-gone"]


def assert_refused(inst, actions, text, command=None, cwd=None, leave_out=()):
    """The wizard runs, shows the text (when one is given), is cancelled and
    ends with 0, and nothing in the temporary folder has changed."""
    leave_out = [inst.runtime] + list(leave_out)
    before = manifest(inst.temp, leave_out)
    driver, code, errors = inst.run_uninstaller(actions, command, cwd)
    assert driver == 0 and code == 0, (actions, driver, code, errors)
    if text:
        assert text in errors, (text, errors)
    assert TEXT_QUESTION not in errors, errors
    after = manifest(inst.temp, leave_out)
    assert after == before, "\n".join(differences(before, after))


def run_tests(tests):
    options = parse_arguments()
    failed = 0
    skipped = 0
    for test in tests:
        try:
            test(options)
            print("PASS", test.__name__, flush=True)
        except Skipped as reason:
            skipped += 1
            print("SKIP %s: %s" % (test.__name__, reason), flush=True)
        except Exception:
            failed += 1
            print("FAIL", test.__name__, flush=True)
            traceback.print_exc()
    sys.exit(1 if failed else 77 if skipped == len(tests) else 0)
