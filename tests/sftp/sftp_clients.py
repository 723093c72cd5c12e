"""SFTP on the installed server run as a service, with the clients partners
use besides OpenSSH's: curl (libssh2), lftp (over OpenSSH's ssh), rclone
(Go's SSH) and Python's paramiko. Each logs in by password and by a key of
the test's own, refuses a wrong password, moves files up and down with
their SHA-256 compared, makes, renames and removes folders, lists names in
Japanese, accented and emoji; the clients that resume do so from the
offset they hold (a partial file whose bytes differ from the server's
shows the offset was read or written, not the whole file sent again);
modes and times set by the clients that set them reach the disk, a mode
only within what an account may. One 100 MB file goes up and down by the
fastest client. Each kind of policy (a denied operation, a folder rule, the
quota) refuses with permission denied, and an address banned with
orva-ftpd-admin has its connection closed before the server's SSH banner.
A request's records are in the log by the time its answer reaches the
client, even with the log's writes slowed down. A session holding as many
handles as the server keeps is refused the next one before anything is
made, emptied or counted, and served once it closes one."""

import hashlib
import os
import resource
import socket
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
from service_api import curl_json  # noqa: E402

PASSWORD = "alice-pw"
NAMES = ["日本語のファイル.txt", "café-déjà.txt", "emoji-\U0001F600.txt"]
# The handles one SFTP session may hold open at once.
MOST_HANDLES = 1024
# An address of the loopback network the ban is made for, so that the
# other clients' 127.0.0.1 stays served.
BANNED = "127.0.0.9"


def run(command, stdin=None, env=None):
    done = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=s.WAIT * 3,
                          env=env, start_new_session=True)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class Curl:
    """curl's sftp:// URLs; -Q runs the folder, rename and mode requests."""
    name = "curl"

    def __init__(self, port, key, user="alice", password=PASSWORD):
        self.port, self.key, self.user, self.password = port, key, user, password

    def url(self, path):
        # Every byte of a name but the separators percent-encoded: curl
        # sends the UTF-8 bytes as they are.
        from urllib.parse import quote
        return "sftp://127.0.0.1:%d%s" % (self.port, quote(path))

    def curl(self, words, by_key=False):
        # --insecure: the host key is not checked against a known_hosts
        # (curl reads only $HOME's); OpenSSH's test checks the host keys.
        login = ["-u", self.user + ":", "--key", self.key, "--pubkey", self.key + ".pub"] if by_key \
            else ["-u", "%s:%s" % (self.user, self.password)]
        return run(["curl", "-sS", "--insecure", "--connect-timeout", "30"] + login + words)

    def list(self, folder, by_key=False):
        code, out, err = self.curl(["-l", self.url(folder.rstrip("/") + "/")], by_key)
        return code, [name for name in out.splitlines() if name not in (".", "..")], err

    def put(self, local, remote):
        return self.curl(["-T", local, self.url(remote)])

    def get(self, remote, local):
        return self.curl(["-o", local, self.url(remote)])

    def resume_get(self, remote, local):
        return self.curl(["-C", "-", "-o", local, self.url(remote)])

    def resume_put(self, local, remote):
        return self.curl(["-C", "-", "-T", local, self.url(remote)])

    def quote(self, *commands):
        words = []
        for command in commands:
            words += ["-Q", command]
        return self.curl(words + ["-o", os.devnull, self.url("/")])

    def mkdir(self, path):
        return self.quote('mkdir "%s"' % path)

    def rmdir(self, path):
        return self.quote('rmdir "%s"' % path)

    def rename(self, source, target):
        return self.quote('rename "%s" "%s"' % (source, target))

    def remove(self, path):
        return self.quote('rm "%s"' % path)

    def chmod(self, path, mode):
        return self.quote('chmod %o "%s"' % (mode, path))


class Lftp:
    """lftp's sftp://, which runs OpenSSH's ssh and answers its password
    prompt."""
    name = "lftp"

    def __init__(self, port, key, known, user="alice", password=PASSWORD):
        self.port, self.key, self.known, self.user, self.password = port, key, known, user, password

    def lftp(self, commands, by_key=False):
        ssh = "ssh -a -x -o UserKnownHostsFile=%s -o StrictHostKeyChecking=accept-new -o LogLevel=ERROR" % self.known
        ssh += " -o PasswordAuthentication=no -o IdentitiesOnly=yes -i %s" % self.key if by_key \
            else " -o PubkeyAuthentication=no"
        script = ["set cmd:fail-exit yes", "set net:max-retries 1", "set net:timeout 30",
                  "set sftp:connect-program \"%s\"" % ssh,
                  "open -u %s,%s -p %d sftp://127.0.0.1" % (self.user, "" if by_key else self.password, self.port)]
        return run(["lftp", "-c", "; ".join(script + commands)])

    def list(self, folder, by_key=False):
        code, out, err = self.lftp(['cls -1 "%s"' % (folder.rstrip("/") + "/")], by_key)
        return code, [line.rstrip("/").rsplit("/", 1)[-1] for line in out.splitlines()], err

    def put(self, local, remote):
        return self.lftp(['put "%s" -o "%s"' % (local, remote)])

    def get(self, remote, local):
        return self.lftp(['get "%s" -o "%s"' % (remote, local)])

    def resume_get(self, remote, local):
        return self.lftp(['get -c "%s" -o "%s"' % (remote, local)])

    def resume_put(self, local, remote):
        return self.lftp(['put -c "%s" -o "%s"' % (local, remote)])

    def mkdir(self, path):
        return self.lftp(['mkdir "%s"' % path])

    def rmdir(self, path):
        return self.lftp(['rmdir "%s"' % path])

    def rename(self, source, target):
        return self.lftp(['mv "%s" "%s"' % (source, target)])

    def remove(self, path):
        return self.lftp(['rm "%s"' % path])

    def chmod(self, path, mode):
        return self.lftp(['chmod %o "%s"' % (mode, path)])


class Rclone:
    """rclone with sftp remotes of a configuration file of the test's own,
    the password in it obscured as rclone keeps it."""
    name = "rclone"

    def __init__(self, port, key, folder, user="alice", password=PASSWORD):
        self.config = os.path.join(folder, "rclone.conf")
        code, obscured, err = run(["rclone", "obscure", password])
        if code != 0:
            raise RuntimeError("rclone obscure: " + err)
        # No shell: the server refuses commands, so rclone must not try
        # md5sum and the like through one.
        common = "type = sftp\nhost = 127.0.0.1\nport = %d\nuser = %s\nshell_type = none\n" \
                 "disable_hashcheck = true\n" % (port, user)
        with open(self.config, "w") as f:
            f.write("[pw]\n%spass = %s\n\n[key]\n%skey_file = %s\n" % (common, obscured.strip(), common, key))

    def rclone(self, words):
        return run(["rclone", "--config", self.config, "-q", "--retries", "1", "--low-level-retries", "1"] + words)

    def list(self, folder, by_key=False):
        code, out, err = self.rclone(["lsf", "%s:%s" % ("key" if by_key else "pw", folder)])
        return code, [line.rstrip("/") for line in out.splitlines()], err

    def put(self, local, remote):
        return self.rclone(["copyto", local, "pw:" + remote])

    def get(self, remote, local):
        return self.rclone(["copyto", "pw:" + remote, local])

    def mkdir(self, path):
        return self.rclone(["mkdir", "pw:" + path])

    def rmdir(self, path):
        return self.rclone(["rmdir", "pw:" + path])

    def rename(self, source, target):
        return self.rclone(["moveto", "pw:" + source, "pw:" + target])

    def remove(self, path):
        return self.rclone(["deletefile", "pw:" + path])

    def set_time(self, path, when):
        stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(when))  # UTC, as rclone reads it
        return self.rclone(["touch", "--no-create", "-t", stamp, "pw:" + path])


class Paramiko:
    """Python's paramiko, each call on a session of its own."""
    name = "paramiko"

    def __init__(self, port, key, user="alice", password=PASSWORD):
        self.port, self.key, self.user, self.password = port, key, user, password

    def session(self, by_key=False):
        import paramiko
        transport = paramiko.Transport(("127.0.0.1", self.port))
        try:
            if by_key:
                transport.connect(username=self.user, pkey=paramiko.Ed25519Key.from_private_key_file(self.key))
            else:
                transport.connect(username=self.user, password=self.password)
            return transport, paramiko.SFTPClient.from_transport(transport)
        except Exception:
            transport.close()
            raise

    def call(self, act, by_key=False):
        """(0, what act returned, "") or (1, None, the error)."""
        try:
            transport, sftp = self.session(by_key)
        except Exception as error:  # noqa: BLE001 - a refused login is an answer
            return 1, None, repr(error)
        try:
            return 0, act(sftp), ""
        except Exception as error:  # noqa: BLE001
            return 1, error, repr(error)
        finally:
            sftp.close()
            transport.close()

    def list(self, folder, by_key=False):
        return self.call(lambda sftp: sftp.listdir(folder), by_key)

    def put(self, local, remote):
        return self.call(lambda sftp: sftp.put(local, remote))

    def get(self, remote, local):
        return self.call(lambda sftp: sftp.get(remote, local))

    def upload(self, local, remote):
        """An upload that waits for each write's status: put keeps many
        writes in flight and drops the status of a refused one, finding only
        a short file at its end."""
        def act(sftp):
            with open(local, "rb") as source, sftp.open(remote, "wb") as target:
                target.write(source.read())
        return self.call(act)

    def resume_get(self, remote, local):
        def act(sftp):
            have = os.path.getsize(local)
            with sftp.open(remote, "rb") as source, open(local, "ab") as target:
                source.seek(have)
                target.write(source.read())
        return self.call(act)

    def resume_put(self, local, remote):
        def act(sftp):
            have = sftp.stat(remote).st_size
            with open(local, "rb") as source, sftp.open(remote, "r+b") as target:
                source.seek(have)
                target.seek(have)
                target.write(source.read())
        return self.call(act)

    def mkdir(self, path):
        return self.call(lambda sftp: sftp.mkdir(path))

    def rmdir(self, path):
        return self.call(lambda sftp: sftp.rmdir(path))

    def rename(self, source, target):
        return self.call(lambda sftp: sftp.rename(source, target))

    def remove(self, path):
        return self.call(lambda sftp: sftp.remove(path))

    def chmod(self, path, mode):
        return self.call(lambda sftp: sftp.chmod(path, mode))

    def set_time(self, path, when):
        return self.call(lambda sftp: sftp.utime(path, (when, when)))


def check_logins(results, tree, clients, wrong_clients):
    """Each client lists the home by password and by key; a wrong password
    is refused whatever method the client falls back to."""
    for client, wrong in zip(clients, wrong_clients):
        for by_key in (False, True):
            code, names, err = client.list("/", by_key)
            results.check("%s logs in by %s and lists" % (client.name, "key" if by_key else "password"),
                          code == 0 and "hello.txt" in names, (code, names, err[-400:]))
        code, names, err = wrong.list("/")
        results.check("%s with a wrong password is refused" % client.name, code != 0, (code, names))


def clients_of(tree, port, key, known, tag, **login):
    """Each client, logging in as login says; tag names the folder of
    rclone's configuration."""
    folder = os.path.join(tree.base, "rclone-" + tag)
    os.makedirs(folder)
    return [Curl(port, key, **login), Lftp(port, key, known, **login), Rclone(port, key, folder, **login),
            Paramiko(port, key, **login)]


def check_transfers(results, tree, clients):
    """A file up and down by each client, the same bytes every way; a name
    each client gives in Japanese arrives as it was given."""
    home = os.path.join(tree.root, "alice")
    local = os.path.join(tree.base, "local")
    for client in clients:
        original = os.path.join(local, client.name + ".bin")
        write(original, os.urandom(700 * 1024 + 13))
        remote = "/%s-日本語.bin" % client.name
        code, _, err = client.put(original, remote)
        results.check("%s put" % client.name, code == 0 and os.path.exists(home + remote), err[-400:])
        if code != 0:
            continue
        results.equal("%s put stored whole (SHA-256)" % client.name, sha256(home + remote), sha256(original))
        back = original + ".back"
        code, _, err = client.get(remote, back)
        results.check("%s get" % client.name, code == 0 and os.path.exists(back), err[-400:])
        if code == 0:
            results.equal("%s get equals put (SHA-256)" % client.name, sha256(back), sha256(original))


def check_big_file(results, tree, clients):
    """100 MB up and down by rclone, which keeps many requests in flight."""
    rclone = next(c for c in clients if c.name == "rclone")
    original = os.path.join(tree.base, "local", "big.bin")
    with open(original, "wb") as f:
        for _ in range(100):
            f.write(os.urandom(1 << 20))
    code, _, err = rclone.put(original, "/big.bin")
    results.equal("100 MB put", (code, err[-400:]), (0, ""))
    results.equal("100 MB stored whole (SHA-256)", sha256(os.path.join(tree.root, "alice", "big.bin")),
                  sha256(original))
    code, _, err = rclone.get("/big.bin", original + ".back")
    results.equal("100 MB get", (code, err[-400:]), (0, ""))
    results.equal("100 MB back whole (SHA-256)", sha256(original + ".back"), sha256(original))
    os.remove(original + ".back")
    os.remove(os.path.join(tree.root, "alice", "big.bin"))


def check_folders(results, tree, clients):
    """Per client: a folder made, a file renamed into it and out again, the
    file removed and the emptied folder removed, each seen on disk."""
    home = os.path.join(tree.root, "alice")
    for client in clients:
        folder, file = "/made-%s" % client.name, "/moved-%s.txt" % client.name
        write(home + file, client.name.encode())
        steps = (("mkdir", lambda: client.mkdir(folder), lambda: os.path.isdir(home + folder)),
                 ("rename into", lambda: client.rename(file, folder + "/renamed.txt"),
                  lambda: read(home + folder + "/renamed.txt") == client.name.encode() and
                  not os.path.exists(home + file)),
                 ("rename out", lambda: client.rename(folder + "/renamed.txt", file + ".2"),
                  lambda: os.path.exists(home + file + ".2")),
                 ("remove", lambda: client.remove(file + ".2"), lambda: not os.path.exists(home + file + ".2")),
                 ("rmdir", lambda: client.rmdir(folder), lambda: not os.path.exists(home + folder)))
        for what, act, done in steps:
            code, _, err = act()
            if not results.check("%s %s" % (client.name, what), code == 0 and done(), (code, err[-400:])):
                break


def check_records_while_open(results, tree, client):
    """A request's records reach the log once it is served, not when its
    session ends: with the session still open, the MKDIR's line and then
    its status are there."""
    folder = "/records-open"
    transport, sftp = client.session()
    try:
        sftp.mkdir(folder)

        def recorded():
            records = tree.log_records()
            asked = [at for at, r in enumerate(records) if r.code == 1000004 and "MKDIR " + folder in r.message]
            return bool(asked) and any(r.code == 1000005 for r in records[asked[-1] + 1:])

        results.check("the MKDIR's line, then its status, while the session is open", h.wait_until(recorded, s.WAIT))
        results.check("and the session goes on", stat.S_ISDIR(sftp.stat(folder).st_mode))
    finally:
        sftp.close()
        transport.close()
    os.rmdir(os.path.join(tree.root, "alice", folder.lstrip("/")))


def answered(tree, line, status, *between):
    """The log holds the request's line (its last), then the records of the
    codes between, then its status record with the status code."""
    records = tree.log_records()
    asked = [at for at, r in enumerate(records) if r.code == 1000004 and r.message.endswith("] " + line)]
    if not asked:
        return False
    after = records[asked[-1] + 1:]
    told = [at for at, r in enumerate(after) if r.code == 1000005]
    if not told:
        return False
    codes = {r.code for r in after[:told[0]]}
    return after[told[0]].message.rsplit("] ", 1)[-1].split(" ")[0] == str(status) and set(between) <= codes


def check_records_before_answers(results, tree, service, client):
    """Every record of a request is in the log before its answer leaves: a
    server that ends just after an answer has lost nothing of what the
    client was told was done. The log's writes are slowed so that an answer
    sent ahead of its records would be read before they land; the log is
    read the moment each answer is in, with no wait."""
    path, moved, missing = "/answered.txt", "/answered-moved.txt", "/never-made.txt"
    with h.SlowLog(service.process.pid, os.path.realpath(tree.log_path), tree.base) as slow:
        results.check("strace holds the service's threads", h.wait_until(slow.holds_every_thread, s.WAIT),
                      slow.told()[-400:])
        transport, sftp = client.session()
        try:
            # The login's record came through strace: the session's writes
            # to the log are held back.
            results.check("the session's writes to the log are slowed",
                          h.wait_until(lambda: slow.saw("C2000005"), s.WAIT))
            upload = sftp.open(path, "w")
            results.check("OPEN: its line and status are in with its handle", answered(tree, "OPEN " + path, 0))
            upload.write(b"answered\n")
            upload.close()
            results.check("CLOSE: its line, the upload's end (2000100) and status are in with its answer",
                          answered(tree, "CLOSE " + path, 0, 2000100))
            results.equal("STAT answers the size", sftp.stat(path).st_size, len(b"answered\n"))
            results.check("STAT: its line and status are in with its answer", answered(tree, "STAT " + path, 0))
            try:
                sftp.stat(missing)
                results.check("STAT of a missing file fails", False)
            except FileNotFoundError:
                results.check("a failing STAT: its line and NO_SUCH_FILE (2) are in with its answer",
                              answered(tree, "STAT " + missing, 2))
            sftp.rename(path, moved)
            results.check("RENAME: its line, the move (2000016) and status are in with its answer",
                          answered(tree, "RENAME %s %s" % (path, moved), 0, 2000016))
            sftp.remove(moved)
            results.check("REMOVE: its line, the removal (2000012) and status are in with its answer",
                          answered(tree, "REMOVE " + moved, 0, 2000012))
            # An extension's own answer (an extended reply) as well.
            from paramiko.sftp import CMD_EXTENDED
            sftp._request(CMD_EXTENDED, "statvfs@openssh.com", "/")
            results.check("statvfs@openssh.com: its line and status are in with its answer",
                          answered(tree, "statvfs /", 0))
        finally:
            sftp.close()
            transport.close()


def check_names(results, tree, clients):
    folder = os.path.join(tree.root, "alice", "names")
    os.makedirs(folder)
    for name in NAMES:
        write(os.path.join(folder, name), name.encode())
    for client in clients:
        code, listed, err = client.list("/names")
        results.equal("%s lists the names" % client.name, (code, sorted(listed)), (0, sorted(NAMES)))
        if hasattr(client, "get"):
            back = os.path.join(tree.base, "local", "name-" + client.name)
            code, _, err = client.get("/names/" + NAMES[0], back)
            results.check("%s gets a file by its Japanese name" % client.name,
                          code == 0 and read(back) == NAMES[0].encode(), err[-400:])


def check_resume(results, tree, clients):
    """The local or remote part differs from the start of the whole on
    purpose: what follows it must be the rest, taken from its offset."""
    home = os.path.join(tree.root, "alice")
    local = os.path.join(tree.base, "local")
    whole = os.urandom(600 * 1024 + 7)
    part = b"\0" * (250 * 1024 + 3)
    expected = part + whole[len(part):]
    for client in (c for c in clients if hasattr(c, "resume_get")):
        remote_whole, remote_part = "/whole-%s.bin" % client.name, "/part-%s.bin" % client.name
        local_whole, local_part = (os.path.join(local, name[1:]) for name in (remote_whole, remote_part))
        write(home + remote_whole, whole)
        write(local_part, part)
        code, _, err = client.resume_get(remote_whole, local_part)
        results.check("%s resumes a download from its offset" % client.name,
                      code == 0 and read(local_part) == expected, err[-400:])
        write(local_whole, whole)
        write(home + remote_part, part)
        code, _, err = client.resume_put(local_whole, remote_part)
        results.check("%s resumes an upload from its offset" % client.name,
                      code == 0 and read(home + remote_part) == expected, err[-400:])


# (mode asked, mode on disk): the permission bits pass (less the service's
# umask, 022 here), the owner keeps his reading and writing, no file gets a
# set-id or sticky bit.
MODES = ((0o640, 0o640), (0o604, 0o604), (0o4755, 0o755), (0o000, 0o600), (0o666, 0o644))


def check_setstat(results, tree, clients):
    home = os.path.join(tree.root, "alice")
    for client in (c for c in clients if hasattr(c, "chmod")):
        path = "/mode-%s.txt" % client.name
        write(home + path, b"mode")
        for asked, shown in MODES if client.name == "paramiko" else MODES[:1]:
            code, _, err = client.chmod(path, asked)
            results.equal("%s chmod %o" % (client.name, asked),
                          (code, stat.S_IMODE(os.stat(home + path).st_mode)), (0, shown))
    when = 981173106  # 2001-02-03 04:05:06 UTC
    for client in (c for c in clients if hasattr(c, "set_time")):
        path = "/time-%s.txt" % client.name
        write(home + path, b"time")
        code, _, err = client.set_time(path, when)
        results.equal("%s sets a file's time" % client.name, (code, int(os.stat(home + path).st_mtime)), (0, when))


def denied(client, code, error, err, words):
    """Permission denied as each client tells it: paramiko's
    PermissionError; curl's exit status for a refused open (9) or the
    code's name after a refused request; lftp shows only the server's
    words. curl tells a refused write only as an error of its SSH layer
    (79), whatever the code."""
    if client.name == "paramiko":
        return isinstance(error, PermissionError) and words in str(error)
    if client.name == "curl":
        return code == 9 or "Permission denied" in err or (words == "Quota exceeded" and code == 79)
    return code != 0 and words in err


def check_policy(results, tree, carol):
    """carol may not delete, may only download below /locked and holds
    1 MB: each refusal is permission denied, and the disk keeps what was
    there (the quota: what fits, no more)."""
    home = os.path.join(tree.root, "carol")
    big = os.path.join(tree.base, "local", "over-quota.bin")
    write(big, os.urandom(2 * 1024 * 1024))
    small = os.path.join(tree.base, "local", "small.txt")
    write(small, b"small")
    cases = (("a denied delete", lambda c: c.remove("/keep.txt"), "Permission denied",
              lambda: os.path.exists(home + "/keep.txt")),
             ("a folder rule", lambda c: c.put(small, "/locked/in.txt"), "Permission denied",
              lambda: not os.path.exists(home + "/locked/in.txt")),
             ("the quota", lambda c: getattr(c, "upload", c.put)(big, "/big.bin"), "Quota exceeded",
              lambda: not os.path.exists(home + "/big.bin") or os.path.getsize(home + "/big.bin") <= 1024 * 1024))
    for client in carol:
        for what, act, words, kept in cases:
            code, error, err = act(client)
            results.check("%s: %s refused as permission denied" % (client.name, what),
                          denied(client, code, error, err, words), (code, error, err[-400:]))
            results.check("%s: %s leaves the disk as it was" % (client.name, what), kept())
            if os.path.exists(home + "/big.bin"):
                os.remove(home + "/big.bin")
    results.check("refusals recorded as FTP's (3000061)", s.log_count(tree, 3000061) >= len(carol))


def usage_of(tree, name):
    """The quota's count the server keeps for the account."""
    _, answer = curl_json(tree, "GET", "/accounts/" + name)
    return answer["usage"]


def closed(opened):
    """What a request opened closed; a listing closes its own."""
    if hasattr(opened, "close"):
        opened.close()


def check_handle_limit(results, tree, client):
    """carol's session holds as many handles as a session may: the next
    OPEN or OPENDIR is refused (FAILURE, its status recorded) before it
    does anything: a file there keeps its bytes, a new name is not made,
    the quota's count stays. With one handle closed the same request is
    served."""
    home = os.path.join(tree.root, "carol")
    full = os.urandom(3000)
    write(home + "/full.txt", full)
    cases = (("OPEN emptying a file there (CREAT|TRUNC)", "OPEN /full.txt", lambda sftp: sftp.open("/full.txt", "w"),
              lambda: read(home + "/full.txt") == full, lambda: os.path.getsize(home + "/full.txt") == 0),
             ("OPEN of a new name (CREAT|EXCL)", "OPEN /new-excl.txt", lambda sftp: sftp.open("/new-excl.txt", "wx"),
              lambda: not os.path.exists(home + "/new-excl.txt"), lambda: os.path.exists(home + "/new-excl.txt")),
             ("OPEN of a new name to append to (CREAT|APPEND)", "OPEN /new-append.txt",
              lambda sftp: sftp.open("/new-append.txt", "a"),
              lambda: not os.path.exists(home + "/new-append.txt"), lambda: os.path.exists(home + "/new-append.txt")),
             ("OPENDIR", "OPENDIR /", lambda sftp: sftp.listdir("/"), lambda: True, lambda: True))
    transport, sftp = client.session()
    held = []
    try:
        held = [sftp.open("/keep.txt", "r") for _ in range(MOST_HANDLES)]
        for what, line, act, kept, done in cases:
            usage = usage_of(tree, "carol")
            results.check("carol's quota is counted", usage is not None and usage["kept"], usage)
            try:
                closed(act(sftp))
                told = "served"
            except IOError as error:
                told = str(error)
            results.equal("%s at the limit is refused" % what, told, "Too many open handles")
            results.check("%s: the refusal's status is recorded (FAILURE, 4)" % what, answered(tree, line, 4))
            results.check("%s: the disk stays as it was" % what, kept())
            results.equal("%s: the quota's count stays as it was" % what, usage_of(tree, "carol"), usage)
            held.pop().close()
            closed(act(sftp))
            results.check("%s is served with a handle closed" % what, done())
            held.append(sftp.open("/keep.txt", "r"))
    finally:
        for handle in held:
            handle.close()
        sftp.close()
        transport.close()


def greeting(port, source):
    """What the server sends a connection from source before anything is
    sent to it: its SSH banner, or b"" when it closes the connection."""
    with socket.create_connection(("127.0.0.1", port), timeout=s.WAIT, source_address=(source, 0)) as sock:
        got = b""
        while b"\n" not in got:
            try:
                chunk = sock.recv(256)
            except ConnectionResetError:
                break
            if not chunk:
                break
            got += chunk
        return got


def check_ban(results, tree, port, paramiko_client):
    results.check("an address not banned gets the banner", greeting(port, BANNED).startswith(b"SSH-2.0-"))
    code, out, err = s.admin(tree, "ban", "add", BANNED, "--time", "600")
    results.equal("ban add", code, 0)
    # The service takes the list at once; the first connection after it is
    # closed before any byte.
    results.check("a banned address is closed before the banner",
                  h.wait_until(lambda: greeting(port, BANNED) == b"", s.WAIT))
    import logging
    import paramiko
    # Its transport's thread logs the ended connection as an error.
    logging.getLogger("paramiko").setLevel(logging.CRITICAL)
    transport = paramiko.Transport(socket.create_connection(("127.0.0.1", port), timeout=s.WAIT,
                                                            source_address=(BANNED, 0)))
    try:
        transport.connect(username="alice", password=PASSWORD)
        results.check("paramiko from a banned address is refused", False)
    except (paramiko.SSHException, EOFError, OSError) as error:
        results.check("paramiko from a banned address ends before the key exchange",
                      "banner" in str(error).lower() or isinstance(error, EOFError), repr(error))
    finally:
        transport.close()
    code, out, err = s.admin(tree, "ban", "remove", BANNED)
    results.equal("ban remove", code, 0)
    results.check("a lifted ban serves the address again",
                  h.wait_until(lambda: greeting(port, BANNED).startswith(b"SSH-2.0-"), s.WAIT))
    results.equal("the others were served throughout", paramiko_client.list("/")[0], 0)


def main():
    missing = [p for p in ("curl", "lftp", "rclone", "ssh", "ssh-keygen", "strace") if subprocess.run(
        ["which", p], stdout=subprocess.DEVNULL).returncode != 0]
    try:
        import paramiko  # noqa: F401
    except ImportError:
        missing.append("python3-paramiko")
    if missing:
        print("missing: " + " ".join(missing))
        return 77
    options = s.parse_arguments()
    # The service's umask, which the modes clients set are held to.
    os.umask(0o022)
    # The service holds a descriptor for each handle a session keeps: room
    # for one session's whole limit beside the others' descriptors.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = 4 * MOST_HANDLES if hard == resource.RLIM_INFINITY else min(hard, 4 * MOST_HANDLES)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    results = h.Results("sftp_clients")
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice"), h.Account("carol", PASSWORD, "/carol")],
                  defender=True)
    service = notify = None
    try:
        # The defender on for the ban, its scores far off: the wrong
        # passwords of the test must not ban loopback.
        h.write_defender_settings(tree.data, {"threshold": 10000, "allowList": "", "perAddressLimit": 0,
                                              "accountFailures": 10000})
        for folder in ("alice", "carol", "carol/locked"):
            os.makedirs(os.path.join(tree.root, folder))
        os.makedirs(os.path.join(tree.base, "local"))
        write(os.path.join(tree.root, "alice", "hello.txt"), b"hello\n")
        write(os.path.join(tree.root, "carol", "keep.txt"), b"keep\n")
        s.install_programs(tree, options)
        tree.write_config()
        port = h.free_port()
        key = os.path.join(tree.base, "id_ed25519")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True, timeout=s.WAIT)
        for words in (("account", "change", "alice", "--add-key", key + ".pub"),
                      ("account", "change", "carol", "--deny", "delete", "--folder-rule", "/locked=download",
                       "--quota-bytes", "1M"),
                      ("settings", "set", "sftp-port", str(port))):
            code, out, err = s.admin(tree, *words)
            results.equal(" ".join(words[:3]), (code, err), (0, ""))
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        s.drain_stderr(service)
        notify.wait_for("READY=1")
        known = os.path.join(tree.base, "known_hosts")
        clients = clients_of(tree, port, key, known, "alice")
        results.run("logins", check_logins, results, tree, clients,
                    clients_of(tree, port, key, known, "wrong", password="wrong"))
        results.run("transfers", check_transfers, results, tree, clients)
        results.run("big file", check_big_file, results, tree, clients)
        results.run("folders", check_folders, results, tree, clients)
        results.run("records while open", check_records_while_open, results, tree, clients[-1])
        results.run("records before answers", check_records_before_answers, results, tree, service, clients[-1])
        results.run("names", check_names, results, tree, clients)
        results.run("resume", check_resume, results, tree, clients)
        results.run("setstat", check_setstat, results, tree, clients)
        carol = [c for c in clients_of(tree, port, key, known, "carol", user="carol") if c.name in ("curl", "lftp", "paramiko")]
        results.run("policy", check_policy, results, tree, carol)
        results.run("handle limit", check_handle_limit, results, tree, carol[-1])
        results.run("ban", check_ban, results, tree, port, clients[-1])
        # A session whose client has gone ends with it, so the sessions
        # of one client after another never fill the server.
        results.equal("no connection refused for the sessions' limit (3000001)", s.log_count(tree, 3000001), 0)
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        s.finish(service, notify, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
