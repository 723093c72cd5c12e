"""SFTP through HAProxy to a site of two nodes (clustersite with sftp:
PostgreSQL, HAProxy and two services, all real), set up as docs/site.md's "SFTP
behind the balancer" says: the first node's host keys and password key
copied to the second (site keys copy), each node's SFTP port behind one
frontend whose check sends a PROXY header of type LOCAL and waits for the
node's version line.

A client that pinned the site's keys (a known_hosts of its own, OpenSSH's
sftp with StrictHostKeyChecking=yes) logs in through the balancer on both
nodes without a warning and moves files; each node, asked directly,
presents the same keys. A node that drains (SIGTERM) fails the SFTP check,
so sessions go to the other node, and once started again it is taken in.

--checks-unrecorded: only the balancer's own SFTP connections (its
checks), which must leave no record naming the balancer and show in no
session list, but be counted in /metrics, as FTP's are.

Waits are for what the parts report (log records, HAProxy's stats, the
metrics, a process's exit), each bounded."""

import argparse
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clustersite as c  # noqa: E402
from clustersite import b, h, s  # noqa: E402
from service_api import curl, curl_json  # noqa: E402

SFTP_LOGIN = 2000143
DRAIN_BEGUN = 2000110
# Checks counted before the records are looked at.
CHECKS = 4


def pinned_known_hosts(site):
    """A known_hosts that pins the site's address to the first node's
    public keys, as a client's first visit would have recorded them."""
    path = os.path.join(site.base, "known_hosts")
    lines = []
    for name in ("ssh_host_ed25519_key", "ssh_host_ecdsa_key"):
        public = subprocess.run(["ssh-keygen", "-y", "-f", os.path.join(site.nodes[0].tree.data, "cnf", name)],
                                stdout=subprocess.PIPE, check=True, timeout=s.WAIT).stdout.decode().split()
        lines.append("[%s]:%d %s %s" % (b.SITE_ADDRESS, site.sftp_front, public[0], public[1]))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def sftp_through(site, known, lines):
    """OpenSSH's sftp in batch mode through the balancer, the site's keys
    pinned: (exit status, standard error)."""
    batch = os.path.join(site.base, "batch")
    with open(batch, "w") as f:
        f.write("\n".join(lines) + "\n")
    done = subprocess.run(["sshpass", "-p", site.password, "sftp", "-P", str(site.sftp_front),
                           "-o", "StrictHostKeyChecking=yes", "-o", "UserKnownHostsFile=" + known,
                           "-o", "PubkeyAuthentication=no", "-o", "BatchMode=no", "-o", "ConnectTimeout=30",
                           "-b", batch,
                           "%s@%s" % (c.ACCOUNT, b.SITE_ADDRESS)],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=s.WAIT, start_new_session=True)
    return done.returncode, done.stderr.decode(errors="replace")


def logins(site):
    return {node.name: s.log_count(node.tree, SFTP_LOGIN) for node in site.nodes}


def round_trips(site, known, count, tag):
    """count sessions through the balancer, each putting a file and getting
    it back: the failures, and the SFTP logins each node served."""
    before = logins(site)
    local = os.path.join(site.base, "local")
    os.makedirs(local, exist_ok=True)
    failures = []
    for number in range(count):
        name = "%s-%d.bin" % (tag, number)
        data = os.urandom(50000)
        h.write_file(os.path.join(local, name), data)
        code, err = sftp_through(site, known, ["put %s/%s %s" % (local, name, name),
                                               "get %s %s/back-%s" % (name, local, name)])
        if code != 0 or h.read_file(os.path.join(local, "back-" + name)) != data:
            failures.append((code, err.strip()[-300:]))
    after = logins(site)
    return failures, {name: after[name] - before[name] for name in after}


def keys_of(node):
    """The host keys the node presents to a client that asks it directly."""
    done = subprocess.run(["ssh-keyscan", "-p", str(node.sftp_port), node.address], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=s.WAIT)
    return sorted(" ".join(line.split()[1:3]) for line in done.stdout.decode().splitlines() if line.strip())


def check_one_key(results, site, known):
    first, second = (keys_of(node) for node in site.nodes)
    results.check("both nodes present the same host keys", len(first) == 2 and first == second, (first, second))
    failures, served = round_trips(site, known, 4, "pinned")
    results.equal("every session through the balancer meets the pinned keys and moves its file", failures, [])
    results.check("and both nodes served them", all(count >= 1 for count in served.values()), served)


def check_drained(results, site, known):
    node, other = site.nodes
    node.send(signal.SIGTERM)
    s.wait_log(node.tree, DRAIN_BEGUN, 1)
    results.check("the SFTP check takes the draining node out",
                  site.haproxy.wait_states({node.name: "DOWN", other.name: "UP"}, backend=b.SFTP_BACKEND),
                  site.haproxy.states(b.SFTP_BACKEND))
    results.equal("the drained node ends cleanly", node.wait(), 0)
    failures, served = round_trips(site, known, 3, "drained")
    results.equal("sessions meanwhile are served", failures, [])
    results.equal("by the other node alone", served, {node.name: 0, other.name: 3})
    node.start()
    results.check("started again, the node is taken in",
                  site.haproxy.wait_states({node.name: "UP", other.name: "UP"}, backend=b.SFTP_BACKEND),
                  site.haproxy.states(b.SFTP_BACKEND))


def balancer_checks(node):
    code, text = curl(node.tree, "GET", "/metrics")
    for line in text.splitlines():
        if line.startswith("orva_ftpd_balancer_connections_total{") and 'listener="sftp"' in line:
            return int(float(line.split()[-1]))
    return 0


def check_unrecorded(results, site):
    listed = []

    def counted():
        for node in site.nodes:
            _, sessions = curl_json(node.tree, "GET", "/sessions")
            listed.extend(entry for entry in sessions.get("sessions", [])
                          if entry.get("listener") == "sftp" and entry.get("address") == b.BALANCER_SOURCE)
        return all(balancer_checks(node) >= CHECKS for node in site.nodes)
    results.check("each node counts the balancer's SFTP checks in /metrics", h.wait_until(counted, s.WAIT),
                  [balancer_checks(node) for node in site.nodes])
    for node in site.nodes:
        named = [r.message for r in node.tree.log_records() if "[%s:" % b.BALANCER_SOURCE in r.message]
        results.equal("%s records nothing of the balancer's own connections" % node.name, named[:3], [])
    results.equal("and no session list shows one among its SFTP sessions", listed[:3], [])


def main():
    if subprocess.run(["which", "sshpass", "sftp", "ssh-keygen", "ssh-keyscan"],
                      stdout=subprocess.DEVNULL).returncode != 0:
        print("skipped: sshpass or OpenSSH's client is missing")
        return 77
    parser = argparse.ArgumentParser()
    parser.add_argument("--checks-unrecorded", action="store_true")
    options = s.parse_arguments(parser)
    results = h.Results("cluster_sftp")
    haproxy_program = b.find_haproxy()
    if haproxy_program is None or c.Postgres is None:
        print("skipped: haproxy not found (scripts/deps installs it)")
        return 77
    site = c.Site(options, 2, sftp=True, drain_seconds=30)
    try:
        site.start(haproxy_program)
        if options.checks_unrecorded:
            results.run("the balancer's checks", check_unrecorded, results, site)
        else:
            known = pinned_known_hosts(site)
            results.run("one host key", check_one_key, results, site, known)
            results.run("a node drained", check_drained, results, site, known)
    finally:
        site.stop()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
