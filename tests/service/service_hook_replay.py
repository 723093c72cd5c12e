"""Hooks that lose nothing over an outage, and dead letters sent again.
An HTTPS receiver of the test's own is away for longer than an earlier
release's retries lasted (its waits made short by the hooks' settings):
a hook with the defaults of now, and one of a hooks file written by an
earlier release with that release's default retries, keep trying past
that count and deliver every event once the receiver is back. A hook of
such a file whose retries were set by hand keeps its count and gives its
deliveries up; those dead letters are replayed, one by orva-ftpd-admin
hooks replay and the rest by POST /hooks/replay, each under the event id
it had (the one the other hooks got for the same event). A replay that
names nothing, or a time that is none, is refused."""

import http.server
import json
import os
import re
import ssl
import subprocess
import threading

import serviceharness as s
from serviceharness import h
from service_api import curl_json

PASSWORD = "Secret-1"
PATHS = ["/in/one.txt", "/in/two.txt", "/in/three.txt"]
# An earlier release's default count, which its hooks files hold.
EARLIER_RETRIES = 10


class Receiver:
    """An HTTPS receiver on loopback that keeps every POST (its path, the
    event id header and the body) and may be away and back on its port."""

    def __init__(self, folder):
        self.certificate = os.path.join(folder, "receiver.crt")
        self.key = os.path.join(folder, "receiver.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", self.key, "-out", self.certificate], check=True, capture_output=True,
                       timeout=h.PROCESS_TIMEOUT)
        self.posts = []
        self.lock = threading.Lock()
        self.port = 0
        self.server = None
        self.up()
        self.down()

    def up(self):
        receiver = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
                with receiver.lock:
                    receiver.posts.append((self.path, self.headers.get("X-Orva-Event-Id"), body))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *arguments):
                pass

        http.server.ThreadingHTTPServer.allow_reuse_address = True
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.certificate, self.key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def down(self):
        if self.server is not None:
            self.server.shutdown()
            self.server.server_close()
        self.server = None

    def url(self, path):
        return "https://127.0.0.1:%d%s" % (self.port, path)

    def taken(self, path):
        """(event id header, body) of each POST to path."""
        with self.lock:
            return [(header, body) for (where, header, body) in self.posts if where == path]


def api(tree, method, target, body):
    """One request of the running service's admin API: (status, JSON)."""
    return curl_json(tree, method, target, data=json.dumps(body))


def status(tree):
    code, out, err = s.admin(tree, "hooks", "status", "--json")
    return json.loads(out) if code == 0 else {"error": err}


def as_earlier_release(tree, hook_ids, retries):
    """The hooks file as an earlier release wrote it for these hooks: no
    retryFor, and their retries as given (the file's bytes edited, its
    encoding and line ends kept)."""
    path = os.path.join(tree.data, "cnf", "hooks.xml")
    with open(path, "rb") as f:
        text = f.read()

    def earlier(match):
        hook = match.group(0)
        number = int(re.search(rb"<id>(\d+)</id>", hook).group(1))
        if number not in hook_ids:
            return hook
        hook = re.sub(rb"\s*<retryFor>\d+</retryFor>", b"", hook)
        return re.sub(rb"<retries>\d+</retries>", b"<retries>%d</retries>" % retries[number], hook)
    with open(path, "wb") as f:
        f.write(re.sub(rb"<hook\b[^>]*>.*?</hook>", earlier, text, flags=re.S))


def hook_state(state, hook):
    for each in state.get("hooks", []):
        if each["id"] == hook:
            return each
    return {}


def most_tries(state, hook):
    return max([d["attempts"] for d in state.get("retrying_deliveries", []) if d["hook"] == hook] or [0])


def main():
    options = s.parse_arguments()
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")])
    results = h.Results("service_hook_replay")
    receiver = Receiver(tree.base)
    notify = service = None
    try:
        os.makedirs(os.path.join(tree.root, "alice", "in"))
        s.install_programs(tree, options)
        tree.write_config()
        short = ["--insecure", "--timeout", "5", "--retry-wait", "1", "--retry-wait-limit", "1"]
        for path in ("/now", "/earlier", "/counted"):
            code, out, err = s.admin(tree, "hooks", "add", "--events", "upload", "--url", receiver.url(path),
                                   *short)
            results.equal("hook for %s added (%s)" % (path, err.strip()), code, 0)
        code, out, err = s.admin(tree, "hooks", "list", "--json")
        ids = {hook["url"].split("/", 3)[3]: hook["id"] for hook in json.loads(out)}
        now, earlier, counted = ids["now"], ids["earlier"], ids["counted"]
        results.equal("a new hook: no count, a day", [(k["retries"], k["retryFor"]) for k in json.loads(out)
                                                      if k["id"] == now], [(0, 86400)])
        as_earlier_release(tree, {earlier, counted}, {earlier: EARLIER_RETRIES, counted: 2})

        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        ftp = h.login(tree.port, "alice", PASSWORD)
        for path in PATHS:
            h.store(ftp, path, b"hooked")
        ftp.quit()

        # The receiver stays away until both time-bound hooks have tried
        # more often than the earlier default let them, and the counted one
        # has given up.
        def past_the_count():
            state = status(tree)
            return (most_tries(state, now) > EARLIER_RETRIES + 1 and most_tries(state, earlier) > EARLIER_RETRIES + 1
                    and hook_state(state, counted).get("failed") == len(PATHS))
        results.check("the time-bound hooks try on past the earlier count",
                      h.wait_until(past_the_count, 600, pause=0.5), status(tree))
        results.check("the counted hook gave up (3000655)", any(r.code == 3000655 for r in tree.log_records()))
        receiver.up()

        def delivered():
            state = status(tree)
            return all(hook_state(state, hook).get("delivered") == len(PATHS) for hook in (now, earlier))
        results.check("every event reached the time-bound hooks once the receiver is back",
                      h.wait_until(delivered, 300, pause=0.2), status(tree))
        id_of = {}
        for name in ("/now", "/earlier"):
            posts = receiver.taken(name)
            results.equal(name + ": each event once", sorted(body["path"] for _, body in posts), sorted(PATHS))
            results.check(name + ": the id is the header's", all(header == body["event_id"] for header, body in posts))
            for _, body in posts:
                id_of.setdefault(body["path"], body["event_id"])
                results.equal(name + ": one id an event", body["event_id"], id_of[body["path"]])
        results.equal("the counted hook got nothing while away", receiver.taken("/counted"), [])

        state = status(tree)
        dead = [d for d in state["dead_letters"] if d["hook"] == counted]
        results.equal("its dead letters, with their events' ids", sorted((d["path"], d["event_id"]) for d in dead),
                      sorted(id_of.items()))

        # Replays that name nothing, or a time that is none, are refused.
        code, answer = api(tree, "POST", "/hooks/replay", {})
        results.equal("a replay naming nothing is refused", code, 400)
        code, answer = api(tree, "POST", "/hooks/replay", {"hook": counted, "from": "yesterday"})
        results.equal("a time that is none is refused", (code, answer.get("field")), (400, "from"))
        code, out, err = s.admin(tree, "hooks", "replay")
        results.check("the command naming nothing is refused", code != 0 and "name the dead letters" in err, err)

        # One by the command, by its event's id.
        first = id_of[PATHS[0]]
        code, out, err = s.admin(tree, "hooks", "replay", first)
        results.check("hooks replay ID", code == 0 and "1 dead letter replayed" in out and first in out, out + err)
        h.wait_until(lambda: len(receiver.taken("/counted")) >= 1, h.PROCESS_TIMEOUT)
        results.equal("the replayed one came under its id", [(header, body["event_id"], body["path"])
                                                             for header, body in receiver.taken("/counted")],
                      [(first, first, PATHS[0])])

        # The rest by the API, by the hook.
        code, answer = api(tree, "POST", "/hooks/replay", {"hook": counted})
        results.equal("POST /hooks/replay", (code, answer.get("replayed")), (200, len(PATHS) - 1))
        results.equal("it names what it replayed", sorted(d["event_id"] for d in answer.get("deliveries", [])),
                      sorted(id_of[p] for p in PATHS[1:]))
        h.wait_until(lambda: len(receiver.taken("/counted")) >= len(PATHS), h.PROCESS_TIMEOUT)
        results.equal("every dead letter came under its id",
                      sorted((body["path"], body["event_id"]) for _, body in receiver.taken("/counted")),
                      sorted(id_of.items()))
        state = status(tree)
        results.equal("none is left failed", hook_state(state, counted).get("failed"), 0)
        code, answer = api(tree, "POST", "/hooks/replay", {"all": True})
        results.equal("nothing left to replay", (code, answer.get("replayed")), (200, 0))

        results.equal("the service stops", service.stop(), 0)
        # The earlier hooks as the file's reader takes them.
        code, out, err = s.admin(tree, "hooks", "list", "--json")
        taken = {hook["id"]: (hook["retries"], hook["retryFor"]) for hook in json.loads(out)}
        results.equal("the earlier hooks read under the time bound", (taken[earlier], taken[counted]),
                      ((0, 86400), (2, 86400)))
    finally:
        receiver.down()
        s.finish(service, notify, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
