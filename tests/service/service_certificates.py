"""TLS of a running service, as an administrator meets it over SSH.

A service started with TLS off: adding an account warns that passwords
cross the network in clear and names the command that turns TLS on; that
command alone turns it on, without a reload (the service makes the
certificate that is missing and takes it as the command's edit reaches
it), after which logins need TLS and the warning is gone. A renewed certificate and key, put in place and reloaded, are what
openssl s_client sees from then on, while a session that shook hands
before the reload goes on with its own (its data connections resume it);
a pair that does not load leaves the certificate in use, with its record
in the log and the journal; turning TLS off waits for the next start."""

import hashlib
import os
import shutil
import signal
import ssl
import subprocess
import tempfile

import serviceharness as s
from serviceharness import h

ALICE = "alice-pw"


def fingerprint(der):
    return ":".join("%02X" % b for b in hashlib.sha256(der).digest())


def file_fingerprint(path):
    with open(path) as f:
        return fingerprint(ssl.PEM_cert_to_DER_cert(f.read()))


def session_fingerprint(ftp):
    """The fingerprint of the certificate a client's session shook hands with."""
    return fingerprint(ftp.sock.getpeercert(binary_form=True))


def make_pair(folder, name):
    """A new self-signed P-256 certificate and key, as a renewal brings
    them: (certificate path, key path)."""
    certificate = os.path.join(folder, name + ".crt")
    key = os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-days", "90", "-subj", "/CN=" + name, "-keyout", key, "-out", certificate],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=s.WAIT)
    return certificate, key


def put_in_place(source, target):
    """As an administrator renews: a copy beside the file, renamed over it."""
    with open(source, "rb") as f:
        data = f.read()
    with open(target + ".new", "wb") as f:
        f.write(data)
    os.chmod(target + ".new", 0o600)
    os.replace(target + ".new", target)


def reloaded(tree, notify, edit):
    """Runs edit (which makes the service reload) and waits for the reload
    as systemd sees it and for its record; the records of TLS come before
    it."""
    count = s.log_count(tree, 2000040)
    edit()
    notify.wait_for("READY=1")
    s.wait_log(tree, 2000040, count + 1)


def admin_edit(results, tree, notify, *words, password=None):
    """An edit by the admin command, which the service takes at once,
    without a reload; its standard error."""
    count = s.log_count(tree, 2000040)
    status, out, err = s.admin(tree, *words, password=password)
    results.check("%s is made and the service's at once (%s)" % (" ".join(words), err),
                  status == 0 and "reload" not in out and s.log_count(tree, 2000040) == count, out)
    return err


def check_turned_on(results, tree, notify):
    err = admin_edit(results, tree, notify, "account", "add", "bob", "--dir", "/bob", "--password-stdin",
                     password="bob-pw\n")
    results.check("with TLS off, account add warns that passwords cross in clear and names the command",
                  "passwords cross the network in clear" in err
                  and "orva-ftpd-admin settings set tls on tls-require-login on" in err, err)
    admin_edit(results, tree, notify, "settings", "set", "tls", "on", "tls-require-login", "on")
    results.equal("the edit made the missing certificate", s.log_count(tree, 2000030), 1)
    results.equal("... and took it", s.log_count(tree, 2000035), 1)
    results.equal("turning TLS on waits for no restart", s.log_count(tree, 3000041), 0)
    status, out, _ = s.admin(tree, "fingerprint")
    results.equal("s_client sees the certificate the admin command shows",
                  "SHA-256 " + s.served_fingerprint(tree.port), out.strip())
    ftp = h.login_tls(tree.port, "bob", "bob-pw")
    results.equal("bob logs in inside TLS", ftp.pwd(), "/")
    ftp.quit()
    results.equal("a login in clear is refused now", h.login_code(h.connect(tree.port), "bob", "bob-pw"), "530")
    err = admin_edit(results, tree, notify, "account", "add", "carl", "--dir", "/carl", "--password-stdin",
                     password="carl-pw\n")
    results.check("with TLS on, account add says nothing of it", "TLS" not in err, err)


def check_renewed(results, tree, notify, service, scratch):
    before = s.served_fingerprint(tree.port)
    open_session = h.login_tls(tree.port, "alice", ALICE)
    h.store(open_session, "before.txt", b"before the renewal")
    certificate, key = make_pair(scratch, "renewed")
    put_in_place(key, tree.key_path)
    put_in_place(certificate, tree.certificate_path)
    reloaded(tree, notify, lambda: service.signal(signal.SIGHUP))
    after = s.served_fingerprint(tree.port)
    results.check("the fingerprint changed with the reload (%s)" % before, after != before, after)
    results.equal("s_client sees the renewed certificate", after, file_fingerprint(certificate))
    record = [r.message for r in tree.log_records() if r.code == 2000035][-1]
    results.check("the record names the renewed certificate's fingerprint", after in record, record)
    # The session that shook hands before goes on with its own TLS session:
    # its data connections resume it under PROT P.
    h.store(open_session, "after.txt", b"after the renewal")
    results.equal("the open session reads back what it stored",
                  [h.retrieve(open_session, n) for n in ("before.txt", "after.txt")],
                  [b"before the renewal", b"after the renewal"])
    results.equal("... still with the certificate it began with",
                  session_fingerprint(open_session), before)
    open_session.quit()
    fresh = h.login_tls(tree.port, "alice", ALICE)
    results.equal("a new session gets the renewed certificate", session_fingerprint(fresh), after)
    results.equal("... and transfers under it", h.retrieve(fresh, "after.txt"), b"after the renewal")
    fresh.quit()


def check_broken_pair(results, tree, notify, service, scratch):
    in_use = s.served_fingerprint(tree.port)
    with open(tree.certificate_path, "rb") as f:
        good = f.read()
    other_certificate, _ = make_pair(scratch, "other")

    def broken_file():
        with open(tree.certificate_path, "wb") as f:
            f.write(b"-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n")

    cases = [("a certificate with another's key", lambda: put_in_place(other_certificate, tree.certificate_path)),
             ("a certificate file that is no certificate", broken_file)]
    for name, damage in cases:
        kept = s.log_count(tree, 3000035)
        taken = s.log_count(tree, 2000035)
        damage()
        reloaded(tree, notify, lambda: service.signal(signal.SIGHUP))
        results.equal("%s: recorded" % name, s.log_count(tree, 3000035), kept + 1)
        results.equal("%s: not taken" % name, s.log_count(tree, 2000035), taken)
        results.equal("%s: the certificate in use stays" % name, s.served_fingerprint(tree.port), in_use)
    text = service.read_stderr(b"C3000035").decode("utf-8")
    results.check("the journal warns about the pair that did not load", "<4>WARN  C3000035" in text, text[-2000:])
    ftp = h.login_tls(tree.port, "alice", ALICE)
    results.equal("logins go on with the certificate in use", session_fingerprint(ftp), in_use)
    ftp.quit()
    with open(tree.certificate_path, "wb") as f:
        f.write(good)


def check_turned_off(results, tree, notify):
    in_use = s.served_fingerprint(tree.port)
    admin_edit(results, tree, notify, "settings", "set", "tls", "off")
    results.equal("turning TLS off is logged as waiting for the next start", s.log_count(tree, 3000041), 1)
    results.equal("TLS is still offered", s.served_fingerprint(tree.port), in_use)
    results.equal("... and still required for logins", h.login_code(h.connect(tree.port), "alice", ALICE), "530")


def main():
    options = s.parse_arguments()
    if shutil.which("openssl") is None:
        print("skipped: no openssl here")
        return 77
    results = h.Results("service_certificates")
    tree = h.Tree(options, [h.Account("alice", ALICE, "/alice")])
    notify = None
    service = None
    try:
        for name in ("alice", "bob", "carl"):
            os.makedirs(os.path.join(tree.root, name))
        s.install_programs(tree, options)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        with tempfile.TemporaryDirectory(prefix="orvacertificates-") as scratch:
            results.run("TLS turned on by the admin command", check_turned_on, results, tree, notify)
            results.run("a renewed certificate", check_renewed, results, tree, notify, service, scratch)
            results.run("a pair that does not load", check_broken_pair, results, tree, notify, service, scratch)
            results.run("TLS turned off", check_turned_off, results, tree, notify)
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        if service is not None and service.process.poll() is None:
            service.stop()
        if notify is not None:
            notify.close()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
