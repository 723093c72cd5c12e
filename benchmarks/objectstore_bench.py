#!/usr/bin/python3
"""An account in object storage on loopback: OrvaFtpServer (the server
core as installed) in front of a real S3 gateway (Ceph's radosgw on a
one-node cluster, tests/objectstore/cephgateway.py), beside the same
gateway reached straight with s3cmd. Prints MiB per second of:
  - one --size MiB file up and down through our FTP (ftplib, binary);
  - the same through our SFTP with OpenSSH's sftp in batch mode (its
    password through sshpass; a batch of a lone pwd, the login, timed in
    the same round and taken off); and the file down from an account on
    the local disk, SFTP's own bound on the machine;
  - the same with s3cmd straight to the gateway (multipart, 8 MiB parts,
    as ours); and with curl's ranged GET;
and the time of a listing of --objects objects (made straight at the
gateway) through FTP's LIST, SFTP's READDIR (paramiko) and s3cmd ls;
and files per second of --small uploads of 1 KiB, then downloads of them,
through one session each of our FTP (ftplib), SFTP (paramiko: OPEN, WRITE,
CLOSE) and WebDAV (one kept HTTPS connection), and of SFTP and WebDAV through
one curl process each (the client the gateway is measured with), beside the same straight to
the gateway with one curl --aws-sigv4 (one process, its connection kept
for every file) and with a curl process a file. --small-only measures
those alone. With each figure of a client, its share of one processor
while it ran (near 1: the client bounds the rate); with each upload
through the service, the store's requests it made a file, as the
server's /metrics counts them; and the store's own time for each kind of
request an upload makes (PUT, a name's listing, HEAD, GET), straight with
curl. --trace FOLDER straces the server through each protocol's first
uploads and splits each upload's time into the store's waits and the
rest (the server's work and the client's); strace slows the rest.
paramiko's own put and get are not measured: they top out at 65-85 MiB/s
against any server (sftp_bench), below the gateway's rate.

Rounds are interleaved (ours, then the gateway's, then backwards); the
median of --rounds is printed. A benchmark, never a test: no figure is
asserted.

Usually run as `cmake --build build --target objectstore_bench`; directly:
  objectstore_bench.py --server build/tests/server/OrvaFtpServerCoreDev
      --admin build/programs/OrvaFtpAdmin/orva-ftpd-admin --dist dist
      [--program build/programs/OrvaFtpServer/OrvaFtpServer] [--small 200] [--small-only]
      [--size 256] [--objects 10000] [--rounds 3] [--trace FOLDER]
"""

import argparse
import base64
import ftplib
import http.client
import io
import os
import re
import resource
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "objectstore"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "server"))
import cephgateway  # noqa: E402
import objectstore_accounts as o  # noqa: E402
import serverharness as h  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import webharness as w  # noqa: E402
from webharness import s  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "tests", "service"))
from service_api import curl as api_curl  # noqa: E402

SMALL = 1024


def requests_sent(tree):
    """The requests the server has sent to object stores, by method (its /metrics)."""
    code, text = api_curl(tree, "GET", "/metrics")
    if code != 200:
        raise RuntimeError("GET /metrics answered %d" % code)
    return {m.group(1): int(m.group(2)) for m in
            re.finditer(r'^orva_ftpd_objectstore_requests_total\{[^}]*method="(\w+)"\} (\d+)$', text, re.M)}


def timed(action):
    began = time.monotonic()
    action()
    return time.monotonic() - began


def client_seconds():
    """Processor seconds this process and the clients it ran have spent."""
    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


class Traced:
    """strace of the server's every thread, its calls timed, while a round
    runs (--trace): where each upload waits, read from its file."""

    def __init__(self, folder, pid, name):
        self.process = None
        self.name = name
        if folder and pid:
            self.out = os.path.join(folder, name.replace(" ", "_").replace(",", "") + ".strace")
            self.process = subprocess.Popen(["strace", "-f", "-tt", "-T", "-qq", "-o", self.out, "-p", str(pid)],
                                            stderr=subprocess.PIPE)
            # strace says nothing when attached: it is once the process's
            # status shows the tracer.
            while self.process.poll() is None and not tracer_of(pid):
                time.sleep(0.01)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.process is not None:
            self.process.terminate()
            self.process.wait()
            split = trace_split(self.out)
            if split:
                print("%s, traced: cycle %.1f ms, the store's waits %.1f ms, the rest %.1f ms" % ((self.name,) + split))


def trace_split(path):
    """From a --trace file: each upload's cycle (one PUT's answer to the
    next's), the part of it spent waiting on the store (each request from
    its sending to its answer, overlapping ones counted once) and the
    rest (the server's own work and the client's), as medians in ms."""
    def ms(stamp):
        hours, minutes, seconds = stamp.split(":")
        return (int(hours) * 3600 + int(minutes) * 60 + float(seconds)) * 1000
    sent = {}
    requests = []
    with open(path, errors="replace") as trace:
        for line in trace:
            match = re.match(r"(\d+) (\S+) (.*)", line)
            if not match:
                continue
            thread, at, call = match.group(1), ms(match.group(2)), match.group(3)
            out = re.search(r'sendto\((\d+), "(GET|PUT|HEAD|DELETE|POST) ', call)
            if out:
                sent[(thread, out.group(1))] = (at, out.group(2))
            elif "HTTP/1.1" in call and "recvfrom" in call and "100 CONTINUE" not in call:
                descriptor = re.search(r"recvfrom\((\d+)", call)
                keys = [(thread, descriptor.group(1))] if descriptor else [k for k in sent if k[0] == thread]
                for key in keys:
                    if key in sent:
                        began, method = sent.pop(key)
                        requests.append((began, at, method))
                        break
    requests.sort()
    puts = [r for r in requests if r[2] == "PUT"]
    cycles = []
    for last, this in zip(puts, puts[1:]):
        waited, until = 0, last[1]
        for began, answered, _ in (r for r in requests if r[0] >= last[1] and r[1] <= this[1]):
            began = max(began, until)
            if answered > began:
                waited, until = waited + answered - began, answered
        cycles.append((this[1] - last[1], waited))
    if not cycles:
        return None
    return (statistics.median(c for c, _ in cycles), statistics.median(w for _, w in cycles),
            statistics.median(c - w for c, w in cycles))


def tracer_of(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("TracerPid:"):
                return int(line.split()[1]) != 0
    return False


def openssh_sftp(port, folder, user, *lines):
    """Seconds of OpenSSH's sftp running lines as a batch, logged in as user."""
    batch = os.path.join(folder, "batch")
    with open(batch, "w") as f:
        f.write("\n".join(lines) + "\n")
    # BatchMode=no before -b, which asks for batch mode itself (the first
    # setting wins): the password comes through sshpass.
    command = ["sshpass", "-e", "sftp", "-P", str(port), "-o", "BatchMode=no", "-o", "StrictHostKeyChecking=no",
               "-o", "UserKnownHostsFile=/dev/null", "-o", "PubkeyAuthentication=no", "-o", "LogLevel=ERROR",
               "-b", batch, user + "@127.0.0.1"]
    return timed(lambda: subprocess.run(command, env=dict(os.environ, SSHPASS=o.PASSWORD), check=True,
                                        stdout=subprocess.DEVNULL, timeout=3600))


class Dav:
    """WebDAV on one kept HTTPS connection: one session for every request."""

    def __init__(self, port):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        self.connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=600, context=context)
        self.headers = {"Authorization": "Basic " + base64.b64encode(("acme:" + o.PASSWORD).encode()).decode()}

    def request(self, method, path, body=None):
        self.connection.request(method, "/dav" + path, body=body, headers=self.headers)
        answer = self.connection.getresponse()
        data = answer.read()
        if answer.status >= 300:
            raise RuntimeError("%s %s answered %d" % (method, path, answer.status))
        return data


def curl_s3(gateway, *words):
    return ["curl", "-sS", "--fail", "--aws-sigv4", "aws:amz:us-east-1:s3", "--user",
            "%s:%s" % (gateway.access_key, gateway.secret_key), "-H", "x-amz-content-sha256: UNSIGNED-PAYLOAD"] + \
        list(words)


def store_requests(gateway, folder, note, count=100):
    """The store's own time for each request an upload makes, straight
    with curl (one process, its connection kept), in ms: what bounds the
    rate of any upload through it."""
    small = os.path.join(folder, "request.bin")
    with open(small, "wb") as f:
        f.write(os.urandom(SMALL))
    base = "%s/%s/requests/" % (gateway.endpoint, o.BUCKET)
    listing = "%s/%s/?delimiter=%%2F&list-type=2&max-keys=1000&prefix=" % (gateway.endpoint, o.BUCKET)
    kinds = (("PUT of 1 KiB", lambda n: ["-T", small, base + n]),
             ("listing of a name", lambda n: [listing + "requests%2F" + n]),
             ("HEAD", lambda n: ["-I", base + n]),
             ("GET of 1 KiB", lambda n: [base + n]))
    for name, words in kinds:
        command = []
        for number in range(count):
            command += (["--next"] if command else []) + curl_s3(gateway)[3:] + words("r%03d.bin" % number) + [
                "-o", "/dev/null", "-w", "%{time_total}\n"]
        out = subprocess.run(["curl", "-sS", "--fail"] + command, check=True, capture_output=True, text=True).stdout
        note("store: %s, ms" % name, statistics.median(float(x) * 1000 for x in out.split()))


def small_rounds(options, gateway, ports, folder, note, pid=None, requests=None):
    """Files per second of --small uploads of 1 KiB and their downloads,
    ours through each protocol and straight to the gateway."""
    count = options.small
    small = os.path.join(folder, "small.bin")
    with open(small, "wb") as f:
        f.write(os.urandom(SMALL))
    data = open(small, "rb").read()
    names = ["f%03d.bin" % i for i in range(count)]
    seen = set()

    def rate(name, action):
        # The client's share of one processor while it runs: near 1, the
        # client and not the server bounds the rate.
        # Each protocol's first uploads are traced (--trace).
        traced = options.trace if name.endswith("up") and name not in seen else None
        seen.add(name)
        before = requests() if requests and name.endswith("up") else None
        with Traced(traced, pid, name):
            spent = client_seconds()
            seconds = timed(action)
            spent = client_seconds() - spent
        note(name, seconds, count)
        note(name + ": client's share", spent / seconds)
        if before is not None:
            # What each upload asked of the store, as the server counts it.
            after = requests()
            for method in sorted(after):
                if after[method] > before[method]:
                    note("%s: store %ss a file" % (name, method), (after[method] - before[method]) / count)

    def ftp_round(round_name):
        with h.login(ports["ftp"], "acme", o.PASSWORD) as ftp:
            ftp.mkd(round_name)
            rate("FTP 1 KiB up", lambda: [ftp.storbinary("STOR %s/%s" % (round_name, n), io.BytesIO(data))
                                          for n in names])
            rate("FTP 1 KiB down", lambda: [ftp.retrbinary("RETR %s/%s" % (round_name, n), lambda _: 0)
                                            for n in names])

    def sftp_round(round_name):
        transport, sftp = o.sftp_session(ports["sftp"], "acme")
        try:
            sftp.mkdir(round_name)

            def put(n):
                with sftp.open("%s/%s" % (round_name, n), "wb") as remote:
                    remote.write(data)

            def get(n):
                with sftp.open("%s/%s" % (round_name, n), "rb") as remote:
                    remote.read()
            rate("SFTP 1 KiB up", lambda: [put(n) for n in names])
            rate("SFTP 1 KiB down", lambda: [get(n) for n in names])
        finally:
            transport.close()

    def dav_round(round_name):
        dav = Dav(ports["web"])
        dav.request("MKCOL", "/" + round_name)
        rate("WebDAV 1 KiB up", lambda: [dav.request("PUT", "/%s/%s" % (round_name, n), data) for n in names])
        rate("WebDAV 1 KiB down", lambda: [dav.request("GET", "/%s/%s" % (round_name, n)) for n in names])
        dav.connection.close()

    def curl_round(round_name):
        base = "%s/%s/direct/%s/" % (gateway.endpoint, o.BUCKET, round_name)
        ups = []
        downs = []
        for n in names:
            ups += ["-T", small, base + n]
            downs += ["-o", "/dev/null", base + n]
        rate("curl 1 KiB up, one process", lambda: subprocess.run(curl_s3(gateway, *ups), check=True))
        rate("curl 1 KiB down, one process", lambda: subprocess.run(curl_s3(gateway, *downs), check=True))
        rate("curl 1 KiB up, a process a file", lambda: [
            subprocess.run(curl_s3(gateway, "-T", small, base + "each-" + n), check=True) for n in names])

    def curl_ours_round(round_name):
        # The same client as straight to the gateway, so that what the
        # client itself spends a file is alike on both sides: one curl
        # process a protocol, its connection kept for every file. Not FTP:
        # this curl (7.88) waits about a second before it connects each
        # data connection after the first of a kept session (its own timer,
        # seen in its trace), whatever the server.
        login = ["--user", "acme:" + o.PASSWORD]
        with h.login(ports["ftp"], "acme", o.PASSWORD) as ftp:
            ftp.mkd(round_name)
        bases = [("SFTP", "sftp://127.0.0.1:%d/%s/" % (ports["sftp"], round_name))]
        if "web" in ports:
            bases.append(("WebDAV", "https://127.0.0.1:%d/dav/%s/" % (ports["web"], round_name)))
        for protocol, base in bases:
            ups = []
            downs = []
            for n in names:
                ups += ["-T", small, base + protocol.lower() + n]
                downs += ["-o", "/dev/null", base + protocol.lower() + n]
            command = ["curl", "-sS", "--fail", "--insecure"] + login
            rate("%s 1 KiB up, curl" % protocol, lambda: subprocess.run(command + ups, check=True))
            rate("%s 1 KiB down, curl" % protocol, lambda: subprocess.run(command + downs, check=True))

    for number in range(options.rounds):
        runs = (ftp_round, sftp_round, dav_round, curl_ours_round, curl_round) if "web" in ports else \
            (ftp_round, sftp_round, curl_ours_round, curl_round)
        for run in (runs if number % 2 == 0 else tuple(reversed(runs))):
            run("small%d-%s" % (number, run.__name__.replace("_round", "").replace("_", "-")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--admin", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--program", help="the installed server (OrvaFtpServer): run as a service, with WebDAV")
    parser.add_argument("--size", type=int, default=256, help="MiB of the large file")
    parser.add_argument("--objects", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--small", type=int, default=200, help="1 KiB files up and down (0: none)")
    parser.add_argument("--small-only", action="store_true", help="measure the small files alone")
    parser.add_argument("--trace", metavar="FOLDER",
                        help="strace the server through each protocol's first 1 KiB uploads, into FOLDER")
    options = parser.parse_args()
    # Each round writes three objects of --size (ours by FTP and SFTP, the
    # gateway's by s3cmd); an object written over is kept until the
    # gateway's collection, hours later: all of them stay in its store.
    if 3 * options.size * options.rounds > 0.9 * (cephgateway.STORE_BYTES >> 20):
        parser.error("3 x --size x --rounds must stay below %d MiB, the gateway's store"
                     % (0.9 * (cephgateway.STORE_BYTES >> 20)))
    reason = cephgateway.missing()
    if reason:
        print("skipped: " + reason)
        return 77
    folder = tempfile.mkdtemp(prefix="orva-objbench-")
    # disk: an account of the local disk, the SFTP download's bound on this machine.
    tree = h.Tree(options, [h.Account("acme", o.PASSWORD, "/acme"), h.Account("disk", o.PASSWORD, "/disk")],
                  **({"tls": {}} if options.program else {}))
    service = None
    size = options.size << 20
    source = os.path.join(folder, "big.bin")
    back = os.path.join(folder, "back.bin")
    if not options.small_only:
        o.make_big(source, size)
    figures = {}

    def note(name, seconds, mib=None):
        figures.setdefault(name, []).append(seconds if mib is None else mib / seconds)

    try:
        with cephgateway.Gateway() as gateway:
            gateway.s3cmd("mb", "s3://" + o.BUCKET)
            o.write_stores(options, tree, gateway, folder)
            sftp_port = o.write_sftp_port(tree)
            o.admin(options, tree, "account", "change", "acme", "--storage", "object:main/acme/")
            os.makedirs(os.path.join(tree.root, "disk"), exist_ok=True)
            if not options.small_only:
                shutil.copyfile(source, os.path.join(tree.root, "disk", "big.bin"))
            ports = {"sftp": sftp_port}
            if options.program:
                # The service serves WebDAV too.
                service, ports["web"] = w.start(options, tree)
            else:
                tree.start()
            ports["ftp"] = tree.port
            if not options.small_only:
                o.put_many(gateway, o.key_of("many/"), options.objects, folder)
            direct = "s3://%s/bench/big.bin" % o.BUCKET

            def ours():
                with h.login(tree.port, "acme", o.PASSWORD) as ftp:
                    with open(source, "rb") as f:
                        note("FTP up", timed(lambda: ftp.storbinary("STOR big.bin", f, blocksize=1 << 20)),
                             options.size)
                    with open(back, "wb") as f:
                        note("FTP down", timed(lambda: ftp.retrbinary("RETR big.bin", f.write, blocksize=1 << 20)),
                             options.size)
                    note("FTP LIST of %d" % options.objects, timed(lambda: ftp.retrlines("LIST many", lambda _: 0)))
                login = openssh_sftp(sftp_port, folder, "acme", "pwd")
                note("SFTP up", openssh_sftp(sftp_port, folder, "acme", "put %s /sftp.bin" % source) - login,
                     options.size)
                note("SFTP down", openssh_sftp(sftp_port, folder, "acme", "get /sftp.bin %s" % back) - login,
                     options.size)
                note("SFTP down, local disk", openssh_sftp(sftp_port, folder, "disk", "get /big.bin %s" % back) - login,
                     options.size)
                transport, sftp = o.sftp_session(sftp_port, "acme")
                try:
                    note("SFTP READDIR of %d" % options.objects, timed(lambda: sftp.listdir("/many")))
                finally:
                    transport.close()

            def straight():
                note("s3cmd up", timed(lambda: gateway.s3cmd("put", source, direct)), options.size)
                note("s3cmd down", timed(lambda: gateway.s3cmd("get", "--force", direct, back)), options.size)
                note("s3cmd ls of %d" % options.objects,
                     timed(lambda: gateway.s3cmd("ls", "s3://%s/%s" % (o.BUCKET, o.key_of("many/")))))
                note("curl ranged GET down", timed(lambda: subprocess.run(
                    ["curl", "-sS", "--fail", "-o", back, "--aws-sigv4", "aws:amz:us-east-1:s3", "--user",
                     "%s:%s" % (gateway.access_key, gateway.secret_key), "-H", "x-amz-content-sha256: UNSIGNED-PAYLOAD",
                     "-r", "0-%d" % (size - 1), "%s/%s/bench/big.bin" % (gateway.endpoint, o.BUCKET)],
                    check=True)), options.size)

            for number in range(options.rounds if not options.small_only else 0):
                for run in ((ours, straight) if number % 2 == 0 else (straight, ours)):
                    run()
            if options.small > 0:
                requests = None
                if service is not None:
                    # The admin API, which serves /metrics, listens once the service is ready.
                    s.wait_log(tree, 2000062, 1)
                    requests = lambda: requests_sent(tree)  # noqa: E731
                small_rounds(options, gateway, ports, folder, note,
                             service.process.pid if service is not None else tree.process.pid, requests)
                store_requests(gateway, folder, note)
            if service is not None:
                service.stop()
                service = None
            else:
                tree.stop()
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
        subprocess.run(["rm", "-rf", folder])
    for name, values in figures.items():
        unit = "" if name.endswith("share") or ": store " in name or name.startswith("store:") else \
            "s" if ("LIST" in name or "READDIR" in name or " ls " in name) else \
            "files/s" if "1 KiB" in name else "MiB/s"
        print("%-34s %8.2f %s (median of %d)" % (name, statistics.median(values), unit, len(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
