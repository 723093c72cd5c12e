"""When a node of a site behind HAProxy stops serving (clustersite:
PostgreSQL, HAProxy and two servers, all real, started here).

A store that stays away longer than one node's store-cache-age (set while
the node runs: the reload takes it at once): that node greets new
connections with 421 (no account could log in there), HAProxy's check
takes it out and the site's clients go to the other node, which serves
them from its cache; when the store is back the node greets again and
serves sessions through the balancer.

A node's drain before its stop (SIGTERM), however it ends: past its
drain-seconds (3000110), when its sessions have all ended (2000111), or at
a second SIGTERM (3000111). Throughout, a new connection is greeted with
421; a session at work (one sending command after command) is served on,
never answered 421 while it works; an idle session is ended with 421 once
it has been idle for drain-idle-seconds, and so is the working one once
it stops; an upload runs on; the node ends with status 0; an upload cut
by the end keeps the part written.

Waits are for what the parts report (log records, replies, a closed
connection, the process's exit, HAProxy's stats), each bounded."""

import ftplib
import os
import re
import signal
import socket
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clustersite as c  # noqa: E402
from clustersite import b, h, s  # noqa: E402
from cluster_nodes import CLIENT, DRAIN_BEGUN, DRAIN_DONE, client, digest, ended, node_of_session  # noqa: E402

STORE_AWAY = 3000090
CACHE_TOO_OLD = 3000091
STORE_BACK = 2000091
DRAIN_TIME_OVER = 3000110
DRAIN_STOPPED_AT_ONCE = 3000111
# The stale node's cache age: any outage the test makes outlasts it.
CACHE_AGE = 1
# How long a session may be idle while its node drains.
DRAIN_IDLE = 2
# A drain that ends by its deadline; the others never reach theirs.
SHORT_DRAIN = 1
LONG_DRAIN = 600
# Neither time-out ends a held upload or an idle session: only a drain's
# end does.
TIME_OUT = 3600
# The store's next try comes at most thirty seconds after it is back.
STORE_WAIT = 180


def values_of(record):
    """The bracketed values of a record's message, in order."""
    return re.findall(r"=\[([^\]]*)\]", record.message)


def greeting(node):
    """The first reply of a connection straight to the node (not through
    the balancer, from an address it does not trust as a proxy), and
    whether the node then closed it."""
    raw = h.Raw(node.tree.fixed_port, source=CLIENT, host=node.address)
    try:
        code, _ = raw.reply()
        closed = code != "220" and raw.closed_within(h.IO_TIMEOUT)
        if code == "220":
            raw.command("QUIT")
        return code, closed
    finally:
        raw.close()


def session_on(site, node, tries=12):
    """A logged-in session through the balancer that the node serves."""
    for _ in range(tries):
        ftp = client(site)
        if node_of_session(site, ftp) == node.name:
            return ftp
        ftp.quit()
    raise RuntimeError("no session through the balancer reached %s" % node.name)


def control_state(ftp):
    """What the session's control connection holds now, without waiting:
    "open" while the server has neither sent anything nor closed it."""
    ftp.sock.settimeout(0)
    try:
        seen = ftp.sock.recv(4096, socket.MSG_PEEK)
        return "sent %r" % seen if seen else "closed"
    except BlockingIOError:
        return "open"
    except OSError as error:
        return "failed: %r" % error
    finally:
        ftp.sock.settimeout(h.IO_TIMEOUT)


def sessions_through(site, count):
    """count sessions through the balancer, each logged in and listing:
    the nodes that served them."""
    served = []
    for _ in range(count):
        ftp = client(site)
        node = node_of_session(site, ftp)
        ftp.retrlines("LIST", lambda line: None)
        ftp.quit()
        served.append(node)
    return served


def check_store_away(results, site):
    stale, other = site.nodes
    site.pg.stop()
    try:
        s.wait_log(stale.tree, CACHE_TOO_OLD, 1)
        s.wait_log(other.tree, STORE_AWAY, 1)
        results.equal("only the node past its cache age gives its accounts up",
                      s.log_count(other.tree, CACHE_TOO_OLD), 0)
        results.equal("the stale node greets a new connection with 421 and closes it", greeting(stale), ("421", True))
        results.equal("the other node still greets", greeting(other), ("220", False))
        results.check("HAProxy's check takes the stale node out",
                      site.haproxy.wait_states({stale.name: "DOWN", other.name: "UP"}), site.haproxy.states())
        results.equal("the site's clients go to the other node and are served", set(sessions_through(site, 4)),
                      {other.name})
        results.check("both nodes still run", stale.running() and other.running())
    finally:
        site.pg.start()
    s.wait_log(stale.tree, STORE_BACK, 1, STORE_WAIT)
    s.wait_log(other.tree, STORE_BACK, 1, STORE_WAIT)
    results.equal("with the store back the node greets again", greeting(stale), ("220", False))
    results.check("HAProxy's check takes it in again",
                  site.haproxy.wait_states({stale.name: "UP", other.name: "UP"}), site.haproxy.states())
    back = session_on(site, stale)
    data = os.urandom(100000)
    h.store(back, "store-back.bin", data)
    results.equal("and it serves sessions through the balancer", digest(h.retrieve(back, "store-back.bin")),
                  digest(data))
    back.quit()


def hold_upload(site, ftp, name, data):
    """An upload begun on the session and held after its first half is on
    disk: its data connection."""
    ftp.voidcmd("TYPE I")
    conn = ftp.transfercmd("STOR " + name)
    conn.sendall(data[:len(data) // 2])
    path = os.path.join(site.root, c.ACCOUNT, name)
    if not h.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) >= len(data) // 2, h.IO_TIMEOUT):
        raise RuntimeError("the held upload's first half never reached the disk")
    return conn


def set_on(site, node, key, value):
    """A setting of the running node, which the node has taken when the
    admin command ends (no reload)."""
    site.admin(node, "settings", "set", key, str(value))


# How each drain ends: its drain-seconds, the record that ends it, that
# record's first value (None: not checked) and whether the held upload is
# cut.
DRAIN_ENDINGS = [
    ("past its deadline", SHORT_DRAIN, DRAIN_TIME_OVER, str(SHORT_DRAIN), True),
    ("its sessions' end", LONG_DRAIN, DRAIN_DONE, None, False),
    ("a second SIGTERM", LONG_DRAIN, DRAIN_STOPPED_AT_ONCE, None, True),
]


class Worker:
    """A session at work: NOOP after NOOP on a thread of its own until
    stopped; every reply it read."""

    def __init__(self, ftp):
        self.ftp = ftp
        self.replies = []
        self.stopping = False
        self.thread = threading.Thread(target=self.work, daemon=True)
        self.thread.start()

    def work(self):
        while not self.stopping:
            try:
                self.replies.append(self.ftp.voidcmd("NOOP")[:3])
            except ftplib.Error as error:
                self.replies.append(str(error)[:3])
                return
            except (OSError, EOFError):
                self.replies.append("closed")
                return

    def stop(self):
        self.stopping = True
        self.thread.join(h.IO_TIMEOUT)
DRAIN_RECORDS = (DRAIN_TIME_OVER, DRAIN_DONE, DRAIN_STOPPED_AT_ONCE)


def check_drain(results, site, number, ending):
    name, seconds, code, first_value, cut = ending
    node = site.nodes[number % len(site.nodes)]
    other = next(n for n in site.nodes if n is not node)
    set_on(site, node, "drain-seconds", seconds)
    set_on(site, node, "drain-idle-seconds", DRAIN_IDLE)
    before = {key: s.log_count(node.tree, key) for key in DRAIN_RECORDS + (DRAIN_BEGUN,)}
    file_name = "drain-%d.bin" % number
    data = os.urandom(4 * 1024 * 1024)
    holder = session_on(site, node)
    conn = hold_upload(site, holder, file_name, data)
    idle = session_on(site, node)
    worker = Worker(session_on(site, node))
    node.send(signal.SIGTERM)
    s.wait_log(node.tree, DRAIN_BEGUN, before[DRAIN_BEGUN] + 1)
    if seconds == LONG_DRAIN:
        # A short drain may be over by now.
        said = ended(idle)
        results.check("%s: an idle session is ended with 421 once idle for the drain's idle time" % name,
                      said is not None and said.startswith(b"421"), said)
        results.equal("%s: the working session is served meanwhile, never 421" % name,
                      sorted(set(worker.replies)), ["200"])
        results.equal("%s: and the node runs on" % name, node.running(), True)
        results.equal("%s: greeting a new connection with 421 and closing it" % name, greeting(node), ("421", True))
    worker.stop()
    if code == DRAIN_DONE:
        conn.sendall(data[len(data) // 2:])
        conn.close()
        results.equal("%s: the held upload runs to its end" % name, holder.voidresp()[:3], "226")
    elif code == DRAIN_STOPPED_AT_ONCE:
        node.send(signal.SIGTERM)
    results.equal("%s: the node ends cleanly" % name, node.wait(), 0)
    results.check("%s: the working session had only 200s while it worked" % name,
                  all(reply == "200" for reply in worker.replies[:-1]), worker.replies[-5:])
    for what, ftp in (("working", worker.ftp), ("uploading", holder)) + ((("idle", idle),) if seconds != LONG_DRAIN else ()):
        results.check("%s: the %s session is ended with the drain" % (name, what), ended(ftp) is not None)
    conn.close()
    found = {key: [r for r in node.tree.log_records() if r.code == key][before[key]:] for key in DRAIN_RECORDS}
    results.equal("%s: the drain's end is recorded once, as itself" % name,
                  {key: len(value) for key, value in found.items()},
                  {key: 1 if key == code else 0 for key in DRAIN_RECORDS})
    if first_value is not None and found[code]:
        results.equal("%s: the record's time" % name, values_of(found[code][0])[0], first_value)
    kept = h.read_file(os.path.join(site.root, c.ACCOUNT, file_name))
    if cut:
        results.check("%s: the cut upload keeps its part" % name,
                      len(data) // 2 <= len(kept) < len(data) and kept == data[:len(kept)], len(kept))
    else:
        results.equal("%s: the finished upload is whole" % name, digest(kept), digest(data))
    # The next drain begins with both nodes in service.
    node.start()
    results.check("%s: the node started again is seen up" % name,
                  site.haproxy.wait_states({node.name: "UP", other.name: "UP"}), site.haproxy.states())


def main():
    options = s.parse_arguments()
    results = h.Results("cluster_readiness")
    haproxy_program = b.find_haproxy()
    if haproxy_program is None or c.Postgres is None:
        print("skipped: haproxy not found (scripts/deps installs it)")
        return 77
    site = c.Site(options, 2, drain_seconds=LONG_DRAIN, data_timeout=TIME_OUT, control_timeout=TIME_OUT)
    try:
        site.start(haproxy_program)
        # Set while the node runs: the follower of the store takes it at once.
        set_on(site, site.nodes[0], "store-cache-age", CACHE_AGE)
        results.run("a node past its cache age", check_store_away, results, site)
        for number, ending in enumerate(DRAIN_ENDINGS):
            results.run("a drain ended by " + ending[0], check_drain, results, site, number, ending)
    finally:
        site.stop()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
