"""Hooks delivered at least once under load: 1,000 uploads from ten FTP
sessions at once reach a command hook and two URL hooks (HTTPS receivers
of the test's own). One receiver goes away, and the server
is stopped and started again while it is away (it comes back once the
restarted server has failed to reach it); the other answers the
first try of some events later than the hook's time-out, so those come
again. Every event reaches every hook under one id (the same for all
three), the repeats are the same event (its id), none is lost, each
session's events come in their order, and orva-ftpd-admin hooks status
tells them delivered with nothing failed. A bound of the hooks' queue
set low is told in the log and counted, and nothing beyond it is lost."""

import argparse
import collections
import http.server
import json
import os
import ssl
import subprocess
import threading
import time

import serverharness as h

PASSWORD = "Secret-1"
SESSIONS = 10
UPLOADS = 100  # each session's
BOUND = 50
# The ids of the events whose first try the slow receiver answers late.
SLOW_EVERY = 50

# One line a run: its id, session and path, in one write (O_APPEND).
RECORDER = '#!/bin/sh\necho "$ORVA_EVENT_ID $ORVA_NODE $ORVA_SESSION $ORVA_PATH" >> "$(dirname "$0")/got"\n'


def admin(options, tree, *words):
    done = subprocess.run([options.admin, "--data-dir", tree.data] + list(words), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=h.PROCESS_TIMEOUT, stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


class Receiver:
    """An HTTPS receiver on loopback that keeps every POST (headers and
    body) and may be taken away and brought back on its port. delay(body)
    answers how long to hold a POST before its answer."""

    def __init__(self, folder, name, delay=lambda body: 0):
        self.certificate = os.path.join(folder, name + ".crt")
        self.key = os.path.join(folder, name + ".key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", self.key, "-out", self.certificate], check=True, capture_output=True,
                       timeout=h.PROCESS_TIMEOUT)
        self.posts = []
        self.lock = threading.Lock()
        self.delay = delay
        self.port = 0
        self.server = None
        self.running = False
        self.up()
        self.url = "https://127.0.0.1:%d/events" % self.port

    def up(self):
        receiver = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with receiver.lock:
                    receiver.posts.append((dict(self.headers), json.loads(body)))
                pause = receiver.delay(json.loads(body))
                if pause:
                    time.sleep(pause)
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
        self.running = True

    def down(self):
        if self.running:
            self.server.shutdown()
            self.server.server_close()
        self.running = False

    def taken(self):
        with self.lock:
            return list(self.posts)


def upload_all(results, tree, session):
    ftp = h.login(tree.port, "alice", PASSWORD)
    try:
        for i in range(UPLOADS):
            h.store(ftp, "/in/s%02d-%03d.txt" % (session, i), b"x")
    finally:
        ftp.quit()


def recorded(folder):
    path = os.path.join(folder, "got")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [line.split() for line in f if line.strip()]


def number_of(path):
    """/in/s03-042.txt: (3, 42)."""
    name = os.path.basename(path)
    return int(name[1:3]), int(name[4:7])


def check_once_each(results, name, ids_paths, every_path):
    """ids_paths: (id, path) of each delivery seen. Every path under one id,
    every id one path: repeats are the same event."""
    by_id = collections.defaultdict(set)
    for event_id, path in ids_paths:
        by_id[event_id].add(path)
    paths = set(path for paths in by_id.values() for path in paths)
    results.equal(name + ": every upload's event came", len(paths & every_path), len(every_path))
    results.check(name + ": an id is one event's", all(len(p) == 1 for p in by_id.values()))
    results.equal(name + ": one id an event", len(by_id), len(every_path))
    return {next(iter(p)): i for i, p in by_id.items()}


def check_in_order(results, name, paths):
    """The first arrival of each event, in each session's order."""
    seen = set()
    sessions = collections.defaultdict(list)
    for path in paths:
        if path in seen:
            continue
        seen.add(path)
        session, number = number_of(path)
        sessions[session].append(number)
    results.check(name + ": each session's events in their order",
                  all(numbers == sorted(numbers) for numbers in sessions.values()),
                  {s: n[:10] for s, n in sessions.items() if n != sorted(n)})


def status(options, tree):
    code, out, err = admin(options, tree, "hooks", "status", "--json")
    return json.loads(out) if code == 0 else {"error": err}


def run(options):
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")])
    h.write_log_settings(tree.data, {"hookQueueBound": BOUND})
    results = h.Results("server_hook_delivery")
    slow_done = set()

    def slow_delay(body):
        # The first try of every SLOW_EVERY-th upload of a session is
        # answered after the time-out: the server tries it again.
        if number_of(body["path"])[1] % SLOW_EVERY != 0 or body["event_id"] in slow_done:
            return 0
        slow_done.add(body["event_id"])
        return 3

    away = Receiver(tree.base, "away")
    slow = Receiver(tree.base, "slow", slow_delay)
    try:
        os.makedirs(os.path.join(tree.root, "alice", "in"))
        hooks = os.path.join(tree.base, "hooks")
        os.makedirs(hooks)
        recorder = os.path.join(hooks, "record.sh")
        with open(recorder, "w") as f:
            f.write(RECORDER)
        os.chmod(recorder, 0o755)
        adds = [
            ("--events", "upload", "--command", recorder),
            ("--events", "upload", "--url", away.url, "--insecure", "--timeout", "5", "--retries", "40",
             "--retry-wait", "1", "--retry-wait-limit", "2"),
            ("--events", "upload", "--url", slow.url, "--insecure", "--timeout", "1", "--retries", "5",
             "--retry-wait", "1"),
        ]
        for words in adds:
            code, out, err = admin(options, tree, "hooks", "add", *words)
            results.equal("hook added (%s)" % err.strip(), code, 0)
        tree.start()

        uploads = [threading.Thread(target=results.run, args=("uploads %d" % s, upload_all, results, tree, s))
                   for s in range(SESSIONS)]
        for thread in uploads:
            thread.start()
        # The first receiver goes away once it has some of them, and is away
        # through a restart of the server.
        h.wait_until(lambda: len(away.taken()) >= 100, h.PROCESS_TIMEOUT)
        away.down()
        for thread in uploads:
            thread.join()
        results.equal("the server stops while a receiver is away", tree.stop(), 0)
        failed_before = sum(1 for r in tree.log_records() if r.code == 3000650)
        tree.start()
        # Still away after the restart: up again once the restarted server
        # has tried it and failed (its record says so), not after a while.
        h.wait_until(lambda: sum(1 for r in tree.log_records() if r.code == 3000650) > failed_before,
                     h.PROCESS_TIMEOUT)
        away.up()

        every_path = set("/in/s%02d-%03d.txt" % (s, i) for s in range(SESSIONS) for i in range(UPLOADS))
        total = len(every_path) * len(adds)
        h.wait_until(lambda: status(options, tree).get("delivered", 0) >= total, 600, pause=0.5)
        state = status(options, tree)
        results.equal("hooks status: all delivered",
                      (state.get("delivered"), state.get("queued"), state.get("retrying"), state.get("failed")),
                      (total, 0, 0, 0))
        results.check("hooks status: the away receiver's error is its last",
                      any(hook["last_error"] for hook in state.get("hooks", [])), state.get("hooks"))

        lines = recorded(hooks)
        # The command never fails, and the stop lets what it had in hand
        # finish: nothing is done twice.
        results.equal("the command ran once an event", len(lines), len(every_path))
        ids = check_once_each(results, "command", [(l[0], l[3]) for l in lines], every_path)
        results.check("the command has the node", all(l[1] for l in lines))
        check_in_order(results, "command", [l[3] for l in lines])
        for name, receiver in (("away", away), ("slow", slow)):
            posts = receiver.taken()
            seen = check_once_each(results, name, [(b["event_id"], b["path"]) for _, b in posts], every_path)
            results.check(name + ": the same ids as the command's", seen == ids)
            results.check(name + ": the id is a header too",
                          all(headers.get("X-Orva-Event-Id") == body["event_id"] for headers, body in posts))
            check_in_order(results, name, [b["path"] for _, b in posts])
        results.check("the slow receiver got its slow events again",
                      len(slow.taken()) >= len(every_path) + len(slow_done) and slow_done, len(slow_done))

        records = tree.log_records()
        results.check("the bound is told (3000654)", any(r.code == 3000654 for r in records))
        results.check("failed tries are told (3000650)", any(r.code == 3000650 for r in records))
        results.check("no delivery given up (3000655)", not any(r.code == 3000655 for r in records))
        code, out, err = admin(options, tree, "hooks", "status")
        results.check("hooks status in words", code == 0 and "0 failed" in out.splitlines()[0], out + err)
        h.check_stopped(results, tree)
    finally:
        away.down()
        slow.down()
        tree.cleanup()
    return results.finish()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--curl", default="")
    parser.add_argument("--lftp", default="")
    parser.add_argument("--admin", required=True)
    return run(h.parse_arguments(parser))


if __name__ == "__main__":
    h.main_guard(main)
