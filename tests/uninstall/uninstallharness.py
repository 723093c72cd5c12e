"""Shared helpers of the removal wizard's whole-program tests.

An Installation lays out a distribution medium in a temporary folder (the
repository's dist/ trees with the built programs in data/appProg/bin), points
HOME, the XDG folders and the runtime folder of locks and window sockets into
that folder, and installs with the setup wizard's own code (SetupRun). The
removal wizard then runs as its menu entry starts it, headless, on a desktop
of the test's own, and WizardDriver presses its buttons from another process.

Every wait is bounded. Nothing outside the temporary folder is written.
"""

import argparse
import os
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
MENU_FOLDER = "ORVA FTPサーバ"
MENU_ENTRIES = ("ORVA_FTPサーバ.desktop", "アンインストーラー.desktop", "ヘルプ.desktop")

TEXT_DAMAGED = "構成ファイルの情報取得に失敗しました。構成情報が壊れている為、アンインストールできません。"
TEXT_RUNNING = "ORVA FTPサーバが実行中です。プログラムを閉じて下さい。"
TEXT_QUESTION = "以下のファイルが全て削除されます。削除してもよろしいですか？"


def parse_arguments():
    parser = argparse.ArgumentParser()
    for name in ("uninstaller", "installer", "setup-run", "driver", "server", "stand-in", "dist"):
        parser.add_argument("--" + name, required=True)
    options = parser.parse_args()
    for name in ("uninstaller", "installer", "setup_run", "driver", "server", "stand_in", "dist"):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    return options


def snapshot(root, leave_out=()):
    """Every entry below root: a file's bytes and mode, a link's target, or
    "dir" with its mode. Links are recorded, never followed."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if any(path == out or path.startswith(out + "/") for out in leave_out):
                continue
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                entries[path] = ("link", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                entries[path] = ("dir", info.st_mode)
            else:
                with open(path, "rb") as f:
                    entries[path] = ("file", info.st_mode, f.read())
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(folder, d))]
    return entries


def differences(before, after):
    lines = []
    for path in sorted(set(before) | set(after)):
        if before.get(path) != after.get(path):
            state = lambda e: "missing" if e is None else e[0]
            lines.append("%s: %s -> %s" % (path, state(before.get(path)), state(after.get(path))))
    return lines


class Installation:
    def __init__(self, options, name):
        self.options = options
        self.temp = tempfile.mkdtemp(prefix="orva-uninstall-")
        self.home = os.path.join(self.temp, "home")
        self.share = os.path.join(self.home, ".local", "share")
        self.runtime = os.path.join(self.temp, "run")
        os.makedirs(self.share)
        os.makedirs(self.runtime, mode=0o700)
        self.program = os.path.join(self.home, ".local", "opt", "Orva", "OrvaFtpServer")
        self.data = os.path.join(self.share, "Orva", "OrvaFtpServer")
        self.root_dir = os.path.join(self.data, "ftproot")
        self.menu = os.path.join(self.share, "applications", MENU_FOLDER)
        self.medium = os.path.join(self.temp, "medium")
        self.environment = dict(os.environ)
        for variable in ("LOCALAPPDATA", "XDG_CONFIG_HOME", "ORVA_KEY_FILE"):
            self.environment.pop(variable, None)
        self.environment.update({
            "HOME": self.home,
            # For root too: its menu folder is the first XDG_DATA_DIRS one.
            "XDG_DATA_HOME": self.share,
            "XDG_DATA_DIRS": self.share,
            "XDG_RUNTIME_DIR": self.runtime,
            "ORVA_HEADLESS": "1",
            "ORVA_DESKTOP": "uninstall-%d-%s" % (os.getpid(), name),
        })

    def close(self):
        shutil.rmtree(self.temp, ignore_errors=True)

    # --- the medium and the installation ------------------------------------

    def lay_out_medium(self):
        data = os.path.join(self.medium, "data")
        shutil.copytree(os.path.join(self.options.dist, "appProg"), os.path.join(data, "appProg"))
        shutil.copytree(os.path.join(self.options.dist, "appData"), os.path.join(data, "appData"))
        bin_folder = os.path.join(data, "appProg", "bin")
        for source, name in ((self.options.installer, "ZebInstaller"),
                             (self.options.uninstaller, "ZebUnInstaller"),
                             (self.options.server, "OrvaFtpServer")):
            shutil.copy2(source, os.path.join(bin_folder, name))
        self.medium_bin = bin_folder

    def install(self):
        self.lay_out_medium()
        environment = dict(self.environment)
        environment["ORVA_KEY_FILE"] = os.path.join(self.medium, "data", "appData", "cnf", "OrvaPasswordKey.txt")
        result = subprocess.run(
            [self.options.setup_run, self.program, self.data, self.root_dir, "2121"],
            cwd=self.medium_bin, env=environment, capture_output=True, text=True, timeout=PROCESS_TIMEOUT)
        assert result.returncode == 0, "the install failed:\n" + result.stderr
        for entry in MENU_ENTRIES:
            assert os.path.isfile(os.path.join(self.menu, entry)), entry
        assert os.path.isfile(os.path.join(self.program, "bin", "ZebUnInstaller"))
        assert os.path.isfile(os.path.join(self.program, "cnf", "initial.xml"))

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
        wizard = subprocess.Popen(command, cwd=cwd or None, env=self.environment,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            driver = subprocess.run([self.options.driver, SHEET_CAPTION] + list(actions),
                                    env=self.environment, capture_output=True, text=True,
                                    timeout=PROCESS_TIMEOUT)
            _, errors = wizard.communicate(timeout=PROCESS_TIMEOUT)
        finally:
            if wizard.poll() is None:
                wizard.kill()
                wizard.wait()
        return driver.returncode, wizard.returncode, errors.decode("utf-8", "replace") + driver.stderr

    # --- a server program that runs -------------------------------------------

    def start_server(self, program, lock=True):
        """Starts the program (the stand-in, copied or not into the install)
        and waits until it runs."""
        arguments = [program] + ([] if lock else ["--no-lock"])
        server = subprocess.Popen(arguments, cwd=os.path.dirname(program), env=self.environment,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = server.stdout.readline()
        assert line.strip() == b"running", "the server did not start: %r %r" % (line, server.stderr.read())
        return server

    @staticmethod
    def stop_server(server):
        server.stdin.close()
        server.wait(timeout=PROCESS_TIMEOUT)


def run_tests(tests):
    options = parse_arguments()
    failed = 0
    for test in tests:
        try:
            test(options)
            print("PASS", test.__name__, flush=True)
        except Exception:
            failed += 1
            print("FAIL", test.__name__, flush=True)
            traceback.print_exc()
    sys.exit(1 if failed else 0)
