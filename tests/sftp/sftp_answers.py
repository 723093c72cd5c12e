"""SFTP's answers beside OpenSSH's: a table of raw requests sent to the
server and, where OpenSSH's server is the reference, to an sshd of the
test's own (internal-sftp, chrooted, on loopback, run as root), each answer
compared with the one the table holds. Where the product's policy decides
(links, owners, set-id bits, other accounts' names) or OpenSSH answers
nothing (an unknown packet type: the draft wants SSH_FX_OP_UNSUPPORTED),
only the server is held to the table. Without root or OpenSSH's server the
reference column is left out and said so.

Then the real clients and the policy: OpenSSH's sftp (df, a download with
256 KiB requests), scp of two files into a folder named with a trailing
slash, sshfs's truncate (paramiko's truncate where FUSE cannot mount here),
files renamed onto themselves against the quota with the upload pre-hook
asked only when the quota has room, a drop box whose uploader changes no
other file and learns no other name from SETSTAT, an exclusive create
refused to an account that may not upload and answered "exists" to one
that may, a posix-rename over a file for an account that may not delete,
a balancer's header that never ends held to its own deadline rather
than the session's time-out, and a session's connection that sends each
answer as it is written (Nagle's algorithm off: libssh sends a window
adjust and the answer after it in two sends, and the system held the
answer until the client's delayed acknowledgement of the adjust, about 40
ms, every 640 KB a client sent)."""

import ctypes
import os
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "service"))
sys.path.insert(0, HERE)
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from service_api import curl_json  # noqa: E402
try:
    import sftp_raw as r  # noqa: E402  (paramiko's channel under it)
except ImportError:
    r = None

PASSWORD = "Secret-1"
BIG = os.urandom(600 * 1024)
# What a READ answers at most and limits@openssh.com tells, as OpenSSH.
MOST_READ = 255 * 1024
LAST_OFFSET = 2 ** 63 - 1
# The address the balancer's connections come from.
BALANCER = "127.0.0.7"
# OpenSSH's extensions the server offers: all but hardlink, refused as
# every link is.
OFFERED = {"posix-rename@openssh.com", "statvfs@openssh.com", "fstatvfs@openssh.com", "fsync@openssh.com",
           "lsetstat@openssh.com", "limits@openssh.com", "expand-path@openssh.com", "copy-data",
           "home-directory", "users-groups-by-id@openssh.com"}


def lay(home):
    """The files every case finds in a home."""
    os.makedirs(os.path.join(home, "dir"), exist_ok=True)
    for name, data in (("a.txt", b"hello\n"), ("big.bin", BIG), ("dir/inner.txt", b"inner\n"),
                       ("ten.txt", b"0123456789")):
        h.write_file(os.path.join(home, name), data)
        os.chmod(os.path.join(home, name), 0o644)


def mode_of(raw, path):
    """The permission bits STAT answers, or its status."""
    answer = raw.stat(path)
    return oct(answer.attrs["mode"] & 0o7777) if answer.type == r.ATTRS else answer.shown()


def status(answer):
    return r.STATUS_NAMES.get(answer.code, answer.code) if answer.type == r.STATUS else answer.shown()


def goes_on(raw):
    """The session still answers."""
    return raw.stat("a.txt").type == r.ATTRS


def extended_shape(raw, answer, request_id):
    return (r.TYPE_NAMES.get(answer.type, answer.type), answer.id == request_id, len(answer.body) // 8)


# --- the cases: each sends its requests on a session and tells what it saw
# in words that are the same on both servers.

def case_statvfs(raw):
    request = raw.send(r.EXTENDED, r.text("statvfs@openssh.com"), r.text("."))
    answer = r.Answer(*raw.read_packet())
    return extended_shape(raw, answer, request)


def case_fstatvfs(raw):
    handle = raw.handle("a.txt", r.F_READ)
    request = raw.send(r.EXTENDED, r.text("fstatvfs@openssh.com"), r.text(handle))
    answer = r.Answer(*raw.read_packet())
    raw.close_handle(handle)
    return extended_shape(raw, answer, request)


def case_limits(raw):
    answer = raw.extended("limits@openssh.com")
    reader = r.Reader(answer.body)
    # The handles a session may hold are each server's own.
    return r.TYPE_NAMES.get(answer.type), reader.u64(), reader.u64(), reader.u64()


def case_read_more_than_a_packet(raw):
    handle = raw.handle("big.bin", r.F_READ)
    answer = raw.read(handle, 0, 262144)
    return answer.shown(), answer.data == BIG[:len(answer.data or b"")], goes_on(raw)


def case_reads_of_every_length(raw):
    """READs on one handle growing from a byte to more than a packet holds
    and back, each answer the file's bytes at its offset (the server's room
    for an answer grows with the largest asked)."""
    handle = raw.handle("big.bin", r.F_READ)
    seen = []
    for offset, length in ((5, 1), (100, 1024), (7, 200000), (3, 262144), (11, 1024), (len(BIG) - 10, 64)):
        answer = raw.read(handle, offset, length)
        seen.append((len(answer.data or b""), answer.data == BIG[offset:offset + len(answer.data or b"")]))
    raw.close_handle(handle)
    return seen


def case_read_nothing(raw):
    handle = raw.handle("a.txt", r.F_READ)
    return raw.read(handle, 0, 0).shown(), raw.read(handle, 6, 10).shown()


def case_unknown_type(raw):
    return raw.request(99, b"whatever").shown(), goes_on(raw)


def case_unknown_extension(raw):
    return status(raw.extended("nobody@example.com", r.text("x"))), goes_on(raw)


def case_malformed(raw):
    # A path whose length runs past the packet's end.
    return status(raw.request(r.STAT, r.u32(100) + b"short")), goes_on(raw)


def case_large_writes(raw):
    # A large WRITE's bytes are read apart from its fields: whole, one whose
    # bytes' length runs past its packet, one naming a handle longer than
    # any the server gives out; the file then holds the whole one's bytes.
    data = bytes(range(256)) * 800
    handle = raw.handle("large.bin", r.F_WRITE | r.F_CREAT | r.F_TRUNC)
    answers = (status(raw.write(handle, 0, data)),
               status(raw.request(r.WRITE, r.text(handle), r.u64(0), r.u32(len(data) + 1) + data)),
               status(raw.write(b"h" * 300, 0, data)))
    raw.close_handle(handle)
    back = raw.read(raw.handle("large.bin", r.F_READ), 0, len(data))
    return answers + (back.data == data, goes_on(raw))


def case_trailing_slash(raw):
    folder = raw.stat("dir/")
    return (stat.S_ISDIR(folder.attrs["mode"]) if folder.type == r.ATTRS else folder.shown(),
            status(raw.stat("a.txt/")), status(raw.stat("missing/")), status(raw.open("dir/inner.txt/", r.F_READ)))


def case_write_at_the_last_offset(raw):
    handle = raw.handle("last.bin", r.F_WRITE | r.F_CREAT | r.F_TRUNC)
    answers = status(raw.write(handle, LAST_OFFSET, b"x")), status(raw.write(handle, LAST_OFFSET - 1, b"xy"))
    raw.close_handle(handle)
    return answers + (raw.stat("last.bin").attrs.get("size"), goes_on(raw))


def case_realpath(raw):
    return [raw.realpath(path).shown() for path in ("..", "/..", ".", "dir/../a.txt", "../../dir//inner.txt")]


def case_new_modes(raw):
    return (raw.open("private.txt", r.F_WRITE | r.F_CREAT | r.F_EXCL, 0o600).type == r.HANDLE,
            mode_of(raw, "private.txt"), status(raw.mkdir("private", 0o700)), mode_of(raw, "private"),
            status(raw.mkdir("usual")), mode_of(raw, "usual"))


def case_setstat_mode(raw):
    return status(raw.setstat("ten.txt", mode=0o755)), mode_of(raw, "ten.txt")


def case_setstat_size(raw):
    cut = status(raw.setstat("ten.txt", size=4))
    data = raw.read(raw.handle("ten.txt", r.F_READ), 0, 100).data
    grown = status(raw.setstat("ten.txt", size=20))
    return cut, data, grown, raw.stat("ten.txt").attrs["size"], status(raw.setstat("dir", size=0))


def case_fsetstat_size(raw):
    handle = raw.handle("ten.txt", r.F_READ | r.F_WRITE)
    answers = status(raw.fsetstat(handle, size=3)), raw.read(handle, 0, 100).data
    reader = raw.handle("a.txt", r.F_READ)
    return answers + (status(raw.fsetstat(reader, size=1)), raw.stat("a.txt").attrs["size"])


def case_setstat_nothing(raw):
    return status(raw.setstat("missing.txt")), status(raw.setstat("missing.txt", mode=0o644))


def case_fsync(raw):
    handle = raw.handle("synced.txt", r.F_WRITE | r.F_CREAT)
    raw.write(handle, 0, b"synced")
    return status(raw.extended("fsync@openssh.com", r.text(handle)))


def case_expand_path(raw):
    return [raw.extended("expand-path@openssh.com", r.text(path)).shown() for path in ("~", "~/dir", "dir/..")]


def case_lsetstat(raw):
    # A time: OpenSSH's lsetstat of a mode needs /proc, which its chroot
    # has not.
    return (status(raw.extended("lsetstat@openssh.com", r.text("ten.txt"), r.attrs(times=(1000000000, 1000000000)))),
            raw.stat("ten.txt").attrs["mtime"])


def case_copy_data(raw):
    source = raw.handle("big.bin", r.F_READ)
    target = raw.handle("copy.bin", r.F_WRITE | r.F_CREAT | r.F_TRUNC)
    whole = status(raw.extended("copy-data", r.text(source), r.u64(0), r.u64(0), r.text(target), r.u64(0)))
    part = status(raw.extended("copy-data", r.text(source), r.u64(10), r.u64(5), r.text(target), r.u64(len(BIG))))
    same = status(raw.extended("copy-data", r.text(source), r.u64(0), r.u64(0), r.text(source), r.u64(0)))
    raw.close_handle(target)
    copied = raw.handle("copy.bin", r.F_READ)
    data = b""
    while True:
        answer = raw.read(copied, len(data), MOST_READ)
        if answer.type != r.DATA:
            break
        data += answer.data
    return whole, part, same, data == BIG + BIG[10:15]


def case_posix_rename(raw):
    onto_itself = status(raw.posix_rename("a.txt", "a.txt")), status(raw.posix_rename("a.txt", "./dir/../a.txt"))
    raw.request(r.OPEN, r.text("old.txt"), r.u32(r.F_WRITE | r.F_CREAT), r.attrs())
    over = status(raw.posix_rename("ten.txt", "old.txt"))
    return onto_itself + (over, status(raw.stat("ten.txt")), raw.stat("old.txt").attrs["size"])


def case_opens_for_reading_and_writing(raw):
    return (status(raw.open("missing.txt", r.F_READ | r.F_WRITE)), status(raw.stat("missing.txt")),
            raw.open("rw.txt", r.F_READ | r.F_WRITE | r.F_CREAT).type == r.HANDLE, raw.stat("rw.txt").type == r.ATTRS)


def case_exclusive_create(raw):
    # O_EXCL's EEXIST for a name there, whatever else the open asks (with
    # neither READ nor WRITE it is O_RDONLY|O_CREAT|O_EXCL, which still
    # makes a file); the file there as it was.
    there = [status(raw.open("a.txt", flags)) for flags in
             (r.F_WRITE | r.F_CREAT | r.F_EXCL, r.F_CREAT | r.F_EXCL, r.F_READ | r.F_CREAT | r.F_EXCL)]
    return there + [raw.open("made.txt", r.F_CREAT | r.F_EXCL).type == r.HANDLE, raw.stat("made.txt").type == r.ATTRS,
                    raw.read(raw.handle("a.txt", r.F_READ), 0, 100).data]


def case_version(raw):
    return sorted(name for name in raw.extensions if name in OFFERED)


# Policy: the product's answers, OpenSSH's differ on purpose.

def case_links(raw):
    return (status(raw.extended("hardlink@openssh.com", r.text("a.txt"), r.text("hard.txt"))),
            status(raw.request(r.SYMLINK, r.text("sym.txt"), r.text("a.txt"))), status(raw.stat("hard.txt")))


def case_owners(raw):
    answer = raw.extended("users-groups-by-id@openssh.com", r.text(r.u32(0) + r.u32(1)), r.text(r.u32(0)))
    reader = r.Reader(answer.body)
    users, groups = r.Reader(reader.bytes()), r.Reader(reader.bytes())
    return (r.TYPE_NAMES.get(answer.type), [users.string(), users.string()], [groups.string()],
            status(raw.request(r.SETSTAT, r.text("a.txt"), r.u32(r.A_UIDGID) + r.u32(0) + r.u32(0))))


def case_set_id_bits(raw):
    return status(raw.setstat("ten.txt", mode=0o4755)), mode_of(raw, "ten.txt")


def case_home_directory(raw, user):
    return (raw.extended("home-directory", r.text(user)).shown(), status(raw.extended("home-directory", r.text("bob"))),
            status(raw.extended("expand-path@openssh.com", r.text("~bob/x"))))


# name, the case, what it answers, whether OpenSSH's server answers the same
CASES = (
    ("statvfs answers with the request's id", case_statvfs, ("EXTENDED_REPLY", True, 11), True),
    ("fstatvfs of an open handle", case_fstatvfs, ("EXTENDED_REPLY", True, 11), True),
    ("limits: a packet, a read and a write", case_limits, ("EXTENDED_REPLY", 262144, MOST_READ, MOST_READ), True),
    ("a READ of 256 KiB answers what a packet holds", case_read_more_than_a_packet,
     ("DATA %d bytes" % MOST_READ, True, True), True),
    ("READs growing and shrinking on one handle", case_reads_of_every_length,
     [(1, True), (1024, True), (200000, True), (MOST_READ, True), (1024, True), (10, True)], True),
    ("a READ of nothing, and past the end", case_read_nothing,
     ("DATA 0 bytes", "STATUS EOF 'End of file'"), False),
    ("an unknown extension", case_unknown_extension, ("OP_UNSUPPORTED", True), True),
    ("a trailing slash names a folder", case_trailing_slash, (True, "NO_SUCH_FILE", "NO_SUCH_FILE", "NO_SUCH_FILE"),
     True),
    # lseek(2)'s EINVAL, which OpenSSH's server answers SSH_FX_BAD_MESSAGE.
    ("a WRITE at the last offset", case_write_at_the_last_offset, ("BAD_MESSAGE", "BAD_MESSAGE", 0, True), True),
    ("REALPATH never above the home", case_realpath,
     ["NAME ['/']", "NAME ['/']", "NAME ['/']", "NAME ['/a.txt']", "NAME ['/dir/inner.txt']"], True),
    ("OPEN 0600 and MKDIR 0700 make what they ask", case_new_modes,
     (True, "0o600", "OK", "0o700", "OK", "0o755"), True),
    ("SETSTAT 0755", case_setstat_mode, ("OK", "0o755"), True),
    ("SETSTAT of a size cuts and grows", case_setstat_size, ("OK", b"0123", "OK", 20, "FAILURE"), True),
    ("FSETSTAT of a size", case_fsetstat_size, ("OK", b"012", "BAD_MESSAGE", 6), True),
    ("SETSTAT of nothing", case_setstat_nothing, ("OK", "NO_SUCH_FILE"), True),
    ("fsync", case_fsync, "OK", True),
    ("expand-path", case_expand_path, ["NAME ['/']", "NAME ['/dir']", "NAME ['/']"], True),
    ("lsetstat of a file", case_lsetstat, ("OK", 1000000000), True),
    ("copy-data", case_copy_data, ("OK", "OK", "FAILURE", True), True),
    ("posix-rename onto itself and over a file", case_posix_rename,
     ("OK", "OK", "OK", "NO_SUCH_FILE", 10), True),
    ("opens for reading and writing", case_opens_for_reading_and_writing,
     ("NO_SUCH_FILE", "NO_SUCH_FILE", True, True), True),
    ("an exclusive create of a name there and of a new one", case_exclusive_create,
     ["FAILURE", "FAILURE", "FAILURE", True, True, b"hello\n"], True),
    ("the extensions offered", case_version, sorted(OFFERED), True),
    # OpenSSH's server stays silent: the client would wait for ever.
    ("an unknown packet type", case_unknown_type, ("STATUS OP_UNSUPPORTED 'Operation unsupported'", True), False),
    # OpenSSH's server ends the session.
    ("a malformed request", case_malformed, ("BAD_MESSAGE", True), False),
    ("large WRITEs, whole and malformed", case_large_writes, ("OK", "BAD_MESSAGE", "FAILURE", True, True), False),
    # The product's policy.
    ("no link is made", case_links, ("PERMISSION_DENIED", "PERMISSION_DENIED", "NO_SUCH_FILE"), False),
    ("no owner is named or changed", case_owners, ("EXTENDED_REPLY", ["", ""], [""], "PERMISSION_DENIED"), False),
    ("no set-id bit", case_set_id_bits, ("OK", "0o755"), False),
)


class OpenSsh:
    """OpenSSH's sshd on loopback, internal-sftp chrooted into a folder of
    the test's own (one root owns, as sshd wants of a chroot and of every
    folder above it: under /run, not the world-writable /tmp), root let in
    by a key of the test's own."""

    def __init__(self, key):
        self.made_run = not os.path.isdir("/run/sshd")
        if self.made_run:
            os.makedirs("/run/sshd", mode=0o755)
        self.folder = tempfile.mkdtemp(prefix="orva-sftp-reference-", dir="/run")
        self.chroot = os.path.join(self.folder, "root")
        os.makedirs(self.chroot, mode=0o755)
        host_key = os.path.join(self.folder, "host_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", host_key], check=True, timeout=s.WAIT)
        authorized = os.path.join(self.folder, "authorized_keys")
        shutil.copy(key + ".pub", authorized)
        self.port = h.free_port()
        config = os.path.join(self.folder, "sshd_config")
        with open(config, "w") as f:
            f.write("\n".join([
                "Port %d" % self.port, "ListenAddress 127.0.0.1", "HostKey " + host_key,
                "PidFile " + os.path.join(self.folder, "sshd.pid"), "PermitRootLogin prohibit-password",
                "PasswordAuthentication no", "KbdInteractiveAuthentication no", "AuthorizedKeysFile " + authorized,
                "UsePAM no", "UseDNS no", "StrictModes no", "ChrootDirectory " + self.chroot,
                "Subsystem sftp internal-sftp", "ForceCommand internal-sftp -d / -u 022", "LogLevel ERROR", ""]))
        self.process = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", config], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + s.WAIT
        while True:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=s.WAIT) as sock:
                    if sock.recv(4).startswith(b"SSH-"):
                        break
            except OSError:
                pass
            if self.process.poll() is not None or time.monotonic() > end:
                raise RuntimeError("OpenSSH's sshd does not listen")
            time.sleep(0.05)

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(s.WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
        if self.made_run:
            try:
                os.rmdir("/run/sshd")
            except OSError:
                pass  # another sshd uses it now


def run_case(function, connect, home, *arguments):
    """One case on a fresh session and a fresh home."""
    shutil.rmtree(home, ignore_errors=True)
    lay(home)
    raw = connect()
    try:
        return function(raw, *arguments)
    except (EOFError, OSError) as error:
        return "the session ended: %r" % error
    except (ValueError, KeyError, TypeError, IndexError, struct.error) as error:
        return "an answer of another shape: %r" % error
    finally:
        raw.close()


def check_table(results, port, home, reference):
    ours = lambda: r.Raw(port, "alice", PASSWORD)  # noqa: E731
    for name, function, expected, openssh_too in CASES:
        results.equal(name, run_case(function, ours, home), expected)
        if openssh_too and reference is not None:
            connect, their_home = reference
            results.equal("OpenSSH: " + name, run_case(function, connect, their_home), expected)
    results.equal("home-directory: the own name only", run_case(case_home_directory, ours, home, "alice"),
                  ("NAME ['/']", "FAILURE", "NO_SUCH_FILE"))


def ssh_options(key, known):
    return ["-o", "UserKnownHostsFile=" + known, "-o", "StrictHostKeyChecking=accept-new", "-o", "LogLevel=ERROR",
            "-o", "IdentitiesOnly=yes", "-o", "PasswordAuthentication=no", "-i", key, "-o", "BatchMode=yes"]


def run(command, stdin=None):
    done = subprocess.run(command, input=stdin, capture_output=True, timeout=s.WAIT * 3, start_new_session=True)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def check_openssh_clients(results, tree, port, key, known, work):
    home = os.path.join(tree.root, "alice")
    lay(home)
    sftp = ["sftp", "-P", str(port)] + ssh_options(key, known)
    code, out, err = run(sftp + ["-b", "-", "alice@127.0.0.1"], b"df\ndf -h\n")
    results.check("sftp df", code == 0 and "Avail" in out and "mismatch" not in err, (code, out[-400:], err[-400:]))
    local = os.path.join(work, "big.bin")
    code, out, err = run(sftp + ["-B", "262144", "alice@127.0.0.1:big.bin", local])
    results.check("sftp -B 262144 get", code == 0 and h.read_file(local) == BIG, (code, err[-400:]))
    sources = []
    for name in ("one.txt", "two.txt"):
        sources.append(os.path.join(work, name))
        h.write_file(sources[-1], name.encode())
    code, out, err = run(["scp", "-P", str(port)] + ssh_options(key, known) + sources + ["alice@127.0.0.1:dir/"])
    results.equal("scp a b host:dir/", (code, err[-400:], sorted(os.listdir(os.path.join(home, "dir")))),
                  (0, "", ["inner.txt", "one.txt", "two.txt"]))


def check_truncate(results, tree, port, key, known, work):
    """sshfs's truncate where FUSE mounts here; paramiko's (the same
    SETSTAT of a size, and FSETSTAT on an open file) either way."""
    home = os.path.join(tree.root, "alice")
    lay(home)
    mount = os.path.join(work, "mount")
    os.makedirs(mount, exist_ok=True)
    sshfs_options = ["-o", "IdentityFile=" + key, "-o", "UserKnownHostsFile=" + known, "-o", "IdentitiesOnly=yes",
                     "-o", "StrictHostKeyChecking=accept-new", "-o", "BatchMode=yes", "-o", "PasswordAuthentication=no"]
    code, out, err = run(["sshfs", "-p", str(port)] + sshfs_options + ["alice@127.0.0.1:/", mount]) \
        if shutil.which("sshfs") else (1, "", "sshfs is not installed (scripts/deps installs it)")
    if code == 0:
        try:
            code, out, err = run(["truncate", "-s", "4", os.path.join(mount, "ten.txt")])
            results.equal("sshfs truncate", (code, err, h.read_file(os.path.join(home, "ten.txt"))), (0, "", b"0123"))
            code, out, err = run(["truncate", "-s", "8", os.path.join(mount, "ten.txt")])
            results.equal("sshfs truncate grows", (code, h.read_file(os.path.join(home, "ten.txt"))),
                          (0, b"0123\0\0\0\0"))
        finally:
            run(["fusermount3", "-u", mount])
    else:
        print("sshfs cannot mount here (%s): its SETSTAT of a size is sent by paramiko instead" % err.strip()[-200:],
              flush=True)
    lay(home)
    import paramiko
    transport = paramiko.Transport(("127.0.0.1", port))
    try:
        transport.connect(username="alice", password=PASSWORD)
        client = paramiko.SFTPClient.from_transport(transport)
        client.truncate("ten.txt", 3)
        results.equal("paramiko truncate (SETSTAT)", h.read_file(os.path.join(home, "ten.txt")), b"012")
        with client.open("ten.txt", "r+") as f:
            f.truncate(5)
        results.equal("paramiko file truncate (FSETSTAT)", h.read_file(os.path.join(home, "ten.txt")), b"012\0\0")
    finally:
        transport.close()


def usage_of(tree, name):
    _, answer = curl_json(tree, "GET", "/accounts/" + name)
    return answer["usage"]


def check_quota(results, tree, port, work):
    """quota holds 100 KiB. Renames onto itself count nothing; the upload
    pre-hook is asked only when the quota has room."""
    home = os.path.join(tree.root, "quota")
    calls = os.path.join(work, "hook-calls")
    raw = r.Raw(port, "quota", PASSWORD)
    try:
        handle = raw.handle("first.bin", r.F_WRITE | r.F_CREAT | r.F_TRUNC)
        for offset in range(0, 60 * 1024, 30 * 1024):
            results.equal("60 KiB written", status(raw.write(handle, offset, b"x" * 30 * 1024)), "OK")
        raw.close_handle(handle)
        for _ in range(3):
            results.equal("posix-rename onto itself", status(raw.posix_rename("first.bin", "first.bin")), "OK")
        results.equal("the count is what the disk holds", usage_of(tree, "quota")["bytes"], 60 * 1024)
        handle = raw.handle("second.bin", r.F_WRITE | r.F_CREAT | r.F_TRUNC)
        told = [status(raw.write(handle, offset, b"y" * length))
                for offset, length in ((0, 30 * 1024), (30 * 1024, 30 * 1024), (30 * 1024, 10 * 1024))]
        raw.close_handle(handle)
        results.equal("a write past the quota is refused whole, one that fits is not", told,
                      ["OK", "PERMISSION_DENIED", "OK"])
        held = sum(os.path.getsize(os.path.join(home, name)) for name in os.listdir(home))
        results.equal("the home holds its quota", (held, usage_of(tree, "quota")["bytes"]), (100 * 1024, 100 * 1024))
        results.equal("two uploads asked the pre-hook", len(h.read_file(calls).splitlines()), 2)
        results.equal("a full quota refuses a new file", status(raw.open("third.bin", r.F_WRITE | r.F_CREAT)),
                      "PERMISSION_DENIED")
        results.equal("before its pre-hook is asked", len(h.read_file(calls).splitlines()), 2)
    finally:
        raw.close()


def check_drop_box(results, tree, port):
    """dropper may only upload into /drop, where another uploader's file
    lies: its time and mode stay, and SETSTAT answers a name that is there
    as one that is not. Its own upload's are its own to set."""
    theirs = os.path.join(tree.root, "dropper", "drop", "theirs.txt")
    before = os.stat(theirs)
    raw = r.Raw(port, "dropper", PASSWORD)
    try:
        for given in ({"times": (1000000000, 1000000000)}, {"mode": 0o666}, {"size": 0}):
            results.equal("SETSTAT %s of another's file" % sorted(given), status(raw.setstat("drop/theirs.txt", **given)),
                          "PERMISSION_DENIED")
            results.equal("SETSTAT %s of a name not there" % sorted(given),
                          status(raw.setstat("drop/nobody.txt", **given)), "PERMISSION_DENIED")
        after = os.stat(theirs)
        results.equal("the other's file as it was", (after.st_mtime, after.st_mode, after.st_size),
                      (before.st_mtime, before.st_mode, before.st_size))
        handle = raw.handle("drop/mine.txt", r.F_WRITE | r.F_CREAT | r.F_EXCL, 0o640)
        raw.write(handle, 0, b"mine")
        results.equal("FSETSTAT of its own upload", status(raw.fsetstat(handle, times=(1000000000, 1000000000))), "OK")
        raw.close_handle(handle)
        results.equal("SETSTAT of the file it made", status(raw.setstat("drop/mine.txt", mode=0o600)), "OK")
        mine = os.stat(os.path.join(tree.root, "dropper", "drop", "mine.txt"))
        results.equal("its own file's time and mode", (int(mine.st_mtime), stat.S_IMODE(mine.st_mode)),
                      (1000000000, 0o600))
    finally:
        raw.close()


def check_exclusive_create(results, tree, port):
    """An exclusive create writes the folder: reader, which may only list
    and download, is refused it whether the name is there or not and
    whatever else the open asks, before anything is made or opened;
    dropper, which may put new files into /drop, is told a name there is
    taken (FAILURE, OpenSSH's answer to EEXIST) and that file stays."""
    home = os.path.join(tree.root, "reader")
    raw = r.Raw(port, "reader", PASSWORD)
    try:
        for flags, named in ((r.F_CREAT | r.F_EXCL, "CREAT|EXCL"), (r.F_READ | r.F_CREAT | r.F_EXCL, "READ|CREAT|EXCL"),
                             (r.F_WRITE | r.F_CREAT | r.F_EXCL, "WRITE|CREAT|EXCL")):
            results.equal("reader: OPEN %s of a file there" % named, status(raw.open("a.txt", flags)),
                          "PERMISSION_DENIED")
            results.equal("reader: OPEN %s of a new name" % named, status(raw.open("new.txt", flags)),
                          "PERMISSION_DENIED")
        results.equal("reader made nothing", sorted(os.listdir(home)), ["a.txt"])
        results.equal("reader reads the file", raw.read(raw.handle("a.txt", r.F_READ), 0, 100).data, b"a")
    finally:
        raw.close()
    theirs = os.path.join(tree.root, "dropper", "drop", "theirs.txt")
    raw = r.Raw(port, "dropper", PASSWORD)
    try:
        results.equal("dropper: OPEN WRITE|CREAT|EXCL of a file there",
                      status(raw.open("drop/theirs.txt", r.F_WRITE | r.F_CREAT | r.F_EXCL)), "FAILURE")
        results.equal("the file there as it was", h.read_file(theirs), b"theirs")
    finally:
        raw.close()


def check_replacing_deletes(results, tree, port):
    """keeper may not delete: a posix-rename that would replace a file is
    refused, one onto a new name is not."""
    home = os.path.join(tree.root, "keeper")
    raw = r.Raw(port, "keeper", PASSWORD)
    try:
        results.equal("posix-rename over a file", status(raw.posix_rename("a.txt", "b.txt")), "PERMISSION_DENIED")
        results.equal("both files stay", (h.read_file(os.path.join(home, "a.txt")), h.read_file(os.path.join(home, "b.txt"))),
                      (b"a", b"b"))
        results.equal("posix-rename onto a new name", status(raw.posix_rename("a.txt", "c.txt")), "OK")
    finally:
        raw.close()


def check_proxy_deadline(results, tree, port):
    """A trusted balancer's header that never ends is cut at
    proxy-header-seconds (1), not at the session's time-out (600)."""
    with socket.create_connection(("127.0.0.1", port), timeout=s.WAIT, source_address=(BALANCER, 0)) as sock:
        sock.sendall(b"PROXY TCP4 192.0.2.1 ")
        try:
            closed = sock.recv(100) == b""
        except ConnectionResetError:
            closed = True
        except socket.timeout:
            closed = False
    results.check("the connection is closed at the header's deadline", closed)
    results.check("the refusal is recorded (3000060)", h.wait_until(lambda: s.log_count(tree, 3000060) >= 1, s.WAIT))


def server_socket_option(pid, client, level, option):
    """An option of the server's end of the client's connection, read from
    copies of the server's sockets (pidfd_getfd, as root): the one whose
    local end is the client's peer and whose peer is the client (a listener
    on both families names IPv4 peers as ::ffff:a.b.c.d)."""
    wanted = (client.getpeername(), client.getsockname())

    def plain(address):
        host = address[0]
        return (host[7:] if host.startswith("::ffff:") else host, address[1])

    libc = ctypes.CDLL(None, use_errno=True)
    pidfd_getfd = 438
    pidfd = os.pidfd_open(pid)
    try:
        for name in os.listdir("/proc/%d/fd" % pid):
            try:
                if not os.readlink("/proc/%d/fd/%s" % (pid, name)).startswith("socket:"):
                    continue
            except OSError:
                continue
            copy = libc.syscall(pidfd_getfd, pidfd, int(name), 0)
            if copy < 0:
                raise OSError(ctypes.get_errno(), "pidfd_getfd")
            with socket.socket(fileno=copy) as sock:
                try:
                    ends = (plain(sock.getsockname()), plain(sock.getpeername()))
                except OSError:
                    continue  # a listener, or a socket of another kind
                if ends == wanted:
                    return sock.getsockopt(level, option)
    finally:
        os.close(pidfd)
    raise RuntimeError("no descriptor of the server holds the connection")


def check_answers_go_at_once(results, service, port):
    """A session's answers leave as they are written: its connection has
    Nagle's algorithm off, so an answer after libssh's window adjust is not
    held for the client's delayed acknowledgement."""
    raw = r.Raw(port, "alice", PASSWORD)
    try:
        results.equal("the session answers", raw.request(r.STAT, r.text(".")).type, r.ATTRS)
        results.equal("TCP_NODELAY on the session's connection",
                      server_socket_option(service.process.pid, raw.sock, socket.IPPROTO_TCP, socket.TCP_NODELAY), 1)
    finally:
        raw.close()


def main():
    missing = [p for p in ("sftp", "scp", "ssh-keygen") if shutil.which(p) is None]
    if r is None:
        missing.append("python3-paramiko")
    if missing:
        print("missing: " + " ".join(missing))
        return 77
    options = s.parse_arguments()
    # Both servers make files under the same mask.
    os.umask(0o022)
    results = h.Results("sftp_answers")
    accounts = [h.Account(name, PASSWORD, "/" + name) for name in ("alice", "quota", "dropper", "keeper", "reader")]
    tree = h.Tree(options, accounts, control_timeout=600)
    service = notify = reference = None
    try:
        for folder in ("alice", "quota", "dropper/drop", "keeper", "reader"):
            os.makedirs(os.path.join(tree.root, folder))
        h.write_file(os.path.join(tree.root, "reader", "a.txt"), b"a")
        h.write_file(os.path.join(tree.root, "dropper", "drop", "theirs.txt"), b"theirs")
        os.utime(os.path.join(tree.root, "dropper", "drop", "theirs.txt"), (1500000000, 1500000000))
        for name in ("a", "b"):
            h.write_file(os.path.join(tree.root, "keeper", name + ".txt"), name.encode())
        work = os.path.join(tree.base, "work")
        os.makedirs(work)
        calls = os.path.join(work, "hook-calls")
        hook = os.path.join(work, "count.sh")
        h.write_file(hook, ("#!/bin/sh\necho called >> %s\n" % calls).encode())
        os.chmod(hook, 0o755)
        h.write_file(calls, b"")
        s.install_programs(tree, options)
        tree.write_config()
        port = h.free_port()
        key = os.path.join(tree.base, "id_ed25519")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True, timeout=s.WAIT)
        for words in (("account", "change", "alice", "--add-key", key + ".pub"),
                      ("account", "change", "quota", "--quota-bytes", "100K"),
                      ("account", "change", "dropper", "--folder-rule", "/drop=upload"),
                      ("account", "change", "keeper", "--deny", "delete"),
                      ("account", "change", "reader", "--allow", "list,download"),
                      ("hooks", "add", "--pre", "upload", "--account", "quota", "--command", hook),
                      ("settings", "set", "sftp-port", str(port)),
                      ("settings", "set", "proxy-trusted", BALANCER),
                      ("settings", "set", "proxy-header-seconds", "1")):
            code, out, err = s.admin(tree, *words)
            results.equal(" ".join(words[:3]), (code, err), (0, ""))
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        if os.geteuid() == 0 and os.path.exists("/usr/sbin/sshd"):
            reference = OpenSsh(key)
            root_key = r.open_key(key)
            connect = (lambda: r.Raw(reference.port, "root", key=root_key), reference.chroot)  # noqa: E731
        else:
            connect = None
            print("OpenSSH's server is not the reference here: it needs root and /usr/sbin/sshd", flush=True)
        known = os.path.join(tree.base, "known_hosts")
        results.run("the table", check_table, results, port, os.path.join(tree.root, "alice"), connect)
        results.run("OpenSSH's clients", check_openssh_clients, results, tree, port, key, known, work)
        results.run("truncate", check_truncate, results, tree, port, key, known, work)
        results.run("quota", check_quota, results, tree, port, work)
        results.run("drop box", check_drop_box, results, tree, port)
        results.run("exclusive create", check_exclusive_create, results, tree, port)
        results.run("replacing deletes", check_replacing_deletes, results, tree, port)
        results.run("PROXY header deadline", check_proxy_deadline, results, tree, port)
        if os.geteuid() == 0:
            results.run("answers at once", check_answers_go_at_once, results, service, port)
        else:
            print("the session's socket options are read from the server's descriptor: root only", flush=True)
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        if reference is not None:
            reference.close()
        s.finish(service, notify, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
