#!/usr/bin/python3
"""PROPFIND of a bucket home: OrvaFtpServer as installed, an account whose
home is in an S3 bucket (Debian's Ceph radosgw as a one-node cluster,
tests/objectstore/cephgateway.py), its folders of 1,000 and 10,000 objects
listed over WebDAV (HTTPS, Depth 1, on one kept connection, allprop and the
four properties a file manager asks for), as web_bench lists a local home.
nginx keeps no bucket, so there is no peer: it prints the listings a second,
the server's CPU per listing and the requests the gateway served for each
listing (radosgw's own count, read from its admin socket), which is what a
bucket home's listing costs beside the local one's figures of web_bench,
and each answer's size.

Usually run as `cmake --build build --target web_bench_bucket`; directly:
  web_bench_bucket.py --server build/tests/server/OrvaFtpServerCoreDev
      --program build/programs/OrvaFtpServer/OrvaFtpServer
      --admin build/programs/OrvaFtpAdmin/orva-ftpd-admin --dist dist
      [--seconds 5] [--rounds 3] [--server-cpu 6] [--client-cpu 7]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "objectstore"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "server"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import cephgateway  # noqa: E402
import objectstore_accounts as o  # noqa: E402
import serverharness as h  # noqa: E402
import web_bench  # noqa: E402
import webharness as w  # noqa: E402

ACCOUNT = "acme"


class Gateway(cephgateway.Gateway):
    """The tests' gateway, its monitor started on a disk nearly full: a
    benchmark on a shared machine writes a few megabytes where Ceph's
    monitor refuses to start below 5 % of the disk free."""

    def _write_conf(self):
        super()._write_conf()
        with open(self.conf) as f:
            text = f.read()
        with open(self.conf, "w") as f:
            f.write(text.replace("[global]\n", "[global]\nmon data avail crit = 1\n", 1))


def gateway_requests(gateway):
    """Requests radosgw has served so far (its "req" counter)."""
    socket_path = os.path.join(gateway.folder, "run", "client.rgw.test.asok")
    done = subprocess.run(["ceph", "--admin-daemon", socket_path, "perf", "dump"], capture_output=True,
                          check=True, timeout=60)
    return int(json.loads(done.stdout)["rgw"]["req"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--admin", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--program", required=True, help="the installed server (OrvaFtpServer), run as a service")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--server-cpu", default="", help="processors of the server, e.g. 6")
    parser.add_argument("--client-cpu", default="", help="processors of the client (this process), e.g. 7")
    options = parser.parse_args()
    reason = cephgateway.missing()
    if reason:
        print("skipped: " + reason)
        return 77
    folder = tempfile.mkdtemp(prefix="orva-davbucket-")
    tree = h.Tree(options, [h.Account(ACCOUNT, o.PASSWORD, "/" + ACCOUNT)], tls={})
    service = None
    # The listing's password is the account's here.
    web_bench.USER, web_bench.PASSWORD = ACCOUNT, o.PASSWORD
    try:
        with Gateway() as gateway:
            gateway.s3cmd("mb", "s3://" + o.BUCKET)
            o.write_stores(options, tree, gateway, folder)
            o.admin(options, tree, "account", "change", ACCOUNT, "--storage", "object:main/%s/" % ACCOUNT)
            for count, name in web_bench.LISTINGS:
                o.put_many(gateway, o.key_of(name + "/"), count, folder)
            service, port = w.start(options, tree)
            web_bench.pin(service.process.pid, options.server_cpu)
            if options.client_cpu:
                os.sched_setaffinity(0, {int(c) for c in options.client_cpu.split(",")})
            target = web_bench.Target("ours", port, "/dav", None, service.process.pid)
            print("WebDAV PROPFIND of a bucket home over HTTPS, %d rounds of %.0f s, load average %s" % (
                options.rounds, options.seconds, " ".join("%.1f" % v for v in os.getloadavg())), flush=True)
            print("%-28s %10s %16s %12s %14s %12s" % ("", "listings/s", "server CPU ms", "client %", "requests each",
                                                      "answer KiB"))
            for count, name in web_bench.LISTINGS:
                for kind, body in (("allprop", b""), ("4 props", web_bench.NAMED)):
                    figures = []
                    for _ in range(options.rounds):
                        before = gateway_requests(gateway)
                        rate, cpu, client, size, _, done = web_bench.listings(target, options.seconds, name, count,
                                                                              body)
                        figures.append((rate, cpu, client, (gateway_requests(gateway) - before) / done, size))
                    # The answer's size beside the figures: two builds compared
                    # give the same answers, to the byte in length.
                    print("%-28s %10.1f %16.1f %12.1f %14.1f %12.3f" % (
                        "PROPFIND %d %s" % (count, kind), *(statistics.median(f[i] for f in figures)
                                                            for i in range(5))), flush=True)
            print("load average at the end %s" % " ".join("%.1f" % v for v in os.getloadavg()), flush=True)
            service.stop()
            service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
        subprocess.run(["rm", "-rf", folder])
    return 0


if __name__ == "__main__":
    sys.exit(main())
