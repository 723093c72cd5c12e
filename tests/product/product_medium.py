"""The product as its users meet it, from the medium to its removal.

1. The medium of the build is installed as the install and removal tests
   install it (a copy of the medium, HOME, the XDG folders and the runtime
   folder in a temporary folder, the launcher starting the setup wizard
   driven page by page), with the anonymous account.
2. ZebInstallerDev, as scripts/run uses it, keeps the installation and
   adds an account with a generated password (--new-password).
3. The installed OrvaFtpServer starts from its bin folder and serves
   clients of three kinds: Python's ftplib, curl and lftp, each in passive
   and active mode, binary and ASCII, with Japanese file names (Shift_JIS
   on the wire, UTF-8 on the disk); anonymous logs in, a wrong password
   does not.
4. SIGTERM stops it: exit code 1, and its data files reload equal.
5. The removal wizard, started as its menu entry starts it, removes the
   program and data folders and the menu entries, and leaves everything
   else as it was.

With --desktop the setup wizard and the server run under the GTK view on an
X server of the test's own, and the settings window is photographed while
it serves; the removal wizard runs headless, since its question box would
wait for a person.
"""

import argparse
import ftplib
import io
import os
import random
import shutil
import signal
import subprocess
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "uninstall"))
sys.path.insert(0, os.path.join(HERE, "..", "server"))

import serverharness as h  # noqa: E402
import uninstallharness as installation  # noqa: E402

REMOVE = ["wait", "next", "next", "finish-until-gone"]
desktop = None  # tests/desktop's helpers, with --desktop

USER = "demo"
JAPANESE = "日本語の名前"


def payload(size, seed):
    generator = random.Random(seed)
    return bytes(generator.getrandbits(8) for _ in range(size))


class Product:
    def __init__(self, options, results):
        self.options = options
        self.results = results
        self.inst = installation.Installation(options, "product")
        self.xserver = desktop.XServer() if desktop else None
        if self.xserver:
            self.inst.environment = self.xserver.env(self.inst.environment)
            self.inst.environment.pop("ORVA_HEADLESS")
            # GTK finds its own data (icons, the MIME database) behind the
            # first folder, which stays root's menu.
            self.inst.environment["XDG_DATA_DIRS"] = self.inst.share + ":/usr/local/share:/usr/share"
        self.root = self.inst.root_dir
        self.local = os.path.join(self.inst.temp, "client")
        os.mkdir(self.local)
        self.port = None
        self.password = None
        self.server = None
        self.app = None

    # --- 1 and 2: installed, with an account ----------------------------------

    def install(self):
        self.inst.install(h.free_port())
        # A port of its own: 2121, scripts/run's default, may belong to a demo
        # or another test on this machine, whose clients would then log in here.
        dev = subprocess.run([self.options.dev, "--medium", self.options.medium, "--program", self.inst.program,
                              "--data", self.inst.data, "--port", str(h.free_port()), "--user", USER,
                              "--new-password"],
                             env=self.inst.environment, capture_output=True, text=True,
                             timeout=installation.PROCESS_TIMEOUT)
        said = dict(line.split("=", 1) for line in dev.stdout.splitlines() if "=" in line)
        self.results.equal("ZebInstallerDev keeps the installation and makes the account",
                           (dev.returncode, said.get("installed"), said.get("account")), (0, "0", "made"))
        self.password = said.get("password", "")
        self.port = int(said.get("port", "0"))
        self.results.check("the password is not stored in clear",
                           self.password.encode() not in h.read_file(os.path.join(self.inst.data, "dat", "account.xml")))
        return bool(self.password)

    # --- 3: the installed server ----------------------------------------------

    def start_server(self):
        config = os.path.join(self.inst.data, "cnf", "config.xml")
        text = h.read_file(config)
        # The server starts at launch, as an administrator may set it.
        h.write_file(config, text.replace(b"<initStart>FALSE</initStart>", b"<initStart>TRUE</initStart>"))
        self.config_before = h.config_values(config)
        self.accounts_before = h.records_of(os.path.join(self.inst.data, "dat", "account.xml"), "account")
        bin_folder = os.path.join(self.inst.program, "bin")
        program = os.path.join(bin_folder, "OrvaFtpServer")
        if self.xserver:
            self.app = desktop.Program(self.xserver, [program], cwd=bin_folder, env=self.inst.environment)
            self.server = self.app.process
        else:
            self.server = subprocess.Popen([program], cwd=bin_folder, env=self.inst.environment,
                                           stdin=subprocess.DEVNULL)
        return self.results.check("the installed server serves on port %d" % self.port,
                                  h.wait_until(self.accepts, 60.0))

    def accepts(self):
        try:
            h.connect(self.port).close()
            return True
        except OSError:
            return False

    def photograph(self):
        sheet = self.app.wait_entry(kind="window", cls="#32770", text=installation.SERVER_CAPTION)
        screen, _ = self.app.painted(sheet)
        desktop.check_screen(screen, "product-settings", self.options.out or self.local, sheet)

    def ftplib_clients(self):
        root = self.root
        for passive in (True, False):
            mode = "passive" if passive else "active"
            ftp = h.login(self.port, USER, self.password, passive=passive)
            # Names in Shift_JIS: the server speaks UTF-8 until told otherwise.
            ftp.sendcmd("OPTS UTF8 OFF")
            data = payload(300000, 1 if passive else 2)
            name = "ftplib-%s.bin" % mode
            self.results.equal("ftplib %s: binary STOR" % mode, h.store(ftp, name, data)[:3], "226")
            self.results.equal("ftplib %s: stored as sent" % mode, h.read_file(os.path.join(root, name)), data)
            self.results.equal("ftplib %s: binary RETR" % mode, h.retrieve(ftp, name), data)

            # ASCII: CR LF on the wire, LF on the disk.
            text = "ftplib-%s.txt" % mode
            ftp.storlines("STOR " + text, io.BytesIO(b"one\ntwo\n"))
            self.results.equal("ftplib %s: ASCII STOR keeps LF" % mode, h.read_file(os.path.join(root, text)), b"one\ntwo\n")
            ftp.voidcmd("TYPE A")
            connection = ftp.transfercmd("RETR " + text)
            wire = h.read_to_end(connection)
            connection.close()
            ftp.voidresp()
            ftp.voidcmd("TYPE I")
            self.results.equal("ftplib %s: ASCII RETR sends CR LF" % mode, wire, b"one\r\ntwo\r\n")

            japanese = "%s-%s.txt" % (JAPANESE, mode)
            h.store(ftp, japanese, "中身\n".encode("cp932"))
            self.results.equal("ftplib %s: a Japanese name is a UTF-8 name on the disk" % mode,
                               h.read_file(os.path.join(root, japanese)), "中身\n".encode("cp932"))
            self.results.check("ftplib %s: NLST lists the Japanese name" % mode, japanese in ftp.nlst())
            ftp.quit()

        # What the wire carries: the name's Shift_JIS bytes.
        raw = ftplib.FTP(encoding="latin-1")
        raw.connect(h.HOST, self.port, timeout=h.IO_TIMEOUT)
        raw.login(USER, self.password)
        raw.sendcmd("OPTS UTF8 OFF")
        expected = ("%s-passive.txt" % JAPANESE).encode("cp932").decode("latin-1")
        self.results.check("NLST sends the name in Shift_JIS", expected in raw.nlst())
        raw.quit()

        anonymous = h.login(self.port, "anonymous", "guest@example.com")
        anonymous.sendcmd("OPTS UTF8 OFF")
        self.results.check("anonymous lists the root", "ftplib-passive.bin" in anonymous.nlst())
        anonymous.quit()
        refused = h.connect(self.port)
        self.results.equal("a wrong password is refused", h.login_code(refused, USER, "wrong"), "530")

    def curl(self, *arguments):
        return subprocess.run([self.options.curl, "-s", "-S", "--max-time", "60", "--user",
                               "%s:%s" % (USER, self.password)] + list(arguments),
                              capture_output=True, timeout=120)

    def url(self, name):
        return "ftp://127.0.0.1:%d/%s" % (self.port, urllib.parse.quote(name.encode("cp932")))

    def curl_clients(self):
        if not self.options.curl:
            self.results.check("curl is installed (scripts/deps installs it)", False)
            return
        root = self.root
        data = payload(200000, 3)
        upload = os.path.join(self.local, "curl-up.bin")
        h.write_file(upload, data)
        for mode, extra in (("passive", []), ("active", ["-P", "-"])):
            name = "curl-%s.bin" % mode
            done = self.curl(*extra, "-T", upload, self.url(name))
            self.results.equal("curl %s: upload" % mode, (done.returncode, done.stderr), (0, b""))
            self.results.equal("curl %s: stored as sent" % mode, h.read_file(os.path.join(root, name)), data)
            done = self.curl(*extra, self.url(name))
            self.results.check("curl %s: download" % mode, done.stdout == data, done.stderr)
        h.write_file(os.path.join(root, "curl-text.txt"), b"alpha\nbeta\n")
        # curl takes the server's CR LF back to the local LF.
        done = self.curl("-B", "-v", self.url("curl-text.txt"))
        self.results.check("curl: ASCII download in type A", b"> TYPE A" in done.stderr, done.stderr)
        self.results.equal("curl: ASCII download as the text was", done.stdout, b"alpha\nbeta\n")
        done = self.curl("-Q", "OPTS UTF8 OFF", self.url("%s-passive.txt" % JAPANESE))
        self.results.equal("curl: a Japanese name in Shift_JIS", done.stdout, "中身\n".encode("cp932"))

    def lftp(self, passive, commands):
        settings = ["set net:max-retries 1", "set net:timeout 20", "set cmd:fail-exit yes",
                    "set ftp:passive-mode %s" % ("on" if passive else "off"),
                    "set ftp:charset shift_jis", "set file:charset utf-8", "set xfer:clobber on",
                    "set ftp:use-utf8 off"]
        # Names in Shift_JIS: the server speaks UTF-8 until told otherwise.
        script = "; ".join(settings + ["quote OPTS UTF8 OFF"] + commands + ["bye"])
        return subprocess.run([self.options.lftp, "-u", "%s,%s" % (USER, self.password), "-p", str(self.port),
                               "-e", script, "127.0.0.1"], cwd=self.local, capture_output=True, timeout=120)

    def lftp_clients(self):
        if not self.options.lftp:
            self.results.check("lftp is installed (scripts/deps installs it)", False)
            return
        root = self.root
        data = payload(150000, 4)
        local_japanese = "%s-lftp.txt" % JAPANESE
        h.write_file(os.path.join(self.local, "lftp-up.bin"), data)
        h.write_file(os.path.join(self.local, "lftp-text.txt"), b"gamma\ndelta\n")
        h.write_file(os.path.join(self.local, local_japanese), b"lftp\n")
        for passive in (True, False):
            mode = "passive" if passive else "active"
            name = "lftp-%s.bin" % mode
            back = "back-%s.bin" % mode
            text = "lftp-%s.txt" % mode
            done = self.lftp(passive, ["put lftp-up.bin -o " + name, "get %s -o %s" % (name, back),
                                       "put -a lftp-text.txt -o " + text, "put " + local_japanese,
                                       "cls -1 > listing-%s.txt" % mode])
            self.results.equal("lftp %s: the session" % mode, (done.returncode, done.stderr), (0, b""))
            self.results.equal("lftp %s: binary upload stored as sent" % mode, h.read_file(os.path.join(root, name)), data)
            self.results.equal("lftp %s: binary download" % mode, h.read_file(os.path.join(self.local, back)), data)
            self.results.equal("lftp %s: ASCII upload keeps LF" % mode, h.read_file(os.path.join(root, text)),
                               b"gamma\ndelta\n")
            self.results.equal("lftp %s: a Japanese name arrives" % mode, h.read_file(os.path.join(root, local_japanese)),
                               b"lftp\n")
            listing = h.read_file(os.path.join(self.local, "listing-%s.txt" % mode)).decode("utf-8").split()
            self.results.check("lftp %s: lists the Japanese names" % mode,
                               local_japanese in listing and "%s-active.txt" % JAPANESE in listing, listing)

    # --- 4: stopped by a signal -------------------------------------------------

    def stop(self):
        self.server.send_signal(signal.SIGTERM)
        try:
            code = self.server.wait(installation.PROCESS_TIMEOUT)
        except subprocess.TimeoutExpired:
            code = None
        self.results.equal("SIGTERM ends the server with code 1", code, 1)
        data = self.inst.data
        self.results.equal("config.xml reloads equal", h.config_values(os.path.join(data, "cnf", "config.xml")),
                           self.config_before)
        self.results.equal("account.xml reloads equal",
                           h.records_of(os.path.join(data, "dat", "account.xml"), "account"), self.accounts_before)
        self.results.equal("failure.xml is written, without rules",
                           h.records_of(os.path.join(data, "dat", "failure.xml"), "failure"), (0, []))
        log = h.read_file(os.path.join(data, "log", "OrvaFtpServer.log"))
        self.results.check("the log holds no password", self.password.encode() not in log)

    # --- 5: removed -------------------------------------------------------------

    def remove(self):
        inst = self.inst
        # The folders that hold the installation's may go with it once empty.
        removed = [inst.program, inst.data, inst.menu, inst.runtime, os.path.dirname(inst.program),
                   os.path.dirname(inst.data)]
        before = installation.manifest(inst.temp, removed)
        # Headless also with --desktop: its question box would wait for a
        # person, whom the driver cannot stand in for.
        inst.environment["ORVA_HEADLESS"] = "1"
        driver, code, errors = inst.run_uninstaller(REMOVE)
        self.results.equal("the removal wizard is driven to its end", (driver, code), (0, 0))
        for gone in (inst.program, inst.data, inst.menu):
            self.results.check("removed: " + gone, not os.path.lexists(gone))
        for above in removed[-2:]:
            self.results.check("left empty or gone: " + above,
                               not os.path.lexists(above) or os.listdir(above) == [])
        after = installation.manifest(inst.temp, removed)
        self.results.check("nothing else changed", after == before,
                           "\n".join(installation.differences(before, after)))

    def close(self):
        if self.server is not None and self.server.poll() is None:
            self.server.kill()
            self.server.wait()
        if self.app:
            self.app.stop()
        if self.xserver:
            self.xserver.stop()
        self.inst.close()


def main():
    parser = argparse.ArgumentParser()
    for name in ("medium", "driven", "remote", "driver"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--dev", required=True, help="path of ZebInstallerDev")
    parser.add_argument("--curl", default="")
    parser.add_argument("--desktop", action="store_true", help="under the GTK view on an X server of its own")
    parser.add_argument("--out", default="", help="where the desktop run's screenshot goes")
    options = parser.parse_args()
    options.lftp = shutil.which("lftp") or ""
    if options.desktop:
        global desktop
        sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
        import desktop
        desktop.require_tools()
    for program in ("Installer", "data/appProg/bin/ZebUnInstaller", "data/appProg/bin/OrvaFtpServer"):
        if not os.path.exists(os.path.join(options.medium, program)):
            print("skipped: the medium has no %s (build the target medium)" % program, flush=True)
            return 77
    results = h.Results("product_medium")
    product = Product(options, results)
    try:
        if results.check("the medium installs through the launcher and the wizard", product.install()) and \
                product.start_server():
            if options.desktop:
                results.run("the settings window on the screen", product.photograph)
            results.run("ftplib", product.ftplib_clients)
            results.run("curl", product.curl_clients)
            results.run("lftp", product.lftp_clients)
            product.stop()
            results.run("removal", product.remove)
    finally:
        product.close()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
