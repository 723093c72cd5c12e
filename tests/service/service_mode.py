"""OrvaFtpServer --service as systemd runs it: from an installed tree,
with a display named that is not there, a notify socket listening as
systemd's does (READY=1 once it listens, RELOADING=1 and READY=1 around a
reload, STOPPING=1 at the stop), every log record on standard error in
UTF-8 with its priority, level and number. An account the admin command
adds logs in at once, without a reload (the command hands the edit to the
service's admin API); SIGHUP reloads while a live session keeps going and
leaves everything as it was when a file does not read; values
out of their range in a file edited by hand are taken as their defaults,
each with its record, and a changed setting that waits for the next start
is logged; SIGTERM stops it and writes the data files back. The start-up's
own records reach the journal too (a temporary file a kill left, removed);
a start-up that stops says why on one line with the journal's priority,
and in the log file once the log runs. A reload that changes an account's
password or disables it refuses the old password at once, though logins
skip the hash for a password checked lately; so does an edit of the admin
command, without a reload."""

import ftplib
import io
import os
import signal
import subprocess

import serviceharness as s
from serviceharness import h

ALICE = "alice-pw"
BOB = "bob-pw-2"


def check_start(results, tree, notify, service):
    ready = notify.wait_for("READY=1")
    results.check("READY=1 says the port", "STATUS=listening on port %d" % tree.port in ready, ready)
    text = service.read_stderr("C2000018".encode()).decode("utf-8")
    results.check("the journal has the start in UTF-8 with priority, level and number",
                  "<6>INFO  C2000018" in text and "サーバを起動しました。 ポート=[%d]" % tree.port in text, text)
    results.check("the journal says it runs as a service", "C2000041" in text, text)
    codes = [r.code for r in tree.log_records()]
    h.check_sequence(results, "the Shift_JIS log file has the same records", codes, [2000041, 2000018])
    results.check("the start-up's records reach the journal too",
                  "<4>WARN  C3000019" in text and ".account.xml.tmp31-4" in text, text)
    h.check_sequence(results, "before the service's first", codes, [3000019, 2000041])


def check_reload_account(results, tree, notify, service):
    live = h.login(tree.port, "alice", ALICE)
    live.storbinary("STOR before.txt", io.BytesIO(b"before"))
    status, out, err = s.admin(tree, "account", "add", "bob", "--dir", "/bob", "--password-stdin",
                               password=BOB + "\n")
    results.equal("the admin command adds bob (%s%s)" % (out, err), status, 0)
    results.check("it says what it did, and no reload", "account bob added" in out and "reload" not in out, out)
    bob = h.login(tree.port, "bob", BOB)
    results.equal("bob logs in at once", bob.pwd(), "/")
    bob.quit()
    results.equal("no reload ran for it", s.log_count(tree, 2000040), 0)
    service.signal(signal.SIGHUP)
    notify.wait_for("RELOADING=1")
    notify.wait_for("READY=1")
    s.wait_log(tree, 2000040, 1)
    bob = h.login(tree.port, "bob", BOB)
    results.equal("bob logs in after a reload too", bob.pwd(), "/")
    bob.quit()
    # The session that was there before the reload goes on.
    live.storbinary("STOR after.txt", io.BytesIO(b"after"))
    results.equal("the live session keeps working", sorted(n for n in live.nlst() if not n.startswith(".")), ["after.txt", "before.txt"])
    live.quit()


def check_reload_broken(results, tree, notify, service):
    with open(tree.account_path, "rb") as f:
        good = f.read()
    with open(tree.account_path, "wb") as f:
        f.write(b"<accounts><account>")
    service.signal(signal.SIGHUP)
    notify.wait_for("RELOADING=1")
    notify.wait_for("READY=1")
    s.wait_log(tree, 3000040, 1)
    results.equal("a broken file is not taken", s.log_count(tree, 2000040), 1)
    text = service.read_stderr(b"C3000040").decode("utf-8")
    results.check("the journal warns about it", "<4>WARN  C3000040" in text and "account.xml" in text, text)
    for name, password in (("alice", ALICE), ("bob", BOB)):
        ftp = h.login(tree.port, name, password)
        results.equal("%s still logs in with the old accounts" % name, ftp.pwd(), "/")
        ftp.quit()
    with open(tree.account_path, "wb") as f:
        f.write(good)


def check_reload_log_settings(results, tree, notify, service):
    """The log's settings changed by the admin command are the service's
    at once and in log.xml, so the write-back at the stop keeps them."""
    reloads = s.log_count(tree, 2000040)
    status, out, err = s.admin(tree, "settings", "set", "records-per-second", "77")
    results.equal("the admin command sets the records a second (%s%s)" % (out, err), status, 0)
    settings = h.parse_xml(os.path.join(tree.data, "cnf", "log.xml")).find("log")
    results.equal("log.xml holds it at once", settings.findtext("recordsPerSecond"), "77")
    results.equal("with no reload", s.log_count(tree, 2000040), reloads)


def check_reload_out_of_range(results, tree, notify, service):
    with open(tree.network_path, "wb") as f:
        f.write(b"<application><network><serverLimit>-1</serverLimit><passivePortFirst>60000</passivePortFirst>"
                b"<passivePortLast>50000</passivePortLast><downloadLimit>64</downloadLimit></network></application>")
    with open(tree.tls_path, "wb") as f:
        f.write(b"<application><tls><enabled>FALSE</enabled>"
                b"<tls12CipherList>ECDHE-ECDSA-AES128-GCM-SHA256</tls12CipherList></tls></application>")
    reloads = s.log_count(tree, 2000040)
    service.signal(signal.SIGHUP)
    notify.wait_for("RELOADING=1")
    notify.wait_for("READY=1")
    s.wait_log(tree, 2000040, reloads + 1)
    s.wait_log(tree, 3000042, 3)
    corrected = [r.message for r in tree.log_records() if r.code == 3000042]
    for element, value in (("serverLimit", "-1"), ("passivePortFirst", "60000"), ("passivePortLast", "50000")):
        results.check("the reload records %s=%s as out of its range" % (element, value),
                      any("network.xml" in m and "設定=[%s] 値=[%s]" % (element, value) in m for m in corrected),
                      corrected)
    results.equal("a TLS setting changed while TLS is off waits for no restart", s.log_count(tree, 3000041), 0)
    ftp = h.login(tree.port, "alice", ALICE)
    _, port = ftp.makepasv()
    results.check("passive mode uses the default range (%d)" % port, 49152 <= port <= 65534)
    ftp.quit()


def check_reload_changed_accounts(results, tree, notify, service):
    """Logins that skipped the hash with a password checked lately stop
    doing so once an edit brings the account's new password or its
    disabling: the old password is refused at once, with no reload."""
    reloads = s.log_count(tree, 2000040)

    def changed(*words, password=None):
        status, out, err = s.admin(tree, "account", *words, password=password)
        results.equal("the admin command: account %s (%s%s)" % (" ".join(words), out, err), status, 0)
        results.equal("with no reload", s.log_count(tree, 2000040), reloads)

    def code(name, password):
        return login_code(tree, name, password)

    for name, password in (("alice", ALICE), ("bob", BOB)):
        results.equal("%s logs in (twice)" % name, [code(name, password), code(name, password)], ["230", "230"])
    changed("password", "alice", "--password-stdin", password="alice-new\n")
    results.equal("alice's old password is refused at once", code("alice", ALICE), "530")
    results.equal("her new one logs in", code("alice", "alice-new"), "230")
    changed("disable", "bob")
    results.equal("bob, disabled, is refused with his password", code("bob", BOB), "530")
    changed("enable", "bob")
    results.equal("enabled again, he logs in", code("bob", BOB), "230")


def login_code(tree, name, password):
    ftp = ftplib.FTP(encoding="cp932")
    ftp.connect(h.HOST, tree.port, timeout=h.IO_TIMEOUT)
    code = h.login_code(ftp, name, password)
    if code == "230":
        ftp.quit()
    return code


def check_stop(results, tree, notify, service):
    code = service.stop()
    results.equal("SIGTERM stops the service cleanly", code, 0)
    notify.wait_for("STOPPING=1")
    h.check_rewritten(results, tree)
    names = [a["name"] for a in h.records_of(tree.account_path, "account")[1]]
    results.equal("the accounts written back hold bob", names, ["alice", "bob"])
    results.check("the stop is logged", s.log_count(tree, 2000019) == 1)
    network = tree.network_values()
    results.equal("network.xml is written back with the defaults in place of the values out of range",
                  [network[name] for name in ("serverLimit", "passivePortFirst", "passivePortLast", "downloadLimit")],
                  ["0", "49152", "65534", "64"])
    settings = h.parse_xml(os.path.join(tree.data, "cnf", "log.xml")).find("log")
    results.equal("the write-back keeps the log settings the reload took", settings.findtext("recordsPerSecond"), "77")


def run_once(tree):
    """OrvaFtpServer --service on the tree, to its end: (status, standard
    error as text)."""
    env = dict(os.environ)
    env.pop("ORVA_HEADLESS", None)
    env.pop("NOTIFY_SOCKET", None)
    done = subprocess.run([tree.service_program, "--service"], cwd=os.path.join(tree.program, "bin"), env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          timeout=s.WAIT)
    return done.returncode, done.stderr.decode("utf-8", errors="replace")


def check_fatal_start(results, options):
    """A settings file that does not read stops the start: one line on
    standard error with priority 3, the box's text on it, and the record in
    the log file; without initial.xml, before the log, one such line too."""
    tree = h.Tree(options, [])
    try:
        s.install_programs(tree, options)
        tree.write_config()
        with open(tree.config_path, "wb") as f:
            f.write(b"<application><config>")
        status, err = run_once(tree)
        results.equal("a broken config.xml stops the start", status, 1)
        lines = [line for line in err.split("\n") if "C4000008" in line]
        results.check("the journal gets one line at priority 3 with the reason",
                      len(lines) == 1 and lines[0].startswith("<3>ERROR C4000008")
                      and "構成ファイルを読み込めません。 path=[" in lines[0] and "\r" not in lines[0], err)
        results.check("no box is said", "[message box]" not in err, err)
        fatal = [r.message for r in tree.log_records() if r.code == 4000008]
        results.check("the log file has it", len(fatal) == 1 and "config.xml" in fatal[0], fatal)
        security = [r.code for r in tree.log_records(tree.security_log_path)]
        results.check("and the security log", 4000008 in security, security)

        os.remove(os.path.join(tree.program, "cnf", "initial.xml"))
        status, err = run_once(tree)
        results.equal("a missing initial.xml stops the start", status, 1)
        results.check("one line at priority 3 before the log runs",
                      err.count("\n") == 1 and err.startswith("<3>OrvaFtpServer: 構成ファイルが存在しません。 path=["),
                      err)
    finally:
        tree.cleanup()


def main():
    options = s.parse_arguments()
    results = h.Results("service_mode")
    tree = h.Tree(options, [h.Account("alice", ALICE, "/alice")])
    notify = None
    service = None
    try:
        for name in ("alice", "bob"):
            os.makedirs(os.path.join(tree.root, name))
        s.install_programs(tree, options)
        h.write_file(os.path.join(tree.data, "dat", ".account.xml.tmp31-4"), b"left by a kill\n")
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        results.run("start", check_start, results, tree, notify, service)
        results.run("reload an added account", check_reload_account, results, tree, notify, service)
        results.run("reload a broken file", check_reload_broken, results, tree, notify, service)
        results.run("reload the log settings", check_reload_log_settings, results, tree, notify, service)
        results.run("reload values out of range", check_reload_out_of_range, results, tree, notify, service)
        results.run("reload changed accounts", check_reload_changed_accounts, results, tree, notify, service)
        results.run("stop", check_stop, results, tree, notify, service)
    finally:
        if service is not None and service.process.poll() is None:
            service.stop()
        if notify is not None:
            notify.close()
        tree.cleanup()
    results.run("a start that stops", check_fatal_start, results, options)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
