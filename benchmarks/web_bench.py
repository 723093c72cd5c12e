#!/usr/bin/python3
"""WebDAV over HTTPS on loopback: OrvaFtpServer as installed beside nginx
(Debian's nginx-light with its WebDAV module: PUT, DELETE, MKCOL, COPY,
MOVE), the same files, the same certificate, the same client. Measures,
interleaved in rounds (ours, nginx, then backwards, so that a drift of the
machine's load weighs on both alike), and prints each figure of both and
ours / nginx (above 1: ours is better):
  - 1 KiB files per second, down (GET) and up (PUT), one after another on
    one kept connection with Basic credentials (Python's http.client);
  - one large file (--size MiB, 512 by default) down and up with curl:
    MiB per second of the whole command, its TLS handshake included;
  - PROPFIND Depth 1 of folders of 1,000 and 10,000 files (nginx through
    its dav-ext module, Debian's libnginx-mod-http-dav-ext), all their
    properties (allprop) and the four a file manager asks for, on one kept
    connection: listings a second, with the server's CPU per listing and
    the client's share of its processor.
With --server-cpu and --client-cpu both servers run on the first
processors and this process, the client, on the second.
With --syscalls N, after the rounds, each server's system calls are
counted by name with strace over N listings of each kind (the connection
opened and its first listing made before), per listing.

nginx runs from a folder of this benchmark's own (its configuration, the
password file, its temporary files), on a free port, as root's workers
(the benchmark is run as root; otherwise it says so and stops with 77).

Usually run as `cmake --build build --target web_bench`; directly:
  web_bench.py --server build/tests/server/OrvaFtpServerCoreDev
      --program build/programs/OrvaFtpServer/OrvaFtpServer
      --admin build/programs/OrvaFtpAdmin/orva-ftpd-admin --dist dist
      [--size 512] [--seconds 5] [--rounds 3] [--only propfind] [--syscalls 20]
A short smoke run: --size 16 --seconds 1 --rounds 1.
"""

import base64
import http.client
import os
import resource
import shutil
import signal
import ssl
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import webharness as w  # noqa: E402
sys.path.insert(0, HERE)
import bench_peers  # noqa: E402
import server_bench  # noqa: E402
from webharness import h, s  # noqa: E402

USER = "bench"
PASSWORD = "b3nch-Web-pw"
SMALL = 1024
MIB = 1 << 20
WAIT = 120.0
DAV_EXT = "/usr/lib/nginx/modules/ngx_http_dav_ext_module.so"
# The listings' folders: their names and how many files each holds.
LISTINGS = ((1000, "list1000"), (10000, "list10000"))
# What a file manager asks of a folder's members (both servers keep them).
NAMED = (b'<?xml version="1.0" encoding="utf-8"?><D:propfind xmlns:D="DAV:"><D:prop>'
         b'<D:resourcetype/><D:getcontentlength/><D:getlastmodified/><D:displayname/>'
         b'</D:prop></D:propfind>')


class Target:
    """One server under measure: its name, port, the URL prefix of the
    home, and the folder its files are in."""

    def __init__(self, name, port, prefix, home, pid):
        self.name, self.port, self.prefix, self.home, self.pid = name, port, prefix, home, pid


def start_nginx(base, home, certificate, key):
    """nginx serving home at /dav/ over HTTPS with Basic and WebDAV: (the
    process, its port)."""
    folder = os.path.join(base, "nginx")
    os.makedirs(os.path.join(folder, "body"), exist_ok=True)
    hashed = subprocess.run(["openssl", "passwd", "-apr1", PASSWORD], stdout=subprocess.PIPE, check=True,
                            timeout=WAIT).stdout.decode().strip()
    with open(os.path.join(folder, "passwords"), "w") as f:
        f.write("%s:%s\n" % (USER, hashed))
    port = h.free_port()
    configuration = os.path.join(folder, "nginx.conf")
    dav_ext = os.path.exists(DAV_EXT)
    with open(configuration, "w") as f:
        f.write(("load_module %s;\n" % DAV_EXT if dav_ext else "") + """user root root;
worker_processes 1;
pid %(folder)s/nginx.pid;
error_log %(folder)s/error.log;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path %(folder)s/body;
    client_max_body_size 0;
    sendfile on;
    server {
        listen 127.0.0.1:%(port)d ssl;
        ssl_certificate %(certificate)s;
        ssl_certificate_key %(key)s;
        location /dav/ {
            alias %(home)s/;
            auth_basic "bench";
            auth_basic_user_file %(folder)s/passwords;
            dav_methods PUT DELETE MKCOL COPY MOVE;
            create_full_put_path off;
            %(dav_ext)s
        }
    }
}
""" % {"folder": folder, "port": port, "certificate": certificate, "key": key, "home": home,
       "dav_ext": "dav_ext_methods PROPFIND OPTIONS;" if dav_ext else ""})
    process = subprocess.Popen(["nginx", "-c", configuration, "-p", folder, "-g", "daemon off;"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + WAIT
    while not w.Curl(port, USER, PASSWORD).status("OPTIONS", "/"):
        if process.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError("nginx did not start: %r" % process.stderr.read())
        time.sleep(0.1)
    return process, port


def connection(target):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return http.client.HTTPSConnection("127.0.0.1", target.port, timeout=WAIT, context=context)


def small_files(target, seconds, upload):
    """1 KiB files a second on one kept connection."""
    client = connection(target)
    data = os.urandom(SMALL)
    done = 0
    end = time.monotonic() + seconds
    began = time.monotonic()
    while time.monotonic() < end:
        path = "%s/small/%d.bin" % (target.prefix, done % 200)
        if upload:
            client.request("PUT", path, body=data, headers=credentials())
        else:
            client.request("GET", path, headers=credentials())
        answer = client.getresponse()
        body = answer.read()
        if answer.status not in (200, 201, 204) or (not upload and len(body) != SMALL):
            raise RuntimeError("%s %s: %d" % (target.name, path, answer.status))
        done += 1
    client.close()
    return done / (time.monotonic() - began)


def credentials():
    return {"Authorization": "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()}


def listings(target, seconds, folder, count, body):
    """PROPFIND Depth 1 of a folder a second on one kept connection: (the
    rate, the server's CPU milliseconds per listing, the client's share of
    its processor in %, the answer's KiB, the server's CPU nanoseconds per
    byte of answer, the listings made). The servers' answers differ in
    size (allprop's properties are each server's own), so the CPU per byte
    tells their costs apart from their lengths."""
    client = connection(target)
    done = 0
    size = 0
    cpu = server_bench.tree_cpu_seconds(target.pid)
    used = resource.getrusage(resource.RUSAGE_SELF)
    began = time.monotonic()
    end = began + seconds
    while time.monotonic() < end or done == 0:
        size = propfind(client, target, folder, count, body)
        done += 1
    elapsed = time.monotonic() - began
    after = resource.getrusage(resource.RUSAGE_SELF)
    cpu = server_bench.tree_cpu_seconds(target.pid) - cpu
    client.close()
    return (done / elapsed, 1000 * cpu / done,
            100 * (after.ru_utime + after.ru_stime - used.ru_utime - used.ru_stime) / elapsed,
            size / 1024, 1e9 * cpu / done / size, done)


def propfind(client, target, folder, count, body):
    """One PROPFIND Depth 1 on a kept connection, its answer checked: the
    answer's bytes."""
    headers = dict(credentials(), Depth="1")
    if body:
        headers["Content-Type"] = "application/xml"
    client.request("PROPFIND", "%s/%s/" % (target.prefix, folder), body=body, headers=headers)
    answer = client.getresponse()
    text = answer.read()
    # Every member and the folder itself.
    if answer.status != 207 or text.count(b"response>") != 2 * (count + 1):
        raise RuntimeError("%s PROPFIND %s: %d, %d responses" % (
            target.name, folder, answer.status, text.count(b"response>") // 2))
    return len(text)


def syscalls(target, base, folder, count, body, listings):
    """The server's system calls per PROPFIND, by name (strace -c of every
    thread of it and of its children): the connection is opened and its
    first listing made before the count begins, so the calls are those of
    a listing on a kept connection."""
    client = connection(target)
    propfind(client, target, folder, count, body)
    report = os.path.join(base, "strace-%s.txt" % target.name)
    processes = [str(pid) for pid in [target.pid] + bench_peers.descendants(target.pid)]
    words = ["strace", "-c", "-f", "-o", report]
    for pid in processes:
        words += ["-p", pid]
    tracer = subprocess.Popen(words, stderr=subprocess.PIPE, text=True)
    try:
        # strace names each process as it has attached to it (a process's
        # threads with it): the count begins once all are named.
        expected = set(processes)
        while expected:
            line = tracer.stderr.readline()
            if not line:
                raise RuntimeError("strace ended before it attached: is ptrace allowed?")
            for pid in list(expected):
                if "Process %s attached" % pid in line:
                    expected.discard(pid)
        for _ in range(listings):
            propfind(client, target, folder, count, body)
    finally:
        tracer.send_signal(signal.SIGINT)
        tracer.communicate(timeout=WAIT)
        client.close()
    calls = {}
    with open(report) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and parts[-1] != "total" and parts[3].isdigit():
                calls[parts[-1]] = int(parts[3]) / listings
    os.unlink(report)
    return calls


def pin(pid, cpus):
    """Every thread of a running process on the processors given: the
    threads it starts later take its threads' processors."""
    if not cpus:
        return
    chosen = {int(c) for c in cpus.split(",")}
    for task in os.listdir("/proc/%d/task" % pid):
        os.sched_setaffinity(int(task), chosen)


def large_file(target, base, size, upload):
    """MiB a second of curl's whole command."""
    local = os.path.join(base, "large-%s.bin" % ("up" if upload else "down"))
    words = ["curl", "-sS", "-k", "--fail", "--user", "%s:%s" % (USER, PASSWORD)]
    url = "https://127.0.0.1:%d%s/large%s.bin" % (target.port, target.prefix, "-up" if upload else "")
    words += ["-T", os.path.join(base, "large-source.bin"), url] if upload else ["-o", local, url]
    began = time.monotonic()
    subprocess.run(words, check=True, timeout=WAIT * 10, stdout=subprocess.DEVNULL)
    elapsed = time.monotonic() - began
    return size / elapsed


def main():
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=512, help="the large file's MiB")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--only", default="", help="comma-separated measures: small,large,propfind")
    parser.add_argument("--server-cpu", default="", help="processors of both servers, e.g. 6")
    parser.add_argument("--client-cpu", default="", help="processors of the client (this process), e.g. 7")
    parser.add_argument("--syscalls", type=int, default=0,
                        help="after the rounds, count each server's system calls over this many "
                             "PROPFINDs of each kind with strace -c")
    options = s.parse_arguments(parser)
    if os.geteuid() != 0 or shutil.which("nginx") is None:
        print("web_bench runs as root with nginx (nginx-light) installed")
        return 77
    chosen = options.only.split(",") if options.only else ["small", "large", "propfind"]
    tree = h.Tree(options, [h.Account(USER, PASSWORD, "/bench")], tls={})
    service = nginx = None
    try:
        ours_home = os.path.join(tree.root, "bench")
        theirs_home = os.path.join(tree.base, "nginx-home")
        source = os.path.join(tree.base, "large-source.bin")
        with open(source, "wb") as f:
            for _ in range(options.size):
                f.write(os.urandom(MIB))
        for home in (ours_home, theirs_home):
            os.makedirs(os.path.join(home, "small"))
            for number in range(200):
                with open(os.path.join(home, "small", "%d.bin" % number), "wb") as f:
                    f.write(os.urandom(SMALL))
            os.link(source, os.path.join(home, "large.bin"))
            if "propfind" in chosen:
                for count, folder in LISTINGS:
                    os.makedirs(os.path.join(home, folder))
                    for number in range(count):
                        with open(os.path.join(home, folder, "file-%05d.txt" % number), "wb") as f:
                            f.write(b"x" * (number % 4096))
        service, port = w.start(options, tree)
        pin(service.process.pid, options.server_cpu)
        ours = Target("ours", port, "/dav", ours_home, service.process.pid)
        nginx, nginx_port = start_nginx(tree.base, theirs_home, tree.certificate_path, tree.key_path)
        pin(nginx.pid, options.server_cpu)
        for worker in bench_peers.descendants(nginx.pid):
            pin(worker, options.server_cpu)
        theirs = Target("nginx", nginx_port, "/dav", theirs_home, nginx.pid)
        if options.client_cpu:
            os.sched_setaffinity(0, {int(c) for c in options.client_cpu.split(",")})
        # name, measure, its figures' labels and whether more is better
        one = (True,)
        measures = []
        if "small" in chosen:
            measures += [("1 KiB GET/s", lambda t: (small_files(t, options.seconds, False),), ("",), one),
                         ("1 KiB PUT/s", lambda t: (small_files(t, options.seconds, True),), ("",), one)]
        if "large" in chosen:
            measures += [("%d MiB GET MiB/s" % options.size,
                          lambda t: (large_file(t, tree.base, options.size, False),), ("",), one),
                         ("%d MiB PUT MiB/s" % options.size,
                          lambda t: (large_file(t, tree.base, options.size, True),), ("",), one)]
        if "propfind" in chosen:
            for count, folder in LISTINGS:
                for kind, body in (("allprop", b""), ("4 props", NAMED)):
                    measures.append(("PROPFIND %d %s/s" % (count, kind),
                                     lambda t, f=folder, c=count, b=body: listings(t, options.seconds, f, c, b),
                                     ("", "  server CPU ms each", "  client's processor %", "  answer KiB",
                                      "  server CPU ns a byte"), (True, False, True, False, False)))
        figures = {name: {"ours": [], "nginx": []} for name, _, _, _ in measures}
        print("WebDAV over HTTPS, %d rounds of %.0f s, load average %s" % (
            options.rounds, options.seconds, " ".join("%.1f" % v for v in os.getloadavg())), flush=True)
        for round_number in range(options.rounds):
            order = [ours, theirs] if round_number % 2 == 0 else [theirs, ours]
            for name, measure, _, _ in measures:
                for target in order:
                    figures[name][target.name].append(measure(target))
        print("%-28s %12s %12s %8s" % ("", "ours", "nginx", "ratio"))
        for name, _, labels, better in measures:
            for index, label in enumerate(labels):
                mine = statistics.median(f[index] for f in figures[name]["ours"])
                other = statistics.median(f[index] for f in figures[name]["nginx"])
                ratio = (mine / other if better[index] else other / mine) if mine and other else float("nan")
                print("%-28s %12.1f %12.1f %8.2f" % (label or name, mine, other, ratio), flush=True)
        if "propfind" in chosen and options.syscalls > 0:
            for count, folder in LISTINGS:
                for kind, body in (("allprop", b""), ("4 props", NAMED)):
                    for target in (ours, theirs):
                        calls = syscalls(target, tree.base, folder, count, body, options.syscalls)
                        shown = sorted(calls.items(), key=lambda c: -c[1])
                        print("system calls a PROPFIND %d %s, %s: %.1f (%s)" % (
                            count, kind, target.name, sum(calls.values()),
                            ", ".join("%s %.1f" % c for c in shown if c[1] >= 0.5)), flush=True)
        print("load average at the end %s" % " ".join("%.1f" % v for v in os.getloadavg()), flush=True)
        return 0
    finally:
        if nginx is not None:
            nginx.send_signal(signal.SIGQUIT)
            try:
                nginx.wait(WAIT)
            except subprocess.TimeoutExpired:
                nginx.kill()
        if service is not None:
            service.stop()
        tree.cleanup()


if __name__ == "__main__":
    sys.exit(main())
