"""A renewed certificate reaches every TLS listener of a running service,
as an administrator renews it: FTPS on the ordinary port (AUTH TLS) and the
implicit port, the web console and the TCP admin API.

The service makes its own certificate at its start, and all four present
it to openssl s_client. An FTP session logged in over TLS stays open, and
so does a console connection that has had an answer. A new pair is put at
the names tls.xml gives and the service reloaded (SIGHUP): all four present
the new certificate, /status and orva-ftpd-admin status name it, the log
record names its fingerprint, and the open FTP session and console
connection go on with the one they shook hands with (a NOOP, a LIST under
PROT P, another request). Then a pair that does not load is put in place
and the reload asked with orva-ftpd-admin reload (the API's POST
/reload): all four still present the
last good certificate and the log and the journal say why the pair was not
taken."""

import hashlib
import json
import os
import re
import shutil
import signal
import socket
import ssl
import tempfile

import serviceharness as s
from serviceharness import h
from service_api import curl
from service_certificates import file_fingerprint, make_pair, put_in_place, reloaded, session_fingerprint

PASSWORD = "alice-pw"


def listeners_on(results, tree):
    """The settings of every TLS listener, on ports of their own; the TCP
    API's token and the ports by name."""
    ports = {"implicit": h.free_port(), "console": h.free_port(), "api": h.free_port()}
    code, _, err = s.admin(tree, "settings", "set", "implicit-tls", "on", "implicit-tls-port", str(ports["implicit"]),
                           "console", "on", "console-address", h.HOST, "console-port", str(ports["console"]),
                           "api-tcp", "on", "api-tcp-address", h.HOST, "api-tcp-port", str(ports["api"]))
    results.equal("the settings turn every TLS listener on (%s)" % err, code, 0)
    code, out, err = s.admin(tree, "api-token")
    results.equal("a token is made for the TCP API (%s)" % err, code, 0)
    return out.split("\n")[0], ports


def presented(tree, ports):
    """The fingerprint each listener presents to openssl s_client."""
    return {"ftp (AUTH TLS)": s.served_fingerprint(tree.port),
            "implicit FTPS": s.served_fingerprint(ports["implicit"], starttls=None),
            "web console": s.served_fingerprint(ports["console"], starttls=None),
            "TCP API": s.served_fingerprint(ports["api"], starttls=None)}


def check_presented(results, what, tree, ports, expected):
    seen = presented(tree, ports)
    results.equal("%s: every listener presents it" % what, seen, {name: expected for name in seen})


class KeptConnection:
    """One HTTPS connection to the console, kept open between requests."""

    def __init__(self, port):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        raw = socket.create_connection((h.HOST, port), timeout=h.IO_TIMEOUT)
        self.sock = context.wrap_socket(raw)
        digest = hashlib.sha256(self.sock.getpeercert(binary_form=True)).digest()
        self.fingerprint = ":".join("%02X" % b for b in digest)

    def status_line(self):
        """GET /favicon.ico (the console's icon) on this connection: its
        status line, the answer read to its end."""
        self.sock.sendall(b"GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n")
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = self.sock.recv(4096)
            if not chunk:
                return "closed: %r" % answer
            answer += chunk
        head, body = answer.split(b"\r\n\r\n", 1)
        length = re.search(rb"(?im)^content-length:\s*(\d+)", head)
        while length and len(body) < int(length.group(1)):
            chunk = self.sock.recv(4096)
            if not chunk:
                return "closed: %r" % answer
            body += chunk
        return head.split(b"\r\n", 1)[0].decode()

    def close(self):
        self.sock.close()


def status_certificate(tree, token, ports):
    """/status's certificate, asked of the TCP API."""
    code, body = curl(tree, "GET", "/status", base="https://%s:%d" % (h.HOST, ports["api"]),
                      headers=["Authorization: Bearer " + token])
    return json.loads(body)["tls"]["certificate"] if code == 200 else body


def check_renewal(results, tree, notify, service, token, ports, scratch):
    made = file_fingerprint(tree.certificate_path)
    results.equal("the service made its certificate at its start", s.log_count(tree, 2000030), 1)
    check_presented(results, "the made certificate", tree, ports, made)
    results.equal("/status names it", status_certificate(tree, token, ports).get("fingerprint"), made)

    ftp = h.login_tls(tree.port, "alice", PASSWORD)
    h.store(ftp, "before.txt", b"before the renewal")
    console = KeptConnection(ports["console"])
    results.equal("a console connection has its answer", console.status_line(), "HTTP/1.1 200 OK")

    certificate, key = make_pair(scratch, "renewed")
    put_in_place(key, tree.key_path)
    put_in_place(certificate, tree.certificate_path)
    reloaded(tree, notify, lambda: service.signal(signal.SIGHUP))
    renewed = file_fingerprint(certificate)
    results.equal("the open console connection goes on", console.status_line(), "HTTP/1.1 200 OK")
    results.equal("... with the certificate it shook hands with", console.fingerprint, made)
    console.close()
    check_presented(results, "the renewed certificate", tree, ports, renewed)
    record = [r.message for r in tree.log_records() if r.code == 2000035][-1]
    results.check("the reload's record names the renewed fingerprint", renewed in record, record)
    taken = status_certificate(tree, token, ports)
    results.check("/status names the renewed certificate",
                  taken.get("fingerprint") == renewed and taken.get("subject") == "CN=renewed"
                  and taken.get("issuer") == "CN=renewed" and len(taken.get("not_after", "")) == 19, taken)
    code, out, err = s.admin(tree, "status")
    results.check("orva-ftpd-admin status shows it (%s)" % err,
                  code == 0 and "cert:      CN=renewed, until " in out and "SHA-256 " + renewed in out, out)

    results.equal("the open FTP session answers a NOOP", ftp.voidcmd("NOOP")[:3], "200")
    listing = []
    ftp.retrlines("LIST", listing.append)
    results.check("... lists under PROT P", any(line.endswith("before.txt") for line in listing), listing)
    results.equal("... still with the certificate it began with", session_fingerprint(ftp), made)
    return ftp, renewed


def check_broken_pair(results, tree, notify, service, ports, scratch, ftp, renewed):
    other, _ = make_pair(scratch, "other")
    kept = s.log_count(tree, 3000035)
    taken = s.log_count(tree, 2000035)
    put_in_place(other, tree.certificate_path)
    def admin_reload():
        code, out, err = s.admin(tree, "reload")
        results.check("orva-ftpd-admin reload asks the API's reload (%s)" % err,
                      code == 0 and "the server reloads" in out, (code, out, err))
    reloaded(tree, notify, admin_reload)
    results.equal("the pair that does not load is recorded", s.log_count(tree, 3000035), kept + 1)
    results.equal("... and not taken", s.log_count(tree, 2000035), taken)
    record = [r.message for r in tree.log_records() if r.code == 3000035][-1]
    results.check("the record says why", "理由=[" in record and "理由=[]" not in record, record)
    text = service.read_stderr(b"C3000035").decode("utf-8")
    results.check("the journal warns about it", "<4>WARN  C3000035" in text, text[-2000:])
    check_presented(results, "after a pair that does not load, the last good one", tree, ports, renewed)
    results.equal("the open FTP session still answers", ftp.voidcmd("NOOP")[:3], "200")
    listing = []
    ftp.retrlines("LIST", listing.append)
    results.check("... and lists", any(line.endswith("before.txt") for line in listing), listing)
    ftp.quit()


def main():
    options = s.parse_arguments()
    if shutil.which("openssl") is None or shutil.which("curl") is None:
        print("skipped: no openssl or curl here")
        return 77
    results = h.Results("service_renewal")
    # A session stays open, idle, through a renewal, which takes as long as
    # a loaded machine makes it: the idle time-out must not end it first.
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], tls={},
                  control_timeout=int(h.PROCESS_TIMEOUT * 10))
    notify = service = None
    ftp = None
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        s.install_programs(tree, options)
        tree.write_config()
        token, ports = listeners_on(results, tree)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        # The socket, the TCP API and the console.
        s.wait_log(tree, 2000062, 3)
        with tempfile.TemporaryDirectory(prefix="orvarenewal-") as scratch:
            ftp, renewed = check_renewal(results, tree, notify, service, token, ports, scratch)
            results.run("a pair that does not load", check_broken_pair, results, tree, notify, service, ports,
                        scratch, ftp, renewed)
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        if ftp is not None:
            ftp.close()
        s.finish(service, notify, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
