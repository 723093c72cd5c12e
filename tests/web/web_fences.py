"""The fences every protocol keeps, through WebDAV on the installed server
run as a service (as FTP's and SFTP's tests hold them): a denied operation
of the account's policy, a folder rule, the quota stopping an upload, a
path above the home (as it stands and escaped), links a local process
planted pointing out of the home; each refusal with the record FTP writes
(3000061, 3000062) and nothing outside read or written. The defender bans
an address that guesses passwords at the web port once it has failed as
often as the threshold, each wrong password counted once (its connection
closed at the accept, counted under the listener "web"); a trusted balancer's
PROXY header names the client the records show."""

import os
import re
import socket
import ssl
import base64
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402
from service_api import curl  # noqa: E402

PASSWORD = "fenced-pw"
QUOTA = 64 * 1024
GUESSER = "127.0.0.7"
THRESHOLD = 5
BALANCER = "127.0.0.5"
CLIENT = "198.51.100.20"


def records(tree, code):
    return [r for r in tree.log_records() if r.code == code]


def prepare_home(tree):
    home = os.path.join(tree.root, "fenced")
    os.makedirs(os.path.join(home, "inbox"))
    for name, data in (("keep.txt", b"keep\n"), ("inbox/in.txt", b"in\n")):
        with open(os.path.join(home, name), "wb") as f:
            f.write(data)
    return home


def check_fences(results, tree, client):
    home = os.path.join(tree.root, "fenced")
    # Links a local process plants after the login, pointing out of the home.
    os.symlink(tree.outside, os.path.join(home, "out"))
    os.symlink(os.path.join(tree.outside, "secret.txt"), os.path.join(home, "secret-link.txt"))
    small = os.path.join(tree.base, "small.txt")
    big = os.path.join(tree.base, "big.bin")
    with open(small, "wb") as f:
        f.write(b"small\n")
    with open(big, "wb") as f:
        f.write(os.urandom(4 * QUOTA))
    outside_before = sorted(os.listdir(tree.outside))
    above = ["--path-as-is"]
    cases = [
        # (what, method, path, words, statuses, record)
        ("the policy denies DELETE", "DELETE", "/keep.txt", {}, (403,), 3000061),
        ("a folder rule: no download in /inbox", "GET", "/inbox/in.txt", {}, (403,), 3000061),
        ("a folder rule: no folder made in /inbox", "MKCOL", "/inbox/sub", {}, (403,), 3000061),
        ("a folder rule: an upload into /inbox", "PUT", "/inbox/new.txt", {"upload": small}, (201,), None),
        ("a folder rule: nothing moved out of its folder", "MOVE", "/inbox/in.txt",
         {"headers": ["Destination: " + client.url("/moved.txt")]}, (403,), 3000061),
        ("the quota stops an upload", "PUT", "/big.bin", {"upload": big}, (507,), 3000062),
        ("a path above the home", "GET", "/../../outside/secret.txt", {"extra": above}, (404,), None),
        ("a path above the home, escaped", "GET", "/%2e%2e/%2e%2e/outside/secret.txt", {"extra": above}, (404,),
         None),
        ("a link to a folder outside", "GET", "/out/secret.txt", {}, (403, 404), None),
        ("a link to a file outside", "GET", "/secret-link.txt", {}, (403, 404), None),
        ("a PUT through a link outside", "PUT", "/out/put.txt", {"upload": small}, (403, 404, 409), None),
        ("a COPY to above the home", "COPY", "/keep.txt",
         {"headers": ["Destination: " + client.url("/../../outside/copied.txt")], "extra": above},
         (400, 403, 404, 409), None),
        ("a MKCOL through a link outside", "MKCOL", "/out/made", {}, (403, 404, 409), None),
        ("a PROPFIND through a link outside", "PROPFIND", "/out", {"headers": ["Depth: 1"]}, (403, 404), None),
    ]
    for what, method, path, words, statuses, record in cases:
        before = len(records(tree, record)) if record else 0
        status, head, body = client.run(method, path, **words)
        results.check("%s: %s %s answers %s" % (what, method, path, "/".join(map(str, statuses))),
                      status in statuses, (status, body[:300]))
        results.check("... nothing of outside in its answer", b"outside the root" not in body and
                      b"secret.txt" not in body, body[:300])
        if record:
            results.check("... and its record C%07d" % record,
                          h.wait_until(lambda: len(records(tree, record)) > before, s.WAIT))
    results.equal("nothing written outside the home", sorted(os.listdir(tree.outside)), outside_before)
    results.check("the file the policy kept is there", os.path.exists(os.path.join(home, "keep.txt")))
    kept = os.path.getsize(os.path.join(home, "big.bin")) if os.path.exists(os.path.join(home, "big.bin")) else 0
    results.check("the quota's stop kept no more than the quota (%d)" % kept, kept <= QUOTA)


def check_ban(results, tree, port):
    """Wrong passwords from one address, each a login of its own, until the
    defender bans it: then its connection is closed at the accept."""
    guesser = w.Curl(port, "fenced", "wrong", source=GUESSER)
    answers = []
    for _ in range(40):
        status = guesser.status("GET", "/keep.txt")
        answers.append(status)
        if status == 0:
            break
    results.check("the guesser is answered 401, then closed at the accept", answers[0] == 401 and answers[-1] == 0,
                  answers)
    # Each wrong password counts once toward the ban (its connection's end
    # without a login does not count it again): as many 401s as the
    # threshold.
    results.equal("one mark a failed login", answers.count(401), THRESHOLD)
    code, out, err = s.admin(tree, "ban", "list")
    results.check("ban list names it", GUESSER in out, out + err)
    results.equal("the right password from the banned address is not served either",
                  w.Curl(port, "fenced", PASSWORD, source=GUESSER).status("GET", "/keep.txt"), 0)
    results.equal("... while another address is served", w.Curl(port, "fenced", PASSWORD).status("GET", "/keep.txt"),
                  200)
    code, text = curl(tree, "GET", "/metrics")
    results.check("/metrics counts the refused connection under the listener web",
                  re.search(r'refused[a-z_]*\{[^}]*listener="web"[^}]*\} [1-9]', text) is not None,
                  "\n".join(line for line in text.splitlines() if 'listener="web"' in line))


def check_proxy(results, tree, port):
    """A trusted balancer's PROXY header names the client: its records show
    the client's address and port, not the balancer's."""
    raw = socket.create_connection((h.HOST, port), timeout=s.WAIT, source_address=(BALANCER, 0))
    raw.sendall(("PROXY TCP4 %s 127.0.0.1 40123 %d\r\n" % (CLIENT, port)).encode())
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    with context.wrap_socket(raw, server_hostname="localhost") as tls:
        credentials = base64.b64encode(("fenced:%s" % PASSWORD).encode()).decode()
        tls.sendall(("OPTIONS /dav/ HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\n"
                     "Connection: close\r\n\r\n" % credentials).encode())
        answer = b""
        while True:
            chunk = tls.recv(4096)
            if not chunk:
                break
            answer += chunk
    results.check("the balancer's client is served", answer.startswith(b"HTTP/1.1 200"), answer[:200])
    named = "[%s:40123]" % CLIENT
    results.check("its records name the client the header named",
                  h.wait_until(lambda: any(named in r.message for r in records(tree, 2000004)), s.WAIT))
    results.check("... the login's too", any(named in r.message for r in records(tree, 1000005)))


def main():
    options = s.parse_arguments()
    results = h.Results("web_fences")
    tree = h.Tree(options, [h.Account("fenced", PASSWORD, "/fenced")], tls={}, defender=True)
    h.write_defender_settings(tree.data, {"threshold": THRESHOLD, "allowList": "127.0.0.1", "banTimes": "600"})
    service = None
    try:
        prepare_home(tree)
        s.install_programs(tree, options)
        tree.write_config()
        code, _, err = s.admin(tree, "account", "change", "fenced", "--deny", "delete",
                               "--folder-rule", "/inbox=upload,list", "--quota-bytes", str(QUOTA))
        results.equal("the account's policy set (%s)" % err, code, 0)
        service, port = w.start(options, tree, (("proxy-trusted", BALANCER),))
        client = w.Curl(port, "fenced", PASSWORD)
        results.run("fences", check_fences, results, tree, client)
        results.run("ban", check_ban, results, tree, port)
        results.run("proxy", check_proxy, results, tree, port)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
