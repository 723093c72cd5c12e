"""OrvaFtpServer --service as systemd runs it: from an installed tree,
with a display named that is not there, a notify socket listening as
systemd's does (READY=1 once it listens, RELOADING=1 and READY=1 around a
reload, STOPPING=1 at the stop), every log record on standard error in
UTF-8 with its priority, level and number. SIGHUP takes an account the
admin command added (the new account logs in while a live session keeps
going) and leaves everything as it was when a file does not read; values
out of their range in a file edited by hand are taken as their defaults,
each with its record, and a changed setting that waits for the next start
is logged; SIGTERM stops it and writes the data files back."""

import io
import os
import signal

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


def check_reload_account(results, tree, notify, service):
    live = h.login(tree.port, "alice", ALICE)
    live.storbinary("STOR before.txt", io.BytesIO(b"before"))
    status, out, err = s.admin(tree, "account", "add", "bob", "--dir", "/bob", "--password-stdin",
                               password=BOB + "\n")
    results.equal("the admin command adds bob (%s%s)" % (out, err), status, 0)
    results.check("it says it told the service", "told to reload" in out, out)
    notify.wait_for("RELOADING=1")
    notify.wait_for("READY=1")
    s.wait_log(tree, 2000040, 1)
    bob = h.login(tree.port, "bob", BOB)
    results.equal("bob logs in after the reload", bob.pwd(), "/")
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


def check_reload_out_of_range(results, tree, notify, service):
    with open(tree.network_path, "wb") as f:
        f.write(b"<application><network><serverLimit>-1</serverLimit><passivePortFirst>60000</passivePortFirst>"
                b"<passivePortLast>50000</passivePortLast><downloadLimit>64</downloadLimit></network></application>")
    with open(tree.tls_path, "wb") as f:
        f.write(b"<application><tls><enabled>FALSE</enabled>"
                b"<tls12CipherList>ECDHE-ECDSA-AES128-GCM-SHA256</tls12CipherList></tls></application>")
    service.signal(signal.SIGHUP)
    notify.wait_for("RELOADING=1")
    notify.wait_for("READY=1")
    s.wait_log(tree, 2000040, 2)
    s.wait_log(tree, 3000042, 3)
    corrected = [r.message for r in tree.log_records() if r.code == 3000042]
    for element, value in (("serverLimit", "-1"), ("passivePortFirst", "60000"), ("passivePortLast", "50000")):
        results.check("the reload records %s=%s as out of its range" % (element, value),
                      any("network.xml" in m and "設定=[%s] 値=[%s]" % (element, value) in m for m in corrected),
                      corrected)
    s.wait_log(tree, 3000041, 1)
    later = [r.message for r in tree.log_records() if r.code == 3000041]
    results.check("a TLS setting changed waits for the next start, and the log says so",
                  "ポート=[%d] 使用中のポート=[%d]" % (tree.port, tree.port) in later[-1], later)
    ftp = h.login(tree.port, "alice", ALICE)
    _, port = ftp.makepasv()
    results.check("passive mode uses the default range (%d)" % port, 49152 <= port <= 65534)
    ftp.quit()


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
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        results.run("start", check_start, results, tree, notify, service)
        results.run("reload an added account", check_reload_account, results, tree, notify, service)
        results.run("reload a broken file", check_reload_broken, results, tree, notify, service)
        results.run("reload values out of range", check_reload_out_of_range, results, tree, notify, service)
        results.run("stop", check_stop, results, tree, notify, service)
    finally:
        if service is not None and service.process.poll() is None:
            service.stop()
        if notify is not None:
            notify.close()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
