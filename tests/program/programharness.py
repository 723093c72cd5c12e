"""Shared helpers of the whole-program tests of OrvaFtpServer.

A ProgramTree is the server harness's installed tree (tests/server) with
the real program copied into its bin folder. The program runs from there,
headless, on a desktop and in a runtime folder of the tree's own: its
single-instance mutex and its window are seen only by the processes of this
test (a second instance, SendToSettingsWindow), never by parallel tests.
Its standard error, where the headless layer says which message boxes it
answered, goes to a file of the tree.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))

import serverharness as harness  # noqa: E402

PROCESS_TIMEOUT = harness.PROCESS_TIMEOUT


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="path of OrvaFtpServer")
    parser.add_argument("--server", required=True, help="path of OrvaFtpServerCoreDev (account helper)")
    parser.add_argument("--send", required=True, help="path of SendToSettingsWindow")
    parser.add_argument("--dist", required=True, help="the repository's dist folder")
    parser.add_argument("--curl", default="", help="path of curl (empty: not found)")
    options = harness.parse_arguments(parser)
    options.program = os.path.abspath(options.program)
    options.send = os.path.abspath(options.send)
    return options


def override_config(tree, values, overrides):
    """Rewrites the tree's config.xml with some of its values replaced; the
    values as written."""
    if not overrides:
        return values
    values = dict(values, **overrides)
    root = harness.ET.Element("application")
    config = harness.ET.SubElement(root, "config")
    for name, value in values.items():
        harness.ET.SubElement(config, name).text = value
    harness.write_xml(tree.config_path, root)
    return values


class ProgramTree(harness.Tree):
    """An installed tree with the program in its bin folder.

    config: settings that replace the harness's in config.xml (values as
    config.xml holds them, "TRUE"/"FALSE" for switches)."""

    def __init__(self, options, accounts, config=None, **keywords):
        super().__init__(options, accounts, **keywords)
        self.config_overrides = dict(config or {})
        self.bin = os.path.join(self.program, "bin")
        shutil.copy2(options.program, os.path.join(self.bin, "OrvaFtpServer"))
        self.runtime = os.path.join(self.base, "run")
        os.mkdir(self.runtime, 0o700)
        self.environment = dict(os.environ, ORVA_HEADLESS="1", XDG_RUNTIME_DIR=self.runtime,
                                ORVA_DESKTOP="orvatest%d" % os.getpid())
        self.environment.pop("ORVA_KEY_FILE", None)
        self.processes = []
        self.write_config()

    def write_config(self):
        values = override_config(self, super().write_config(), self.config_overrides)
        self.written_config = values
        self.identities_at_start = self.data_file_identities()
        return values

    def launch(self):
        """Starts one instance of the program from the bin folder; its
        standard error goes to stderr-N.txt of the tree."""
        number = len(self.processes) + 1
        error_path = os.path.join(self.base, "stderr-%d.txt" % number)
        with open(error_path, "wb") as error_file:
            process = subprocess.Popen([os.path.join(self.bin, "OrvaFtpServer")], cwd=self.bin,
                                       env=self.environment, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=error_file)
        process.error_path = error_path
        self.processes.append(process)
        return process

    def send(self, *arguments, timeout=PROCESS_TIMEOUT):
        """Runs SendToSettingsWindow; its exit code."""
        done = subprocess.run([self.options.send] + [str(a) for a in arguments], env=self.environment,
                              stdout=subprocess.PIPE, timeout=timeout)
        return done.returncode

    def wait_window(self, seconds=PROCESS_TIMEOUT):
        return self.send("wait", seconds, timeout=seconds + 10) == 0

    def wait_exit(self, process, seconds=PROCESS_TIMEOUT):
        """The exit code, None when it had to be killed."""
        try:
            return process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)
            return None

    @staticmethod
    def error_text(process):
        """What the process said on standard error (UTF-8)."""
        with open(process.error_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def wait_serving(self, seconds=PROCESS_TIMEOUT):
        """True once a client is greeted on the tree's port."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                ftp = harness.connect(self.port)
                ftp.close()
                return True
            except OSError:
                time.sleep(0.1)
        return False

    def refuses(self):
        """True when nothing listens on the tree's port."""
        try:
            harness.connect(self.port).close()
            return False
        except OSError:
            return True

    def cleanup(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait(10)
        super().cleanup()
