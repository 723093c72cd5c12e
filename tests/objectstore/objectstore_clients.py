"""The clients people use on an account whose files are in an S3 object
store (a real one: Ceph's radosgw, cephgateway.py), in the installed server
run as a service:

- sshfs mounts the home and creates, writes, stats while open, renames and
  removes files in it (FUSE where the machine lets the test mount; the same
  requests through paramiko in any case: an open that creates, a stat and a
  listing while the file is open, writes, a time set while writing, the
  close);
- rclone's SFTP and WebDAV remotes sync a folder into the home and end
  without an error, twice;
- a time set by SFTP's SETSTAT, FTP's MFMT and WebDAV's PROPPATCH is read
  back (stat, MDTM, PROPFIND), and a folder shows its newest entry's date;
- a folder's rename past the store's bound is refused with the reason on
  FTP, SFTP and WebDAV;
- a name that is not UTF-8 is refused 553 before any 150;
- an upload still running holds its bytes against the account's quota:
  another session's upload past what is left is refused meanwhile, and
  the room comes back when the running one is cut."""

import calendar
import email.utils
import ftplib
import io
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server"))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
import cephgateway  # noqa: E402
import objectstore_accounts as objects  # noqa: E402
import webharness as w  # noqa: E402
from server_storage import data_answer  # noqa: E402
from webharness import h, s  # noqa: E402

PASSWORD = objects.PASSWORD
# A folder's rename copies at most so many objects here.
RENAME_MOST = 3
SET_TIME = calendar.timegm((2021, 1, 2, 3, 4, 5))
REASON = "more than this storage renames"


def mdtm_seconds(reply):
    return calendar.timegm(time.strptime(reply.split()[1][:14], "%Y%m%d%H%M%S"))


def mlsd_facts(ftp, path=""):
    return {name: facts for name, facts in ftp.mlsd(path, ["type", "modify", "size"])}


# --- a file being written -----------------------------------------------------


def check_paramiko_open_write(results, port):
    """What sshfs asks, through paramiko: OPEN that creates, STAT and a
    listing while the file is open, the writes, a time set while writing
    (kept with the upload), CLOSE."""
    transport, sftp = objects.sftp_session(port, "acme")
    try:
        remote = sftp.open("/open.txt", "wb")
        seen = sftp.stat("/open.txt")
        results.equal("a file just opened for writing stats as empty", seen.st_size, 0)
        results.check("it is listed while open", "open.txt" in sftp.listdir("/"))
        remote.write(b"x" * 5000)
        remote.flush()
        results.equal("a stat while open tells what was written", sftp.stat("/open.txt").st_size, 5000)
        results.equal("FSTAT tells it too", remote.stat().st_size, 5000)
        sftp.utime("/open.txt", (SET_TIME, SET_TIME))
        results.equal("a time set while writing is told at once", sftp.stat("/open.txt").st_mtime, SET_TIME)
        remote.close()
        done = sftp.stat("/open.txt")
        results.equal("the object made holds every byte", done.st_size, 5000)
        results.equal("the object keeps the time set while it was written", done.st_mtime, SET_TIME)
        # A second create of a name being written is refused as taken.
        first = sftp.open("/twice.txt", "wb")
        try:
            sftp.open("/twice.txt", "xb")
            results.check("an exclusive create of a name being written is refused", False)
        except IOError:
            results.check("an exclusive create of a name being written is refused", True)
        first.close()
        for name in ("open.txt", "twice.txt"):
            sftp.remove("/" + name)
    finally:
        transport.close()


def fuse_usable():
    """Why FUSE cannot be used here ("" when it can)."""
    if shutil.which("sshfs") is None:
        return "sshfs is not installed (scripts/deps installs it)"
    if not os.path.exists("/dev/fuse"):
        return "/dev/fuse is not there"
    try:
        os.close(os.open("/dev/fuse", os.O_RDWR))
    except OSError as error:
        return "/dev/fuse does not open: %s" % error
    return ""


def check_sshfs(results, port, base):
    reason = fuse_usable()
    if reason:
        print("SKIP sshfs: %s (the same requests are made through paramiko)" % reason)
        return
    mount = os.path.join(base, "mount")
    os.makedirs(mount, exist_ok=True)
    process = subprocess.Popen(
        ["sshfs", "-f", "-p", str(port), "-o", "password_stdin,StrictHostKeyChecking=no,"
         "UserKnownHostsFile=/dev/null,PubkeyAuthentication=no",
         "acme@127.0.0.1:/", mount], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        start_new_session=True)
    process.stdin.write((PASSWORD + "\n").encode())
    process.stdin.close()
    try:
        deadline = time.monotonic() + h.PROCESS_TIMEOUT
        while not os.path.ismount(mount):
            if process.poll() is not None:
                print("SKIP sshfs: the mount failed: %s (the same requests are made through paramiko)"
                      % process.stderr.read().decode(errors="replace").strip())
                return
            if time.monotonic() > deadline:
                raise RuntimeError("sshfs did not mount")
            time.sleep(0.1)
        path = os.path.join(mount, "made.txt")
        with open(path, "wb") as f:
            f.write(b"sshfs " * 1000)
            f.flush()
            results.equal("sshfs: a file being written stats with its bytes", os.stat(path).st_size, 6000)
        results.equal("sshfs: the file made", os.stat(path).st_size, 6000)
        os.mkdir(os.path.join(mount, "inbox"))
        os.rename(path, os.path.join(mount, "inbox", "moved.txt"))
        with open(os.path.join(mount, "inbox", "moved.txt"), "rb") as f:
            results.equal("sshfs: the renamed file reads back", f.read(), b"sshfs " * 1000)
        os.utime(os.path.join(mount, "inbox", "moved.txt"), (SET_TIME, SET_TIME))
        results.equal("sshfs: a time set reads back", int(os.stat(os.path.join(mount, "inbox", "moved.txt")).st_mtime),
                      SET_TIME)
        shell = subprocess.run(["sh", "-c", "echo one > '%s/inbox/echo.txt' && cat '%s/inbox/echo.txt'"
                                % (mount, mount)], capture_output=True, timeout=h.PROCESS_TIMEOUT)
        results.equal("sshfs: a shell's redirection makes the file", shell.stdout, b"one\n")
        os.remove(os.path.join(mount, "inbox", "moved.txt"))
        os.remove(os.path.join(mount, "inbox", "echo.txt"))
        os.rmdir(os.path.join(mount, "inbox"))
    finally:
        subprocess.run(["fusermount", "-u", mount], capture_output=True, timeout=h.PROCESS_TIMEOUT)
        try:
            process.wait(timeout=h.PROCESS_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# --- rclone ---------------------------------------------------------------------


def rclone_env(ports):
    obscured = subprocess.run(["rclone", "obscure", PASSWORD], capture_output=True, check=True,
                              timeout=h.PROCESS_TIMEOUT).stdout.decode().strip()
    env = dict(os.environ)
    env.update({
        "RCLONE_CONFIG_BYSFTP_TYPE": "sftp", "RCLONE_CONFIG_BYSFTP_HOST": "127.0.0.1",
        "RCLONE_CONFIG_BYSFTP_PORT": str(ports["sftp"]), "RCLONE_CONFIG_BYSFTP_USER": "acme",
        "RCLONE_CONFIG_BYSFTP_PASS": obscured, "RCLONE_CONFIG_BYSFTP_SHELL_TYPE": "none",
        "RCLONE_CONFIG_BYSFTP_DISABLE_HASHCHECK": "true",
        "RCLONE_CONFIG_BYDAV_TYPE": "webdav", "RCLONE_CONFIG_BYDAV_URL": "https://127.0.0.1:%d/dav/" % ports["web"],
        "RCLONE_CONFIG_BYDAV_VENDOR": "other", "RCLONE_CONFIG_BYDAV_USER": "acme",
        "RCLONE_CONFIG_BYDAV_PASS": obscured,
    })
    return env


def check_rclone(results, tree, ports):
    if shutil.which("rclone") is None:
        print("SKIP rclone: not installed (scripts/deps installs it)")
        return
    source = os.path.join(tree.base, "sync-source")
    os.makedirs(os.path.join(source, "sub", "deeper"), exist_ok=True)
    files = {"a.txt": b"alpha\n", "sub/b.bin": os.urandom(20000), "sub/deeper/c.txt": b"gamma\n"}
    for name, data in files.items():
        with open(os.path.join(source, name), "wb") as f:
            f.write(data)
        os.utime(os.path.join(source, name), (SET_TIME, SET_TIME))
    env = rclone_env(ports)
    for remote in ("bysftp", "bydav"):
        for attempt in (1, 2):
            done = subprocess.run(["rclone", "sync", "--no-check-certificate", "--retries", "1",
                                   "--low-level-retries", "1", source, "%s:%s" % (remote, remote)],
                                  capture_output=True, env=env, timeout=600, stdin=subprocess.DEVNULL)
            results.check("rclone sync through %s ends without an error (run %d)" % (remote, attempt),
                          done.returncode == 0, done.stderr.decode(errors="replace")[-2000:])
        with h.login(tree.port, "acme", PASSWORD) as ftp:
            for name, data in files.items():
                got = io.BytesIO()
                ftp.retrbinary("RETR %s/%s" % (remote, name), got.write)
                results.equal("%s: %s synced whole" % (remote, name), got.getvalue(), data)
    # The SFTP remote set each file's time, and the store kept it.
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        results.equal("the time rclone set over SFTP is kept", mdtm_seconds(ftp.sendcmd("MDTM bysftp/a.txt")),
                      SET_TIME)


# --- times and folders ------------------------------------------------------------


def check_times(results, tree, ports):
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        ftp.mkd("dated")
        ftp.storbinary("STOR dated/f.txt", io.BytesIO(b"file"))
        results.check("FEAT names MFMT", " MFMT" in ftp.sendcmd("FEAT").splitlines() or
                      "MFMT" in ftp.sendcmd("FEAT"))
        results.equal("MFMT sets the time", ftp.sendcmd("MFMT 20210102030405 dated/f.txt"),
                      "213 Modify=20210102030405; dated/f.txt")
        results.equal("MDTM tells the time MFMT set", mdtm_seconds(ftp.sendcmd("MDTM dated/f.txt")), SET_TIME)
        results.equal("MFMT of nothing is 550", objects.answer(ftp, "MFMT 20210102030405 dated/none")[:3], "550")
        results.equal("the file's content is kept by the time's copy", h.retrieve(ftp, "dated/f.txt"), b"file")
        # The folder's date is its newest entry's: the file just stored.
        facts = mlsd_facts(ftp)
        modify = facts.get("dated", {}).get("modify", "19700101000000")
        folder_time = calendar.timegm(time.strptime(modify[:14], "%Y%m%d%H%M%S"))
        results.check("a folder listed is dated by its newest entry, not 1970",
                      abs(folder_time - time.time()) < 3600, facts.get("dated"))
        own = ftp.sendcmd("MLST dated").splitlines()[1]
        results.check("MLST of the folder is dated so too", "modify=1970" not in own and "modify=" in own, own)
    transport, sftp = objects.sftp_session(ports["sftp"], "acme")
    try:
        sftp.utime("/dated/f.txt", (SET_TIME + 60, SET_TIME + 60))
        results.equal("SFTP's SETSTAT of a time reads back", sftp.stat("/dated/f.txt").st_mtime, SET_TIME + 60)
        try:
            sftp.chmod("/dated/f.txt", 0o600)
            results.check("a mode is refused: an object keeps none", False)
        except IOError:
            results.check("a mode is refused: an object keeps none", True)
        folder = [a for a in sftp.listdir_attr("/") if a.filename == "dated"][0]
        results.check("SFTP's listing dates the folder too", folder.st_mtime > SET_TIME + 3600, folder.st_mtime)
    finally:
        transport.close()
    client = w.Curl(ports["web"], "acme", PASSWORD)
    stamp = email.utils.formatdate(SET_TIME + 120, usegmt=True)
    body = ('<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:"><D:set><D:prop>'
            '<D:getlastmodified>%s</D:getlastmodified></D:prop></D:set></D:propertyupdate>' % stamp)
    patched = client.run("PROPPATCH", "/dated/f.txt", data=body.encode(), headers=["Content-Type: application/xml"])
    patched_body = patched[2].decode(errors="replace")
    results.check("PROPPATCH of getlastmodified is kept (200 in its multistatus)",
                  "200 OK" in patched_body and "403" not in patched_body, patched_body[-500:])
    found = client.run("PROPFIND", "/dated/f.txt", headers=["Depth: 0"])[2].decode(errors="replace")
    results.check("PROPFIND tells the time PROPPATCH set", stamp in found, found[-800:])
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        ftp.delete("dated/f.txt")
        ftp.rmd("dated")


# --- refusals ---------------------------------------------------------------------


def check_refusals(results, tree, ports):
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        ftp.mkd("large")
        for number in range(RENAME_MOST + 1):
            ftp.storbinary("STOR large/f%d.txt" % number, io.BytesIO(b"x"))
        ftp.sendcmd("RNFR large")
        said = objects.answer(ftp, "RNTO larger")
        results.check("FTP: the folder rename's refusal says why", said.startswith("550") and REASON in said, said)
    transport, sftp = objects.sftp_session(ports["sftp"], "acme")
    try:
        sftp.rename("/large", "/larger")
        results.check("SFTP: the folder rename is refused", False)
    except IOError as error:
        results.check("SFTP: the refusal's message says why", REASON in str(error), str(error))
    finally:
        transport.close()
    client = w.Curl(ports["web"], "acme", PASSWORD)
    status, _, body = client.run("MOVE", "/large", headers=["Destination: " + client.url("/larger")])
    results.check("WebDAV: the refusal (403) says why in its body",
                  status == 403 and REASON in body.decode(errors="replace"), (status, _, body[-500:]))
    with h.login(tree.port, "acme", PASSWORD) as ftp:
        results.check("the folder is left whole", len(ftp.nlst("large")) >= RENAME_MOST + 1)
        for number in range(RENAME_MOST + 1):
            ftp.delete("large/f%d.txt" % number)
        ftp.rmd("large")
        # A name that is not UTF-8, in a UTF-8 session: 553 before any 150.
        ftp.sendcmd("OPTS UTF8 ON")
        ftp.encoding = "latin-1"
        said = data_answer(ftp, "STOR bad\xff\xfename.txt")
        results.check("a name of bad UTF-8 is 553 before any 150", said.startswith("553"), said)
        ftp.encoding = "utf-8"
        results.check("nothing was made of it", not any(name.startswith("bad") for name in ftp.nlst()))


# --- the quota while an upload runs ---------------------------------------------------


def check_quota_while_running(results, tree, ports):
    """The bytes an upload has sent are the account's from each write on
    (each block is reserved before it goes), not only once the object is
    made: a second session meets them."""
    transport, sftp = objects.sftp_session(ports["sftp"], "quota")
    try:
        running = sftp.open("/running.bin", "wb")
        running.write(b"r" * (700 * 1024))
        running.flush()
        with h.login(tree.port, "quota", PASSWORD) as ftp:
            results.equal("an upload past what a running one left is refused (552)",
                          h.store_code(ftp, "second.bin", b"s" * (500 * 1024)), "552")
            results.equal("one within it goes", h.store_code(ftp, "small.bin", b"s" * (100 * 1024))[:1], "2")
            ftp.delete("small.bin")
        # Cut (the client goes without closing): its room comes back, and
        # nothing of it is left.
        transport.close()
        deadline = time.monotonic() + s.WAIT
        while True:
            with h.login(tree.port, "quota", PASSWORD) as ftp:
                code = h.store_code(ftp, "second.bin", b"s" * (500 * 1024))
                names = ftp.nlst()
            if code[:1] == "2" or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        results.equal("the room comes back when the running upload is cut", code[:1], "2")
        results.check("the cut upload left no object", "running.bin" not in names, names)
        with h.login(tree.port, "quota", PASSWORD) as ftp:
            ftp.delete("second.bin")
    finally:
        transport.close()


def main():
    reason = cephgateway.missing()
    if reason:
        print("SKIP: " + reason)
        return 77
    options = s.parse_arguments()
    results = h.Results("objectstore_clients")
    tree = h.Tree(options, [h.Account(name, PASSWORD, "/" + name) for name in ("acme", "quota")], tls={})
    service = None
    folder = os.path.join(tree.base, "stores")
    os.makedirs(folder)
    try:
        with cephgateway.Gateway() as gateway:
            gateway.s3cmd("mb", "s3://" + objects.BUCKET)
            objects.write_stores(options, tree, gateway, folder)
            objects.admin(options, tree, "settings", "set", "object-store.main.rename-most-objects", str(RENAME_MOST))
            ports = {"sftp": objects.write_sftp_port(tree)}
            objects.admin(options, tree, "account", "change", "acme", "--storage", "object:main/acme/")
            objects.admin(options, tree, "account", "change", "quota", "--storage", "object:main/quota/",
                          "--quota-bytes", "1M")
            service, ports["web"] = w.start(options, tree)
            s.wait_log(tree, 2000062, 1)
            only = os.environ.get("ORVA_ONLY_CHECK")
            if only:
                results.run(only, globals()[only], results, tree, ports)
                return results.finish()
            results.run("a file being written (paramiko)", check_paramiko_open_write, results, ports["sftp"])
            results.run("sshfs", check_sshfs, results, ports["sftp"], tree.base)
            results.run("rclone", check_rclone, results, tree, ports)
            results.run("times and folders' dates", check_times, results, tree, ports)
            results.run("refusals that say why", check_refusals, results, tree, ports)
            results.run("the quota while an upload runs", check_quota_while_running, results, tree, ports)
            results.equal("the service stops cleanly", service.stop(), 0)
            service = None
    finally:
        if service is not None:
            service.stop()
        tree.cleanup()
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
