"""A whole site on this machine: a PostgreSQL of its own (initdb in a
temporary folder, a UNIX socket), HAProxy on loopback (send-proxy-v2, each
node's passive range forwarded to that node, the FTP-level health check;
with sftp, SFTP balanced too, its check waiting for SSH's version line)
and N installed servers, each OrvaFtpServer --service on a loopback address
of its own, sharing one FTP root and the store (and, with sftp, one set of
host keys and one password key, copied from the first node as docs/site.md
says). With object_store the nodes share no folder at all: each has an FTP
root of its own, and the account's files are in one bucket of an S3
gateway (Ceph's radosgw, tests/objectstore/cephgateway.py), named by the
object store main, set on the first node and taken by the others from the
store as the site's settings. With directory, people also come from one
slapd (tests/sftp/sftp_ldap.py's), each in a home of their own below the
account's. scripts/cluster, the
cluster tests and the cluster benchmark start it; stop() leaves nothing
running.

Every wait is bounded and waits for what a part reports (a notify
message, a log record, HAProxy's stats), never a fixed time."""

import os
import re
import secrets
import signal
import socket
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "service"))
sys.path.insert(0, os.path.join(HERE, "..", "store"))
sys.path.insert(0, os.path.join(HERE, "..", "server"))
sys.path.insert(0, os.path.join(HERE, "..", "objectstore"))
sys.path.insert(0, os.path.join(HERE, "..", "sftp"))
import balancer as b  # noqa: E402
import cephgateway  # noqa: E402
import serviceharness as s  # noqa: E402
from pgharness import Postgres  # noqa: E402
from serviceharness import h  # noqa: E402

ACCOUNT = "site"
# Ports per node's passive range: every session of a hundred clients may
# hold one at a time.
RANGE = 150
STORE_READ = 2000090
# The bucket of a site without a shared folder.
BUCKET = "site"
# The most nodes a site on one machine takes: each its own loopback address.
MOST_NODES = 16


class NodeTree(h.Tree):
    """An installed node whose control port stays the same across restarts
    (HAProxy's configuration names it)."""

    fixed_port = None

    def write_config(self):
        saved = h.free_port
        h.free_port = lambda *address: self.fixed_port
        try:
            return super().write_config()
        finally:
            h.free_port = saved


class Node:
    def __init__(self, number, tree, passive_first):
        self.number = number
        self.name = "n%d" % number
        self.address = b.node_address(number)
        self.tree = tree
        self.passive_first = passive_first
        self.notify = None
        self.service = None
        self.sftp_port = None
        # Every run's variables (the site's).
        self.environment = {}

    def start(self, environment=None):
        """environment: variables of this run of the service over the
        site's own."""
        if self.notify is None:
            self.notify = s.NotifySocket(self.tree.base)
        self.service = s.Service(self.tree, self.notify, dict(self.environment, **(environment or {})))
        self._drain_stderr()
        # The socket is kept across restarts: an earlier process's READY=1
        # (the end of a reload) must not stand for this start's.
        self.notify.wait_for_start(self.service.process.pid)
        return self

    def _drain_stderr(self):
        import threading
        process = self.service.process

        def read():
            try:
                while os.read(process.stderr.fileno(), 65536):
                    pass
            except (OSError, ValueError):
                pass
        threading.Thread(target=read, daemon=True).start()

    def running(self):
        return self.service is not None and self.service.process.poll() is None

    def send(self, number):
        self.service.process.send_signal(number)

    def wait(self, limit=h.PROCESS_TIMEOUT):
        return self.service.process.wait(limit)

    def stop(self, number=signal.SIGINT):
        """Stops the node at once (SIGINT: no drain); its exit status."""
        if self.service is None:
            return None
        process = self.service.process
        if process.poll() is None:
            process.send_signal(number)
        try:
            return process.wait(h.PROCESS_TIMEOUT)
        except Exception:  # noqa: BLE001 - a node that does not end is killed
            process.kill()
            return process.wait(10)

    def close(self):
        self.stop()
        if self.notify is not None:
            self.notify.close()


def port_free(address, port):
    with socket.socket() as probe:
        try:
            probe.bind((address, port))
        except OSError:
            return False
    return True


def chosen_ports(count, port, passive):
    """The site's port and the first port of each node's passive range (and
    that range's size) as asked for: port None, passive None or "FIRST-LAST"
    (shared out in equal parts). ValueError with what is wrong."""
    if port is not None and not 1024 <= port <= 65535:
        raise ValueError("--port %d: the port is 1024 to 65535" % port)
    if port is not None and not port_free(b.SITE_ADDRESS, port):
        raise ValueError("--port %d: the port is taken on %s" % (port, b.SITE_ADDRESS))
    if passive is None:
        first, size = h.free_run(count * RANGE), RANGE
    else:
        low, high = (int(end) for end in passive.split("-"))
        if not 1024 <= low <= high <= 65535:
            raise ValueError("--passive %s: FIRST-LAST, 1024 to 65535, FIRST not after LAST" % passive)
        first, size = low, (high - low + 1) // count
        if size < 1:
            raise ValueError("--passive %s: fewer ports than nodes (%d)" % (passive, count))
        taken = [p for p in range(first, first + size * count) if p != port and not port_free("", p)]
        if port is not None and first <= port < first + size * count:
            raise ValueError("--passive %s holds the site's --port %d" % (passive, port))
        if taken:
            raise ValueError("--passive %s: port %d is taken" % (passive, taken[0]))
    return (port if port is not None else h.free_port(b.SITE_ADDRESS)), [first + n * size for n in range(count)], size


class Site:
    def __init__(self, options, count, password=None, drain_seconds=30, user_number=200, data_timeout=None,
                 control_timeout=None, port=None, passive=None, sftp=False, environment=None, object_store=False,
                 directory=False):
        """sftp: each node serves SFTP too, on a port of its own, and the
        balancer on sftp_front. environment: variables of every node's
        service and of the admin commands that make the store. object_store:
        no common folder; the account's files in the gateway's bucket.
        directory: slapd's people (ldap_sftp.USERS) log in too, each in a
        home of their own below the account's, with its storage."""
        # Checked before anything is made: a refusal leaves nothing behind.
        self.front, firsts, self.passive_size = chosen_ports(count, port, passive)
        self.port_asked = port is not None
        self.options = options
        self.password = password or secrets.token_urlsafe(12)
        self.holder = tempfile.TemporaryDirectory(prefix="orvacluster-")
        self.base = self.holder.name
        os.chmod(self.base, 0o755)
        self.pg = None
        self.haproxy = None
        self.nodes = []
        self.environment = dict(environment or {})
        self.sftp_front = h.free_port(b.SITE_ADDRESS) if sftp else None
        self.root = os.path.join(self.base, "ftproot")
        os.makedirs(os.path.join(self.root, ACCOUNT))
        self.object_store = object_store
        self.gateway = None
        self.directory = directory
        self.slapd = None
        for number in range(1, count + 1):
            folder = os.path.join(self.base, "node%d" % number)
            os.mkdir(folder)
            extra = {name: value for name, value in (("data_timeout", data_timeout),
                                                     ("control_timeout", control_timeout)) if value is not None}
            tree = NodeTree(options, [h.Account(ACCOUNT, self.password, "/" + ACCOUNT)] if number == 1 else [],
                            base=folder, user_number=user_number, **extra)
            tree.root = self.root
            if object_store:
                # A root of the node's own: nothing on a disk is shared.
                tree.root = os.path.join(folder, "ftproot")
                os.makedirs(os.path.join(tree.root, ACCOUNT))
            tree.fixed_port = h.free_port(b.node_address(number))
            first = firsts[number - 1]
            tree.write_network({"passivePortFirst": str(first), "passivePortLast": str(first + self.passive_size - 1),
                                "passiveAddress": b.SITE_ADDRESS, "listenAddress": b.node_address(number),
                                "proxyTrusted": b.BALANCER_SOURCE, "proxyRequired": "TRUE",
                                "drainSeconds": str(drain_seconds)})
            s.install_programs(tree, options)
            tree.write_config()
            node = Node(number, tree, first)
            node.environment = self.environment
            self.nodes.append(node)
        if sftp:
            self._share_sftp()

    def _share_sftp(self):
        """SFTP on every node, and the first node's host keys and password
        key on every other (docs/site.md's "SFTP behind the balancer")."""
        for node in self.nodes:
            node.sftp_port = h.free_port(node.address)
            self.admin(node, "settings", "set", "sftp-port", str(node.sftp_port))
        self.admin(self.nodes[0], "host-keys")
        for node in self.nodes[1:]:
            self.admin(self.nodes[0], "site", "keys", "copy", "--to", node.tree.data)

    def _share_bucket(self):
        """The gateway, its bucket, the first node's object store main
        naming it (settings set; the store import makes it the site's), and
        the account's files there. Every node reads the same key file."""
        self.gateway = cephgateway.Gateway().start()
        self.gateway.s3cmd("mb", "s3://" + BUCKET)
        keys = os.path.join(self.base, "objects.keys")
        with open(keys, "w") as f:
            f.write("access_key = %s\nsecret_key = %s\n" % (self.gateway.access_key, self.gateway.secret_key))
        os.chmod(keys, 0o600)
        self.admin(self.nodes[0], "settings", "set", "object-store.main.endpoint", self.gateway.endpoint,
                   "object-store.main.bucket", BUCKET, "object-store.main.credentials", keys)
        self.admin(self.nodes[0], "account", "change", ACCOUNT, "--storage", "object:main/%s/" % ACCOUNT)

    def _share_directory(self):
        """slapd with its people, and every node set to ask it: the account
        is the directory's people's default, each in a home of their own."""
        import sftp_ldap
        self.slapd = sftp_ldap.Slapd(self.base)
        self.slapd.start()
        key = os.path.join(self.base, "people_key")
        sftp_ldap.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key])
        with open(key + ".pub") as f:
            self.slapd.add(sftp_ldap.entries(f.read().strip()))
        password_file = sftp_ldap.Slapd.service_password_file(self.base)
        for node in self.nodes:
            self.admin(node, "settings", "set", "make-home", "on",
                       "ldap-servers", "ldap://127.0.0.1:%d" % self.slapd.ldap_port, "ldap-starttls", "on",
                       "ldap-ca-file", os.path.join(self.slapd.folder, "ca.pem"),
                       "ldap-base", "ou=people,dc=example,dc=com", "ldap-bind-dn", sftp_ldap.Slapd.SERVICE,
                       "ldap-bind-password-file", password_file, "ldap-default-account", ACCOUNT,
                       "ldap-home", "/%s/%%u" % ACCOUNT)

    def start(self, haproxy_program, made_store=None):
        """made_store: a function that fills the new PostgreSQL (a kept
        store restored) in place of store init and import."""
        if self.object_store:
            self._share_bucket()
        if self.directory:
            self._share_directory()
        self.pg = Postgres()
        for node in self.nodes:
            self.admin(node, "settings", "set", "store", "postgresql", "store-connection", self.pg.conninfo())
        if made_store is not None:
            made_store(self.pg)
        else:
            self.admin(self.nodes[0], "store", "init")
            self.admin(self.nodes[0], "store", "import")
        for node in self.nodes:
            node.start()
            s.wait_log(node.tree, STORE_READ, 1)
        if self.object_store:
            # The other nodes write the site's store into their own files.
            for node in self.nodes[1:]:
                made = os.path.join(node.tree.data, "cnf", "object-store-main.xml")
                if not h.wait_until(lambda: os.path.exists(made), s.WAIT):
                    raise RuntimeError("%s never took the site's object store" % node.name)
        self.haproxy = self._start_haproxy(haproxy_program)
        for backend in self.backends():
            if not self.haproxy.wait_states({n.name: "UP" for n in self.nodes}, backend=backend):
                raise RuntimeError("HAProxy does not see every node up: %r" % self.haproxy.states(backend))
        return self

    def _start_haproxy(self, haproxy_program):
        """HAProxy on the site's ports. A port this site chose itself that
        another program took between the choice and HAProxy's bind (tests
        run side by side) is chosen again; one asked for is not."""
        for _ in range(3):
            try:
                return b.Haproxy(haproxy_program, self.base, self.front,
                                 [b.Node(n.name, n.address, n.tree.fixed_port, n.passive_first,
                                         n.passive_first + self.passive_size - 1, n.sftp_port) for n in self.nodes],
                                 sftp_front=self.sftp_front).start()
            except RuntimeError as failed:
                taken = re.search(r"Address already in use\) for \[[0-9.]+:(\d+)\]", str(failed))
                port = int(taken.group(1)) if taken else None
                if port is not None and port == self.front and not self.port_asked:
                    self.front = h.free_port(b.SITE_ADDRESS)
                elif port is not None and port == self.sftp_front:
                    self.sftp_front = h.free_port(b.SITE_ADDRESS)
                else:
                    raise
        raise RuntimeError("HAProxy's ports were taken three times over")

    def backends(self):
        """HAProxy's backends of the site: FTP's, and SFTP's where served."""
        return [b.FTP_BACKEND] + ([b.SFTP_BACKEND] if self.sftp_front is not None else [])

    def admin(self, node, *words):
        status, out, err = s.admin(node.tree, *words, env=self.environment)
        if status != 0:
            raise RuntimeError("orva-ftpd-admin %s: %s%s" % (" ".join(words), out, err))
        return out

    def stop(self):
        if self.haproxy is not None:
            self.haproxy.stop()
            self.haproxy = None
        for node in self.nodes:
            node.close()
        if self.pg is not None:
            self.pg.close()
            self.pg = None
        if self.gateway is not None:
            self.gateway.stop()
            self.gateway = None
        if self.slapd is not None:
            self.slapd.stop()
            self.slapd = None
        self.holder.cleanup()


def main():
    """scripts/cluster: a site of N nodes until Ctrl-C (SIGINT or SIGTERM)."""
    # The site's own options; the harness's are the rest.
    object_store = "--object-store" in sys.argv
    if object_store:
        sys.argv.remove("--object-store")
    directory = "--directory" in sys.argv
    if directory:
        sys.argv.remove("--directory")
    taken = {"--nodes": "2", "--port": None, "--passive": None}
    for name in list(taken):
        if name in sys.argv:
            at = sys.argv.index(name)
            taken[name] = sys.argv[at + 1]
            del sys.argv[at:at + 2]
    count = int(taken["--nodes"])
    if count < 1 or count > MOST_NODES:
        print("scripts/cluster: N is 1 to %d" % MOST_NODES, file=sys.stderr)
        return 2
    port = int(taken["--port"]) if taken["--port"] is not None else None
    options = s.parse_arguments()
    haproxy_program = b.find_haproxy()
    if haproxy_program is None:
        print("scripts/cluster: no haproxy (scripts/deps installs it)", file=sys.stderr)
        return 1
    stop_asked = []

    def asked(number, frame):
        stop_asked.append(number)
    signal.signal(signal.SIGINT, asked)
    signal.signal(signal.SIGTERM, asked)
    try:
        if object_store and cephgateway.missing():
            print("scripts/cluster: " + cephgateway.missing(), file=sys.stderr)
            return 1
        site = Site(options, count, port=port, passive=taken["--passive"], sftp=True, object_store=object_store,
                    directory=directory)
    except ValueError as refused:
        print("scripts/cluster: %s" % refused, file=sys.stderr)
        return 2
    try:
        site.start(haproxy_program)
        url = "ftp://%s:%d" % (b.SITE_ADDRESS, site.front)
        print()
        if object_store:
            print("Orva FTP site: %d nodes behind HAProxy, no shared folder: one PostgreSQL store, one bucket"
                  % count)
        else:
            print("Orva FTP site: %d nodes behind HAProxy, on one FTP root and one PostgreSQL store" % count)
        print("  Address    %s:%d" % (b.SITE_ADDRESS, site.front))
        print("  SFTP       %s:%d (every node with the first node's host keys)" % (b.SITE_ADDRESS, site.sftp_front))
        print("  Account    %s" % ACCOUNT)
        print("  Password   %s" % site.password)
        if directory:
            import sftp_ldap
            print("  Directory  ldap://127.0.0.1:%d, people %s (passwords %s), homes /%s/NAME" % (
                site.slapd.ldap_port, ", ".join(sftp_ldap.USERS), ", ".join(sftp_ldap.USERS.values()), ACCOUNT))
        if object_store:
            print("  Files      s3://%s/%s/ at %s (s3cmd -c %s ls s3://%s/%s/)" % (
                BUCKET, ACCOUNT, site.gateway.endpoint, site.gateway.s3cfg, BUCKET, ACCOUNT))
        else:
            print("  FTP root   %s" % site.root)
        for node in site.nodes:
            print("  Node %s     %s:%d, passive %d-%d, SFTP %d, data %s" % (
                node.name, node.address, node.tree.fixed_port, node.passive_first,
                node.passive_first + site.passive_size - 1, node.sftp_port,
                node.tree.data))
        print("  Store      %s" % site.pg.conninfo())
        print("  HAProxy    %s (stats: echo 'show stat' | socat - %s)" % (
            site.haproxy.path, os.path.join(site.base, "admin.sock")))
        print()
        print("Try it from another terminal:")
        print("  curl --user %s:%s %s/" % (ACCOUNT, site.password, url))
        print("  lftp -u %s,%s %s" % (ACCOUNT, site.password, url))
        print("  sftp -P %d %s@%s" % (site.sftp_front, ACCOUNT, b.SITE_ADDRESS))
        print()
        print("Press Ctrl-C to stop the site (HAProxy, the nodes, PostgreSQL).", flush=True)
        while not stop_asked:
            signal.pause()
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        site.stop()
        print("scripts/cluster: stopped; nothing left running.", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
