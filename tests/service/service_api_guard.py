"""The admin API held by strangers, and its bans under reloads, with real
clients: the service from an installed tree, curl on its socket and over
TCP, raw sockets for the strangers.

The TCP listener under fifty idle connections from ten addresses answers
an administrator at once, while they still wait: one address holds four
at most, each is cut at its head's deadline, and the defender bans the
addresses that held them; wrong tokens and clear-text requests are scored
too, a port probe is not, and /metrics counts every refusal by its cause.

A request whose body comes a byte a second (each gap below the idle
time-out) is cut on the TCP API and on the web console once its whole
request's deadline passes, while an administrator is served.

A ban made and lifted through the API while the service reloads, a
hundred times over: every lift finds its ban and holds, and no reload
brings one back."""

import json
import re
import shutil
import signal
import socket
import ssl
import subprocess
import threading
import time

import serviceharness as s
from serviceharness import h
from service_api import DEFENDER, accounts, curl, curl_json, greeted_from, start_tcp_api


def stranger(port, source):
    """A TCP connection to the listener from the source that sends nothing."""
    sock = socket.socket()
    sock.bind((source, 0))
    sock.settimeout(h.IO_TIMEOUT)
    sock.connect((h.HOST, port))
    return sock


def is_closed(sock):
    """True once the server has closed the connection (nothing to read but
    its end); False while it waits."""
    sock.settimeout(0)
    try:
        return sock.recv(1, socket.MSG_PEEK) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True
    finally:
        sock.settimeout(h.IO_TIMEOUT)


def api_refused(tree, cause):
    _, text = curl(tree, "GET", "/metrics")
    match = re.search(r'^orva_ftpd_api_refused_connections_total\{node="[^"]*",cause="%s"\} (\d+)$' % cause, text, re.M)
    return int(match.group(1)) if match else 0


def banned_addresses(tree):
    _, listing = curl_json(tree, "GET", "/bans")
    return sorted(ban["address"] for ban in listing.get("bans", []))


def check_tcp_strangers(results, options):
    tree = h.Tree(options, accounts(), tls={}, defender=True)
    # Three points ban; loopback's usual address (the administrator's) is
    # allowed, every other one scored and limited.
    h.write_defender_settings(tree.data, {"allowList": "127.0.0.1", "threshold": 3})
    service = notify = None
    sockets = []
    try:
        service, notify, token, base = start_tcp_api(results, tree, options)
        s.drain_stderr(service)
        port = int(base.rsplit(":", 1)[1])
        sources = ["127.0.7.%d" % number for number in range(1, 11)]
        sockets = [(source, stranger(port, source)) for source in sources for _ in range(5)]
        results.check("the fifth connection of each address is closed at once",
                      h.wait_until(lambda: sum(is_closed(sock) for _, sock in sockets) >= 10, s.WAIT))
        code, body = curl(tree, "GET", "/status", base=base, headers=["Authorization: Bearer " + token])
        held = [sock for _, sock in sockets if not is_closed(sock)]
        results.check("an administrator is answered while the strangers still wait (%s)" % body[:80],
                      code == 200 and len(held) == 40, (code, len(held)))
        results.check("each stranger is cut at its head's deadline",
                      h.wait_until(lambda: all(is_closed(sock) for sock in held), s.WAIT))
        results.equal("the refusals by cause", (api_refused(tree, "per-address-limit"), api_refused(tree, "deadline")),
                      (10, 40))
        results.check("the defender bans the addresses that held it",
                      h.wait_until(lambda: banned_addresses(tree) == sorted(sources), s.WAIT), banned_addresses(tree))
        late = stranger(port, sources[0])
        results.check("a banned address is closed at accept",
                      h.wait_until(lambda: is_closed(late), s.WAIT) and api_refused(tree, "banned") >= 1)
        late.close()
        # Wrong tokens count as failed logins, clear-text requests as failed
        # handshakes; a probe that sends nothing is let go unscored.
        for _ in range(3):
            curl_from(tree, "127.0.8.1", base, ["Authorization: Bearer " + "0" * 64])
            curl_from(tree, "127.0.9.1", base.replace("https:", "http:"), [])
            stranger(port, "127.0.9.2").close()
        results.check("wrong tokens and clear text are scored and banned, a probe is not",
                      h.wait_until(lambda: "127.0.8.1" in banned_addresses(tree) and
                                   "127.0.9.1" in banned_addresses(tree), s.WAIT) and
                      "127.0.9.2" not in banned_addresses(tree), banned_addresses(tree))
        _, listing = curl_json(tree, "GET", "/bans")
        causes = {ban["address"]: ban["causes"] for ban in listing["bans"]}
        results.check("each ban names its cause",
                      causes.get("127.0.8.1", "").startswith("ログイン失敗") and
                      causes.get("127.0.9.1", "").startswith("TLS失敗"), causes)
        results.check("and /metrics counts them", api_refused(tree, "token") >= 3 and api_refused(tree, "handshake") >= 3)
        code, body = curl(tree, "GET", "/status", base=base, headers=["Authorization: Bearer " + token])
        results.equal("the administrator is still served", code, 200)
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        for _, sock in sockets:
            sock.close()
        s.finish(service, notify, tree)


def curl_from(tree, source, base, headers):
    """curl GET /sessions at base from the source address: (status, body)."""
    command = ["curl", "-sS", "-k", "--interface", source, "-o", "-", "-w", "\n%{http_code}",
               "--max-time", str(int(h.IO_TIMEOUT))] + [w for header in headers for w in ("-H", header)] + \
        [base + "/sessions"]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=s.WAIT)
    text = done.stdout.decode(errors="replace")
    body, _, status = text.rpartition("\n")
    return (int(status) if status.isdigit() else 0), body


def drain_output(service, notify):
    """Reads the service's standard error and its notify socket as they
    come: a test that makes it write much (reloads, records) never lets it
    block on a full pipe or a full socket."""
    s.drain_stderr(service)

    def read_notify():
        try:
            while True:
                notify.socket.recv(4096)
        except OSError:
            pass
    threading.Thread(target=read_notify, daemon=True).start()


def check_lifts_during_reloads(results, options):
    """A ban made and lifted through the API while the service reloads, a
    hundred times over: every lift finds its ban and holds, and no reload
    brings one back."""
    tree = h.Tree(options, accounts(), defender=True)
    h.write_defender_settings(tree.data, DEFENDER)
    notify = service = None
    try:
        s.install_programs(tree, options)
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        s.wait_log(tree, 2000062, 1)
        drain_output(service, notify)
        reloads = s.log_count(tree, 2000040)
        stop = threading.Event()
        signalled = [0]

        def reload_often():
            while not stop.is_set() and signalled[0] < 100:
                service.signal(signal.SIGHUP)
                signalled[0] += 1
                # One at a time: a signal sent while one is pending is merged.
                s.wait_log(tree, 2000040, reloads + signalled[0])

        thread = threading.Thread(target=reload_often, daemon=True)
        thread.start()
        answers = []
        try:
            while thread.is_alive():
                made, _ = curl_json(tree, "POST", "/bans", data=json.dumps({"address": "127.0.3.9", "seconds": 600}))
                lifted, _ = curl_json(tree, "DELETE", "/bans/127.0.3.9")
                answers.append((made, lifted))
        finally:
            stop.set()
            thread.join(s.WAIT * 2)
        results.check("a hundred reloads ran meanwhile", signalled[0] == 100, signalled[0])
        results.check("every ban was made (201) and every lift found it (200)",
                      answers and all(pair == (201, 200) for pair in answers),
                      [p for p in answers if p != (201, 200)][:5])
        service.signal(signal.SIGHUP)
        s.wait_log(tree, 2000040, reloads + signalled[0] + 1)
        results.equal("after the last reload no ban is in force", banned_addresses(tree), [])
        results.check("the lifted address is greeted", greeted_from(tree, "127.0.3.9"))
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        s.finish(service, notify, tree)


def trickle_until_closed(port, path, outcome):
    """A request with its head whole and its body sent a byte a second,
    until the server closes the connection (outcome["closed"]) or far past
    any deadline."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    with context.wrap_socket(socket.create_connection((h.HOST, port), timeout=s.WAIT),
                             server_hostname=h.HOST) as tls:
        tls.sendall(("POST %s HTTP/1.1\r\nHost: %s\r\nContent-Length: 10000\r\n\r\n" % (path, h.HOST)).encode())
        limit = time.monotonic() + 4 * s.WAIT
        while time.monotonic() < limit:
            try:
                tls.sendall(b"x")
                # The gap is spent waiting for the server's close.
                tls.settimeout(1.0)
                if tls.recv(4096) == b"":
                    break
            except socket.timeout:
                continue
            except (OSError, ssl.SSLError):
                break
        else:
            return
    outcome["closed"] = True


def check_trickled_requests(results, options):
    tree = h.Tree(options, accounts(), tls={})
    service = notify = None
    try:
        s.install_programs(tree, options)
        tree.write_config()
        ports = {"console": h.free_port(), "api": h.free_port()}
        code, _, err = s.admin(tree, "settings", "set", "console", "on", "console-address", h.HOST, "console-port",
                               str(ports["console"]), "api-tcp", "on", "api-tcp-address", h.HOST, "api-tcp-port",
                               str(ports["api"]))
        results.equal("the console and the TCP API on (%s)" % err, code, 0)
        code, out, err = s.admin(tree, "api-token")
        token = out.split("\n")[0]
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        s.wait_log(tree, 2000062, 2)
        s.drain_stderr(service)
        outcomes = {"API": {}, "console": {}}
        threads = [threading.Thread(target=trickle_until_closed, args=(ports["api"], "/status", outcomes["API"])),
                   threading.Thread(target=trickle_until_closed,
                                    args=(ports["console"], "/api/login", outcomes["console"]))]
        for thread in threads:
            thread.start()
        base = "https://%s:%d" % (h.HOST, ports["api"])
        code, body = curl(tree, "GET", "/status", base=base, headers=["Authorization: Bearer " + token])
        results.equal("an administrator is served meanwhile", code, 200)
        for thread in threads:
            thread.join()
        for name, outcome in outcomes.items():
            results.check("%s: a trickled request is cut at its deadline" % name, outcome.get("closed", False))
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        s.finish(service, notify, tree)


def main():
    options = s.parse_arguments()
    results = h.Results("service_api_guard")
    if shutil.which("curl") is None:
        print("SKIP: curl is not installed")
        return 77
    results.run("tcp strangers", check_tcp_strangers, results, options)
    results.run("lifts during reloads", check_lifts_during_reloads, results, options)
    results.run("trickled requests", check_trickled_requests, results, options)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
