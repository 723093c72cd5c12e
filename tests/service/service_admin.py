"""orva-ftpd-admin on an installed tree: the settings table as settings
describe shows it (every key set to its default and read back, every value
out of its range refused with status 2 and the row's range, every file as it
was); a table of operations with what each must leave in the files, and of
bad inputs that must end non-zero with a message and every file as it was;
the programs' own options (--help, --version, an unknown one) and the
command's messages for a folder that is none or may not be entered; then
the same command while the server runs as a service and while it runs
with its settings window (headless): the edit is handed to the server's
admin API and is the server's at once, with no reload (the new account
logs in, the files hold it, the write-back at the stop keeps it), listing
works and bad input is still status 2 with nothing changed."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import serviceharness as s
from serviceharness import h

ALICE = "alice-pw"


def snapshot(tree):
    files = {}
    for path in (tree.config_path, tree.account_path, tree.failure_path, tree.tls_path, tree.network_path,
                 log_settings_path(tree), os.path.join(tree.data, "cnf", "defender.xml"),
                 os.path.join(tree.data, "dat", "ban.txt")):
        if os.path.exists(path):
            with open(path, "rb") as f:
                files[path] = f.read()
    # A refusal makes no file either (an object store's among them).
    files["cnf"] = sorted(os.listdir(os.path.join(tree.data, "cnf")))
    return files


def log_settings_path(tree):
    return os.path.join(tree.data, "cnf", "log.xml")


def log_values(tree):
    """The settings log.xml holds: {name: text}."""
    return {child.tag: (child.text or "") for child in h.parse_xml(log_settings_path(tree)).find("log")}


def accounts(tree):
    return {a["name"]: a for a in h.records_of(tree.account_path, "account")[1]}


def rules(tree):
    return h.records_of(tree.failure_path, "failure")[1]


# (words, standard input, expected status, check of the files or None)
OPERATIONS = [
    (["account", "add", "bob", "--dir", "/bob", "--password-stdin"], "bob-pw\n", 0,
     lambda t: accounts(t)["bob"]["userDir"] == "/bob" and accounts(t)["bob"]["status"] == "1"),
    (["account", "add", "carl", "--dir", "/${user}", "--login-dir", "/in", "--disabled",
      "--password-stdin"], "carl-pw\n", 0,
     lambda t: accounts(t)["carl"]["status"] == "0" and accounts(t)["carl"]["loginDir"] == "/in"),
    (["account", "add", "anonymous", "--dir", "/pub"], None, 0, lambda t: "anonymous" in accounts(t)),
    (["account", "enable", "carl"], None, 0, lambda t: accounts(t)["carl"]["status"] == "1"),
    (["account", "disable", "bob"], None, 0, lambda t: accounts(t)["bob"]["status"] == "0"),
    (["account", "change", "carl", "--name", "carol", "--dir", "/carol"], None, 0,
     lambda t: "carl" not in accounts(t) and accounts(t)["carol"]["userDir"] == "/carol"),
    (["account", "remove", "carol"], None, 0, lambda t: "carol" not in accounts(t)),
    (["account", "password", "alice", "--password-stdin"], "alice-new\n", 0, None),
    (["rule", "add", "busy", "login", "--code", "421", "--message", "混雑しています"], None, 0,
     lambda t: rules(t)[-1]["name"] == "busy" and rules(t)[-1]["code"] == "421"
     and rules(t)[-1]["message"] == "混雑しています"),
    (["rule", "add", "silent", "other", "--no-reply", "--method", "SITE", "--address", "127.0.0.1"], None, 0,
     lambda t: rules(t)[-1]["responseType"] == "1" and rules(t)[-1]["method"] == "SITE"),
    (["rule", "disable", "1"], None, 0, lambda t: rules(t)[0]["isEnable"] == "FALSE"),
    (["rule", "remove", "2"], None, 0, lambda t: [r["name"] for r in rules(t)] == ["busy"]),
    (["settings", "set", "max-sessions", "7", "control-timeout", "90", "failure-rules", "off"], None, 0,
     lambda t: [h.config_values(t.config_path)[k] for k in ("userNumber", "controlTimeout", "isFailure")]
     == ["7", "90", "FALSE"]),
    (["settings", "set", "tls", "on", "tls-require-login", "on"], None, 0,
     lambda t: "<enabled>TRUE</enabled>" in open(t.tls_path, encoding="cp932").read()),
    (["settings", "set", "utf8-names", "off", "passive-port-first", "50000", "passive-port-last", "50000",
      "passive-address", "203.0.113.7", "download-limit", "512", "upload-limit", "0", "server-limit", "4194303",
      "implicit-tls", "on", "implicit-tls-port", "9990"], None, 0,
     lambda t: t.network_values() == NETWORK),
    # An empty address: the connection's own again; the rest is kept.
    (["settings", "set", "passive-address", ""], None, 0,
     lambda t: t.network_values() == dict(NETWORK, passiveAddress="")),
    (["settings", "set", "log-file-size", "1048576", "log-files", "3",
      "security-log-file-size", "2097152", "security-log-files", "20", "records-per-second", "200",
      "verified-passwords", "50", "verified-password-seconds", "60"], None, 0,
     lambda t: log_values(t) == LOG),
    (["settings", "set", "defender-allow", "192.0.2.0/24,2001:db8::/32", "per-address-limit", "4",
      "defender-ban-times", "60, 600", "account-lock-failures", "8"], None, 0,
     lambda t: defender_values(t) == DEFENDER),
    # Bans: an address and a prefix added, one lifted by a client's address
    # inside its prefix, the rest cleared.
    (["ban", "add", "203.0.113.9", "--time", "600"], None, 0,
     lambda t: [b[0] for b in bans(t)] == ["203.0.113.9"] and bans(t)[0][2] - bans(t)[0][1] == 600),
    (["ban", "add", "2001:db8:1:2::/64"], None, 0,
     lambda t: [b[0] for b in bans(t)] == ["203.0.113.9", "2001:db8:1:2::/64"] and bans(t)[1][2] - bans(t)[1][1] == 60),
    (["ban", "remove", "2001:db8:1:2::77"], None, 0, lambda t: [b[0] for b in bans(t)] == ["203.0.113.9"]),
    (["ban", "clear"], None, 0, lambda t: bans(t) == []),
]

# What defender.xml holds after the settings set above.
DEFENDER = {"allowList": "192.0.2.0/24, 2001:db8::/32", "perAddressLimit": "4", "banTimes": "60, 600",
            "accountFailures": "8"}


def defender_values(tree):
    """The settings defender.xml holds that the table sets: {name: text}."""
    group = h.parse_xml(os.path.join(tree.data, "cnf", "defender.xml")).find("defender")
    return {child.tag: (child.text or "") for child in group if child.tag in DEFENDER}


def bans(tree):
    """dat/ban.txt as (address, since, until) rows."""
    path = os.path.join(tree.data, "dat", "ban.txt")
    if not os.path.exists(path):
        return []
    with open(path, encoding="cp932") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if not line.startswith("#")]
    return [(row[0], int(row[1]), int(row[2])) for row in rows]

# What log.xml holds after the settings set above.
# The level is the one the older level file names (the distribution's INFO),
# written with the rest.
LOG = {"maxFileSize": "1048576", "maxBackupIndex": "3", "securityMaxFileSize": "2097152",
       "securityMaxBackupIndex": "20", "recordsPerSecond": "200", "verifiedPasswords": "50",
       "verifiedPasswordSeconds": "60", "level": "INFO", "transferLogFormat": "off", "logEncoding": "shift_jis",
       "transferLogFileSize": "10485760", "transferLogFiles": "10", "hookQueueBound": "10000"}

# What network.xml holds after the settings set above.
NETWORK = {"utf8Names": "FALSE", "passivePortFirst": "50000", "passivePortLast": "50000",
           "passiveAddress": "203.0.113.7", "downloadLimit": "512", "uploadLimit": "0", "serverLimit": "4194303",
           "implicitTlsEnabled": "TRUE", "implicitTlsPort": "9990", "listenAddress": "", "proxyTrusted": "",
           "proxyRequired": "TRUE", "drainSeconds": "30", "drainIdleSeconds": "5", "proxyHeaderSeconds": "5",
           "nodeName": "",
           # The admin API's TCP listener and the web console, off.
           "apiTcpEnabled": "FALSE", "apiTcpAddress": "", "apiTcpPort": "8321", "apiTokenHash": "",
           "consoleEnabled": "FALSE", "consoleAddress": "", "consolePort": "8443"}

# (words, standard input, expected status, a text the message must hold)
REFUSALS = [
    (["account", "add", "bob", "--dir", "/x", "--password-stdin"], "pw\n", 2, "exists already"),
    (["account", "add", "dave", "--password-stdin"], "pw\n", 2, "--dir"),
    (["account", "add", "da ve", "--dir", "/d", "--password-stdin"], "pw\n", 2, "blank"),
    (["account", "add", "dave", "--dir", "/../etc", "--password-stdin"], "pw\n", 2, "FTP root"),
    (["account", "add", "dave", "--dir", "C:\\etc", "--password-stdin"], "pw\n", 2, "no drive"),
    (["account", "add", "dave", "--dir", "/d", "--password-stdin"], "\n", 2, "empty"),
    (["account", "add", "dave", "--dir", "/d"], None, 2, "no terminal"),
    (["account", "add", "dave", "--dir", "/d", "--password", "pw"], None, 2, "unknown option"),
    (["account", "add", "d\U0001F600ve", "--dir", "/d", "--password-stdin"], "pw\n", 2, "Shift_JIS"),
    (["account", "remove", "nobody"], None, 2, "no account"),
    (["account", "change", "bob", "--name", "alice"], None, 2, "exists already"),
    (["account", "change", "bob"], None, 2, "needs"),
    (["account", "password", "nobody", "--password-stdin"], "pw\n", 2, "no account"),
    (["account", "frobnicate"], None, 2, "unknown account action"),
    (["rule", "add", "x", "login", "--code", "999"], None, 2, "reply code"),
    (["rule", "add", "x", "login", "--code", "123"], None, 2, "reply code"),
    (["rule", "add", "x", "login"], None, 2, "--no-reply"),
    (["rule", "add", "x", "other", "--code", "500"], None, 2, "--method"),
    (["rule", "add", "x", "sideways", "--code", "500"], None, 2, "kind"),
    (["rule", "remove", "99"], None, 2, "no rule"),
    (["rule", "remove", "x"], None, 2, "number"),
    (["settings", "set", "port", "70000"], None, 2, "65535"),
    (["settings", "set", "max-sessions", "5", "port", "0"], None, 2, "port"),
    (["settings", "set", "max-sessions", "5", "colour", "blue"], None, 2, "unknown setting"),
    (["settings", "set", "data-timeout"], None, 2, "usage"),
    (["settings", "set", "tls-key", "/tmp/same", "tls-certificate", "/tmp/same"], None, 2, "different"),
    (["settings", "set", "passive-port-first", "0"], None, 2, "65535"),
    (["settings", "set", "passive-port-last", "65536"], None, 2, "65535"),
    (["settings", "set", "passive-port-first", "60000", "passive-port-last", "59999"], None, 2, "not be above"),
    (["settings", "set", "passive-port-first", "50001"], None, 2, "not be above"),
    (["settings", "set", "passive-address", "ftp.example.com"], None, 2, "IPv4"),
    (["settings", "set", "passive-address", "::1"], None, 2, "IPv4"),
    (["settings", "set", "passive-address", "256.1.1.1"], None, 2, "IPv4"),
    (["settings", "set", "download-limit", "4194304"], None, 2, "4194303"),
    (["settings", "set", "server-limit", "-1"], None, 2, "0 to 4194303"),
    (["settings", "set", "upload-limit", "fast"], None, 2, "number"),
    (["settings", "set", "utf8-names", "maybe"], None, 2, "utf8-names"),
    (["settings", "set", "implicit-tls-port", "0"], None, 2, "65535"),
    (["settings", "set", "implicit-tls-port", "PORT"], None, 2, "server's port"),
    (["settings", "set", "max-sessions", "6", "port", "9990"], None, 2, "server's port"),
    (["settings", "set", "records-per-second", "100001"], None, 2, "0 to 100000"),
    (["settings", "set", "security-log-file-size", "1000"], None, 2, "65536"),
    (["settings", "set", "security-log-files", "0"], None, 2, "999"),
    (["settings", "set", "log-files", "many"], None, 2, "number"),
    (["ban", "add", "example.com"], None, 2, "not an address"),
    (["ban", "add", "192.0.2.0/33"], None, 2, "not an address"),
    (["ban", "add", "192.0.2.1", "--time", "0"], None, 2, "ban's time"),
    (["ban", "remove", "198.51.100.1"], None, 2, "no ban"),
    (["ban", "frobnicate"], None, 2, "unknown ban action"),
    (["settings", "set", "defender-allow", "192.0.2.1/8"], None, 2, "allow list"),
    (["settings", "set", "defender-ban-times", "60, soon"], None, 2, "ban times"),
    # A store not made yet is not made by a value refused, its first or not.
    (["settings", "set", "object-store.fresh.verify-tls", "banana"], None, 2, "TLS verification must be on or off"),
    (["settings", "set", "object-store.fresh.region", "eu-west-1", "object-store.fresh.endpoint", "ftp://x"], None, 2,
     "endpoint must be an http:// or https:// URL"),
    (["fingerprint"], None, 1, "certificate"),
    (["launch"], None, 2, "unknown command"),
    ([], None, 2, "no command"),
]


def described(tree, data=None):
    """settings describe as rows of [key, value, default, range, effect,
    what], cut where the header's columns begin."""
    words = (["--data-dir", data] if data else []) + ["settings", "describe"]
    status, out, err = s.admin(tree, *words)
    if status != 0:
        raise RuntimeError("settings describe ends %d: %s" % (status, err))
    lines = out.splitlines()
    starts = [lines[0].index(name) for name in ("KEY", "VALUE", "DEFAULT", "RANGE", "TAKES EFFECT", "WHAT IT IS")]
    return [[line[a:b].strip() for a, b in zip(starts, starts[1:] + [None])] for line in lines[1:]]


def folder_snapshot(folder):
    files = {}
    for place, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(place, name), "rb") as f:
                files[os.path.join(place, name)] = f.read()
    return files


# What a row refuses, by the range describe gives it: (word, a text of the
# message). Numbers are refused one past either end.
TEXT_REFUSALS = {'an IPv4 address or ""': ("ftp.example.com", "IPv4"),
                 "an absolute folder, not /": ("/", "root"),
                 "an absolute path": ("", "empty"),
                 "seconds 1-31536000, one per repeat": ("0", "ban times"),
                 "IPv4 or IPv6 addresses and prefixes (192.0.2.0/24)": ("host.example", "allow list"),
                 'letters, digits and . _ - @ : [ ] * (at most 100), or ""': ("two words", "node name")}


def refusals_of(key, value_range):
    if value_range == "on|off":
        return [("maybe", key + " must be on or off")]
    bounds = re.match(r"(-?\d+)-(\d+)", value_range)
    if bounds:
        low, high = int(bounds.group(1)), int(bounds.group(2))
        return [(str(low - 1), "%d to %d" % (low, high)), (str(high + 1), "%d to %d" % (low, high))]
    return [TEXT_REFUSALS[value_range]] if value_range in TEXT_REFUSALS else []


def check_table(results, tree):
    """Every row settings describe lists, on a copy of the data folder: its
    default set and read back, and values out of its range refused."""
    data = os.path.join(tree.base, "table-data")
    shutil.copytree(tree.data, data)
    rows = described(tree, data)
    status, out, _ = s.admin(tree, "--data-dir", data, "settings", "show")
    results.equal("describe lists the keys show lists, in its order, with its values",
                  [row[:2] for row in rows], [[line.split(" ")[0], line[len(line.split(" ")[0]):].strip()] for line in out.splitlines()])
    results.check("every row says when it takes effect and what it is",
                  all(row[4] in ("at once", "next session", "next transfer", "next start") and row[5]
                      for row in rows), rows)
    # A default that is one word is what a set of it reads back.
    defaults = [(row[0], row[2]) for row in rows if row[2] and " " not in row[2]]
    words = [word for pair in defaults for word in (pair[0], "" if pair[1] == '""' else pair[1])]
    status, _, err = s.admin(tree, "--data-dir", data, "settings", "set", *words)
    results.equal("every key set to its default (%s)" % err.strip(), status, 0)
    read = {row[0]: row[1] for row in described(tree, data)}
    results.equal("... reads back as its default", [read[key] for key, _ in defaults],
                  ["" if default == '""' else default for _, default in defaults])
    tried = 0
    for key, _, _, value_range, _, _ in rows:
        for word, text in refusals_of(key, value_range):
            tried += 1
            before = folder_snapshot(data)
            status, _, err = s.admin(tree, "--data-dir", data, "settings", "set", key, word)
            results.check("%s %r is refused with status 2 naming its range (%s)" % (key, word, err.strip()),
                          status == 2 and err.startswith("orva-ftpd-admin: ") and text in err)
            results.check("%s %r leaves every file as it was" % (key, word), folder_snapshot(data) == before)
    results.check("a refusal was tried for the keys' ranges (%d)" % tried, tried > len(rows))
    shutil.rmtree(data)


def check_command_line(results, tree):
    """The programs' own options say what they say and start nothing; the
    command's messages name Linux paths."""
    bin_folder = os.path.dirname(tree.service_program)
    run_file = os.path.join(tree.data, "dat", "OrvaFtpServer.run")
    for words, expected, stream, text in ((["--help"], 0, 0, "usage: OrvaFtpServer [--service]"),
                                          (["--version"], 0, 0, "OrvaFtpServer 1."),
                                          (["--colour"], 2, 1, "unknown option --colour"),
                                          (["--service", "--now"], 2, 1, "unknown option --now")):
        log_before = os.path.getsize(tree.log_path) if os.path.exists(tree.log_path) else -1
        run_before = os.path.exists(run_file) and open(run_file, "rb").read()
        done = subprocess.run([tree.service_program] + words, cwd=bin_folder, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=s.WAIT,
                              env=dict(os.environ, ORVA_HEADLESS="1"))
        output = (done.stdout, done.stderr)[stream].decode(errors="replace")
        name = "OrvaFtpServer " + " ".join(words)
        results.check("%s ends %d and says %r (%r)" % (name, expected, text, output),
                      done.returncode == expected and text in output)
        results.check("%s starts no server" % name,
                      (os.path.getsize(tree.log_path) if os.path.exists(tree.log_path) else -1) == log_before
                      and (os.path.exists(run_file) and open(run_file, "rb").read()) == run_before)
    status, out, _ = s.admin(tree, "--version")
    results.check("orva-ftpd-admin --version says its version", status == 0 and out.startswith("orva-ftpd-admin 1."),
                  out)
    missing = os.path.join(tree.base, "no-such-data")
    status, _, err = s.admin(tree, "--data-dir", missing, "account", "list")
    results.check("a folder that is no data folder is named as Linux names it (%s)" % err.strip(),
                  status == 1 and missing in err and "C:" not in err)
    # A data folder this user may not enter: as root, the command runs as
    # nobody (from a folder nobody may enter) on a folder only root enters.
    closed = tempfile.mkdtemp(prefix="orva-closed-")
    try:
        os.chmod(closed, 0o755)
        program = shutil.copy2(tree.admin_program, closed)
        data = os.path.join(closed, "data")
        shutil.copytree(tree.data, data)
        os.chmod(data, 0o700 if os.geteuid() == 0 else 0)
        done = subprocess.run([program, "--data-dir", data, "account", "list"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=s.WAIT,
                              user=65534 if os.geteuid() == 0 else None)
        err = done.stderr.decode(errors="replace")
        results.check("a folder it may not enter is 'permission denied' (%s)" % err.strip(),
                      done.returncode == 1 and "permission denied" in err and "not a data folder" not in err)
    finally:
        os.chmod(os.path.join(closed, "data"), 0o700)
        shutil.rmtree(closed)


def check_operations(results, tree):
    for words, stdin, expected, check in OPERATIONS:
        status, out, err = s.admin(tree, *words, password=stdin)
        name = " ".join(words)
        results.equal("%s ends %d (%s)" % (name, expected, err.strip()), status, expected)
        if check is not None:
            results.check("%s leaves the files as it says" % name, check(tree))
    status, out, _ = s.admin(tree, "account", "list")
    results.check("account list shows them", status == 0 and "alice" in out and "bob" in out
                  and "disabled" in out and "anonymous" in out, out)
    status, out, _ = s.admin(tree, "rule", "list")
    results.check("rule list shows them", status == 0 and "busy" in out and "421" in out, out)
    status, out, _ = s.admin(tree, "settings", "show")
    results.check("settings show shows them", status == 0 and "max-sessions       7" in out
                  and "tls                on" in out and tree.root in out, out)
    shown = {(line.split() or [""])[0]: line[len((line.split() or [""])[0]):] for line in out.splitlines()}
    results.equal("settings show shows the network settings",
                  [shown.get(key, "?").strip() for key in ("utf8-names", "passive-port-first", "passive-port-last",
                                                           "passive-address", "download-limit", "upload-limit",
                                                           "server-limit", "implicit-tls", "implicit-tls-port")],
                  ["off", "50000", "50000", "", "512", "0", "4194303", "on", "9990"])
    results.equal("settings show shows the log settings",
                  [shown.get(key, "?").strip() for key in ("log-file-size", "log-files",
                                                           "security-log-file-size", "security-log-files",
                                                           "records-per-second")],
                  ["1048576", "3", "2097152", "20", "200"])
    status, out, _ = s.admin(tree, "--help")
    results.check("--help tells every command", status == 0 and all(
        w in out for w in ("account add", "rule add", "settings set", "fingerprint", "--password-stdin",
                           "ban add")))


def check_refusals(results, tree):
    for words, stdin, expected, text in REFUSALS:
        words = [str(tree.port) if word == "PORT" else word for word in words]
        before = snapshot(tree)
        status, out, err = s.admin(tree, *words, password=stdin)
        name = " ".join(words) or "(nothing)"
        results.equal("%s is refused with %d" % (name, expected), status, expected)
        results.check("%s says why (%r)" % (name, text), text in err and err.startswith("orva-ftpd-admin: "), err)
        results.check("%s leaves every file as it was" % name, snapshot(tree) == before)
    # A file that does not read is never written over.
    with open(tree.failure_path, "rb") as f:
        good = f.read()
    with open(tree.failure_path, "wb") as f:
        f.write(b"<failures><failure")
    before = snapshot(tree)
    status, _, err = s.admin(tree, "rule", "add", "x", "login", "--code", "421")
    results.check("a broken rule file is refused, not replaced (%s)" % err.strip(),
                  status == 1 and "does not read" in err and snapshot(tree) == before)
    with open(tree.failure_path, "wb") as f:
        f.write(good)


def check_owner(results, tree):
    """Root on the service user's data folder writes files that stay that
    user's."""
    if os.geteuid() != 0:
        return
    # The service's user reaches the tree as it would in /var/lib.
    os.chmod(tree.base, 0o755)
    for folder, _, files in os.walk(tree.data):
        os.chown(folder, 65534, 65534)
        for name in files:
            os.chown(os.path.join(folder, name), 65534, 65534)
    status, _, err = s.admin(tree, "account", "add", "frank", "--dir", "/frank", "--password-stdin",
                             password="frank-pw\n")
    results.equal("root adds an account on another user's folder (%s)" % err.strip(), status, 0)
    results.equal("the file written stays that user's", os.stat(tree.account_path).st_uid, 65534)
    for folder, _, files in os.walk(tree.data):
        os.chown(folder, 0, 0)
        for name in files:
            os.chown(os.path.join(folder, name), 0, 0)


def check_with_service(results, tree):
    # The longest time-outs there are: the service counts them in
    # milliseconds without overflowing, and sessions go on as usual.
    status, _, _ = s.admin(tree, "settings", "set", "tls", "off", "tls-require-login", "off", "implicit-tls", "off",
                           "control-timeout", "2147483647", "data-timeout", "2147483647")
    results.equal("TLS and implicit FTPS are turned off again, the time-outs at their longest", status, 0)
    notify = s.NotifySocket(tree.base)
    service = s.Service(tree, notify)
    try:
        notify.wait_for("READY=1")
        status, out, err = s.admin(tree, "account", "add", "erin", "--dir", "/erin", "--password-stdin",
                                   password="erin-pw\n")
        results.check("with a service running the edit is the service's (%s)" % err,
                      status == 0 and "account erin added" in out and "reload" not in out, out)
        ftp = h.login(tree.port, "erin", "erin-pw")
        results.equal("the account added to the running service logs in at once", ftp.pwd(), "/")
        ftp.quit()
        results.check("account.xml holds it at once", "erin" in accounts(tree))
        ftp = h.login(tree.port, "alice", "alice-new")
        results.equal("the password set before the start is the one that logs in", ftp.pwd(), "/")
        ftp.quit()
        # Network settings are taken at once; the implicit port waits for
        # the next start, and the log says so as for the main port.
        implicit_port = h.free_port()
        status, out, err = s.admin(tree, "settings", "set", "download-limit", "100", "implicit-tls", "on",
                                   "implicit-tls-port", str(implicit_port))
        results.check("network settings are changed with the service running (%s)" % err,
                      status == 0 and "settings changed" in out, out)
        s.wait_log(tree, 3000041, 1)
        later = [r.message for r in tree.log_records() if r.code == 3000041]
        results.check("the implicit port's change is logged for the next start",
                      "ポート=[%d] 使用中のポート=[0]" % implicit_port in later[-1], later)
        results.equal("no edit reloaded the service", s.log_count(tree, 2000040), 0)
        before = snapshot(tree)
        status, _, _ = s.admin(tree, "settings", "set", "port", "99999")
        results.check("a bad value with the service running changes nothing",
                      status == 2 and snapshot(tree) == before)
        status, _, err = s.admin(tree, "settings", "set", "object-store.fresh.verify-tls", "banana")
        results.check("a bad value of a store not made, with the service running, makes no file (%s)" % err.strip(),
                      status == 2 and snapshot(tree) == before)
        status, out, _ = s.admin(tree, "settings", "show")
        results.check("... and no store is shown", status == 0 and "object-store.fresh" not in out)
    finally:
        results.equal("the service stops cleanly", service.stop(), 0)
        notify.close()
    results.check("the service's stop writes no file of the store refused",
                  not os.path.exists(os.path.join(tree.data, "cnf", "object-store-fresh.xml")))
    results.check("the write-back kept the admin's account", "erin" in accounts(tree))
    kept = tree.network_values()
    results.equal("... and the network settings",
                  [kept["downloadLimit"], kept["implicitTlsEnabled"], kept["implicitTlsPort"]],
                  ["100", "TRUE", str(implicit_port)])


def run_file_held(tree):
    import fcntl
    path = os.path.join(tree.data, "dat", "OrvaFtpServer.run")
    if not os.path.exists(path):
        return False
    with open(path, "rb") as f:
        try:
            fcntl.flock(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
        except OSError:
            return f.read().strip() != b""
        fcntl.flock(f, fcntl.LOCK_UN)
        return False


def check_with_window(results, tree):
    tree.write_config()
    env = dict(os.environ)
    env["ORVA_HEADLESS"] = "1"
    # A runtime folder of the tree's own: one windowed server runs per user,
    # and one of this user's running on the machine must not be taken for
    # this one (nor this one for it).
    runtime = os.path.join(tree.base, "run")
    os.makedirs(runtime, 0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime
    listening = s.log_count(tree, 2000062)
    process = subprocess.Popen([tree.service_program], cwd=os.path.join(tree.program, "bin"), env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + s.WAIT
        while not run_file_held(tree):
            if time.monotonic() > deadline or process.poll() is not None:
                raise RuntimeError("the windowed server did not claim its data folder")
            time.sleep(0.05)
        # Its admin API listens.
        s.wait_log(tree, 2000062, listening + 1)
        status, out, err = s.admin(tree, "account", "add", "gina", "--dir", "/gina", "--password-stdin",
                                   password="gina-pw\n")
        # Without a display the program runs headless; it takes the edit
        # as a service does, through its admin API.
        results.check("with the settings window's program running headless the edit is its (%s%s)" % (out, err),
                      status == 0 and "account gina added" in out and "reload" not in out)
        results.check("account.xml holds it at once", "gina" in accounts(tree))
        before = snapshot(tree)
        status, out, _ = s.admin(tree, "account", "list")
        results.check("listing still works", status == 0 and "alice" in out)
        # Bad input is bad input whoever holds the folder.
        for words, stdin in ((["settings", "set", "port", "99999"], None),
                             (["settings", "set", "colour", "blue"], None),
                             (["account", "add", "da ve", "--dir", "/d", "--password-stdin"], "pw\n"),
                             (["account", "change", "alice", "--dir", "/../x"], None),
                             (["account", "remove", "nobody"], None),
                             (["rule", "remove", "99"], None)):
            status, _, err = s.admin(tree, *words, password=stdin)
            results.check("with the window running, %s is bad input, status 2 (%s)" % (" ".join(words), err.strip()),
                          status == 2 and snapshot(tree) == before)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(s.WAIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)
    results.check("the write-back at its end kept the edit", "gina" in accounts(tree))


def main():
    options = s.parse_arguments()
    results = h.Results("service_admin")
    tree = h.Tree(options, [h.Account("alice", ALICE, "/alice")])
    try:
        for name in ("alice", "bob", "erin", "pub"):
            os.makedirs(os.path.join(tree.root, name))
        s.install_programs(tree, options)
        tree.write_config()
        results.run("the settings table", check_table, results, tree)
        results.run("the command line", check_command_line, results, tree)
        results.run("operations", check_operations, results, tree)
        results.run("refusals", check_refusals, results, tree)
        results.run("owner", check_owner, results, tree)
        results.run("with a service", check_with_service, results, tree)
        results.run("with the window", check_with_window, results, tree)
    finally:
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
