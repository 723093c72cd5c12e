"""The hooks' queue of a site, in its PostgreSQL store: two nodes behind
HAProxy, each with the same URL hook on uploads (an HTTPS receiver of the
test's own). With the second node stopped and the receiver away, uploads
through the balancer reach the first node, whose deliveries go into the
store's queue (hooks status, read from the store, counts them); the first
node is then killed with -9. The second node, started again, delivers
every one of them once the receiver is back: each event id reaches it
exactly once, though the killed node had tried and claimed them. With both
nodes up, a burst of uploads from several clients is delivered by the two
nodes together, each id once, and hooks status says every delivery done
and none failed, on either node."""

import collections
import json
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
import clustersite as c  # noqa: E402
from clustersite import b, h, s  # noqa: E402
from cluster_nodes import client  # noqa: E402
from server_hook_delivery import Receiver  # noqa: E402

BEFORE_KILL = 30
BURST_CLIENTS = 4
BURST_EACH = 25
TRIED = 3000650


def status(site, node):
    return json.loads(site.admin(node, "hooks", "status", "--json"))


def ids_of(receiver):
    return collections.Counter(body["event_id"] for _, body in receiver.taken())


def check_killed_node(results, site, receiver):
    first, second = site.nodes
    results.equal("the second node stops", second.stop(signal.SIGTERM), 0)
    results.check("HAProxy sees it down", site.haproxy.wait_states({first.name: "UP", second.name: "DOWN"}),
                  site.haproxy.states())
    receiver.down()
    ftp = client(site)
    for i in range(BEFORE_KILL):
        h.store(ftp, "k%03d.txt" % i, b"k")
    ftp.quit()
    # Every delivery is in the site's queue: read from the store, as any
    # node (a stopped one too) reads it.
    results.check("the store's queue holds every upload's delivery",
                  h.wait_until(lambda: status(site, second)["retrying"] + status(site, second)["queued"]
                               == BEFORE_KILL, h.PROCESS_TIMEOUT * 2), status(site, second))
    results.check("the first node tried and failed (the receiver is away)",
                  h.wait_until(lambda: s.log_count(first.tree, TRIED) > 0, h.PROCESS_TIMEOUT))
    first.send(signal.SIGKILL)
    first.wait()
    receiver.up()
    second.start()
    # What the killed node held is taken once its lease has run out.
    h.wait_until(lambda: len(ids_of(receiver)) >= BEFORE_KILL, 300)
    # A delivery's mark reaches the store after its receiver's answer.
    h.wait_until(lambda: status(site, second)["delivered"] >= BEFORE_KILL, h.PROCESS_TIMEOUT)
    done = status(site, second)
    results.equal("the second node delivered every event the killed one recorded",
                  (len(ids_of(receiver)), done["queued"], done["retrying"], done["delivered"], done["failed"]),
                  (BEFORE_KILL, 0, 0, BEFORE_KILL, 0))
    results.equal("each id reached the receiver once", [i for i, n in ids_of(receiver).items() if n > 1], [])
    names = sorted(os.path.basename(body["path"]) for _, body in receiver.taken())
    results.equal("every upload's event", names, ["k%03d.txt" % i for i in range(BEFORE_KILL)])
    results.equal("and none is a dead letter", s.log_count(second.tree, 3000655), 0)


def check_burst(results, site, receiver):
    first, second = site.nodes
    first.start()
    results.check("both nodes up", site.haproxy.wait_states({first.name: "UP", second.name: "UP"}),
                  site.haproxy.states())
    before = len(ids_of(receiver))
    errors = []

    def uploads(number):
        try:
            ftp = client(site)
            for i in range(BURST_EACH):
                h.store(ftp, "b%d-%03d.txt" % (number, i), b"b")
            ftp.quit()
        except Exception as error:  # noqa: BLE001 - reported below
            errors.append(repr(error))
    threads = [threading.Thread(target=uploads, args=(n,)) for n in range(BURST_CLIENTS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    results.equal("the burst's clients", errors, [])
    wanted = before + BURST_CLIENTS * BURST_EACH
    h.wait_until(lambda: len(ids_of(receiver)) >= wanted, h.PROCESS_TIMEOUT * 2)
    h.wait_until(lambda: status(site, first)["queued"] + status(site, first)["retrying"] == 0, h.PROCESS_TIMEOUT)
    results.equal("every event of the burst reached the receiver", len(ids_of(receiver)), wanted)
    results.equal("no id twice", [i for i, n in ids_of(receiver).items() if n > 1], [])
    nodes = collections.Counter(body["node"] for _, body in receiver.taken()[before:])
    results.check("the burst's events happened on both nodes", len(nodes) == 2, nodes)
    for node in site.nodes:
        done = status(site, node)
        results.equal("hooks status on %s: the site's deliveries, all done" % node.name,
                      (done["queued"], done["retrying"], done["delivered"], done["failed"]),
                      (0, 0, wanted, 0))


def main():
    options = s.parse_arguments()
    results = h.Results("cluster_hooks")
    haproxy_program = b.find_haproxy()
    if haproxy_program is None or c.Postgres is None:
        print("skipped: haproxy not found (scripts/deps installs it)")
        return 77
    site = c.Site(options, 2)
    receiver = Receiver(site.base, "receiver")
    try:
        for node in site.nodes:
            site.admin(node, "hooks", "add", "--events", "upload", "--url", receiver.url, "--insecure",
                       "--timeout", "5", "--retries", "1000", "--retry-wait", "1", "--retry-wait-limit", "2")
        site.start(haproxy_program)
        results.run("a node killed with deliveries queued", check_killed_node, results, site, receiver)
        results.run("a burst on both nodes", check_burst, results, site, receiver)
        for node in site.nodes:
            results.equal("node %s stops cleanly" % node.name, node.stop(signal.SIGTERM), 0)
    finally:
        receiver.down()
        site.stop()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
