"""orva-ftpd-admin against scripts/run's demo while it runs: the tree laid
out by the setup wizard's own install code (ZebInstallerDev, as scripts/run
calls it), its server started from its bin folder as scripts/run starts it
(--mode headless: without a display; window: with its settings window, on
an X server of the test's own) or as a service (--mode service).

1. A group's quota set with the command is the server's at once: the
   demo account of a group of 1 MiB is refused an upload over it, lets it
   through once the group's quota is raised, and is refused again once it
   is lowered. Nothing reloads.
2. A table of every edit command (accounts, groups, failure rules, bans,
   hooks, settings, an object store, share links, the console's
   administrators and their second factor): each is visible to the
   running server at once (its API's answer, or its effect on a client)
   and the files hold the same (the command's own listings, which read
   the files). None reloads.
3. With the server's API out of reach (its socket moved away), the
   window's program (shown or headless) is handed no edit: the command
   ends with status 1, says why, and changes nothing; so does an edit the
   API has no route for while it answers. A service has the files edited
   and takes them at the reload it is told to make.
4. A second factor's code taken at a login is refused after the server
   has been stopped and started again (while the code is still one the
   clock lets through), while another account's code of the same step
   logs in.
After the server stops, nothing was written beside the files."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "console"))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
from console_demo import Demo, accepts, wait_for  # noqa: E402  (skips without selenium)
from console_sessions import Client  # noqa: E402
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from service_api import curl_json  # noqa: E402
from sharelinks import Stranger, make_share  # noqa: E402
from webclient import ClientCurl  # noqa: E402

MIB = 1024 * 1024
# How group show prints a quota of 1 MiB.
QUOTA_SHOWN = "1048576"
RELOADED = 2000040
ERIN = "erin-edit-pw"
BOB = "bob-console-pw"
TINA = "tina-factor-pw"


def admin(demo, *words, stdin=None):
    """The demo's orva-ftpd-admin: (status, stdout, stderr)."""
    done = subprocess.run([demo.admin_program, "--data-dir", demo.data] + list(words), input=stdin, env=demo.env,
                          capture_output=True, text=True, timeout=s.WAIT, start_new_session=True)
    return done.returncode, done.stdout, done.stderr


def api(demo, target):
    """The running server's answer to a GET: (status, JSON)."""
    return curl_json(demo, "GET", target)


def listed(demo, *words):
    """What a listing of the command prints: it reads the files."""
    status, out, err = admin(demo, *words)
    if status != 0:
        raise RuntimeError("orva-ftpd-admin %s: %s" % (" ".join(words), err))
    return out


def field(out, name):
    """A NAME: VALUE line's value, as show prints it (None when missing)."""
    found = re.search(r"^%s:\s*(\S*)" % re.escape(name), out, re.M)
    return found.group(1) if found else None


def in_list(demo, key, item_field, value):
    code, answer = api(demo, "/" + key)
    return code == 200 and any(str(item.get(item_field)) == str(value) for item in answer.get(key, []))


def entry(demo, key, item_field, value):
    code, answer = api(demo, "/" + key)
    for item in answer.get(key, []) if code == 200 else []:
        if str(item.get(item_field)) == str(value):
            return item
    return None


def stored_password(demo, name):
    """The account's password as account.xml stores it (wrapped, hashed)."""
    for account in h.records_of(demo.account_path, "account")[1]:
        if account.get("name") == name:
            return account.get("password", "")
    return ""


def rule_names(listing):
    """The rules' names in the order rule list prints them."""
    return [line.split()[4] for line in listing.splitlines()[1:] if line.strip()]


def setting(demo, key):
    for row in api(demo, "/settings")[1]["settings"]:
        if row["key"] == key:
            return row["value"]
    return None


def ftps_login(demo, user, password):
    """230 when the account logs in over FTPS, else the refusal."""
    try:
        ftp = h.login_tls(demo.port, user, password)
    except Exception as error:  # the refusal's reply is what is asked
        return str(error)[:3]
    ftp.quit()
    return "230"


def upload(demo, size):
    """demo's upload of size bytes on a new login: 226, or 552 at the quota."""
    ftp = h.login_tls(demo.port, "demo", demo.password)
    try:
        ftp.voidcmd("TYPE I")
        return h.store_code(ftp, "/upload-%d.bin" % size, b"x" * size)
    finally:
        ftp.close()


def console_login(demo, name, password):
    return Client.bare(demo.console_port).request("POST", "/session", {"name": name, "password": password,
                                                                       "code": ""})[0]


def check_group_quota(results, demo):
    status, out, err = admin(demo, "group", "add", "small", "--quota-bytes", "1M")
    results.check("group add against the running demo says what it did (%s)" % err.strip(),
                  status == 0 and "group small added" in out and "next start" not in out + err, out)
    status, _, err = admin(demo, "account", "change", "demo", "--group", "small")
    results.equal("the demo account joins it (%s)" % err.strip(), status, 0)
    results.equal("an upload over the group's 1 MiB is refused at once", upload(demo, MIB + MIB // 2), "552")
    status, _, err = admin(demo, "group", "change", "small", "--quota-bytes", "4M")
    results.equal("the group's quota is raised (%s)" % err.strip(), status, 0)
    results.equal("the same upload goes through at once", upload(demo, MIB + MIB // 2), "226")
    status, _, err = admin(demo, "group", "change", "small", "--quota-bytes", "1M")
    results.equal("and lowered again (%s)" % err.strip(), status, 0)
    results.equal("the next upload meets it at once", upload(demo, 4096), "552")
    results.equal("the server's group has the quota", api(demo, "/groups/small")[1].get("quota_bytes"), MIB)
    results.equal("group show (the file) says the same",
                  field(listed(demo, "group", "show", "small"), "quota-bytes"), QUOTA_SHOWN)
    results.equal("no edit reloaded the server", demo.log_count(RELOADED), 0)
    os.remove(os.path.join(demo.data, "ftproot", "upload-%d.bin" % (MIB + MIB // 2)))
    admin(demo, "account", "change", "demo", "--group", "")


def share_of_hello(demo):
    """A share link demo makes of hello.txt at the web client: its id and
    token."""
    client = ClientCurl(demo.web_port)
    status, _ = client.log_in("demo", demo.password)
    if status != 200:
        raise RuntimeError("demo's web login: %d" % status)
    status, share = make_share(client, "/hello.txt")
    if status != 201:
        raise RuntimeError("no share made: %d" % status)
    return share


# Each edit: (what, the command's words (a function of what the earlier
# rows found), its standard input, what the running server shows at once,
# what the files hold by the command's own listings).
def table(demo, found):
    rule = lambda: str(entry(demo, "rules", "name", "nosite")["id"])  # noqa: E731
    hook = lambda: str(entry(demo, "hooks", "command", "/bin/true")["id"])  # noqa: E731
    return (
        ("group add", lambda: ["group", "add", "staff", "--dir", "/staff/%u", "--quota-files", "5"], None,
         lambda: api(demo, "/groups/staff")[1].get("quota_files") == 5,
         lambda: field(listed(demo, "group", "show", "staff"), "quota-files") == "5"),
        ("group change", lambda: ["group", "change", "staff", "--quota-files", "7"], None,
         lambda: api(demo, "/groups/staff")[1].get("quota_files") == 7,
         lambda: field(listed(demo, "group", "show", "staff"), "quota-files") == "7"),
        ("group remove", lambda: ["group", "remove", "staff"], None,
         lambda: api(demo, "/groups/staff")[0] == 404,
         lambda: "staff" not in listed(demo, "group", "list")),
        ("account add", lambda: ["account", "add", "erin", "--dir", "/", "--password-stdin"], ERIN + "\n",
         lambda: ftps_login(demo, "erin", ERIN) == "230",
         lambda: "erin" in listed(demo, "account", "list")),
        ("account change", lambda: ["account", "change", "erin", "--max-sessions", "3"], None,
         lambda: api(demo, "/accounts/erin")[1].get("max_sessions") == 3,
         lambda: field(listed(demo, "account", "show", "erin"), "max-sessions") == "3"),
        ("account disable", lambda: ["account", "disable", "erin"], None,
         lambda: ftps_login(demo, "erin", ERIN) != "230" and api(demo, "/accounts/erin")[1].get("status") == "disabled",
         lambda: field(listed(demo, "account", "show", "erin"), "status") == "disabled"),
        ("account enable", lambda: ["account", "enable", "erin"], None,
         lambda: ftps_login(demo, "erin", ERIN) == "230",
         lambda: field(listed(demo, "account", "show", "erin"), "status") == "enabled"),
        ("account password",
         lambda: found.update(stored=stored_password(demo, "erin")) or ["account", "password", "erin",
                                                                          "--password-stdin"], "erin-new-pw\n",
         lambda: ftps_login(demo, "erin", "erin-new-pw") == "230" and ftps_login(demo, "erin", ERIN) != "230",
         lambda: stored_password(demo, "erin") not in ("", found["stored"])),
        ("account remove", lambda: ["account", "remove", "erin"], None,
         lambda: api(demo, "/accounts/erin")[0] == 404,
         lambda: "erin" not in listed(demo, "account", "list")),
        ("rule add", lambda: ["rule", "add", "nosite", "other", "--code", "504", "--method", "SITE"], None,
         lambda: in_list(demo, "rules", "name", "nosite"),
         lambda: "nosite" in listed(demo, "rule", "list")),
        ("rule disable", lambda: ["rule", "disable", rule()], None,
         lambda: entry(demo, "rules", "name", "nosite").get("enabled") is False,
         lambda: re.search(r"disabled\s.*nosite", listed(demo, "rule", "list")) is not None),
        ("rule change", lambda: ["rule", "change", rule(), "--code", "502"], None,
         lambda: entry(demo, "rules", "name", "nosite").get("code") == 502,
         lambda: re.search(r"\s502\s+nosite", listed(demo, "rule", "list")) is not None),
        ("rule enable", lambda: ["rule", "enable", rule()], None,
         lambda: entry(demo, "rules", "name", "nosite").get("enabled") is True,
         lambda: re.search(r"enabled\s.*nosite", listed(demo, "rule", "list")) is not None),
        ("rule add, a second", lambda: ["rule", "add", "second", "login", "--code", "530"], None,
         lambda: [r["name"] for r in api(demo, "/rules")[1]["rules"]] == ["nosite", "second"],
         lambda: rule_names(listed(demo, "rule", "list")) == ["nosite", "second"]),
        ("rule move", lambda: ["rule", "move", str(entry(demo, "rules", "name", "second")["id"]), "1"], None,
         lambda: [r["name"] for r in api(demo, "/rules")[1]["rules"]] == ["second", "nosite"],
         lambda: rule_names(listed(demo, "rule", "list")) == ["second", "nosite"]),
        ("rule remove", lambda: ["rule", "remove", rule()], None,
         lambda: not in_list(demo, "rules", "name", "nosite"),
         lambda: "nosite" not in listed(demo, "rule", "list")),
        ("ban add", lambda: ["ban", "add", "192.0.2.9"], None,
         lambda: in_list(demo, "bans", "address", "192.0.2.9"),
         lambda: "192.0.2.9" in listed(demo, "ban", "list")),
        ("ban remove", lambda: ["ban", "remove", "192.0.2.9"], None,
         lambda: not in_list(demo, "bans", "address", "192.0.2.9"),
         lambda: "192.0.2.9" not in listed(demo, "ban", "list")),
        ("ban add, a prefix", lambda: ["ban", "add", "198.51.100.0/24"], None,
         lambda: in_list(demo, "bans", "address", "198.51.100.0/24"),
         lambda: "198.51.100.0/24" in listed(demo, "ban", "list")),
        ("ban clear", lambda: ["ban", "clear"], None,
         lambda: api(demo, "/bans")[1].get("bans") == [],
         lambda: listed(demo, "ban", "list").strip().count("\n") == 0),
        ("hooks add", lambda: ["hooks", "add", "--events", "upload", "--command", "/bin/true"], None,
         lambda: in_list(demo, "hooks", "command", "/bin/true"),
         lambda: "/bin/true" in listed(demo, "hooks", "list")),
        ("hooks remove", lambda: ["hooks", "remove", hook()], None,
         lambda: not in_list(demo, "hooks", "command", "/bin/true"),
         lambda: "/bin/true" not in listed(demo, "hooks", "list")),
        ("settings set", lambda: ["settings", "set", "max-sessions", "17"], None,
         lambda: str(setting(demo, "max-sessions")) == "17",
         lambda: re.search(r"^max-sessions\s+17$", listed(demo, "settings", "show"), re.M) is not None),
        ("an object store made", lambda: ["settings", "set", "object-store.made.region", "eu-west-1"], None,
         lambda: setting(demo, "object-store.made.region") == "eu-west-1",
         lambda: re.search(r"^object-store\.made\.region\s+eu-west-1$", listed(demo, "settings", "show"), re.M)
         is not None),
        ("share revoke", lambda: ["share", "revoke", found["share"]["id"]], None,
         lambda: Stranger(demo.web_port, found["share"]["token"]).run("GET", "/api/files")[0] == 404
         and not in_list(demo, "shares", "id", found["share"]["id"]),
         lambda: found["share"]["id"] not in listed(demo, "share", "list")),
        ("admin add", lambda: ["admin", "add", "bob", "--password-stdin"], BOB + "\n",
         lambda: console_login(demo, "bob", BOB) == 200,
         lambda: "bob" in listed(demo, "admin", "list")),
        ("admin password", lambda: ["admin", "password", "bob", "--password-stdin"], "bob-new-pw\n",
         lambda: console_login(demo, "bob", "bob-new-pw") == 200 and console_login(demo, "bob", BOB) != 200,
         lambda: "bob" in listed(demo, "admin", "list")),
        ("admin totp", lambda: ["admin", "totp", "bob"], None,
         lambda: console_login(demo, "bob", "bob-new-pw") != 200,
         lambda: re.search(r"^bob\s.*\sTOTP$", listed(demo, "admin", "list"), re.M) is not None),
        ("admin totp --off", lambda: ["admin", "totp", "bob", "--off"], None,
         lambda: console_login(demo, "bob", "bob-new-pw") == 200,
         lambda: re.search(r"^bob\s.*\snone$", listed(demo, "admin", "list"), re.M) is not None),
        ("admin remove", lambda: ["admin", "remove", "bob"], None,
         lambda: console_login(demo, "bob", "bob-new-pw") != 200,
         lambda: "bob" not in listed(demo, "admin", "list")),
    )


def check_edit_table(results, demo):
    found = {"share": share_of_hello(demo)}
    for what, words, stdin, seen, filed in table(demo, found):
        status, out, err = admin(demo, *words(), stdin=stdin)
        results.check("%s: done against the running demo (%s%s)" % (what, out.strip(), err.strip()),
                      status == 0 and "reload" not in out + err and "next start" not in out + err)
        results.check("%s: the running server has it at once" % what, seen())
        results.check("%s: the files hold the same" % what, filed())
    results.equal("no edit reloaded the server", demo.log_count(RELOADED), 0)


def files_of(demo):
    """Every file of cnf and dat (the API's socket aside), with its bytes."""
    held = {}
    for folder in ("cnf", "dat"):
        for name in sorted(os.listdir(os.path.join(demo.data, folder))):
            path = os.path.join(demo.data, folder, name)
            if os.path.isfile(path) and not name.endswith((".sock", ".lock", ".run")):
                with open(path, "rb") as f:
                    held[folder + "/" + name] = f.read()
    return held


def check_out_of_reach(results, demo, mode):
    """The API's socket moved away while the server runs: the command
    cannot hand it an edit. A server of the window's program changes
    nothing then; a service takes the files' edit at a reload."""
    socket_path = os.path.join(demo.data, "dat", "orva-ftpd-api.sock")
    away = socket_path + ".away"
    reloads = demo.log_count(RELOADED)
    os.rename(socket_path, away)
    try:
        if mode == "service":
            status, out, err = admin(demo, "group", "add", "unheard")
            results.check("with the API out of reach a service's files are edited and it reloads (%s)" % err.strip(),
                          status == 0 and "group unheard added" in out and "was told to reload" in out, out)
            s.wait_log(demo, RELOADED, reloads + 1)
        else:
            before = files_of(demo)
            for words, stdin in ((["group", "add", "unheard"], None),
                                 (["account", "add", "unheard", "--dir", "/", "--password-stdin"], "pw-unheard\n"),
                                 (["settings", "set", "max-sessions", "9"], None),
                                 (["api-token"], None)):
                status, out, err = admin(demo, *words, stdin=stdin)
                results.check("%s with the API out of reach: status 1, saying why (%s)"
                              % (" ".join(words), err.strip()),
                              status == 1 and "does not answer" in err and "nothing was changed" in err, out)
                results.check("%s: nothing changed" % " ".join(words), files_of(demo) == before)
    finally:
        os.rename(away, socket_path)
    results.equal("the server answers again once its socket is back", api(demo, "/status")[0], 200)
    if mode == "service":
        results.equal("the service has the group from its reload", api(demo, "/groups/unheard")[0], 200)
    else:
        status, out, err = admin(demo, "api-token")
        results.check("an edit the API takes no route for is refused while it answers, saying so (%s)" % err.strip(),
                      status == 1 and "takes no such edit" in err and "nothing was changed" in err, out)


def totp_code(secret, at):
    """The code of the key at the time, by oathtool where it is installed."""
    if shutil.which("oathtool"):
        made = subprocess.run(["oathtool", "--totp", "-b", "--now", time.strftime("%Y-%m-%d %H:%M:%S UTC",
                                                                                    time.gmtime(at)), secret],
                              capture_output=True, text=True, timeout=s.WAIT)
        if made.returncode == 0:
            return made.stdout.strip()
    return s.totp(secret, at)


class Server:
    """The demo's OrvaFtpServer, started from its bin folder as scripts/run
    starts it (headless on a machine without a display, with its settings
    window on one), or as a service (OrvaFtpServer --service under a notify
    socket, as systemd starts it)."""

    def __init__(self, demo, mode):
        self.demo = demo
        self.mode = mode
        self.process = None
        self.app = None
        self.xserver = None
        self.notify = None
        if mode == "window":
            import desktop
            self.xserver = desktop.XServer()
        if mode == "service":
            self.notify = s.NotifySocket(demo.base)

    def start(self):
        bin_folder = os.path.join(self.demo.program, "bin")
        program = os.path.join(bin_folder, "OrvaFtpServer")
        listening = self.demo.log_count(2000062)
        if self.mode == "window":
            import desktop
            self.app = desktop.Program(self.xserver, [program], cwd=bin_folder, env=self.demo.env)
            self.process = self.app.process
        elif self.mode == "service":
            env = dict(self.demo.env, NOTIFY_SOCKET=self.notify.path, DISPLAY=":93")
            env.pop("ORVA_HEADLESS", None)
            self.process = subprocess.Popen([program, "--service"], cwd=bin_folder, env=env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            self.notify.wait_for_start(self.process.pid)
        else:
            self.process = subprocess.Popen([program], cwd=bin_folder, env=dict(self.demo.env, ORVA_HEADLESS="1"),
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
        wait_for("FTP server", lambda: accepts(self.demo.port))
        # The admin API and the web console, each its record when it listens.
        s.wait_log(self.demo, 2000062, listening + 2)

    def stop(self):
        """Ctrl-C's stop (a service's: systemctl stop's), its records
        written back: whether it ended as such a stop ends."""
        self.process.send_signal(signal.SIGTERM if self.mode == "service" else signal.SIGINT)
        code = self.process.wait(s.WAIT)
        if self.app is not None:
            self.app.stop()
            self.app = None
        return code == (0 if self.mode == "service" else 1)

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        if self.app is not None:
            self.app.stop()
        if self.xserver is not None:
            self.xserver.stop()
        if self.notify is not None:
            self.notify.close()


def enrolled(results, demo, name):
    """The account's new second factor: its key."""
    status, out, err = admin(demo, "account", "change", name, "--totp-enroll")
    secret = re.search(r"secret=([A-Z2-7]+)", out)
    results.check("%s gets a second factor (%s)" % (name, err.strip()), status == 0 and secret is not None, out)
    return secret.group(1)


def check_code_after_restart(results, demo, server):
    secret = enrolled(results, demo, "demo")
    status, _, err = admin(demo, "account", "add", "tina", "--dir", "/", "--password-stdin", stdin=TINA + "\n")
    results.equal("a second account (%s)" % err.strip(), status, 0)
    tina = enrolled(results, demo, "tina")
    # The next step's code, which the clock lets through for a minute at
    # least: a restart slower than that on a loaded machine is tried again.
    for _ in range(3):
        step = int(time.time() // 30) + 1
        code = totp_code(secret, step * 30)
        results.equal("the password and a code log in", ftps_login(demo, "demo", demo.password + ":" + code), "230")
        results.check("the server stops", server.stop())
        server.start()
        refused = ftps_login(demo, "demo", demo.password + ":" + code)
        if int(time.time() // 30) <= step + 1:
            results.check("the same code is refused after the restart (%s)" % refused, refused != "230")
            results.equal("another account's code of the same step logs in",
                          ftps_login(demo, "tina", TINA + ":" + totp_code(tina, step * 30)), "230")
            return
    results.check("a restart within the code's minute", False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dev", required=True, help="path of ZebInstallerDev")
    parser.add_argument("--medium", required=True, help="the distribution medium's folder")
    parser.add_argument("--mode", choices=("headless", "window", "service"), default="headless")
    options = parser.parse_args()
    results = h.Results("product_demo_edits_" + options.mode)
    demo = Demo(options)
    server = None
    try:
        server = Server(demo, options.mode)
        demo.install()
        # The web client's port, free as scripts/run takes one.
        demo.web_port = h.free_port()
        demo.admin("settings", "set", "web-port", str(demo.web_port))
        server.start()
        results.equal("the server runs in its mode", api(demo, "/status")[1].get("mode"), options.mode)
        results.run("a group's quota", check_group_quota, results, demo)
        results.run("every edit command", check_edit_table, results, demo)
        results.run("the API out of reach", check_out_of_reach, results, demo, options.mode)
        results.run("a code after a restart", check_code_after_restart, results, demo, server)
        results.check("the server stops and writes its records back", server.stop())
        beside = [n for folder in ("cnf", "dat") for n in os.listdir(os.path.join(demo.data, folder))
                  if re.search(r"\.(xml|txt)\.20", n)]
        results.equal("nothing was written beside the files", beside, [])
    finally:
        if server is not None:
            server.kill()
        demo.cleanup()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
