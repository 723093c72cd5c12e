"""scripts/run as a newcomer meets it, in a clean copy of the repository
(its tracked files), with HOME and the runtime folder in a temporary folder.

1. The first run, without a display, builds what it needs from nothing,
   installs under build/demo with TLS required for logins and prints the
   account, its password, the port, the certificate's fingerprint and the
   client commands; the commands it printed (given the password) fetch and
   list hello.txt over TLS, Python's ftplib logs in inside TLS, and a login
   in clear text is refused. Ctrl-C, sent to
   the process group as a terminal sends it, stops the server: scripts/run
   ends with 0 and the data files, written anew, reload equal.
2. The second run, with a display (an X server of the test's own; headless
   when its tools are missing), keeps the installation, prints no password,
   and shows the settings window (photographed); the first password still
   logs in. A scripts/run started meanwhile refuses, since a server runs.
3. The third run, with --new-password while another program holds the
   saved port, takes the next free port and prints a new password: the old
   one is refused, the new one logs in. No menu entry or program lands in
   HOME.

The first run builds from nothing. With ccache installed it takes the
objects of the checkout's own build from the compiler cache (the cache of
the user running the test, found before HOME moves), and says how many of
its compilations the cache answered.
"""

import argparse
import fcntl
import ftplib
import hashlib
import os
import re
import shlex
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "server"))

import serverharness as h  # noqa: E402

BUILD_TIMEOUT = 3000.0
RUN_TIMEOUT = 300.0
BANNER_END = re.compile(r"to stop the server\.$|Press Ctrl-C to stop it\.$")
HELLO = b"Hello from the Orva FTP server.\r\n"
SERVER_CAPTION = "ORVA FTPサーバのプロパティ"
desktop = None


def copy_tracked_files(source, target):
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True, check=True).stdout
    for name in listed.decode("utf-8").split("\0"):
        path = os.path.join(source, name)
        if not name or not os.path.lexists(path):
            continue
        os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
        shutil.copy2(path, os.path.join(target, name), follow_symlinks=False)


class Run:
    """One scripts/run, its output read line by line."""

    def __init__(self, repository, env, *arguments):
        self.lines = []
        self.cond = threading.Condition()
        self.process = subprocess.Popen([os.path.join(repository, "scripts", "run")] + list(arguments),
                                        cwd=repository, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in iter(self.process.stdout.readline, b""):
            with self.cond:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)
            self.cond.notify_all()

    def text(self):
        with self.cond:
            return "\n".join(line for line in self.lines if line is not None)

    def wait_line(self, pattern, timeout):
        """The first line that matches, None when the output ended first."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for line in self.lines:
                    if line is None:
                        return None
                    if pattern.search(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(min(left, 1.0))

    def banner(self, timeout):
        """The run's report up to its last line before the server starts."""
        return self.text() if self.wait_line(BANNER_END, timeout) else None

    def interrupt(self):
        """Ctrl-C, as a terminal sends it: to the whole process group."""
        os.killpg(self.process.pid, signal.SIGINT)
        return self.wait()

    def wait(self, timeout=RUN_TIMEOUT):
        """Its exit status once its output is read to the end; None when it
        had to be killed."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            status = None
        with self.cond:
            self.cond.wait_for(lambda: self.lines and self.lines[-1] is None, RUN_TIMEOUT)
        return status

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def reported(banner, label):
    match = re.search(r"^  %s +(\S+)" % label, banner, re.M)
    return match.group(1) if match else None


def fingerprint_of(path):
    """SHA-256 of a PEM certificate as openssl prints it."""
    with open(path, encoding="ascii") as f:
        digest = hashlib.sha256(ssl.PEM_cert_to_DER_cert(f.read())).hexdigest().upper()
    return ":".join(digest[i:i + 2] for i in range(0, len(digest), 2))


def logs_in(port, password):
    try:
        ftp = h.login_tls(port, "demo", password)
        names = ftp.nlst()
        ftp.quit()
        return "hello.txt" in names
    except ftplib.all_errors:
        return False


class Product:
    def check_sftp(self, banner):
        """SFTP is on at 2222 or the next free port, and the host keys'
        fingerprints printed are those its port presents."""
        port = int(reported(banner, "SFTP") or 0)
        self.results.check("SFTP on at 2222 or the next free port", port >= 2222, banner)
        printed = set(re.findall(r"^  Host key +\S+ (SHA256:\S+)$", banner, re.M))
        if not shutil.which("ssh-keyscan") or port == 0:
            return
        scanned = subprocess.run(["ssh-keyscan", "-p", str(port), "127.0.0.1"], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=60).stdout
        shown = subprocess.run(["ssh-keygen", "-l", "-f", "-"], input=scanned, stdout=subprocess.PIPE,
                               timeout=60).stdout.decode()
        served = set(line.split()[1] for line in shown.splitlines() if line.strip())
        self.results.check("the host keys' fingerprints printed are those served",
                           len(printed) == 2 and printed == served, (printed, served))

    def __init__(self, options, results, base):
        self.options = options
        self.results = results
        self.base = base
        self.repository = os.path.join(base, "repository")
        copy_tracked_files(options.source, self.repository)
        self.home = os.path.join(base, "home")
        os.mkdir(self.home)
        runtime = os.path.join(base, "run")
        os.mkdir(runtime, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "ORVA_HEADLESS", "ORVA_KEY_FILE", "ORVA_DESKTOP",
                                 "XDG_DATA_HOME", "XDG_DATA_DIRS")}
        self.env.update({"HOME": self.home, "XDG_RUNTIME_DIR": runtime})
        self.cache_log = None
        ccache = shutil.which("ccache")
        if ccache:
            # Paths below the copy count from it, so another copy hits the cache.
            self.env.update({"CMAKE_C_COMPILER_LAUNCHER": ccache, "CMAKE_CXX_COMPILER_LAUNCHER": ccache,
                             "CCACHE_BASEDIR": self.repository, "CCACHE_NOHASHDIR": "1"})
            # The cache lies below the real HOME unless told otherwise: the
            # copy's build is pointed at it, not at an empty one in its HOME.
            cache_dir = subprocess.run([ccache, "--get-config", "cache_dir"], capture_output=True, text=True)
            if cache_dir.returncode == 0 and cache_dir.stdout.strip():
                self.cache_log = os.path.join(base, "ccache-stats.log")
                self.env.update({"CCACHE_DIR": cache_dir.stdout.strip(), "CCACHE_STATSLOG": self.cache_log})
        data = os.path.join(self.repository, "build", "demo", "data")
        self.files = [os.path.join(data, "cnf", "config.xml"), os.path.join(data, "dat", "account.xml"),
                      os.path.join(data, "dat", "failure.xml")]
        self.runs = []

    def cache_use(self):
        """How many compilations of the copy's builds the compiler cache
        answered, of how many."""
        try:
            with open(self.cache_log, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except (OSError, TypeError):
            return None
        # One block per compilation, its source named on a "#" line.
        blocks = [set(block.split()) for block in re.split(r"^# .*$", text, flags=re.M)]
        hits = sum(1 for b in blocks if {"direct_cache_hit", "preprocessed_cache_hit"} & b)
        return hits, hits + sum(1 for b in blocks if "cache_miss" in b)

    def start(self, *arguments, env=None):
        run = Run(self.repository, env or self.env, *arguments)
        self.runs.append(run)
        return run

    def contents(self):
        """What the data files hold (config values, accounts, rules)."""
        config, accounts, rules = self.files
        return (h.config_values(config), h.records_of(accounts, "account"),
                h.records_of(rules, "failure") if os.path.exists(rules) else None)

    def identities(self):
        return [os.stat(p).st_ino if os.path.exists(p) else None for p in self.files]

    def snapshot(self):
        """The data files as the server reads them at its start."""
        return self.contents(), self.identities()

    def stop(self, run, what, snapshot):
        """Ctrl-C; the data files are written anew and reload equal."""
        before, identities = snapshot
        self.results.equal(what + ": Ctrl-C ends scripts/run with 0", run.interrupt(), 0)
        self.results.check(what + ": it says the server stopped", "OrvaFtpServer stopped" in run.text(), run.text())
        after = self.contents()
        self.results.check(what + ": the data files are written anew",
                           all(a != b for a, b in zip(identities, self.identities())))
        self.results.equal(what + ": config.xml and account.xml reload equal", after[:2], before[:2])
        self.results.equal(what + ": failure.xml holds no rules", after[2], (0, []))

    # --- 1 ------------------------------------------------------------------

    def first_run(self):
        run = self.start()
        banner = run.banner(BUILD_TIMEOUT)
        if not self.results.check("the first run builds, installs and starts the server", banner, run.text()[-4000:]):
            return None
        snapshot = self.snapshot()
        if self.cache_use():
            print("note: the compiler cache answered %d of the first run's %d compilations" % self.cache_use(),
                  flush=True)
        self.results.check("it says it installed", "installed under" in banner, banner)
        self.results.check("it says it runs headless", "No display: the server runs headless" in banner, banner)
        port, password = int(reported(banner, "Port")), reported(banner, "Password")
        self.results.equal("the account is demo", reported(banner, "Account"), "demo")
        admin = re.search(r"^  Admin +(\S+) --data-dir (\S+)$", banner, re.M)
        self.results.check("it names the installation's admin command and its data folder",
                           admin and os.access(admin.group(1), os.X_OK) and os.path.isdir(admin.group(2)), banner)
        self.results.equal("port 2121 or the next free one", port >= 2121, True)
        self.results.check("a generated password is printed", password and len(password) >= 12, banner)
        if not self.results.check("the server serves", h.wait_until(lambda: logs_in(port, password), 60)):
            return None

        # The commands it printed, given the password they ask for.
        curl = re.search(r"^  (curl --ssl-reqd -k --user demo \S+)$", banner, re.M)
        lftp = re.search(r"^  (lftp -u demo -e '[^']*' \S+)$", banner, re.M)
        if self.results.check("it prints a curl command with TLS", curl, banner):
            command = shlex.split(curl.group(1).replace("--user demo", "--user demo:" + password))
            done = subprocess.run(command + ["-s", "-S", "--max-time", "30"], capture_output=True, timeout=60)
            self.results.equal("the printed curl command fetches hello.txt", done.stdout, HELLO)
        if self.results.check("it prints an lftp command with TLS", lftp, banner) and shutil.which("lftp"):
            command = shlex.split(lftp.group(1))
            command[command.index("-u") + 1] += "," + password
            settings = command.index("-e") + 1
            self.results.check("the lftp command forces TLS for logins and data",
                               "ftp:ssl-force yes" in command[settings]
                               and "ftp:ssl-protect-data yes" in command[settings], command)
            command[settings] += "; set net:max-retries 1; cls -1; bye"
            done = subprocess.run(command, capture_output=True, timeout=60)
            self.results.equal("the printed lftp command lists the root", done.stdout.split(), [b"hello.txt"])
        try:
            h.login(port, "demo", password).quit()
            clear = "230"
        except ftplib.all_errors as error:
            clear = h.error_code(error)
        self.results.equal("a login in clear text is refused", clear, "530")
        demo = os.path.join(self.repository, "build", "demo")
        certificate = os.path.join(demo, "data", "cnf", "OrvaFtpServer.crt")
        self.results.equal("it prints the certificate's SHA-256 fingerprint", reported(banner, "SHA-256"),
                           fingerprint_of(certificate) if os.path.exists(certificate) else "no certificate")
        self.check_sftp(banner)
        tls = h.parse_xml(os.path.join(demo, "data", "cnf", "tls.xml")).find("tls")
        self.results.equal("tls.xml: TLS on, required for logins",
                           (tls.findtext("enabled"), tls.findtext("requireLogin")), ("TRUE", "TRUE"))
        account = h.read_file(self.files[1])
        self.results.check("the password is not stored in clear", password.encode() not in account)
        self.results.check("the menu entries stay in build/demo",
                           os.path.isdir(os.path.join(demo, "menu", "applications", "ORVA FTPサーバ")))
        self.stop(run, "first run", snapshot)
        return port, password

    # --- 2 ------------------------------------------------------------------

    def second_run(self, port, password, out):
        """The port the second run serves on (the one it saved), None when
        it did not start."""
        server = desktop.XServer() if desktop else None
        try:
            env = dict(self.env)
            layout = os.path.join(self.base, "layout.txt")
            if server:
                env.update(DISPLAY=server.display, GDK_BACKEND="x11", ORVA_VIEW_LAYOUT=layout)
            run = self.start(env=env)
            banner = run.banner(RUN_TIMEOUT)
            if not self.results.check("the second run starts the server", banner, run.text()[-4000:]):
                return
            snapshot = self.snapshot()
            # Another server on this machine (a test of another checkout)
            # may have taken the saved port meanwhile: the run moves on and says so.
            served = int(reported(banner, "Port"))
            if served != port:
                self.results.check("the saved port, taken meanwhile, is said to be taken",
                                   "the saved port %d is taken" % port in banner, banner)
            self.results.check("it keeps the installation", "settings and accounts kept" in banner, banner)
            self.results.check("it prints no password but names the account",
                               reported(banner, "Password") is None and "Account    demo (its password" in banner,
                               banner)
            self.results.check("the first password still logs in",
                               h.wait_until(lambda: logs_in(served, password), 60))
            if server:
                self.results.check("with a display it says the window opens", "settings window opens" in banner)
                self.results.check("the settings window shows", self.photograph(server, layout, out))

            again = self.start()
            self.results.equal("a scripts/run meanwhile ends with 1", again.wait(), 1)
            self.results.check("... saying a server already runs", "already runs" in again.text(), again.text())
            self.results.check("... before it builds anything", "ninja" not in again.text(), again.text())
            self.stop(run, "second run", snapshot)
            return served
        finally:
            if server:
                server.stop()

    def photograph(self, server, layout, out):
        def sheet():
            try:
                with open(layout, encoding="utf-8") as f:
                    lines = f.read().splitlines()
            except FileNotFoundError:
                return None
            for line in lines:
                fields = line.split("\t")
                if fields[0] == "window" and fields[2] == "#32770" and fields[-1] == SERVER_CAPTION:
                    return dict(zip(("x", "y", "w", "h"), map(int, fields[3:7])))
            return None
        if not h.wait_until(lambda: sheet() is not None, 60):
            return False
        area = sheet()
        screen = desktop.wait_painted(server, (area["x"], area["y"], area["w"], area["h"]), timeout=60)
        desktop.check_screen(screen, "scripts-run-settings", out, area)
        return True

    # --- 3 ------------------------------------------------------------------

    def third_run(self, port, old_password):
        with socket.socket() as holder:
            holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                holder.bind(("", port))
                holder.listen(1)
            except OSError:
                pass  # another program holds it already: taken all the same
            run = self.start("--new-password")
            banner = run.banner(RUN_TIMEOUT)
            if not self.results.check("the third run starts the server", banner, run.text()[-4000:]):
                return
        snapshot = self.snapshot()
        moved, password = int(reported(banner, "Port")), reported(banner, "Password")
        self.results.check("the saved port is taken: the next free one is used and said",
                           moved != port and "the saved port %d is taken" % port in banner, banner)
        self.results.check("--new-password prints a new password", password and password != old_password, banner)
        self.results.check("the new password logs in", h.wait_until(lambda: logs_in(moved, password), 60))
        refused = h.connect_tls(moved)
        self.results.equal("the old password is refused", h.login_code(refused, "demo", old_password), "530")
        # A good login clears the failed one's count again.
        self.results.check("the new password logs in again", logs_in(moved, password))
        self.stop(run, "third run", snapshot)
        self.refused_beside_service()
        local = os.path.join(self.home, ".local")
        self.results.check("no menu entry and no program lands in HOME",
                           not os.path.exists(os.path.join(local, "share", "applications"))
                           and not os.path.exists(os.path.join(local, "opt")))

    def refused_beside_service(self):
        """A service started from the demo's programs holds no lock of the
        user's: scripts/run finds it by its program and leaves it alone."""
        bin_folder = os.path.join(self.repository, "build", "demo", "program", "bin")
        env = dict(self.env)
        runtime = os.path.join(self.base, "service-run")
        os.makedirs(runtime, 0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        service = subprocess.Popen([os.path.join(bin_folder, "OrvaFtpServer"), "--service"], cwd=bin_folder, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            again = self.start()
            self.results.equal("a scripts/run beside the demo run as a service ends with 1", again.wait(), 1)
            alive = service.poll() is None
            self.results.check("... saying the demo's server runs, while it still does",
                               alive and "already runs from" in again.text(), (alive, again.text()))
            self.results.check("... before it builds anything", "ninja" not in again.text(), again.text())
        finally:
            service.terminate()
            service.wait(RUN_TIMEOUT)

    def close(self):
        for run in self.runs:
            run.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the repository to copy")
    parser.add_argument("--out", required=True, help="where the screenshot goes")
    options = parser.parse_args()
    if not shutil.which("git") or \
            subprocess.run(["git", "-C", options.source, "rev-parse"], capture_output=True).returncode != 0:
        print("skipped: %s is no git checkout, so its tracked files are unknown" % options.source, flush=True)
        return 77
    global desktop
    if all(shutil.which(tool) for tool in ("Xvfb", "xwininfo")):
        sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
        import desktop
    else:
        print("note: no Xvfb here; the second run is headless too", flush=True)
    # Ctrl-C reaches scripts/run as it does from a terminal, also when this
    # test runs as a background job that ignores it.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    results = h.Results("product_run")
    # scripts/run serves on 2121 or the next port free at that moment: two of
    # these tests at once on one machine (from two checkouts) could each
    # choose the same port, and one's logins would reach the other's server.
    # They take turns; a lone run never waits.
    turn = open(os.path.join(tempfile.gettempdir(), "orva-product-run.lock"), "w")
    fcntl.flock(turn, fcntl.LOCK_EX)
    with turn, tempfile.TemporaryDirectory(prefix="orva-run-") as base:
        product = Product(options, results, base)
        try:
            first = product.first_run()
            if first:
                port, password = first
                product.third_run(product.second_run(port, password, options.out) or port, password)
        finally:
            product.close()
            if results.failed:
                for run in product.runs:
                    print("--- scripts/run said:\n" + run.text(), flush=True)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
