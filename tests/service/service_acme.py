"""A certificate by ACME, as the administrator of a public site gets and
renews one: Debian's pebble is the CA (its pebble-challtestsrv answers DNS
for the test's name with 127.0.0.1) and Debian's certbot the client, on
folders of the test's own.

A service runs with FTPS and the web console on. orva-ftpd-admin tls acme
gets a certificate from pebble (certbot's standalone server answers the
HTTP-01 challenge on the port pebble's validation asks) and puts it in
place: FTPS and the console present it, with pebble's intermediate behind
it (openssl s_client checks the chain up to pebble's root and the name),
and the renewal configuration holds the deploy hook. An FTPS session stays
open while certbot renew --force-renewal runs the hook: the session goes on
with the certificate it began with and new connections get the renewed
one. /status, orva-ftpd-admin status and /metrics (clean for promtool) tell
its end and the days left. Then a certificate of the test's own, five days
from its end, is put in place and reloaded: the log warns (C3000036),
status says so, and the console's dashboard shows it highlighted, in
English and in Japanese. Last, with the service stopped, the hook run by
root on a data folder of another user's reads certbot's root-only key and
writes the files as that user."""

import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import serviceharness as s
from serviceharness import h
from service_api import curl, curl_json
from service_api_edits import drain_notices
from service_certificates import file_fingerprint, put_in_place, session_fingerprint

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "console"))

PASSWORD = "alice-pw"
CONSOLE = "console-acme-pw"
DOMAIN = "ftp.orva.test"
EMAIL = "admin@orva.test"
DAY = 86400


def run(words, env=None):
    done = subprocess.run(words, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=s.WAIT,
                          env=dict(os.environ, **(env or {})))
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def wait_for_line(path, text):
    """Waits until the file (a program's output) holds the text."""
    end = time.monotonic() + s.WAIT
    while True:
        with open(path, "rb") as f:
            if text.encode() in f.read():
                return
        if time.monotonic() > end:
            with open(path, "rb") as f:
                raise RuntimeError("no %r in %s: %r" % (text, path, f.read()[-2000:]))
        time.sleep(0.05)


class Pebble:
    """pebble-challtestsrv as the DNS that names 127.0.0.1 for every name,
    and pebble validating HTTP-01 on the port certbot's standalone server
    takes, its API under a certificate of the test's own CA."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.ca = os.path.join(folder, "test-ca.pem")
        self.http_port = h.free_port()
        self.acme_port = h.free_port()
        self.management_port = h.free_port()
        self.make_api_certificate()
        dns_port = h.free_port()
        # Its management API sets TXT records (a DNS-01 hook's).
        self.dns_management_port = h.free_port()
        self.start("challtestsrv", ["pebble-challtestsrv", "-dns01", "127.0.0.1:%d" % dns_port, "-http01", "",
                                    "-https01", "", "-tlsalpn01", "", "-defaultIPv6", "",
                                    "-management", "127.0.0.1:%d" % self.dns_management_port],
                   "Starting challenge servers")
        config = os.path.join(folder, "pebble.json")
        with open(config, "w") as f:
            json.dump({"pebble": {"listenAddress": "127.0.0.1:%d" % self.acme_port,
                                  "managementListenAddress": "127.0.0.1:%d" % self.management_port,
                                  "certificate": os.path.join(folder, "api.pem"),
                                  "privateKey": os.path.join(folder, "api.key"),
                                  "httpPort": self.http_port, "tlsPort": h.free_port(),
                                  "ocspResponderURL": "", "externalAccountBindingRequired": False}}, f)
        # Validation for real, without pebble's random pauses or refused nonces.
        self.start("pebble", ["pebble", "-config", config, "-dnsserver", "127.0.0.1:%d" % dns_port],
                   "Listening on", {"PEBBLE_VA_ALWAYS_VALID": "0", "PEBBLE_VA_NOSLEEP": "1",
                                    "PEBBLE_WFE_NONCEREJECT": "0"})
        self.directory = "https://127.0.0.1:%d/dir" % self.acme_port

    def make_api_certificate(self):
        key = os.path.join(self.folder, "test-ca.key")
        for words in (["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                       "-days", "2", "-subj", "/CN=orva test CA", "-keyout", key, "-out", self.ca],
                      ["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                       "-subj", "/CN=localhost", "-keyout", os.path.join(self.folder, "api.key"),
                       "-out", os.path.join(self.folder, "api.csr")],
                      ["openssl", "x509", "-req", "-days", "2", "-in", os.path.join(self.folder, "api.csr"),
                       "-CA", self.ca, "-CAkey", key, "-CAcreateserial", "-out", os.path.join(self.folder, "api.pem"),
                       "-extfile", self.write("api.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n")]):
            subprocess.run(words, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=s.WAIT)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def start(self, name, words, ready, env=None):
        output = os.path.join(self.folder, name + ".log")
        with open(output, "wb") as f:
            self.processes.append(subprocess.Popen(words, stdout=f, stderr=subprocess.STDOUT,
                                                   stdin=subprocess.DEVNULL, env=dict(os.environ, **(env or {}))))
        wait_for_line(output, ready)

    def management(self, path):
        """A PEM of pebble's management API (its root, its intermediate)."""
        context = ssl.create_default_context(cafile=self.ca)
        with urllib.request.urlopen("https://127.0.0.1:%d%s" % (self.management_port, path), context=context,
                                    timeout=s.WAIT) as answer:
            return answer.read().decode()

    def stop(self):
        for process in self.processes:
            process.terminate()
            try:
                process.wait(s.WAIT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(s.WAIT)


def subject_of(pem):
    """The certificate's subject in RFC 2253's form, as /status names it."""
    return subprocess.run(["openssl", "x509", "-noout", "-subject", "-nameopt", "RFC2253"], input=pem.encode(),
                          stdout=subprocess.PIPE, timeout=s.WAIT).stdout.decode().strip().split("=", 1)[1]


def not_after_of(path):
    """The certificate's end, seconds since the epoch."""
    text = subprocess.run(["openssl", "x509", "-noout", "-enddate", "-in", path], stdout=subprocess.PIPE,
                          timeout=s.WAIT).stdout.decode().strip().split("=", 1)[1]
    return int(ssl.cert_time_to_seconds(text))


def days_left(not_after):
    return (not_after - int(time.time())) // DAY


def verified(port, root, starttls):
    """openssl s_client's verdict on the chain a listener presents, against
    pebble's root and for the test's name."""
    words = ["openssl", "s_client"] + (["-starttls", starttls] if starttls else []) + \
        ["-connect", "%s:%d" % (h.HOST, port), "-CAfile", root, "-verify_hostname", DOMAIN,
         "-verify_return_error", "-showcerts"]
    done = subprocess.run(words, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=s.WAIT)
    return done.stdout.decode(errors="replace")


def acme_environment(pebble):
    # certbot trusts pebble's API by its CA; the hook certbot runs inherits it.
    return {"REQUESTS_CA_BUNDLE": pebble.ca}


def check_issued(results, tree, pebble, certbot_dir, console_port):
    reloads = s.log_count(tree, 2000040)
    code, out, err = s.admin(tree, "tls", "acme", "--domain", DOMAIN, "--email", EMAIL, "--server", pebble.directory,
                             "--http-port", str(pebble.http_port), "--certbot-dir", certbot_dir,
                             env=acme_environment(pebble))
    results.check("tls acme gets the certificate from pebble (%s)" % err[-1500:], code == 0, out[-3000:])
    results.check("... and the running service presents it",
                  "the running service reloaded and presents it" in out or "presents it already" in out, out[-1500:])
    results.check("... and says how it is renewed", "renew this one from a timer of your own" in err
                  and "certbot renew --config-dir" in err, err[-1500:])
    s.wait_log(tree, 2000040, reloads + 1)
    lineage = os.path.join(certbot_dir, "config", "live", DOMAIN)
    issued = file_fingerprint(os.path.join(lineage, "cert.pem"))
    results.equal("the certificate file holds certbot's chain", open(tree.certificate_path).read(),
                  open(os.path.join(lineage, "fullchain.pem")).read())
    results.equal("the key file is owner-only", os.stat(tree.key_path).st_mode & 0o777, 0o600)
    results.check("... a file of its own, not a link", not os.path.islink(tree.key_path)
                  and not os.path.islink(tree.certificate_path))
    with open(os.path.join(certbot_dir, "config", "renewal", DOMAIN + ".conf")) as f:
        renewal = f.read()
    results.check("the renewal configuration holds the deploy hook",
                  re.search(r"renew_hook = .*orva-ftpd-admin --data-dir '%s' tls acme-deploy" % re.escape(tree.data),
                            renewal) is not None, renewal)

    root = pebble.write("pebble-root.pem", pebble.management("/roots/0"))
    intermediate = subject_of(pebble.management("/intermediates/0"))
    for name, port, starttls in (("FTPS", tree.port, "ftp"), ("the web console", console_port, None)):
        results.equal("%s presents the issued certificate" % name, s.served_fingerprint(port, starttls), issued)
        said = verified(port, root, starttls)
        results.check("... whose chain leads through pebble's intermediate to its root, for the name",
                      "Verify return code: 0 (ok)" in said and intermediate.split("=", 1)[1] in said, said[-1500:])
    code, status = curl_json(tree, "GET", "/status")
    certificate = status["tls"]["certificate"] if code == 200 else {}
    results.equal("/status names pebble's intermediate as the issuer", certificate.get("issuer"), intermediate)
    return lineage, issued


def check_renewed(results, tree, pebble, certbot_dir, lineage, issued):
    ftp = h.login_tls(tree.port, "alice", PASSWORD)
    h.store(ftp, "before.txt", b"before the renewal")
    reloads = s.log_count(tree, 2000040)
    # As certbot.timer runs it, less its random pause before renewing.
    code, out, err = run(["certbot", "renew", "--force-renewal", "--no-random-sleep-on-renew",
                          "--config-dir", os.path.join(certbot_dir, "config"),
                          "--work-dir", os.path.join(certbot_dir, "work"),
                          "--logs-dir", os.path.join(certbot_dir, "logs")],
                         env=acme_environment(pebble))
    results.check("certbot renew --force-renewal renews it (%s)" % err[-1500:], code == 0, out[-1500:])
    s.wait_log(tree, 2000040, reloads + 1)
    renewed = file_fingerprint(os.path.join(lineage, "cert.pem"))
    results.check("... a new certificate", renewed != issued, renewed)
    results.equal("the deploy hook put it in place", file_fingerprint(tree.certificate_path), renewed)
    results.equal("new connections get the renewed certificate", s.served_fingerprint(tree.port), renewed)
    record = [r.message for r in tree.log_records() if r.code == 2000035][-1]
    results.check("the reload's record names it", renewed in record, record)
    results.equal("the open session answers a NOOP", ftp.voidcmd("NOOP")[:3], "200")
    h.store(ftp, "after.txt", b"after the renewal")
    results.equal("... and transfers under PROT P", [h.retrieve(ftp, n) for n in ("before.txt", "after.txt")],
                  [b"before the renewal", b"after the renewal"])
    results.equal("... with the certificate it began with", session_fingerprint(ftp), issued)
    ftp.quit()
    fresh = h.login_tls(tree.port, "alice", PASSWORD)
    results.equal("a new session shakes hands with the renewed one", session_fingerprint(fresh), renewed)
    fresh.quit()


def metric(text, name):
    found = re.search(r"^%s(?:\{[^}]*\})? (-?\d+)$" % name, text, re.M)
    return int(found.group(1)) if found else None


def check_expiry_shown(results, tree):
    not_after = not_after_of(tree.certificate_path)
    before = days_left(not_after)
    code, status = curl_json(tree, "GET", "/status")
    code_metrics, metrics = curl(tree, "GET", "/metrics")
    admin_code, out, err = s.admin(tree, "status")
    after = days_left(not_after)
    certificate = status["tls"]["certificate"] if code == 200 else {}
    results.equal("/status tells the end in seconds", certificate.get("not_after_seconds"), not_after)
    results.check("... and the days left, not expiring", certificate.get("days_left") in (before, after)
                  and certificate.get("expiring") is False, certificate)
    results.equal("/metrics has the end as a gauge", metric(metrics, "orva_ftpd_certificate_not_after_seconds"),
                  not_after)
    results.check("... and the days left", metric(metrics, "orva_ftpd_certificate_daysleft") in (before, after),
                  metrics[-600:])
    checked = subprocess.run(["promtool", "check", "metrics"], input=metrics.encode(), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=s.WAIT)
    results.check("... which promtool finds clean", checked.returncode == 0 and not checked.stdout.strip(),
                  checked.stdout.decode(errors="replace"))
    results.check("orva-ftpd-admin status shows the days left (%s)" % err,
                  admin_code == 0 and any("(%d days left)" % days in out for days in (before, after))
                  and "WARNING" not in out, out)


def near_end_pair(folder):
    """A certificate of five days, made with openssl, and its key; it
    is returned once less than five whole days are left (the second of
    its making has passed), so that every view counts four."""
    certificate = os.path.join(folder, "ending.crt")
    key = os.path.join(folder, "ending.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-days", "5", "-subj", "/CN=" + DOMAIN, "-keyout", key, "-out", certificate],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=s.WAIT)
    not_after = not_after_of(certificate)
    while days_left(not_after) > 4:
        time.sleep(0.05)
    return certificate, key


def check_warned(results, tree, scratch):
    certificate, key = near_end_pair(scratch)
    reloads = s.log_count(tree, 2000040)
    put_in_place(key, tree.key_path)
    put_in_place(certificate, tree.certificate_path)
    results.equal("POST /reload is taken", curl(tree, "POST", "/reload")[0], 202)
    s.wait_log(tree, 2000040, reloads + 1)
    s.wait_log(tree, 3000036, 1)
    ending = file_fingerprint(certificate)
    record = [r.message for r in tree.log_records() if r.code == 3000036][-1]
    results.check("the log warns of the certificate near its end",
                  ending in record and "残り日数=[4]" in record and "有効期限が近づいています" in record, record)
    with open(tree.security_log_path, "rb") as f:
        results.check("... in the security log too", b"C3000036" in f.read())
    code, status = curl_json(tree, "GET", "/status")
    certificate_status = status["tls"]["certificate"] if code == 200 else {}
    results.check("/status says it is expiring", certificate_status.get("expiring") is True
                  and certificate_status.get("days_left") == 4, certificate_status)
    code, out, err = s.admin(tree, "status")
    results.check("orva-ftpd-admin status warns (%s)" % err,
                  code == 0 and "(4 days left)" in out and "WARNING:   the certificate expires in 4 days" in out, out)


def check_console(results, console_port, language, profile, expected):
    from console_pages import browser, find, log_in, shown
    driver = browser(language, profile)
    try:
        driver.get("https://%s:%d/" % (h.HOST, console_port))
        log_in(driver, "root", CONSOLE)
        line = shown(driver, "#certificate")
        results.check("%s: the dashboard highlights the certificate" % language,
                      "expiring" in (line.get_attribute("class") or "").split(), line.get_attribute("outerHTML"))
        results.equal("%s: ... with its days left" % language, find(driver, "#certificate-days").text, expected[0])
        results.equal("%s: ... and a warning in words" % language, find(driver, "#certificate-warning").text,
                      expected[1])
        driver.save_screenshot(os.path.join(os.environ.get("ORVA_CONSOLE_SHOTS", os.getcwd()),
                                            "console-certificate-%s.png" % language))
    finally:
        driver.quit()


def check_console_before(results, console_port, profile, intermediate_cn):
    from console_pages import browser, log_in, shown
    driver = browser("en-US", profile)
    try:
        driver.get("https://%s:%d/" % (h.HOST, console_port))
        log_in(driver, "root", CONSOLE)
        line = shown(driver, "#certificate")
        results.check("the dashboard names the certificate and its issuer, not highlighted",
                      "CN=" + DOMAIN in line.text and intermediate_cn in line.text and "days left" in line.text
                      and "expiring" not in (line.get_attribute("class") or ""), line.text)
    finally:
        driver.quit()


def check_owner(results, tree, lineage):
    """certbot's hook, run by root, reads the lineage (its key is root's
    alone) and writes the files as the data folder's owner (here nobody),
    with no server running."""
    if os.geteuid() != 0:
        return
    os.chmod(tree.base, 0o755)
    for folder, _, files in os.walk(tree.data):
        os.chown(folder, 65534, 65534)
        for name in files:
            os.chown(os.path.join(folder, name), 65534, 65534)
    code, out, err = s.admin(tree, "tls", "acme-deploy", env={"RENEWED_LINEAGE": lineage})
    results.check("the deploy hook puts the lineage in place (%s)" % err, code == 0 and "put in place" in out
                  and "no server runs" in out, out)
    results.equal("the certificate is the lineage's", file_fingerprint(tree.certificate_path),
                  file_fingerprint(os.path.join(lineage, "cert.pem")))
    for path in (tree.certificate_path, tree.key_path):
        results.equal("%s is the data folder's owner's" % os.path.basename(path), os.stat(path).st_uid, 65534)
    results.equal("the key is readable by its owner alone", os.stat(tree.key_path).st_mode & 0o777, 0o600)


def main():
    options = s.parse_arguments()
    missing = [tool for tool in ("pebble", "pebble-challtestsrv", "certbot", "openssl", "curl", "chromium",
                                 "promtool") if shutil.which(tool) is None]
    if missing:
        print("skipped: not installed here: %s" % ", ".join(missing))
        return 77
    results = h.Results("service_acme")
    # A session stays open, idle, through a renewal, which takes as long as
    # a loaded machine makes it: the idle time-out must not end it first.
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], tls={},
                  control_timeout=int(h.PROCESS_TIMEOUT * 10))
    scratch = tempfile.mkdtemp(prefix="orvaacme-")
    pebble = notify = service = None
    try:
        os.makedirs(os.path.join(tree.root, "alice"))
        s.install_programs(tree, options)
        tree.write_config()
        console_port = h.free_port()
        for words in (["settings", "set", "console", "on", "console-address", h.HOST, "console-port",
                       str(console_port)], ["admin", "add", "root", "--password-stdin"]):
            code, out, err = s.admin(tree, *words, password=CONSOLE + "\n")
            results.equal("%s (%s%s)" % (" ".join(words[:3]), out, err), code, 0)
        pebble = Pebble(scratch)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        # Each reload says so on the socket: read as systemd would.
        threading.Thread(target=drain_notices, args=(notify,), daemon=True).start()
        s.wait_log(tree, 2000062, 2)
        certbot_dir = os.path.join(scratch, "certbot")
        lineage, issued = check_issued(results, tree, pebble, certbot_dir, console_port)
        intermediate_cn = subject_of(pebble.management("/intermediates/0")).split("=", 1)[1]
        results.run("a forced renewal with a session open", check_renewed, results, tree, pebble, certbot_dir,
                    lineage, issued)
        results.run("the expiry shown", check_expiry_shown, results, tree)
        results.run("the console before the end is near", check_console_before, results, console_port,
                    os.path.join(scratch, "chromium-before"), intermediate_cn)
        results.run("a certificate near its end", check_warned, results, tree, scratch)
        results.run("the console in English", check_console, results, console_port, "en-US",
                    os.path.join(scratch, "chromium-en"),
                    ("4 days left", "The certificate expires in 4 days: renew it (orva-ftpd-admin tls acme)."))
        results.run("the console in Japanese", check_console, results, console_port, "ja",
                    os.path.join(scratch, "chromium-ja"),
                    ("残り 4 日", "証明書の有効期限まで残り 4 日です。更新してください（orva-ftpd-admin tls acme）。"))
        results.equal("the service stops cleanly", service.stop(), 0)
        results.run("the deploy hook as root on another user's data folder", check_owner, results, tree, lineage)
    finally:
        s.finish(service, notify, tree)
        if pebble is not None:
            pebble.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
