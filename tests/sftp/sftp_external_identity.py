"""Users from an external identity source: the documentation's own
examples (docs/examples), the Python one answering over HTTPS (a
certificate of the test's own that the server is told to trust) and as a
program, the shell one as a program, against the installed server run as a
service and set up by orva-ftpd-admin's settings.

Over HTTPS, with the question signed: a user the source allows logs in by
FTP, SFTP (sshpass, and a key whose fingerprint the source names) and
WebDAV (curl) and lands in the home the answer
names, held to its quota, its denied operations and its protocols; a
wrong password and an unknown name are refused (530); a second login
within the cache's lifetime does not ask the source again (its log counts
the questions); names carrying path, JSON and shell characters do nothing
outside (no file made, nobody let in); an answer naming a home outside the
root lets nobody in (421); a question signed with another secret is
refused by the source and the login with it (421, the record says why).
Amendments (external-identity-amend on): a local account the source
knows nothing of logs in as it is; one whose quota the source lowers has
an FTP and an SFTP upload past it refused, and the protocol the source
takes away refused (WebDAV 401), its stored record unchanged; one the
source denies is refused (530, its own record); with the source away even
a local account is refused for now (421, SFTP a failure); off again,
nothing is asked. As a program: the same user in the same home; the shell example's user in
its own. A program that hangs, dies or answers what is no JSON refuses the
login for now (421), each recorded with why, and a local account still
logs in meanwhile."""

import ftplib
import hashlib
import json
import os
import shutil
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
import webharness as w  # noqa: E402
from sftp_service import Client  # noqa: E402

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "examples")
LOCAL_PASSWORD = "alice-pw"
PASSWORDS = {"ann": "ann-pw", "bob": "bob-pw", "evil": "evil-pw", "sam": "sam-pw"}
KIB = 1024
# Names a path, JSON or a shell would give a meaning, each with ann's
# password: none of them is ann, and nothing of them is run.
INJECTED = ["../x", "../../etc/passwd", "ann\"}", "ann\",\"home\":\"/\"", "$(touch /tmp/orva-injected)",
            "`touch /tmp/orva-injected`", "ann; touch /tmp/orva-injected", "a\\u0022b"]
HANG = "#!/bin/sh\nexec sleep 600\n"
DIE = "#!/bin/sh\necho broken >&2\nexit 3\n"
GARBAGE = "#!/bin/sh\necho 'allow everybody'\n"


def sha256(text):
    return hashlib.sha256(text.encode()).hexdigest()


def fingerprint(public_key_path):
    """ssh-keygen's SHA256 fingerprint of the key ("SHA256:...")."""
    done = subprocess.run(["ssh-keygen", "-l", "-E", "sha256", "-f", public_key_path], check=True,
                          capture_output=True, text=True, timeout=s.WAIT)
    return done.stdout.split()[1]


def users(keys=()):
    return {
        "ann": {"password_sha256": sha256(PASSWORDS["ann"]), "home": "/ext/ann", "quota": {"bytes": 64 * KIB},
                "deny": ["delete"], "groups": ["partners"], "protocols": ["ftp", "sftp", "web"], "keys": list(keys)},
        "bob": {"password_sha256": sha256(PASSWORDS["bob"]), "home": "/ext/bob", "protocols": ["ftp"]},
        # A source gone wrong: a home above the root.
        "evil": {"password_sha256": sha256(PASSWORDS["evil"]), "home": "/../escaped"},
    }


def script(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


def secret_file(folder, name, secret):
    path = os.path.join(folder, name)
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write(secret + "\n")
    return path


class Source:
    """The Python example copied into a folder of its own with its users and
    the secret; asked as a program there, or served over HTTPS."""

    def __init__(self, base, keys):
        self.folder = os.path.join(base, "source")
        os.makedirs(self.folder)
        self.program = os.path.join(self.folder, "external-identity.py")
        shutil.copy(os.path.join(EXAMPLES, "external-identity.py"), self.program)
        os.chmod(self.program, 0o755)
        self.secret = secret_file(self.folder, "identity.secret", "source-" + os.urandom(8).hex())
        self.log = os.path.join(self.folder, "questions.log")
        with open(os.path.join(self.folder, "external-identity.json"), "w") as f:
            json.dump({"secret_file": self.secret, "log": self.log, "users": users(keys)}, f)
        self.certificate = os.path.join(self.folder, "source.crt")
        self.key = os.path.join(self.folder, "source.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", self.key, "-out", self.certificate], check=True, capture_output=True,
                       timeout=s.WAIT)
        self.port = h.free_port()
        self.url = "https://127.0.0.1:%d/identity" % self.port
        self.process = None

    def serve(self):
        self.process = subprocess.Popen([sys.executable, self.program, "serve", str(self.port), self.certificate,
                                         self.key], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if self.process.stdout.readline().strip() != b"serving":
            raise RuntimeError("the source did not start")

    def questions(self, user=None):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            asked = [json.loads(line) for line in f if line.strip()]
        return [q for q in asked if user is None or q[0] == user]

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(s.WAIT)
            self.process.stdout.close()


def ftp_login(port, user, password, source=None):
    """"230", or the code of the reply that refused the login."""
    ftp = h.connect(port, source=source)
    try:
        ftp.login(user, password)
        return "230"
    except ftplib.all_errors as error:
        return h.error_code(error)
    finally:
        ftp.close()


def records_with(tree, code, text):
    return [r for r in tree.log_records() if r.code == code and text in r.message]


def wait_record(tree, code, text):
    return h.wait_until(lambda: records_with(tree, code, text), s.WAIT)


def set_settings(results, tree, pairs):
    for key, value in pairs:
        code, _, err = s.admin(tree, "settings", "set", key, value)
        results.equal("settings set %s (%s)" % (key, err.strip()), code, 0)


def check_https_logins(results, tree, source, sftp_port, web_port, key):
    home = os.path.join(tree.root, "ext", "ann")
    with h.login(tree.port, "ann", PASSWORDS["ann"]) as ftp:
        h.store(ftp, "hello.txt", b"from ann\n")
        results.equal("ann's FTP upload lands in the home the answer names",
                      h.read_file(os.path.join(home, "hello.txt")), b"from ann\n")
        results.check("the answer's denied delete holds",
                      h.reply_code(ftp, "DELE hello.txt")[0] == "5" and os.path.exists(os.path.join(home, "hello.txt")))
    results.check("ann's groups are recorded (2000760)", wait_record(tree, 2000760, "グループ=[partners]"),
                  [r.message for r in tree.log_records() if r.code == 2000760])
    code, out, err = Client(tree, sftp_port).batch(["ls -1"], user="ann", password=PASSWORDS["ann"])
    results.check("ann by SFTP, in the same home", code == 0 and "hello.txt" in out, err)
    code, out, err = Client(tree, sftp_port).batch(["ls -1"], key=key, user="ann")
    results.check("ann by SFTP with the key the source names", code == 0 and "hello.txt" in out, err)
    other = os.path.join(tree.base, "other_key")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other], check=True, timeout=s.WAIT)
    code, out, err = Client(tree, sftp_port).batch(["ls -1"], key=other, user="ann")
    results.check("a key the source does not name is refused", code != 0, out)
    status, _, _ = w.Curl(web_port, "ann", PASSWORDS["ann"]).run("PROPFIND", "/", headers=("Depth: 1",))
    results.equal("ann by WebDAV", status, 207)
    upload = os.path.join(tree.base, "dav.txt")
    h.write_file(upload, b"by webdav\n")
    status, _, body = w.Curl(web_port, "ann", PASSWORDS["ann"]).run("PUT", "/dav.txt", upload=upload)
    results.check("ann's WebDAV upload lands in her home (%s %r)" % (status, body[:200]),
                  os.path.exists(os.path.join(home, "dav.txt")) and
                  h.read_file(os.path.join(home, "dav.txt")) == b"by webdav\n")
    with h.login(tree.port, "ann", PASSWORDS["ann"]) as ftp:
        results.equal("the answer's quota holds", h.store_code(ftp, "big.bin", b"b" * (80 * KIB)), "552")
    code, _, err = Client(tree, sftp_port).batch(["ls"], user="bob", password=PASSWORDS["bob"])
    results.check("bob's answer allows FTP alone: his SFTP login is refused", code != 0, err)
    results.equal("bob by FTP", ftp_login(tree.port, "bob", PASSWORDS["bob"]), "230")
    results.equal("a wrong password is refused", ftp_login(tree.port, "ann", "wrong"), "530")
    results.equal("a name the source does not know is refused", ftp_login(tree.port, "nobody", "x"), "530")
    results.check("every question was signed and checked by the source", source.questions("ann"))


def check_cache(results, tree, source):
    before = len(source.questions("ann"))
    results.equal("ann logs in", ftp_login(tree.port, "ann", PASSWORDS["ann"], "127.0.0.21"), "230")
    asked = len(source.questions("ann"))
    results.equal("... the source asked once for the new address", asked, before + 1)
    results.equal("ann logs in again", ftp_login(tree.port, "ann", PASSWORDS["ann"], "127.0.0.21"), "230")
    results.equal("... the cache answered: the source was not asked again", len(source.questions("ann")), asked)


def check_injections(results, tree, source):
    logins = s.log_count(tree, 2000005)
    # Each from an address of its own: a wrong login scores its address.
    for number, name in enumerate(INJECTED):
        results.equal("%r with ann's password is refused" % name, ftp_login(tree.port, name, PASSWORDS["ann"],
                                                                            "127.0.1.%d" % (number + 1)), "530")
    results.check("the source got each name as it was sent", any(q[0] == "$(touch /tmp/orva-injected)"
                                                                 for q in source.questions()))
    results.equal("nobody let in", s.log_count(tree, 2000005), logins)
    results.check("nothing was run", not os.path.exists("/tmp/orva-injected"))
    results.check("nothing was made outside the homes", not os.path.exists(os.path.join(tree.root, "x")) and
                  not os.path.exists(os.path.join(tree.root, "..", "x")))
    results.equal("an answer naming a home above the root: 421", ftp_login(tree.port, "evil", PASSWORDS["evil"]),
                  "421")
    results.check("... recorded with why", wait_record(tree, 3000760, "its home is no folder below the FTP root"),
                  [r.message for r in tree.log_records() if r.code == 3000760][-3:])
    results.check("... and nothing made there", not os.path.exists(os.path.join(tree.base, "escaped")))
    results.equal("nobody let in by it", s.log_count(tree, 2000005), logins)


def check_signature(results, tree, source):
    """The server's secret and the source's differ: the source refuses the
    question (401), and the login is refused for now."""
    wrong = secret_file(tree.base, "wrong.secret", "not-the-source's")
    set_settings(results, tree, [("external-identity-secret-file", wrong)])
    results.equal("a question signed with another secret: 421",
                  ftp_login(tree.port, "ann", PASSWORDS["ann"], "127.0.0.23"), "421")
    results.check("... recorded with the source's refusal", wait_record(tree, 3000760, "HTTP 401"),
                  [r.message for r in tree.log_records() if r.code == 3000760][-3:])
    set_settings(results, tree, [("external-identity-secret-file", source.secret)])
    results.equal("the right secret again: ann logs in", ftp_login(tree.port, "ann", PASSWORDS["ann"],
                                                                   "127.0.0.23"), "230")


# What the source makes of the server's own accounts with amendments on.
AMENDMENTS = {"carol": {"quota": {"bytes": 16 * KIB}, "protocols": ["ftp", "sftp"]},
              "mallory": {"result": "deny"}}


def set_amendments(source, amendments):
    path = os.path.join(source.folder, "external-identity.json")
    with open(path) as f:
        config = json.load(f)
    config["amendments"] = amendments
    with open(path + ".new", "w") as f:
        json.dump(config, f)
    os.replace(path + ".new", path)


def sftp_from(tree, port, address, lines, user, password):
    """An sftp batch from a loopback address of its own: a refusal scores
    that address, not the one the other checks use."""
    path = os.path.join(tree.base, "batch-" + address)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return Client(tree, port).run(["sftp", "-o", "BindAddress=" + address, "-b", path, "HOST"], user=user,
                                  password=password)


def check_amendments(results, tree, source, sftp_port, web_port):
    set_settings(results, tree, [("external-identity-cache-seconds", "0")])
    upload = os.path.join(tree.base, "upload.bin")
    h.write_file(upload, b"u" * (32 * KIB))
    with h.login(tree.port, "carol", LOCAL_PASSWORD) as ftp:
        results.equal("amendments off: carol uploads 32 KiB", h.store_code(ftp, "before.bin", b"b" * (32 * KIB)),
                      "226")
        results.equal("... and deletes it", h.reply_code(ftp, "DELE before.bin")[0], "2")
    set_amendments(source, AMENDMENTS)
    set_settings(results, tree, [("external-identity-amend", "on")])
    asked = len(source.questions())
    results.equal("alice, whom the source does not know, logs in as she is",
                  ftp_login(tree.port, "alice", LOCAL_PASSWORD, "127.0.0.31"), "230")
    results.check("... the source was asked of her", len(source.questions("alice")) >= 1 and
                  len(source.questions()) > asked)
    with h.login(tree.port, "carol", LOCAL_PASSWORD) as ftp:
        results.equal("the lowered quota takes carol's upload below it",
                      h.store_code(ftp, "small.bin", b"s" * KIB), "226")
        results.equal("... and refuses her FTP upload past it", h.store_code(ftp, "ftp.bin", b"f" * (32 * KIB)),
                      "552")
    results.check("... recorded with what changed (2000763)", wait_record(tree, 2000763, "quota,protocols"),
                  [r.message for r in tree.log_records() if r.code == 2000763][-3:])
    code, out, err = sftp_from(tree, sftp_port, "127.0.0.31", ["put %s sftp.bin" % upload], "carol",
                               LOCAL_PASSWORD)
    results.check("the lowered quota refuses carol's SFTP upload", code != 0 and
                  not os.path.exists(os.path.join(tree.root, "carol", "sftp.bin")), out + err)
    status, _, _ = w.Curl(web_port, "carol", LOCAL_PASSWORD, source="127.0.0.31").run("PROPFIND", "/",
                                                                                   headers=("Depth: 1",))
    results.equal("the protocol the source took away (web) is refused", status, 401)
    code, shown, _ = s.admin(tree, "account", "show", "carol")
    results.check("carol's stored record is unchanged", code == 0 and "quota-bytes: 16384" not in shown, shown)
    logins = s.log_count(tree, 2000005)
    results.equal("mallory, whom the source denies, is refused by FTP",
                  ftp_login(tree.port, "mallory", LOCAL_PASSWORD, "127.0.0.32"), "530")
    results.check("... recorded with its own code and why (3000763)", wait_record(tree, 3000763, "deny"),
                  [r.message for r in tree.log_records() if r.code == 3000763][-3:])
    code, _, err = sftp_from(tree, sftp_port, "127.0.0.32", ["ls"], "mallory", LOCAL_PASSWORD)
    results.check("... and by SFTP", code != 0, err)
    results.equal("... nobody let in", s.log_count(tree, 2000005), logins)
    # The source away: nobody listens at its address.
    set_settings(results, tree, [("external-identity-url", "https://127.0.0.1:%d/identity" % h.free_port())])
    results.equal("the source away: alice is refused for now (421)",
                  ftp_login(tree.port, "alice", LOCAL_PASSWORD, "127.0.0.33"), "421")
    results.check("... recorded with why (3000760)", wait_record(tree, 3000760, "external identity source"),
                  [r.message for r in tree.log_records() if r.code == 3000760][-3:])
    code, _, err = sftp_from(tree, sftp_port, "127.0.0.33", ["ls"], "alice", LOCAL_PASSWORD)
    results.check("... and by SFTP", code != 0, err)
    results.equal("nothing scored: no ban of 127.0.0.33", records_with(tree, 3000080, "127.0.0.33"), [])
    set_settings(results, tree, [("external-identity-amend", "off")])
    results.equal("amendments off: alice logs in while the source is away",
                  ftp_login(tree.port, "alice", LOCAL_PASSWORD, "127.0.0.33"), "230")
    set_settings(results, tree, [("external-identity-url", source.url)])
    set_amendments(source, {})


# How long a program that answers may take here: it starts below the
# hooks' keeper, which a loaded machine (or a sanitizer's build) starts
# slowly. Only the program that hangs is given a short time.
ANSWER_WITHIN = "50"


def check_programs(results, tree, source):
    set_settings(results, tree, [("external-identity-program", source.program),
                                 ("external-identity-timeout", ANSWER_WITHIN)])
    before = len(source.questions("ann"))
    with h.login(tree.port, "ann", PASSWORDS["ann"]) as ftp:
        results.check("ann through the Python program, in the same home", "hello.txt" in ftp.nlst())
    results.equal("the program was asked", len(source.questions("ann")), before + 1)
    shell = os.path.join(tree.base, "shell")
    os.makedirs(shell)
    program = os.path.join(shell, "external-identity.sh")
    shutil.copy(os.path.join(EXAMPLES, "external-identity.sh"), program)
    os.chmod(program, 0o755)
    with open(os.path.join(shell, "external-identity-users"), "w") as f:
        f.write("sam %s /ext/sam\n" % sha256(PASSWORDS["sam"]))
    set_settings(results, tree, [("external-identity-program", program), ("external-identity-secret-file", "")])
    with h.login(tree.port, "sam", PASSWORDS["sam"]) as ftp:
        h.store(ftp, "s.txt", b"sam's\n")
    results.check("sam through the shell program, in his home",
                  os.path.isfile(os.path.join(tree.root, "ext", "sam", "s.txt")))
    results.equal("the shell program refuses a wrong password", ftp_login(tree.port, "sam", "wrong"), "530")
    results.equal("... and a name it does not know", ftp_login(tree.port, "$(id)", PASSWORDS["sam"]), "530")


def check_broken_sources(results, tree):
    logins = s.log_count(tree, 2000005)
    cases = (("die", DIE, ANSWER_WITHIN, "exit status 3"),
             ("garbage", GARBAGE, ANSWER_WITHIN, "not JSON with a result"),
             ("hang", HANG, "2", "timed out after 2 s"))
    set_settings(results, tree, [("external-identity-cache-seconds", "0")])
    for name, text, timeout, why in cases:
        set_settings(results, tree, [("external-identity-program", script(tree.base, name + ".sh", text)),
                                     ("external-identity-timeout", timeout)])
        results.equal("a program that does %s: 421" % name, ftp_login(tree.port, "ann", PASSWORDS["ann"],
                                                                      "127.0.0.24"), "421")
        results.check("... recorded with why (%s)" % why, wait_record(tree, 3000760, why),
                      [r.message for r in tree.log_records() if r.code == 3000760][-3:])
    results.equal("nobody let in", s.log_count(tree, 2000005), logins)
    results.equal("nothing scored: no ban of 127.0.0.24", records_with(tree, 3000080, "127.0.0.24"), [])
    results.equal("the local account logs in meanwhile", ftp_login(tree.port, "alice", LOCAL_PASSWORD,
                                                                   "127.0.0.24"), "230")


def main():
    options = s.parse_arguments()
    results = h.Results("sftp_external_identity")
    if shutil.which("sshpass") is None or shutil.which("sftp") is None or shutil.which("jq") is None:
        print("sshpass, OpenSSH's client or jq is missing")
        return 77
    tree = h.Tree(options, [h.Account("alice", LOCAL_PASSWORD, "/alice"),
                            h.Account("carol", LOCAL_PASSWORD, "/carol"),
                            h.Account("mallory", LOCAL_PASSWORD, "/mallory"),
                            h.Account("extmodel", "never-" + os.urandom(8).hex(), "/extmodel")],
                  tls={}, defender=True)
    source = None
    service = None
    try:
        for folder in ("alice", "carol", "mallory", "extmodel"):
            os.makedirs(os.path.join(tree.root, folder), exist_ok=True)
        key = os.path.join(tree.base, "ann_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True, timeout=s.WAIT)
        source = Source(tree.base, [fingerprint(key + ".pub")])
        source.serve()
        sftp_port = h.free_port()
        service, web_port = w.start(options, tree, settings=(
            ("sftp-port", str(sftp_port)), ("make-home", "on"), ("defender-threshold", "3"),
            ("defender-weight-no-login", "0"),
            ("external-identity-url", source.url), ("external-identity-ca-file", source.certificate),
            ("external-identity-secret-file", source.secret),
            ("external-identity-default-account", "extmodel")))
        results.run("https logins", check_https_logins, results, tree, source, sftp_port, web_port, key)
        results.run("the cache", check_cache, results, tree, source)
        results.run("injected names", check_injections, results, tree, source)
        results.run("the signature", check_signature, results, tree, source)
        results.run("amendments", check_amendments, results, tree, source, sftp_port, web_port)
        results.run("programs", check_programs, results, tree, source)
        results.run("broken sources", check_broken_sources, results, tree)
        results.check("no secret in the log", all(p.encode() not in tree.log_text() for p in PASSWORDS.values()))
    finally:
        if source is not None:
            source.stop()
        s.finish(service, getattr(tree, "notify", None), tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
