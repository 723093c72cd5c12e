"""The common FTP servers the benchmark measures ours against: pure-ftpd,
vsftpd and proftpd, from Debian's packages, each run on a loopback port of
its own with the benchmark's files and accounts, as black boxes.

The three packages exclude one another (each provides ftp-server), so they
are not installed as packages: `apt-get download` fetches each one's .deb
into a folder of the benchmark's own (--peers-dir, by default
~/.cache/orva-bench/peers) and `dpkg-deb -x` unpacks it there; only the
shared libraries they need are installed with apt-get (that needs root). A
peer whose package cannot be had is left out with a note. vsftpd checks
passwords through PAM: while it runs, the benchmark writes a PAM service of
its own, /etc/pam.d/orva-bench-vsftpd (pam_pwdfile from libpam-pwdfile
against the benchmark's password file), and removes it at the end.

Accounts: every peer holds the benchmark's account twice, once with the
same salted yescrypt hash as ours (libxcrypt's default cost) and once with
a SHA-512 crypt hash ("$6$", glibc's default 5,000 rounds), plus numbered
accounts of both kinds for first-time logins; all share one home and one
password.
"""

import ctypes
import os
import shutil
import socket
import subprocess
import tempfile
import time

LIBRARIES = {
    "pure-ftpd": ["libsodium23", "libcap2", "libpam0g", "libssl3", "libcrypt1"],
    "vsftpd": ["libwrap0", "libcap2", "libpam0g", "libssl3", "libpam-pwdfile", "libpam-modules"],
    "proftpd": ["libmemcached11", "libmemcachedutil2", "libhiredis0.14", "libpcre2-posix3", "libidn2-0",
                "libacl1", "libncursesw6", "libssl3"],
}
PACKAGES = {
    "pure-ftpd": ["pure-ftpd", "pure-ftpd-common"],
    "vsftpd": ["vsftpd"],
    "proftpd": ["proftpd-core", "proftpd-mod-crypto"],
}
PAM_SERVICE = "orva-bench-vsftpd"


def file_owner():
    """Who owns the served files when the benchmark runs as root: the peers
    serve no root account, and vsftpd's guest logins need a user whose home
    exists; Debian's system user daemon (home /usr/sbin) is one."""
    import pwd
    entry = pwd.getpwnam("daemon")
    return entry.pw_uid, entry.pw_gid


def crypt_hash(password, prefix):
    """A salted crypt(3) hash of the password: "$y$" yescrypt, "$6$" SHA-512."""
    libcrypt = ctypes.CDLL("libcrypt.so.1")
    libcrypt.crypt_gensalt.restype = ctypes.c_char_p
    libcrypt.crypt.restype = ctypes.c_char_p
    libcrypt.crypt.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    setting = libcrypt.crypt_gensalt(prefix.encode(), 0, None, 0)
    return libcrypt.crypt(password.encode(), setting).decode()


def installed(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    return done.returncode == 0 and b"install ok installed" in done.stdout


def unpack(name, folder):
    """The peer's files unpacked under folder/name/root; None when they cannot be had."""
    root = os.path.join(folder, name, "root")
    marker = os.path.join(folder, name, "unpacked")
    if not os.path.exists(marker):
        if os.geteuid() != 0 or not shutil.which("apt-get"):
            print("%s: run as root to fetch it (apt-get download)" % name, flush=True)
            return None
        debs = os.path.join(folder, name, "debs")
        os.makedirs(debs, exist_ok=True)
        print("fetching %s with apt-get download ..." % name, flush=True)
        done = subprocess.run(["apt-get", "download"] + PACKAGES[name], cwd=debs,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            print("%s: apt-get download failed" % name, flush=True)
            return None
        os.makedirs(root, exist_ok=True)
        for deb in sorted(os.listdir(debs)):
            subprocess.run(["dpkg-deb", "-x", os.path.join(debs, deb), root], check=True)
        open(marker, "w").close()
    missing = [p for p in LIBRARIES[name] if not installed(p)]
    if missing:
        if os.geteuid() != 0:
            print("%s: needs %s (apt-get install, as root)" % (name, " ".join(missing)), flush=True)
            return None
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "install", "-y"] + missing, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if [p for p in LIBRARIES[name] if not installed(p)]:
            print("%s: could not install %s" % (name, " ".join(missing)), flush=True)
            return None
    return root


def wait_for_port(host, port, process, name):
    deadline = time.monotonic() + 20
    while True:
        try:
            socket.create_connection((host, port), timeout=5).close()
            return
        except OSError:
            if time.monotonic() > deadline or process.poll() is not None:
                raise RuntimeError("%s did not start" % name)
            time.sleep(0.05)


def own_cpu_group(pid, name):
    """Puts process pid, its threads and every process it starts from then
    on into a CPU scheduling group of its own (a group of the kernel's cpu
    controller; needs root): the group's folder, or None where none can be
    made. On a processor that others' work also wants, the scheduler then
    shares it between the servers alike, one share each. Without it the
    kernel's autogroups share it out: one per session (setsid), so that a
    server making each client's process a session leader holds a share per
    client, and a server started as the benchmark's child shares one with
    the benchmark's client."""
    bases = ["/sys/fs/cgroup/cpu"]
    try:
        with open("/sys/fs/cgroup/cgroup.subtree_control") as f:
            if "cpu" in f.read().split():
                bases.append("/sys/fs/cgroup")
    except OSError:
        pass
    for base in bases:
        folder = os.path.join(base, "orva-bench-%d-%s" % (os.getpid(), name.replace(" ", "-")))
        try:
            os.mkdir(folder)
        except FileExistsError:
            pass
        except OSError:
            continue
        try:
            with open(os.path.join(folder, "cgroup.procs"), "w") as f:
                f.write(str(pid))
            return folder
        except OSError:
            drop_cpu_group(folder)
    return None


def drop_cpu_group(folder):
    """Removes a group own_cpu_group made, once its processes have ended
    (those a server ends as it stops may take a moment)."""
    if folder is None:
        return
    deadline = time.monotonic() + 5
    while True:
        try:
            os.rmdir(folder)
            return
        except FileNotFoundError:
            return
        except OSError:
            if time.monotonic() > deadline:
                return
            time.sleep(0.05)


def descendants(pid):
    """Every process below pid (children, their children...)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                parents.setdefault(parent, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found = []
    pending = [pid]
    while pending:
        for child in parents.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


class Peer:
    """One peer server: its process, port and files. accounts: (name,
    hash) pairs; home: the folder every account serves."""

    name = "peer"

    def __init__(self, root, host, home, accounts, connections, tls, pin):
        self.root = root
        self.host = host
        self.home = home
        self.folder = tempfile.mkdtemp(prefix="bench-%s-" % self.name)
        self.port = None
        self.process = None
        self.tls = tls
        self.certificate = None
        if tls:
            self.certificate = os.path.join(self.folder, "server.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                            "-subj", "/CN=" + host, "-keyout", self.certificate, "-out", self.certificate],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pin = pin
        self.group = None

    def start(self, command):
        """Starts command on a free port, pinned when asked; waits for the port."""
        if self.pin is not None:
            command = ["taskset", "-c", str(self.pin)] + command
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        cwd=self.folder)
        self.group = own_cpu_group(self.process.pid, self.name + (" TLS" if self.tls else ""))
        wait_for_port(self.host, self.port, self.process, self.name)

    def pid(self):
        return self.process.pid

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        drop_cpu_group(self.group)
        shutil.rmtree(self.folder, ignore_errors=True)


class PureFtpd(Peer):
    """pure-ftpd with a password database of its own (puredb) holding the
    accounts as virtual users of the home's owner."""

    name = "pure-ftpd"

    def __init__(self, root, host, home, accounts, connections, tls=False, pin=None, free_port=None):
        super().__init__(root, host, home, accounts, connections, tls, pin)
        passwd = os.path.join(self.folder, "pureftpd.passwd")
        database = os.path.join(self.folder, "pureftpd.pdb")
        owner = os.stat(home)
        with open(passwd, "w") as f:
            for user, hashed in accounts:
                f.write("%s:%s:%d:%d::%s/./::::::::::::\n" % (user, hashed, owner.st_uid, owner.st_gid, home))
        subprocess.run([os.path.join(root, "usr/bin/pure-pw"), "mkdb", database, "-f", passwd], check=True,
                       stdout=subprocess.DEVNULL)
        secure = ["-Y", "1", "-2", self.certificate] if tls else []
        self.port = free_port()
        self.start([os.path.join(root, "usr/sbin/pure-ftpd"), "-S", "%s,%d" % (host, self.port),
                    "-l", "puredb:" + database, "-E", "-H", "-A", "-4", "-f", "none", "-u", "0",
                    "-c", str(connections), "-C", str(connections), "-p", "49152:65534"] + secure)


class Vsftpd(Peer):
    """vsftpd in standalone mode with the accounts as guests of the home's
    owner, checked through a PAM service of the benchmark's own."""

    name = "vsftpd"

    def __init__(self, root, host, home, accounts, connections, tls=False, pin=None, free_port=None):
        super().__init__(root, host, home, accounts, connections, tls, pin)
        passwd = os.path.join(self.folder, "vsftpd.passwd")
        with open(passwd, "w") as f:
            for user, hashed in accounts:
                f.write("%s:%s\n" % (user, hashed))
        os.chmod(passwd, 0o600)
        self.pam = "/etc/pam.d/%s-%d" % (PAM_SERVICE, os.getpid())
        with open(self.pam, "w") as f:
            f.write("# written by the Orva benchmark while it runs; removed at its end\n"
                    "auth required pam_pwdfile.so pwdfile=%s\n"
                    "account required pam_permit.so\n" % passwd)
        empty = os.path.join(self.folder, "empty")
        os.makedirs(empty)
        owner = os.stat(home)
        import pwd
        try:
            guest = pwd.getpwuid(owner.st_uid).pw_name
        except KeyError:
            guest = "nobody"
        self.port = free_port()
        settings = {
            "listen": "YES", "listen_ipv6": "NO", "listen_address": host, "listen_port": str(self.port),
            "anonymous_enable": "NO", "local_enable": "YES", "write_enable": "YES",
            "guest_enable": "YES", "guest_username": guest, "virtual_use_local_privs": "YES",
            "local_root": home, "chroot_local_user": "YES", "allow_writeable_chroot": "YES",
            "pam_service_name": os.path.basename(self.pam), "secure_chroot_dir": empty,
            "pasv_min_port": "49152", "pasv_max_port": "65534", "max_clients": str(connections),
            "max_per_ip": str(connections), "xferlog_enable": "NO", "syslog_enable": "NO",
            "dual_log_enable": "NO", "vsftpd_log_file": "/dev/null", "use_localtime": "NO",
            "background": "NO", "connect_from_port_20": "NO", "seccomp_sandbox": "NO",
            "idle_session_timeout": "600", "data_connection_timeout": "300",
            "delay_failed_login": "0", "delay_successful_login": "0", "tcp_wrappers": "NO",
            "userlist_enable": "NO", "check_shell": "NO", "ssl_enable": "NO",
        }
        if tls:
            settings.update({"ssl_enable": "YES", "rsa_cert_file": self.certificate,
                             "rsa_private_key_file": self.certificate, "ssl_ciphers": "HIGH",
                             "force_local_logins_ssl": "NO", "force_local_data_ssl": "NO",
                             "require_ssl_reuse": "YES", "ssl_sslv2": "NO",
                             "ssl_sslv3": "NO"})
        config = os.path.join(self.folder, "vsftpd.conf")
        with open(config, "w") as f:
            f.write("".join("%s=%s\n" % item for item in settings.items()))
        os.chmod(config, 0o600)
        self.start([os.path.join(root, "usr/sbin/vsftpd"), config])

    def stop(self):
        super().stop()
        try:
            os.unlink(self.pam)
        except OSError:
            pass


class Proftpd(Peer):
    """proftpd in standalone mode with the accounts in a password file of
    its own (mod_auth_file), jailed in the home."""

    name = "proftpd"

    def __init__(self, root, host, home, accounts, connections, tls=False, pin=None, free_port=None):
        super().__init__(root, host, home, accounts, connections, tls, pin)
        owner = os.stat(home)
        passwd = os.path.join(self.folder, "ftpd.passwd")
        group = os.path.join(self.folder, "ftpd.group")
        with open(passwd, "w") as f:
            for user, hashed in accounts:
                f.write("%s:%s:%d:%d::%s:/bin/sh\n" % (user, hashed, owner.st_uid, owner.st_gid, home))
        with open(group, "w") as f:
            f.write("bench:x:%d:\n" % owner.st_gid)
        os.chmod(passwd, 0o600)
        os.chmod(group, 0o600)
        self.port = free_port()
        modules = os.path.join(root, "usr/lib/proftpd")
        lines = [
            "ModulePath %s" % modules,
            "ServerType standalone", "ServerName \"bench\"",
            "Port %d" % self.port, "DefaultAddress %s" % host, "SocketBindTight on", "UseIPv6 off",
            "User nobody", "Group nogroup", "Umask 022", "MaxInstances %d" % (connections + 10),
            "PidFile %s/proftpd.pid" % self.folder, "ScoreboardFile %s/proftpd.scoreboard" % self.folder,
            "DelayTable none", "WtmpLog off", "TransferLog none", "SystemLog none",
            "UseReverseDNS off", "UseSendfile on",
            "AuthOrder mod_auth_file.c", "AuthUserFile %s" % passwd, "AuthGroupFile %s" % group,
            "RequireValidShell off", "DefaultRoot ~", "AllowOverwrite on", "PassivePorts 49152 65534",
            "TimeoutIdle 600", "TimeoutNoTransfer 600", "MaxLoginAttempts 100",
            "<Limit LOGIN>", "  AllowAll", "</Limit>",
        ]
        if os.geteuid() != 0:
            lines = [line for line in lines if not line.startswith(("User ", "Group "))]
        if tls:
            lines += ["LoadModule mod_tls.c", "<IfModule mod_tls.c>", "TLSEngine on", "TLSRequired off",
                      "TLSProtocol TLSv1.2 TLSv1.3", "TLSRSACertificateFile %s" % self.certificate,
                      "TLSRSACertificateKeyFile %s" % self.certificate, "TLSVerifyClient off",
                      "TLSLog none", "</IfModule>"]
        config = os.path.join(self.folder, "proftpd.conf")
        with open(config, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.start([os.path.join(root, "usr/sbin/proftpd"), "--nodaemon", "--quiet", "--config", config])


KINDS = {"pure-ftpd": PureFtpd, "vsftpd": Vsftpd, "proftpd": Proftpd}
