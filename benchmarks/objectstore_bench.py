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
those alone.
paramiko's own put and get are not measured: they top out at 65-85 MiB/s
against any server (sftp_bench), below the gateway's rate.

Rounds are interleaved (ours, then the gateway's, then backwards); the
median of --rounds is printed. A benchmark, never a test: no figure is
asserted.

Usually run as `cmake --build build --target objectstore_bench`; directly:
  objectstore_bench.py --server build/tests/server/OrvaFtpServerCoreDev
      --admin build/programs/OrvaFtpAdmin/orva-ftpd-admin --dist dist
      [--program build/programs/OrvaFtpServer/OrvaFtpServer] [--small 200] [--small-only]
      [--size 256] [--objects 10000] [--rounds 3]
"""

import argparse
import base64
import ftplib
import http.client
import io
import os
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

SMALL = 1024


def timed(action):
    began = time.monotonic()
    action()
    return time.monotonic() - began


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


def small_rounds(options, gateway, ports, folder, note):
    """Files per second of --small uploads of 1 KiB and their downloads,
    ours through each protocol and straight to the gateway."""
    count = options.small
    small = os.path.join(folder, "small.bin")
    with open(small, "wb") as f:
        f.write(os.urandom(SMALL))
    data = open(small, "rb").read()
    names = ["f%03d.bin" % i for i in range(count)]

    def rate(name, action):
        seconds = timed(action)
        note(name, seconds, count)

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
                small_rounds(options, gateway, ports, folder, note)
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
        unit = "s" if ("LIST" in name or "READDIR" in name or " ls " in name) else \
            "files/s" if "1 KiB" in name else "MiB/s"
        print("%-34s %8.2f %s (median of %d)" % (name, statistics.median(values), unit, len(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
