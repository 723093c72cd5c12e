"""A real S3 endpoint for the tests of accounts in object storage: Debian's
Ceph as a one-node cluster in a temporary folder (one monitor, one OSD on
the memstore object store, radosgw with the beast frontend on a loopback
port; no manager, no systemd, cephx off), and a user of its own made with
radosgw-admin. Started once per test file (about 20 s); stopped with every
process it started, by its id.

    with cephgateway.Gateway() as gateway:
        gateway.s3cmd("mb", "s3://bucket")
        ... gateway.endpoint, gateway.access_key, gateway.secret_key

missing() names what is not installed (the test then skips with it)."""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import uuid

PROGRAMS = ("ceph-mon", "ceph-osd", "radosgw", "radosgw-admin", "monmaptool", "ceph", "s3cmd")
# What the memstore OSD may hold in memory: the tests' largest files and a
# listing of ten thousand objects, with room to spare.
STORE_BYTES = 3 << 30
START_SECONDS = 180
START_ATTEMPTS = 3


def missing():
    """The programs the gateway needs that are not installed, as a reason to
    skip (empty when all are)."""
    absent = [name for name in PROGRAMS if shutil.which(name) is None]
    if not absent:
        return ""
    return "not installed: %s (scripts/deps installs ceph-mon, ceph-osd, radosgw and s3cmd)" % " ".join(absent)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Gateway:
    def __init__(self, keep=False):
        self.keep = keep
        self.folder = tempfile.mkdtemp(prefix="orva-ceph-")
        self.conf = os.path.join(self.folder, "ceph.conf")
        self.mon_port = free_port()
        self.port = free_port()
        self.endpoint = "http://127.0.0.1:%d" % self.port
        self.access_key = "ORVATESTACCESS" + uuid.uuid4().hex[:6].upper()
        self.secret_key = uuid.uuid4().hex + uuid.uuid4().hex[:8]
        self.processes = {}
        self.s3cfg = os.path.join(self.folder, "s3cfg")

    # -- the cluster ------------------------------------------------------

    def _write_conf(self):
        folder = self.folder
        lines = [
            "[global]",
            "fsid = %s" % self.fsid,
            "mon host = v1:127.0.0.1:%d" % self.mon_port,
            "mon initial members = a",
            "auth cluster required = none",
            "auth service required = none",
            "auth client required = none",
            "auth supported = none",
            "ms bind ipv6 = false",
            "public addr = 127.0.0.1",
            "run dir = %s/run" % folder,
            "admin socket = %s/run/$name.asok" % folder,
            "log file = %s/log/$name.log" % folder,
            "mon data = %s/mon/$cluster-$id" % folder,
            "osd data = %s/osd/$cluster-$id" % folder,
            "keyring = %s/keyring" % folder,
            "osd objectstore = memstore",
            "memstore device bytes = %d" % STORE_BYTES,
            "osd pool default size = 1",
            "osd pool default min size = 1",
            "osd pool default pg num = 8",
            "osd pool default pgp num = 8",
            "osd pool default pg autoscale mode = off",
            "mon allow pool size one = true",
            "mon max pg per osd = 1000",
            "osd crush chooseleaf type = 0",
            "mon warn on pool no redundancy = false",
            "osd max object name len = 460",
            "osd max object namespace len = 64",
            # The monitor's own store is small; its refusal to start below 5 %
            # of the disk free (ENOSPC, 28) would fail every test on a
            # build machine whose shared disk is nearly full.
            "mon data avail crit = 1",
            "mon osd full ratio = 0.99",
            "mon osd nearfull ratio = 0.98",
            "mon osd backfillfull ratio = 0.985",
            "",
            "[client.rgw.test]",
            # Nagle's algorithm off (radosgw's default leaves it on): a reply
            # written as a head then a small body otherwise waits for the
            # client's delayed ACK (40 ms), which every small GET and listing
            # then costs, whoever the client.
            "rgw frontends = beast endpoint=127.0.0.1:%d tcp_nodelay=1" % self.port,
            "rgw dns name = localhost",
            "rgw enable usage log = false",
            "rgw thread pool size = 64",
            "",
        ]
        with open(self.conf, "w") as out:
            out.write("\n".join(lines))

    def _run(self, *command, check=True, timeout=120):
        result = subprocess.run(list(command), capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError("%s failed (%d): %s %s" % (" ".join(command), result.returncode, result.stdout,
                                                          result.stderr))
        return result

    def _ceph(self, *args, check=True):
        return self._run("ceph", "-c", self.conf, "--connect-timeout", "30", *args, check=check)

    def _daemon(self, name, *command):
        log = open(os.path.join(self.folder, "log", name + ".out"), "w")
        self.processes[name] = subprocess.Popen(list(command), stdout=log, stderr=subprocess.STDOUT,
                                                start_new_session=True)
        log.close()

    def _await(self, what, test):
        """Waits for test() to be true, while every daemon still runs."""
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            for name, process in self.processes.items():
                if process.poll() is not None:
                    raise RuntimeError("%s ended (%d) before %s; see %s" % (name, process.returncode, what,
                                                                            os.path.join(self.folder, "log")))
            if test():
                return
            time.sleep(0.2)
        raise RuntimeError("no %s after %d s; see %s" % (what, START_SECONDS, os.path.join(self.folder, "log")))

    def start(self):
        """Starts the cluster. Now and then a fresh OSD is refused by its
        monitor at its first boot ("wrong fsid"): the whole cluster is then
        made again, in a clean folder on other ports."""
        for attempt in range(START_ATTEMPTS):
            try:
                return self._start_once()
            except RuntimeError as failed:
                if attempt + 1 == START_ATTEMPTS:
                    raise
                print("cephgateway: %s; starting again" % failed, flush=True)
                for name in ("rgw", "osd", "mon"):
                    self._stop(name)
                shutil.rmtree(self.folder, ignore_errors=True)
                os.makedirs(self.folder)
                self.mon_port = free_port()
                self.port = free_port()
                self.endpoint = "http://127.0.0.1:%d" % self.port
        return self

    def _start_once(self):
        self.fsid = str(uuid.uuid4())
        for sub in ("run", "log", "mon/ceph-a", "osd/ceph-0"):
            os.makedirs(os.path.join(self.folder, sub), exist_ok=True)
        self._write_conf()
        monmap = os.path.join(self.folder, "monmap")
        self._run("monmaptool", "--create", "--fsid", self.fsid, "--addv", "a",
                  "[v1:127.0.0.1:%d]" % self.mon_port, monmap)
        self._run("ceph-mon", "-c", self.conf, "--mkfs", "-i", "a", "--monmap", monmap)
        self._daemon("mon", "ceph-mon", "-f", "-c", self.conf, "-i", "a")
        self._await("monitor", lambda: self._ceph("mon", "stat", check=False).returncode == 0)
        osd_uuid = str(uuid.uuid4())
        self._ceph("osd", "new", osd_uuid, "0")
        self._run("ceph-osd", "-c", self.conf, "-i", "0", "--mkfs", "--osd-uuid", osd_uuid)
        self._daemon("osd", "ceph-osd", "-f", "-c", self.conf, "-i", "0")
        self._await("OSD up", self._osd_up)
        self.start_gateway()
        self._run("radosgw-admin", "-c", self.conf, "user", "create", "--uid", "orvatest",
                  "--display-name", "orva test", "--access-key", self.access_key, "--secret", self.secret_key)
        with open(self.s3cfg, "w") as out:
            out.write("[default]\naccess_key = %s\nsecret_key = %s\nhost_base = 127.0.0.1:%d\n"
                      "host_bucket = 127.0.0.1:%d\nuse_https = False\nsignature_v2 = False\n"
                      "check_ssl_certificate = False\nmultipart_chunk_size_mb = 8\n"
                      % (self.access_key, self.secret_key, self.port, self.port))
        return self

    def _osd_up(self):
        result = self._ceph("osd", "dump", "--format", "json", check=False)
        if result.returncode != 0:
            return False
        osds = json.loads(result.stdout).get("osds", [])
        return any(osd.get("up") == 1 and osd.get("in") == 1 for osd in osds)

    def _answers(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=2) as connection:
                connection.sendall(b"GET / HTTP/1.0\r\n\r\n")
                return connection.recv(12).startswith(b"HTTP/")
        except OSError:
            return False

    # -- the gateway alone: stopped and started again mid-session ---------

    def start_gateway(self):
        self._daemon("rgw", "radosgw", "-f", "-c", self.conf, "-n", "client.rgw.test")
        self._await("gateway answering", self._answers)

    def stop_gateway(self):
        self._stop("rgw")

    def _stop(self, name):
        process = self.processes.pop(name, None)
        if process is None or process.poll() is not None:
            return
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def stop(self):
        for name in ("rgw", "osd", "mon"):
            self._stop(name)
        if not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.stop()
            raise

    def __exit__(self, *exc):
        self.stop()

    # -- straight to the gateway -----------------------------------------

    def s3cmd(self, *args, check=True, timeout=600):
        return self._run("s3cmd", "-c", self.s3cfg, *args, check=check, timeout=timeout)

    def admin(self, *args):
        """radosgw-admin's answer, as JSON when it gives one."""
        result = self._run("radosgw-admin", "-c", self.conf, *args)
        try:
            return json.loads(result.stdout)
        except ValueError:
            return result.stdout

    def keys(self, bucket, prefix=""):
        """Every key of the bucket (below prefix), straight from the gateway."""
        listed = self.s3cmd("ls", "--recursive", "s3://%s/%s" % (bucket, prefix)).stdout
        found = []
        for line in listed.splitlines():
            at = line.find("s3://%s/" % bucket)
            if at >= 0:
                found.append(line[at + len("s3://%s/" % bucket):])
        return found

    def multipart_uploads(self, bucket):
        """The multipart uploads the bucket still holds (begun, neither
        completed nor aborted)."""
        listed = self.s3cmd("multipart", "s3://%s" % bucket).stdout
        return [line for line in listed.splitlines() if line.startswith("20") or "s3://" in line and "Initiated" not in line]


if __name__ == "__main__":
    # By hand: start one, show how to reach it, and stop at Enter.
    reason = missing()
    if reason:
        raise SystemExit(reason)
    with Gateway(keep=True) as gateway:
        gateway.s3cmd("mb", "s3://probe")
        gateway.s3cmd("put", __file__, "s3://probe/a/b.py")
        print(gateway.keys("probe"))
        print("endpoint", gateway.endpoint, "conf", gateway.conf, "s3cfg", gateway.s3cfg)
        input("Enter stops it ")
