"""Nothing left in the bucket by a node killed mid-upload: the installed
server run as a service, an account's home in a real S3 store (Ceph's
radosgw, cephgateway.py), FTP uploads large enough to go as multipart
uploads, and kill -9:

- the killed node's multipart upload, its parts in the store, is aborted
  when the node starts again (record 2000770): no upload listed, no part,
  no object at its key;
- an upload another node began in the same bucket and prefix (s3cmd
  straight at the gateway, killed mid-upload) is left alone, its parts
  kept;
- a store away at the restart holds nothing up: the node is ready, says
  it could not abort (3000770), and aborts the upload at the store's
  abort-interval once the store is back."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server"))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
import cephgateway  # noqa: E402
import objectstore_accounts as objects  # noqa: E402
import webharness as w  # noqa: E402
from webharness import h, s  # noqa: E402

PASSWORD = objects.PASSWORD
BUCKET = objects.BUCKET
ABORTED = 2000770
NOT_ABORTED = 3000770
# More than two parts of 8 MiB: the first is in the store, the second on
# its way, while the client holds the transfer open.
SENT_BYTES = 20 * 1024 * 1024
# The shortest abort-interval, and room for the sweep's tick and a slow
# gateway after it: the one wait of this test longer than the harness's.
ABORT_INTERVAL = 60
RETRY_WAIT = ABORT_INTERVAL * 4


def uploads_of(gateway):
    """{key: upload id} of the multipart uploads the bucket holds, as s3cmd
    lists them (Initiated, s3://bucket/key, id)."""
    listed = gateway.s3cmd("multipart", "s3://" + BUCKET, check=False).stdout
    found = {}
    for line in listed.splitlines():
        fields = line.split("\t")
        if len(fields) >= 3 and fields[1].startswith("s3://%s/" % BUCKET):
            found[fields[1][len("s3://%s/" % BUCKET):]] = fields[2].strip()
    return found


def parts_of(gateway, key, upload):
    """The part numbers the store holds of one upload (none: none, or the
    upload gone), as s3cmd lists them (LastModified, PartNumber, ETag,
    Size)."""
    listed = gateway.s3cmd("listmp", "s3://%s/%s" % (BUCKET, key), upload, check=False)
    fields = [line.split("\t") for line in listed.stdout.splitlines()]
    return [int(f[1]) for f in fields if len(f) >= 4 and f[1].strip().isdigit()]


def other_node_upload(results, gateway, folder):
    """Another node's multipart upload under the same prefix, cut as a
    killed node cuts it: s3cmd putting a file of several parts at a slow
    pace, killed once a part is in the store. (key, id)."""
    key = objects.key_of("other-node.bin")
    source = os.path.join(folder, "other-node.bin")
    with open(source, "wb") as f:
        f.write(os.urandom(24 * 1024 * 1024))
    putter = subprocess.Popen(["s3cmd", "-c", gateway.s3cfg, "--limit-rate=1m", "put", source,
                               "s3://%s/%s" % (BUCKET, key)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    try:
        begun = h.wait_until(lambda: key in uploads_of(gateway) and parts_of(gateway, key, uploads_of(gateway)[key]),
                             s.WAIT, pause=0.2)
        results.check("another node's upload is under way, a part of it in the store", begun, uploads_of(gateway))
    finally:
        putter.kill()
        putter.wait()
    return key, uploads_of(gateway).get(key, "")


class Trickle(threading.Thread):
    """A few bytes a second on a data connection, so that a transfer held
    open does not meet the server's data time-out."""

    def __init__(self, connection):
        super().__init__(daemon=True)
        self.connection = connection
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.wait(0.5):
            try:
                self.connection.sendall(b"t" * 1024)
            except OSError:
                return


def cut_by_kill(results, tree, gateway, service, name):
    """An FTP upload of name held open after SENT_BYTES, the service killed
    (kill -9) once a part of it is in the store: its upload id."""
    key = objects.key_of(name)
    ftp = h.login(tree.port, "acme", PASSWORD)
    try:
        ftp.voidcmd("TYPE I")
        connection = ftp.transfercmd("STOR " + name)
        block = os.urandom(1 << 20)
        for _ in range(SENT_BYTES // len(block)):
            connection.sendall(block)
        trickle = Trickle(connection)
        trickle.start()
        try:
            begun = h.wait_until(lambda: key in uploads_of(gateway), s.WAIT, pause=0.2)
            results.check("%s: the upload is under way as a multipart upload" % name, begun, uploads_of(gateway))
            upload = uploads_of(gateway).get(key, "")
            results.check("%s: a part of it is in the store" % name,
                          h.wait_until(lambda: parts_of(gateway, key, upload), s.WAIT, pause=0.2))
            service.signal(signal.SIGKILL)
            service.process.wait(s.WAIT)
        finally:
            trickle.stopping.set()
            trickle.join(s.WAIT)
        connection.close()
    finally:
        ftp.sock.close()
    results.equal("%s: the killed node's upload is still listed" % name, uploads_of(gateway).get(key), upload)
    results.check("%s: its ledger on disk holds the upload open" % name, upload in ledger_open(tree))
    return key, upload


def restart(tree, notify):
    service = s.Service(tree, notify)
    notify.wait_for_start(service.process.pid)
    return service


def ledger_open(tree):
    """The upload ids the node's ledger holds open: begun, not ended (the
    ids as they stand, s3cmd's and radosgw's needing no escape)."""
    path = os.path.join(tree.data, "dat", "multipart-uploads.jsonl")
    held = set()
    if not os.path.exists(path):
        return held
    with open(path) as ledger:
        for line in ledger:
            if not line.endswith("\n"):
                continue
            entry = json.loads(line)
            if "begun" in entry:
                held.add(entry["upload"])
            elif "ended" in entry:
                held.discard(entry["ended"])
    return held


def records_of(tree, code):
    return [r.message for r in tree.log_records() if r.code == code]


def check_restart(results, tree, gateway, notify, running, folder):
    """Killed mid-upload, started again: its own upload aborted, another
    node's left."""
    other_key, other_upload = other_node_upload(results, gateway, folder)
    key, upload = cut_by_kill(results, tree, gateway, running["service"], "killed.bin")
    running["service"].stop()
    aborted = len(records_of(tree, ABORTED))
    running["service"] = restart(tree, notify)
    s.wait_log(tree, ABORTED, aborted + 1)
    said = records_of(tree, ABORTED)[aborted:]
    results.check("the record names the upload and where it was", upload in said[0] and key in said[0], said)
    listed = uploads_of(gateway)
    results.check("the killed node's upload is gone", key not in listed, listed)
    results.equal("its parts are gone", parts_of(gateway, key, upload), [])
    results.check("no object is at its key", key not in gateway.keys(BUCKET, objects.key_of("")))
    results.equal("another node's upload is left alone", listed.get(other_key), other_upload)
    results.check("with its part", len(parts_of(gateway, other_key, other_upload)) == 1)
    results.check("the ledger no longer holds it open", upload not in ledger_open(tree))


def check_store_away(results, tree, gateway, notify, running):
    """Killed mid-upload, started again while the store is away: ready all
    the same, the abort said to have failed, and made at the store's
    abort-interval once the store is back."""
    key, upload = cut_by_kill(results, tree, gateway, running["service"], "away.bin")
    running["service"].stop()
    failed = len(records_of(tree, NOT_ABORTED))
    aborted = len(records_of(tree, ABORTED))
    gateway.stop_gateway()
    try:
        running["service"] = restart(tree, notify)
        s.wait_log(tree, NOT_ABORTED, failed + 1)
        said = records_of(tree, NOT_ABORTED)[failed:]
        results.check("the record names the upload it could not abort", upload in said[0], said)
    finally:
        gateway.start_gateway()
    results.check("aborted at the interval once the store is back",
                  h.wait_until(lambda: len(records_of(tree, ABORTED)) > aborted, RETRY_WAIT, pause=0.5))
    results.check("the upload is gone", key not in uploads_of(gateway), uploads_of(gateway))


def main():
    reason = cephgateway.missing()
    if reason:
        print("SKIP: " + reason)
        return 77
    options = s.parse_arguments()
    results = h.Results("objectstore_leftovers")
    tree = h.Tree(options, [h.Account("acme", PASSWORD, "/acme")], tls={})
    running = {"service": None}
    folder = tempfile.mkdtemp(dir=tree.base)
    try:
        with cephgateway.Gateway() as gateway:
            gateway.s3cmd("mb", "s3://" + BUCKET)
            objects.write_stores(options, tree, gateway, folder)
            objects.admin(options, tree, "settings", "set", "object-store.main.abort-interval", str(ABORT_INTERVAL))
            objects.admin(options, tree, "account", "change", "acme", "--storage", "object:main/acme/")
            running["service"], _ = w.start(options, tree)
            results.run("restart", check_restart, results, tree, gateway, tree.notify, running, folder)
            results.run("store away", check_store_away, results, tree, gateway, tree.notify, running)
            results.equal("the service stops cleanly", running["service"].stop(), 0)
            running["service"] = None
    finally:
        if running["service"] is not None and running["service"].process.poll() is None:
            running["service"].stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
