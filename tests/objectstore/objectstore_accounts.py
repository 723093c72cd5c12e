"""Accounts whose files are in an S3 object store (a real one: Ceph's
radosgw, tests/objectstore/cephgateway.py), against real clients of both
protocols (ftplib, curl, paramiko):

- a large file put and got by SHA-256 through FTP and SFTP, stored as a
  multipart upload; a download resumed from an offset;
- APPE and REST STOR refused up front with their replies; SFTP's append;
- LIST, NLST, MLSD and SFTP's READDIR of a folder of 10,000 objects made
  straight at the gateway;
- the store set with orva-ftpd-admin's settings set (object-store.main.*),
  shown by settings show without its secret;
- a file's and a folder's rename (copy and delete), a folder past the
  store's limit refused and left whole; a file above the size copied in
  parts (lowered for the test) renamed whole by SHA-256, as a multipart
  upload of ranges;
- an upload cut by the client (FTP's data connection reset; an SFTP
  client killed after several parts went up) or failed by a part the
  store refused: no object, no multipart upload left;
- paths that try to leave the account's prefix: nothing read or made
  anywhere else;
- the quota kept from uploads and deletes;
- the gateway stopped mid-session: failures and temporary replies (421),
  no wrong-password reply; SFTP logs in and every request fails with the
  reason (paramiko and OpenSSH's sftp show it); nothing scored; logins
  again once it is back."""

import argparse
import ftplib
import hashlib
import io
import json
import os
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server"))
import cephgateway  # noqa: E402
import serverharness as h  # noqa: E402
from server_storage import data_answer, ftp_answer as answer  # noqa: E402

PASSWORD = "Object-Store-1"
BUCKET = "orva"
BIG = 100 * 1024 * 1024
MANY = 10000
NO_APPEND = "502 Command not implemented: this account's storage cannot append to a file."
NO_RESUME = "504 Command not implemented for that parameter: this account's storage cannot resume an upload."
RENAME_MOST_OBJECTS = 1000
# The defender scores loopback here, and bans at so many points: more
# logins refused for the store than that would ban if they were scored.
DEFENDER_THRESHOLD = 4


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def make_big(path, size):
    with open(path, "wb") as f:
        left = size
        while left > 0:
            block = os.urandom(min(left, 1 << 20))
            f.write(block)
            left -= len(block)


def login_reply(port, user, password):
    """The reply to a login's PASS, whatever it is."""
    ftp = h.connect(port)
    try:
        ftp.sendcmd("USER " + user)
        return answer(ftp, "PASS " + password)[:3]
    finally:
        ftp.close()


def write_stores(options, tree, gateway, folder):
    """The store as an administrator makes it: its keys in a file of mode
    0600, its settings by settings set."""
    keys = os.path.join(folder, "main.keys")
    with open(keys, "w") as f:
        f.write("access_key = %s\nsecret_key = %s\n" % (gateway.access_key, gateway.secret_key))
    os.chmod(keys, 0o600)
    # The settings are read whole before one is set: config.xml first.
    tree.write_config()
    admin(options, tree, "settings", "set", "object-store.main.endpoint", gateway.endpoint,
          "object-store.main.bucket", BUCKET, "object-store.main.prefix", "site/",
          "object-store.main.credentials", keys, "object-store.main.rename-most-objects", str(RENAME_MOST_OBJECTS))
    return keys


def write_sftp_port(tree):
    import xml.etree.ElementTree as ET
    port = h.free_port()
    root = ET.Element("application")
    ET.SubElement(ET.SubElement(root, "sftp"), "port").text = str(port)
    h.write_xml(os.path.join(tree.data, "cnf", "sftp.xml"), root)
    return port


def admin(options, tree, *words):
    done = subprocess.run([options.admin, "--data-dir", tree.data] + list(words), capture_output=True,
                          timeout=h.PROCESS_TIMEOUT, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise RuntimeError("admin %s: %s" % (" ".join(words), done.stderr.decode(errors="replace")))
    return done.stdout.decode(errors="replace")


def sftp_session(port, user):
    import paramiko
    transport = paramiko.Transport(("127.0.0.1", port))
    transport.connect(username=user, password=PASSWORD)
    return transport, paramiko.SFTPClient.from_transport(transport)


def put_many(gateway, prefix, count, folder):
    """count empty objects below prefix, straight at the gateway: one curl,
    its own SigV4, many requests at once."""
    empty = os.path.join(folder, "empty")
    open(empty, "wb").close()
    config = os.path.join(folder, "many.curl")
    with open(config, "w") as f:
        for number in range(count):
            f.write('upload-file = "%s"\nurl = "%s/%s/%sf%05d.txt"\noutput = "/dev/null"\n'
                    % (empty, gateway.endpoint, BUCKET, prefix, number))
    subprocess.run(["curl", "-sS", "--fail", "--parallel", "--parallel-max", "32", "--aws-sigv4",
                    "aws:amz:us-east-1:s3", "--user", "%s:%s" % (gateway.access_key, gateway.secret_key),
                    "-H", "x-amz-content-sha256: UNSIGNED-PAYLOAD", "-K", config],
                   check=True, timeout=900, capture_output=True)


def key_of(name):
    return "site/acme/" + name


# --- the checks -----------------------------------------------------------------


def check_big(results, tree, gateway, sftp_port, folder):
    source = os.path.join(folder, "big.bin")
    make_big(source, BIG)
    digest = sha256_file(source)
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        with open(source, "rb") as f:
            results.equal("STOR of 100 MB", ftp.storbinary("STOR big.bin", f, blocksize=1 << 20)[:3], "226")
        results.equal("SIZE of the object", ftp.size("big.bin"), BIG)
        got = hashlib.sha256()
        ftp.retrbinary("RETR big.bin", got.update, blocksize=1 << 20)
        results.equal("RETR gives the file by SHA-256", got.hexdigest(), digest)
        # A download resumed: from the middle on.
        tail = hashlib.sha256()
        ftp.retrbinary("RETR big.bin", tail.update, blocksize=1 << 20, rest=BIG // 2 + 7)
        with open(source, "rb") as f:
            f.seek(BIG // 2 + 7)
            results.equal("RETR after REST gives the rest", tail.hexdigest(), hashlib.sha256(f.read()).hexdigest())
        results.equal("APPE is refused before any 150", data_answer(ftp, "APPE big.bin"), NO_APPEND)
        results.equal("STOR after REST is refused before any 150", data_answer(ftp, "STOR big.bin", 4), NO_RESUME)
        results.check("FEAT names no REST STREAM", "REST STREAM" not in ftp.sendcmd("FEAT"))
    listed = gateway.s3cmd("ls", "s3://%s/%s" % (BUCKET, key_of("big.bin"))).stdout
    results.check("the gateway holds the object whole", str(BIG) in listed, listed)
    # The store keeps each object's type from its name, the one uploaded in
    # parts too (whose begun upload once said it was XML).
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        ftp.storbinary("STOR note.txt", io.BytesIO(b"a note\n"))
        for name, wanted in (("big.bin", "application/octet-stream"), ("note.txt", "text/plain; charset=utf-8")):
            shown = gateway.s3cmd("info", "s3://%s/%s" % (BUCKET, key_of(name))).stdout
            results.check("the object %s has the type %s" % (name, wanted),
                          any(line.split(":", 1)[0].strip() == "MIME type" and
                              line.split(":", 1)[1].strip() == wanted for line in shown.splitlines()), shown)
        ftp.delete("note.txt")
    place = "s3://%s/%s" % (BUCKET, key_of("big.bin"))
    with open(os.path.join(tree.data, "log", "transfers.jsonl")) as f:
        lines = [json.loads(line) for line in f if line.strip()]
    results.check("the transfer log names the object's location", any(place in str(line) for line in lines),
                  lines[:2])
    # curl as the other FTP client: a ranged download.
    done = subprocess.run(["curl", "-sS", "--user", "acme:" + PASSWORD, "-r", "1000-1999",
                           "ftp://127.0.0.1:%d/big.bin" % tree.port], capture_output=True, timeout=120)
    with open(source, "rb") as f:
        f.seek(1000)
        results.equal("curl's ranged download", done.stdout, f.read(1000))
    transport, sftp = sftp_session(sftp_port, "acme")
    try:
        sftp.put(source, "/sftp-big.bin")
        results.equal("SFTP put's size", sftp.stat("/sftp-big.bin").st_size, BIG)
        copy = os.path.join(folder, "back.bin")
        sftp.get("/sftp-big.bin", copy)
        results.equal("SFTP get gives the file by SHA-256", sha256_file(copy), digest)
        with sftp.open("/big.bin", "rb") as remote:
            remote.seek(BIG - 5000)
            with open(source, "rb") as f:
                f.seek(BIG - 5000)
                results.equal("SFTP reads from an offset", remote.read(5000), f.read())
        try:
            with sftp.open("/big.bin", "ab") as remote:
                remote.write(b"x")
            results.check("SFTP's append is refused", False)
        except IOError as error:
            results.check("SFTP's append is refused", "not supported" in str(error).lower() or
                          "unsupported" in str(error).lower(), str(error))
        results.equal("the refused append left the file", sftp.stat("/big.bin").st_size, BIG)
        check_reads(results, sftp, source)
    finally:
        transport.close()
    os.remove(source)


# What the reader holds ahead of the reads: its GET's edges fall on these.
HELD = 8 << 20
# Reads in the order asked, many outstanding at once (paramiko's readv):
# on from the start, across the held bytes' edges, jumps forward and back,
# and small ones after large ones.
READS = [(0, 32768), (32768, 261120), (293888, 512), (HELD - 1000, 65536), (HELD + 64536, 200000),
         (3 * HELD + 5, 261120), (HELD // 2, 4096), (HELD // 2 + 4096, 2 * HELD + 17), (BIG - HELD - 3, 70000),
         (5, 100)]


def check_reads(results, sftp, source):
    """SFTP reads of the object, sequential and jumping, give the file's
    bytes at the edges of what the reader holds ahead; a read past the
    end is answered short and one beyond it with the end."""
    with open(source, "rb") as f:
        def local(offset, length):
            f.seek(offset)
            return f.read(length)

        with sftp.open("/big.bin", "rb") as remote:
            got = list(remote.readv(READS))
            wrong = [(offset, length) for (offset, length), data in zip(READS, got) if data != local(offset, length)]
            results.equal("reads across the held bytes' edges give the file's bytes", wrong, [])
            remote.seek(BIG - 300)
            results.equal("a read past the end gives the last bytes", remote.read(32768), local(BIG - 300, 32768))
            remote.seek(BIG + 10)
            results.equal("a read beyond the end gives nothing", remote.read(100), b"")
            remote.seek(HELD - 7)
            results.equal("a read after the end's goes back", remote.read(100), local(HELD - 7, 100))


def check_many(results, tree, gateway, sftp_port, folder):
    put_many(gateway, key_of("many/"), MANY, folder)
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        lines = []
        ftp.retrlines("LIST many", lines.append)
        names = [line.split()[-1] for line in lines]
        results.equal("LIST of 10,000 objects", len([n for n in names if n.startswith("f")]), MANY)
        results.equal("LIST in order, the last", names[-1], "f%05d.txt" % (MANY - 1))
        results.equal("NLST of 10,000 objects", len(ftp.nlst("many")), MANY)
        facts = list(ftp.mlsd("many"))
        results.equal("MLSD of 10,000 objects", len([f for f in facts if f[1].get("type") == "file"]), MANY)
        # Past the store's limit a folder's rename is refused: all stays.
        results.check("RNFR of the large folder", answer(ftp, "RNFR many").startswith("350"))
        results.check("RNTO of the large folder is refused", answer(ftp, "RNTO many2").startswith("550"))
        results.equal("nothing moved", len(ftp.nlst("many")), MANY)
    transport, sftp = sftp_session(sftp_port, "acme")
    try:
        results.equal("READDIR of 10,000 objects", len(sftp.listdir("/many")), MANY)
    finally:
        transport.close()


def check_names(results, tree, gateway, sftp_port):
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        results.check("MKD", answer(ftp, "MKD docs").startswith("257"))
        for name in ("a.txt", "b.txt"):
            ftp.storbinary("STOR docs/" + name, io.BytesIO(name.encode()))
        ftp.storbinary("STOR one.txt", io.BytesIO(b"one"))
        ftp.rename("one.txt", "uno.txt")
        results.check("a file renamed", "uno.txt" in ftp.nlst() and "one.txt" not in ftp.nlst())
        ftp.rename("docs", "papers")
        results.equal("a folder renamed, its files with it", sorted(ftp.nlst("papers")),
                      ["papers/a.txt", "papers/b.txt"] if ftp.nlst("papers")[0].startswith("papers/") else
                      ["a.txt", "b.txt"])
        results.check("RMD of a folder that holds files is refused", answer(ftp, "RMD papers").startswith("550"))
        ftp.delete("papers/a.txt")
        ftp.delete("papers/b.txt")
        results.check("RMD of the emptied folder", answer(ftp, "RMD papers").startswith("250"))
        results.check("CWD into a folder that is gone fails", answer(ftp, "CWD papers").startswith("550"))
    keys = gateway.keys(BUCKET, key_of(""))
    results.check("the gateway holds the renamed file", key_of("uno.txt") in keys, keys[:5])
    results.check("nothing of the old names is left",
                  not any(k.startswith(key_of("docs")) or k == key_of("one.txt") or k.startswith(key_of("papers"))
                          for k in keys), [k for k in keys if "many/" not in k])
    transport, sftp = sftp_session(sftp_port, "acme")
    try:
        sftp.mkdir("/sf")
        with sftp.open("/sf/x.txt", "wb") as remote:
            remote.write(b"xx")
        sftp.rename("/sf", "/sg")
        results.equal("SFTP's folder rename", sftp.listdir("/sg"), ["x.txt"])
        sftp.rename("/sg/x.txt", "/y.txt")
        results.equal("SFTP's file rename", sftp.open("/y.txt").read(), b"xx")
    finally:
        transport.close()


def check_settings(results, options, tree, gateway, keys):
    """settings show names the store's rows and its keys' file,
    never the secret; a row's value is held to its check."""
    shown = admin(options, tree, "settings", "show")
    results.check("settings show names the store's endpoint", "object-store.main.endpoint" in shown and
                  gateway.endpoint in shown, shown[-800:])
    results.check("settings show names the keys' file", keys in shown)
    results.check("settings show never shows the secret", gateway.secret_key not in shown)
    refused = subprocess.run([options.admin, "--data-dir", tree.data, "settings", "set",
                              "object-store.main.endpoint", "ftp://elsewhere"], capture_output=True,
                             timeout=h.PROCESS_TIMEOUT, stdin=subprocess.DEVNULL)
    results.check("an endpoint that is no http(s) URL is refused", refused.returncode != 0, refused.stdout)
    results.check("and the store's endpoint stays", gateway.endpoint in admin(options, tree, "settings", "show"))


def check_large_rename(results, options, tree, gateway, sftp_port, folder):
    """A file above the size copied in parts, lowered to S3's smallest part,
    renamed through FTP and SFTP: the same bytes under the new name, the old
    one gone, no upload left half done."""
    admin(options, tree, "settings", "set", "object-store.main.copy-in-parts-above", "5M")
    source = os.path.join(folder, "parts.bin")
    size = 12 * 1024 * 1024 + 4321
    make_big(source, size)
    digest = sha256_file(source)
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        with open(source, "rb") as f:
            ftp.storbinary("STOR parts.bin", f, blocksize=1 << 20)
        ftp.rename("parts.bin", "renamed.bin")
        got = hashlib.sha256()
        ftp.retrbinary("RETR renamed.bin", got.update, blocksize=1 << 20)
        results.equal("a rename copied in parts keeps the content by SHA-256", got.hexdigest(), digest)
        results.check("the old name is gone", "parts.bin" not in ftp.nlst())
    transport, sftp = sftp_session(sftp_port, "acme")
    try:
        sftp.rename("/renamed.bin", "/again.bin")
        copy = os.path.join(folder, "again.bin")
        sftp.get("/again.bin", copy)
        results.equal("SFTP's rename copied in parts keeps the content", sha256_file(copy), digest)
        sftp.remove("/again.bin")
    finally:
        transport.close()
    listed = gateway.s3cmd("multipart", "s3://" + BUCKET).stdout
    results.check("no multipart upload is left by the copies", "renamed.bin" not in listed and
                  "again.bin" not in listed, listed)
    admin(options, tree, "settings", "set", "object-store.main.copy-in-parts-above", "5G")
    os.remove(source)


def reset(ftp, connection):
    """The reply to a transfer whose data connection the client reset."""
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    connection.close()
    try:
        return ftp.getresp()
    except ftplib.Error as error:
        return str(error)


def check_cut(results, tree, gateway):
    """A STOR whose client resets its data connection halfway: the server
    answers that it failed, and neither the object nor a part is left."""
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        ftp.voidcmd("TYPE I")
        connection = ftp.transfercmd("STOR cut.bin")
        block = os.urandom(1 << 20)
        for _ in range(20):
            connection.sendall(block)
        reply = reset(ftp, connection)
        results.check("the cut upload is answered as failed", reply[:1] in "45", reply)
        results.check("no cut.bin is listed", "cut.bin" not in ftp.nlst())
    results.check("the gateway holds no cut.bin", key_of("cut.bin") not in gateway.keys(BUCKET, key_of("")))
    uploads = gateway.admin("bucket", "list", "--bucket", BUCKET, "--allow-unordered")
    results.check("no multipart upload is left", not [entry for entry in uploads if "_multipart_" in str(entry)],
                  uploads if isinstance(uploads, str) else [e for e in uploads if "_multipart_" in str(e)][:3])
    listed = gateway.s3cmd("multipart", "s3://" + BUCKET).stdout
    results.check("s3cmd sees no multipart upload", "cut.bin" not in listed, listed)


# An SFTP client that writes CUT_PARTS parts of 8 MiB and a half, says so, and
# waits to be killed.
CUT_PARTS = 3
CUT_CLIENT = """
import sys, paramiko
transport = paramiko.Transport(("127.0.0.1", int(sys.argv[1])))
transport.connect(username="acme", password=sys.argv[2])
sftp = paramiko.SFTPClient.from_transport(transport)
remote = sftp.open("/cut-sftp.bin", "wb")
block = bytes(range(256)) * 4096
for _ in range(8 * int(sys.argv[3]) + 4):
    remote.write(block)
print("sent", flush=True)
sys.stdin.read()
"""


def check_cut_sftp(results, gateway, sftp_port):
    """An SFTP client killed after more than one part of its upload went to
    the store: the upload it began is aborted, no object and no part left."""
    client = subprocess.Popen([sys.executable, "-c", CUT_CLIENT, str(sftp_port), PASSWORD, str(CUT_PARTS)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        said = client.stdout.readline().strip()
        results.equal("the SFTP client wrote its parts", said, "sent")
        begun = gateway.s3cmd("multipart", "s3://" + BUCKET).stdout
        results.check("the upload is under way as a multipart upload", "cut-sftp.bin" in begun, begun)
    finally:
        client.kill()
        client.wait()
    gone = h.wait_until(lambda: "cut-sftp.bin" not in gateway.s3cmd("multipart", "s3://" + BUCKET).stdout,
                        h.PROCESS_TIMEOUT, pause=0.5)
    results.check("the killed client's multipart upload is aborted", gone)
    results.check("the gateway holds no cut-sftp.bin", key_of("cut-sftp.bin") not in gateway.keys(BUCKET, key_of("")))
    uploads = gateway.admin("bucket", "list", "--bucket", BUCKET, "--allow-unordered")
    results.check("no part is left", not [entry for entry in uploads if "_multipart_" in str(entry)],
                  uploads if isinstance(uploads, str) else [e for e in uploads if "_multipart_" in str(e)][:3])


def stream_threads(pid):
    """How many of the server's threads are an object's GET (ObjectStream
    names them)."""
    count = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                count += f.read().strip() == "object stream"
        except OSError:
            pass  # ended meanwhile
    return count


# An SFTP client that reads the start of an object, says so, and waits to be
# killed (what it did not read stays asked for or unasked).
STOPPED_READER = """
import sys, paramiko
transport = paramiko.Transport(("127.0.0.1", int(sys.argv[1])))
transport.connect(username="acme", password=sys.argv[2])
sftp = paramiko.SFTPClient.from_transport(transport)
remote = sftp.open("/big.bin", "rb")
remote.read(1 << 20)
print("read", flush=True)
sys.stdin.read()
"""


def check_stopped_reads(results, tree, sftp_port):
    """Downloads that stop mid-way, with the reader's GET running ahead of
    them: an SFTP client killed, an FTP data connection reset. Each leaves
    no GET's thread behind, and the FTP session goes on."""
    pid = tree.process.pid
    results.equal("no GET runs before", stream_threads(pid), 0)
    client = subprocess.Popen([sys.executable, "-c", STOPPED_READER, str(sftp_port), PASSWORD],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        results.equal("the SFTP client read the start", client.stdout.readline().strip(), "read")
        results.equal("its GET runs ahead", stream_threads(pid), 1)
    finally:
        client.kill()
        client.wait()
    results.check("the killed SFTP client's GET has ended",
                  h.wait_until(lambda: stream_threads(pid) == 0, h.PROCESS_TIMEOUT))
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        ftp.voidcmd("TYPE I")
        connection = ftp.transfercmd("RETR big.bin")
        left = 1 << 20
        while left > 0:
            left -= len(connection.recv(min(left, 65536)))
        results.equal("the FTP download's GET runs ahead", stream_threads(pid), 1)
        reply = reset(ftp, connection)
        results.check("the reset download is answered as failed", reply[:1] in "45", reply)
        results.check("the reset download's GET has ended",
                      h.wait_until(lambda: stream_threads(pid) == 0, h.PROCESS_TIMEOUT))
        results.equal("the session goes on", ftp.size("big.bin"), BIG)


def check_part_refused(results, gateway, sftp_port, folder):
    """A part the store refuses (the bucket's quota set below what it holds)
    while the writes go on: a later write of the SFTP upload fails, and
    neither the object nor a part is left."""
    probe = os.path.join(folder, "probe.bin")
    with open(probe, "wb") as f:
        f.write(os.urandom(1 << 20))

    def put_probe():
        return gateway.s3cmd("put", probe, "s3://%s/probe.bin" % BUCKET, check=False).returncode == 0

    gateway.admin("quota", "set", "--quota-scope=bucket", "--bucket", BUCKET, "--max-size", str(1 << 20))
    gateway.admin("quota", "enable", "--quota-scope=bucket", "--bucket", BUCKET)
    try:
        results.check("the gateway refuses what its quota has no room for",
                      h.wait_until(lambda: not put_probe(), h.PROCESS_TIMEOUT, pause=0.5))
        transport, sftp = sftp_session(sftp_port, "acme")
        try:
            failure = None
            try:
                with sftp.open("/refused.bin", "wb") as remote:
                    block = os.urandom(1 << 20)
                    for _ in range(40):
                        remote.write(block)
            except IOError as error:
                failure = str(error)
            results.check("the upload of refused parts fails", failure is not None)
            results.check("the refused upload is no file", "refused.bin" not in sftp.listdir("/"))
        finally:
            transport.close()
        results.check("the gateway holds no refused.bin", key_of("refused.bin") not in gateway.keys(BUCKET, key_of("")))
        listed = gateway.s3cmd("multipart", "s3://" + BUCKET).stdout
        results.check("no multipart upload of refused.bin is left", "refused.bin" not in listed, listed)
    finally:
        gateway.admin("quota", "disable", "--quota-scope=bucket", "--bucket", BUCKET)
        results.check("the gateway takes objects again", h.wait_until(put_probe, h.PROCESS_TIMEOUT, pause=0.5))
        gateway.s3cmd("del", "s3://%s/probe.bin" % BUCKET, check=False)


def check_confinement(results, tree, gateway, sftp_port):
    gateway.s3cmd("put", os.path.join(HERE, "cephgateway.py"), "s3://%s/site/acme2/secret.txt" % BUCKET)
    gateway.s3cmd("put", os.path.join(HERE, "cephgateway.py"), "s3://%s/outside.txt" % BUCKET)
    escapes = ["../acme2/secret.txt", "/../acme2/secret.txt", "..\\acme2\\secret.txt", "/..//../outside.txt",
               "many/../../acme2/secret.txt", "\\..\\..\\outside.txt", "./../../outside.txt"]
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        for path in escapes:
            results.check("RETR %s is refused" % path, h.retrieve_code(ftp, path)[:1] in "45")
            results.check("SIZE %s is refused" % path, answer(ftp, "SIZE " + path)[:1] in "45")
            results.check("STOR %s is refused" % path, h.store_code(ftp, path, b"evil")[:1] in "45")
            results.check("MKD %s is refused" % path, answer(ftp, "MKD " + path + "x")[:1] in "45")
        results.check("CWD .. at the root stays", answer(ftp, "CWD ..")[:1] in "245")
        results.equal("PWD stays at the root", ftp.pwd(), "/")
        listed = []
        try:
            ftp.retrlines("LIST ../acme2", listed.append)
        except ftplib.error_perm:
            pass
        results.check("LIST of another prefix shows nothing of it", not any("secret" in l for l in listed), listed)
    transport, sftp = sftp_session(sftp_port, "acme")
    try:
        for path in ("/../acme2/secret.txt", "../../outside.txt"):
            try:
                sftp.open(path).read()
                results.check("SFTP open %s is refused" % path, False)
            except IOError:
                results.check("SFTP open %s is refused" % path, True)
        results.equal("REALPATH of .. is the root", sftp.normalize("/.."), "/")
    finally:
        transport.close()
    keys = gateway.keys(BUCKET)
    strays = [k for k in keys if not (k.startswith("site/acme/") or k.startswith("site/quota/") or
                                      k in ("site/acme2/secret.txt", "outside.txt"))]
    results.equal("no key was made outside the accounts' prefixes", strays, [])
    results.check("the other prefix's file is unchanged",
                  gateway.s3cmd("get", "s3://%s/site/acme2/secret.txt" % BUCKET, "-", check=False).stdout.startswith('"""'))


def check_quota(results, tree):
    with h.login(tree.port, "quota", PASSWORD) as ftp:
        block = os.urandom(600 * 1024)
        results.equal("an upload within the quota", h.store_code(ftp, "a.bin", block)[:1], "2")
        results.equal("an upload past the quota ends with 552", h.store_code(ftp, "b.bin", block), "552")
        results.check("the stopped upload left no object", "b.bin" not in ftp.nlst())
        ftp.delete("a.bin")
        results.equal("room again after a delete", h.store_code(ftp, "c.bin", block)[:1], "2")


def check_away(results, tree, gateway, sftp_port):
    ftp = h.login(tree.port, "acme", PASSWORD)
    try:
        gateway.stop_gateway()
        results.check("LIST fails while the store is away", h.retrieve_code(ftp, "uno.txt")[:1] in "45")
        ftp.quit()
    finally:
        ftp.close()
    for attempt in range(DEFENDER_THRESHOLD + 1):
        results.equal("a login while the store is away: 421 (attempt %d)" % attempt,
                      login_reply(tree.port, "acme", PASSWORD), "421")
    results.equal("a wrong password is still 530", login_reply(tree.port, "acme", "wrong"), "530")
    # SSH has no temporary answer to a password, and a refused one reads
    # as a wrong password: the login is let in, and every request fails
    # with the reason, which both clients show.
    try:
        transport, sftp = sftp_session(sftp_port, "acme")
        try:
            sftp.listdir("/")
            results.check("paramiko: a listing fails while the store is away", False)
        except IOError as error:
            results.check("paramiko shows the reason", "does not answer" in str(error), str(error))
        finally:
            transport.close()
    except Exception as error:  # noqa: BLE001 - any failure to log in is the finding
        results.check("paramiko logs in while the store is away", False, repr(error))
    batch = os.path.join(tree.base, "away.batch")
    with open(batch, "w") as f:
        f.write("ls\n")
    # BatchMode=no before -b, which asks for batch mode: ssh keeps the
    # first value it is given, and sshpass must be asked for the password.
    done = subprocess.run(["sshpass", "-p", PASSWORD, "sftp", "-P", str(sftp_port),
                           "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                           "-o", "PubkeyAuthentication=no", "-o", "BatchMode=no", "-o", "LogLevel=ERROR",
                           "-b", batch, "acme@127.0.0.1"],
                          capture_output=True, timeout=h.PROCESS_TIMEOUT, stdin=subprocess.DEVNULL,
                          start_new_session=True)
    said = done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
    results.check("OpenSSH's sftp shows the reason", done.returncode != 0 and "does not answer" in said and
                  "Permission denied" not in said, said)
    with h.login(tree.port, "plain", PASSWORD) as ftp:
        results.check("a local account logs in meanwhile", ftp.pwd() == "/")
    records = tree.log_records()
    away = [r for r in records if r.code == 3000740]
    results.check("the store away is recorded with its reason", away and "acme" in away[0].message, away[:1])
    results.equal("each refusal for the store recorded, SFTP's too", len(away), DEFENDER_THRESHOLD + 3)
    scored = [r for r in records if r.code == 3000002 and "acme" in r.message]
    results.equal("one failed login recorded: the wrong password's", len(scored), 1)
    gateway.start_gateway()
    # Neither banned nor locked: the refusals scored nothing.
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        results.check("a login once the store is back", "uno.txt" in ftp.nlst())


def run(options):
    reason = cephgateway.missing()
    if reason:
        print("SKIP: " + reason)
        return 77
    accounts = [h.Account(name, PASSWORD, "/" + name) for name in ("acme", "quota", "plain")]
    tree = h.Tree(options, accounts)
    results = h.Results("objectstore_accounts")
    folder = tempfile.mkdtemp(prefix="orva-objects-")
    os.makedirs(os.path.join(tree.root, "plain"), exist_ok=True)
    try:
        with cephgateway.Gateway() as gateway:
            gateway.s3cmd("mb", "s3://" + BUCKET)
            keys = write_stores(options, tree, gateway, folder)
            h.write_log_settings(tree.data, {"recordsPerSecond": 0, "transferLogFormat": "json"})
            h.write_defender_settings(tree.data, {"enabled": "TRUE", "allowList": "192.0.2.1",
                                                  "threshold": DEFENDER_THRESHOLD, "perAddressLimit": 0})
            sftp_port = write_sftp_port(tree)
            admin(options, tree, "account", "change", "acme", "--storage", "object:main/acme/")
            admin(options, tree, "account", "change", "quota", "--storage", "object:main/quota",
                  "--quota-bytes", "1M")
            tree.start()
            shown = admin(options, tree, "account", "show", "acme")
            results.check("account show names the storage", "object:main/acme/" in shown, shown)
            results.run("large files", check_big, results, tree, gateway, sftp_port, folder)
            results.run("downloads stopped mid-way", check_stopped_reads, results, tree, sftp_port)
            results.run("the store's settings", check_settings, results, options, tree, gateway, keys)
            results.run("names", check_names, results, tree, gateway, sftp_port)
            results.run("a rename copied in parts", check_large_rename, results, options, tree, gateway, sftp_port,
                        folder)
            results.run("a cut upload", check_cut, results, tree, gateway)
            results.run("a cut SFTP upload", check_cut_sftp, results, gateway, sftp_port)
            results.run("a part refused", check_part_refused, results, gateway, sftp_port, folder)
            results.run("quota", check_quota, results, tree)
            results.run("confinement", check_confinement, results, tree, gateway, sftp_port)
            results.run("many objects", check_many, results, tree, gateway, sftp_port, folder)
            results.run("the store away", check_away, results, tree, gateway, sftp_port)
            tree.stop()
    finally:
        tree.cleanup()
        subprocess.run(["rm", "-rf", folder])
    return results.finish()


def parse_options():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--admin", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--curl", default="curl")
    parser.add_argument("--lftp", default="lftp")
    return parser.parse_args()


def main():
    sys.exit(run(parse_options()))


if __name__ == "__main__":
    main()
