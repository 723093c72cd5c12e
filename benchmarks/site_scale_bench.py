#!/usr/bin/env python3
"""A site of 1 to 10 nodes on this machine (tests/cluster/clustersite:
one PostgreSQL, one radosgw, one slapd, HAProxy with send-proxy-v2, each
node on a loopback address of its own with a root of its own, the
account's files in the bucket), measured through HAProxy:
  - logins per second: connect, greeting, USER, PASS, QUIT, back to back,
    the site's own account and the directory's people in turn, from
    client processes (not threads: one interpreter's lock would be the
    bound);
  - 1 KiB uploads per second into the bucket: load_client's STOR on
    logged-in sessions spread by the balancer;
  - at the largest site, the same uploads with two nodes killed (SIGKILL)
    halfway: what was done before and after, and how many failed.
Each row gives every part's CPU seconds a second (the nodes together,
HAProxy, PostgreSQL, radosgw, slapd) and the clients' share of their
processors, so that what bounds the curve is read from the row.

  site_scale_bench.py --server build/tests/server/OrvaFtpServerCoreDev \\
      --program build/programs/OrvaFtpServer/OrvaFtpServer \\
      --admin build/programs/OrvaFtpAdmin/orva-ftpd-admin --dist dist \\
      --load-client build/benchmarks/load_client \\
      [--nodes 1,2,4,6,8,10] [--seconds 10] [--clients 8] [--connections 32]
"""

import ftplib
import multiprocessing
import os
import re
import resource
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "cluster"))
import clustersite as c  # noqa: E402
from clustersite import b, h, s  # noqa: E402
from proxy_bench import cpu_seconds  # noqa: E402


def taken(name, default):
    value = default
    if name in sys.argv:
        at = sys.argv.index(name)
        value = sys.argv[at + 1]
        del sys.argv[at:at + 2]
    return value


def with_children(roots):
    """roots and every process below them (PostgreSQL's backends)."""
    parents = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    parents.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(int(name))
            except OSError:
                pass
    found, waiting = [], list(roots)
    while waiting:
        pid = waiting.pop()
        found.append(pid)
        waiting.extend(parents.get(pid, []))
    return found


def parts(site):
    """{part: [pid, ...]} of the site's processes, those still running."""
    with open(os.path.join(site.pg.data, "postmaster.pid")) as f:
        postmaster = int(f.readline())
    return {"nodes": [n.service.process.pid for n in site.nodes if n.running()],
            "haproxy": [site.haproxy.process.pid], "slapd": [site.slapd.process.pid],
            "postgres": with_children([postmaster]),
            "radosgw": with_children([p.pid for p in site.gateway.processes.values()])}


def cpu_of(pids):
    found = {}
    for pid in pids:
        try:
            found[pid] = cpu_seconds(pid)
        except OSError:
            pass  # a process that ended (a backend, a killed node)
    return found


def site_cpu(site):
    """{part: {pid: CPU seconds}}."""
    return {name: cpu_of(pids) for name, pids in parts(site).items()}


def cpu_text(before, after, took):
    """Each part's CPU seconds a second over took: a process that ended
    within (a killed node) counts what it spent until its last reading."""
    def spent(name):
        return sum(after[name].get(pid, used) - used for pid, used in before[name].items()) + sum(
            used for pid, used in after[name].items() if pid not in before[name])
    return " ".join("%s %.2f" % (name, spent(name) / took) for name in before)


def login_loop(front, people, seconds, counts, failures, cpu):
    """One client process: logins back to back for seconds."""
    done = failed = 0
    end = time.monotonic() + seconds
    at = 0
    while time.monotonic() < end:
        user, password = people[at % len(people)]
        at += 1
        try:
            ftp = ftplib.FTP()
            ftp.connect(b.SITE_ADDRESS, front, timeout=h.IO_TIMEOUT)
            ftp.login(user, password)
            ftp.quit()
            done += 1
        except (ftplib.all_errors, OSError):
            failed += 1
    usage = resource.getrusage(resource.RUSAGE_SELF)
    counts.put(done)
    failures.put(failed)
    cpu.put(usage.ru_utime + usage.ru_stime)


def logins(site, people, seconds, clients):
    """(logins/s, failed, part CPU text, highest client share)."""
    queues = [multiprocessing.Queue() for _ in range(3)]
    before = site_cpu(site)
    started = time.monotonic()
    workers = [multiprocessing.Process(target=login_loop, args=(site.front, people, seconds) + tuple(queues))
               for _ in range(clients)]
    for worker in workers:
        worker.start()
    done = sum(queues[0].get() for _ in workers)
    failed = sum(queues[1].get() for _ in workers)
    shares = [queues[2].get() for _ in workers]
    for worker in workers:
        worker.join()
    took = time.monotonic() - started
    return done / took, failed, cpu_text(before, site_cpu(site), took), max(shares) / took


def uploads(site, arguments, seconds, during=None):
    """load_client's 1 KiB STOR through the balancer: (its fields, part CPU
    text). during(): run halfway through the window (two nodes killed)."""
    line = [arguments.load_client, "--host", b.SITE_ADDRESS, "--port", str(site.front), "--user", c.ACCOUNT,
            "--password", site.password, "--command", "stor", "--size", "1024",
            "--connections", str(arguments.connections), "--processes", str(arguments.clients),
            "--seconds", "%g" % seconds, "--upload-prefix", "scale-%d-" % len(site.nodes)]
    before = site_cpu(site)
    started = time.monotonic()
    client = subprocess.Popen(line, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if during is not None:
        # Halfway through the measuring window, not a wait for an event.
        time.sleep(seconds / 2 + 1)
        during()
    out, err = client.communicate(timeout=seconds + 600)
    took = time.monotonic() - started
    fields = dict(re.findall(r"(\w+)=(\S+)", out))
    if "rate" not in fields:
        raise RuntimeError("load_client: %s%s" % (out, err))
    return fields, cpu_text(before, site_cpu(site), took)


def one_site(options, count, arguments, haproxy_program, kill):
    site = c.Site(options, count, drain_seconds=0, user_number=2000, object_store=True, directory=True)
    try:
        site.start(haproxy_program)
        import sftp_ldap
        people = [(c.ACCOUNT, site.password)] + list(sftp_ldap.USERS.items())
        # Each node's first login of each person pays the full work (the
        # password hash, the directory's first bind, the home made).
        for _ in range(2 * count):
            for user, password in people:
                ftp = ftplib.FTP()
                ftp.connect(b.SITE_ADDRESS, site.front, timeout=h.IO_TIMEOUT)
                ftp.login(user, password)
                ftp.quit()
        rate, failed, cpu, share = logins(site, people, arguments.seconds, arguments.clients)
        print("%2d node(s): %6.0f logins/s, %d failed; CPU s/s: %s; client share %.2f" % (
            count, rate, failed, cpu, share), flush=True)
        fields, cpu = uploads(site, arguments, arguments.seconds)
        print("%2d node(s): %6.0f 1 KiB uploads/s into the bucket, %s errors; CPU s/s: %s; client share %s" % (
            count, float(fields["rate"]), fields.get("errors", "?"), cpu,
            fields.get("client_processor_share", "?")), flush=True)
        if kill and count > 2:
            victims = site.nodes[-2:]

            def kill_two():
                for node in victims:
                    node.send(signal.SIGKILL)
            fields, cpu = uploads(site, arguments, arguments.seconds, kill_two)
            print("%2d node(s), two killed halfway: %6.0f 1 KiB uploads/s over the window, %s errors, "
                  "%s connections not logged in; CPU s/s: %s" % (
                      count, float(fields["rate"]), fields.get("errors", "?"), fields.get("failed_logins", "0"),
                      cpu), flush=True)
            waited = site.haproxy.wait_states({n.name: "DOWN" for n in victims})
            print("%2d node(s): HAProxy saw both killed nodes down: %s" % (count, waited), flush=True)
            rate, failed, cpu, share = logins(site, people, arguments.seconds, arguments.clients)
            print("%2d node(s), two killed: %6.0f logins/s on the others, %d failed; CPU s/s: %s" % (
                count, rate, failed, cpu), flush=True)
    finally:
        site.stop()


def main():
    nodes = [int(n) for n in taken("--nodes", "1,2,4,6,8,10").split(",")]

    class Arguments:
        pass
    arguments = Arguments()
    arguments.seconds = float(taken("--seconds", "10"))
    arguments.clients = int(taken("--clients", "8"))
    arguments.connections = int(taken("--connections", "32"))
    arguments.load_client = taken("--load-client", "")
    if not arguments.load_client:
        print("--load-client is needed (cmake --build build --target load_client)")
        return 2
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "sftp"))
    options = s.parse_arguments()
    haproxy_program = b.find_haproxy()
    if haproxy_program is None or c.cephgateway.missing():
        print("haproxy or radosgw missing (scripts/deps installs them)")
        return 1
    print("machine: %d processors, load average %s; commit %s" % (
        os.cpu_count(), " ".join("%.1f" % v for v in os.getloadavg()),
        subprocess.run(["git", "rev-parse", "--short", "HEAD"], stdout=subprocess.PIPE, text=True,
                       cwd=os.path.dirname(os.path.abspath(__file__))).stdout.strip()), flush=True)
    for count in nodes:
        one_site(options, count, arguments, haproxy_program, kill=count == max(nodes))
        print("load average now %s" % " ".join("%.1f" % v for v in os.getloadavg()), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
