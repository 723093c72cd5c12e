"""Two servers of one site on one machine and one port, each on a listen
address of its own (docs/site.md's one-machine layout), on one PostgreSQL store:
each takes a node name of its own by default (host, machine id, listen
address, port), shown by status, /status, the node label of every /metrics
series and its start's record; session list through either shows both
servers' sessions under their names, session kill of an id ends it on the
other server, --user on both. A third server started under the name of a
live one does not start and says why (status 1, C4000008 naming the
holder); once the holder has stopped, the name is free and it starts."""

import ftplib
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cluster"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from service_api import curl, curl_json, ended_with_421  # noqa: E402
from pgharness import Postgres  # noqa: E402
from store_nodes import leave, serve  # noqa: E402
# An installation whose port stays the one given: both servers take one.
from clustersite import NodeTree  # noqa: E402

PASSWORD = "names-Pw-1"
READ = 2000090
STARTED = 2000018
FATAL = 4000008
ADDRESSES = ("127.0.0.11", "127.0.0.12", "127.0.0.13")


def login(address, port):
    ftp = ftplib.FTP(encoding="cp932")
    ftp.connect(address, port, timeout=h.IO_TIMEOUT)
    ftp.login("alice", PASSWORD)
    return ftp


def admin_ok(tree, *words):
    status, out, err = s.admin(tree, *words)
    if status != 0:
        raise RuntimeError("orva-ftpd-admin %s: %s%s" % (" ".join(words), out, err))
    return out


def check_names(results, trees, port):
    """Each node's name, distinct, where an administrator reads it."""
    names = []
    for tree, address in zip(trees, ADDRESSES):
        code, status = curl_json(tree, "GET", "/status")
        name = status.get("node", "") if code == 200 else ""
        names.append(name)
        results.check("the default name of %s holds its listen address and port" % address,
                      name.endswith("@%s:%d" % (address, port)) and re.fullmatch(r"[A-Za-z0-9.\-]+(-[0-9a-f]{8})?@.*", name),
                      status)
        results.equal("the store's part of /status names it too", status.get("store", {}).get("node"), name)
        out = admin_ok(tree, "status")
        results.check("status says the node and that the store is reached (%s)" % address,
                      "node:      %s\n" % name in out and "postgresql" in out and ", reached" in out, out)
        code, text = curl(tree, "GET", "/metrics")
        series = [line for line in text.splitlines() if line and not line.startswith("#")]
        results.check("every /metrics series of %s carries its node" % address,
                      series and all(line.startswith(re.split(r"[{ ]", line)[0] + '{node="%s"' % name)
                                     for line in series), series[:5])
        started = [r.message for r in tree.log_records() if r.code == STARTED]
        results.check("its start's record names it", started and "ノード=[%s]" % name in started[-1], started)
    results.check("two nodes on one port have two names", len(set(names)) == 2, names)
    return names


def node_lines(tree):
    """session list's rows: (node, id, account)."""
    out = admin_ok(tree, "session", "list")
    rows = []
    for line in out.splitlines()[1:]:
        words = line.split()
        if len(words) >= 3:
            rows.append((words[0], words[1], words[2]))
    return rows


def check_sessions_across(results, trees, names, port):
    a, b = trees
    on_a = login(ADDRESSES[0], port)
    on_b = login(ADDRESSES[1], port)
    try:
        seen = []
        results.check("session list through one server shows both servers' sessions under their names",
                      h.wait_until(lambda: seen.__setitem__(slice(None), node_lines(a)) or
                                   {names[0], names[1]} <= {row[0] for row in seen if row[2] == "alice"}, s.WAIT),
                      seen)
        entry = next((row for row in seen if row[0] == names[1] and row[2] == "alice"), None)
        if entry is None:
            return
        out = admin_ok(a, "session", "kill", entry[1], "--node", names[1])
        results.check("session kill of the other server's session names it", names[1] in out, out)
        reply = ended_with_421(on_b)
        results.check("its client on the other server reads 421", reply.startswith("421"), reply)
        results.equal("the asking server's own session goes on", on_a.voidcmd("NOOP")[:3], "200")
    finally:
        on_a.close()
        on_b.close()
    again = [login(address, port) for address in ADDRESSES[:2]]
    try:
        results.check("both servers list their new sessions",
                      h.wait_until(lambda: {names[0], names[1]} <= {r[0] for r in node_lines(b) if r[2] == "alice"},
                                   s.WAIT))
        admin_ok(b, "session", "kill", "--user", "alice")
        replies = [ended_with_421(ftp) for ftp in again]
        results.check("session kill --user through one server ends the account's sessions on both",
                      all(reply.startswith("421") for reply in replies), replies)
    finally:
        for ftp in again:
            ftp.close()


def check_name_taken(results, trees, names, services, notifies):
    """A third server under the first one's name: refused while the first
    lives, serving once it has gone."""
    third = trees[2]
    admin_ok(third, "settings", "set", "node-name", names[0])
    notify = s.NotifySocket(third.base)
    notifies.append(notify)
    refused = s.Service(third, notify)
    services.append(refused)
    try:
        ended = refused.process.wait(s.WAIT)
    except Exception:  # noqa: BLE001 - reported as still running
        ended = "still running"
    refused.stop()
    results.equal("a server under a live node's name does not start", ended, 1)
    said = [r.message for r in third.log_records() if r.code == FATAL]
    results.check("and says why, naming the name and its holder",
                  said and "another server named %s is live on the store" % names[0] in said[-1] and
                  "orva-ftpd on " in said[-1], said)
    results.check("on standard error too (the journal)", b"another server named" in refused.stderr,
                  refused.stderr[-600:])
    results.equal("the first still serves", admin_ok(trees[0], "status").count("state:     running"), 1)
    # Once the holder has gone, the name is free.
    results.equal("the first stops cleanly", services[0].stop(), 0)
    services.append(s.Service(third, notify))
    s.drain_stderr(services[-1])
    notify.wait_for("READY=1")
    code, status = curl_json(third, "GET", "/status")
    results.equal("with its holder gone the name is the third server's", status.get("node"), names[0])
    for service in services[1:]:
        if service is not refused:
            results.equal("the server stops cleanly", service.stop(), 0)


def main():
    options = s.parse_arguments()
    results = h.Results("store_names")
    pg = None
    trees = []
    services = []
    notifies = []
    try:
        pg = Postgres()
        port = h.free_port("")
        for number, address in enumerate(ADDRESSES):
            tree = NodeTree(options, [h.Account("alice", PASSWORD, "/")] if number == 0 else [])
            tree.fixed_port = port
            tree.write_network({"listenAddress": address})
            s.install_programs(tree, options)
            tree.write_config()
            admin_ok(tree, "settings", "set", "store", "postgresql", "store-connection", pg.conninfo())
            trees.append(tree)
        admin_ok(trees[0], "store", "init")
        admin_ok(trees[0], "store", "import")
        serve(trees[:2], services, notifies)
        names = check_names(results, trees[:2], port)
        results.run("sessions across two nodes on one port", check_sessions_across, results, trees[:2], names, port)
        results.run("a second server under a live node's name", check_name_taken, results, trees, names, services,
                    notifies)
    finally:
        leave(services, notifies, trees, pg)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
