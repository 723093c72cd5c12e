"""Public keys offered over SFTP and not taken are the defender's offences:
a client that tries key after key on an account (OpenSSH's ssh with sixty
keys of its own, none of them the account's) has its connection ended
after ten keys and its address banned once the points reach the threshold;
the ban's causes name the key probes. A client holding a few keys, the
last of them the account's, still logs in, and an address probing keys
leaves another address served."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402

PASSWORD = "alice-pw"
PROBER = "127.0.0.11"
KEYS = 60
# The keys a connection may offer and have refused before it is ended.
MOST_REFUSED_KEYS = 10
# The ban's record and how it names the key probes among its causes.
BANNED = 3000080
KEY_PROBE_CAUSE = "鍵の試行"


def sftp(tree, port, known, keys, source="127.0.0.1", user="alice"):
    """OpenSSH's sftp by public keys only, offering keys in order, from
    source: (status, output)."""
    command = ["sftp", "-b", "-", "-P", str(port), "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes",
               "-o", "IdentityAgent=none", "-o", "PreferredAuthentications=publickey",
               "-o", "UserKnownHostsFile=" + known, "-o", "StrictHostKeyChecking=no",
               "-o", "BindAddress=" + source, "-o", "ConnectTimeout=%d" % s.WAIT]
    for key in keys:
        command += ["-i", key]
    done = subprocess.run(command + ["%s@127.0.0.1" % user], input=b"pwd\n", stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=s.WAIT * 3, start_new_session=True)
    return done.returncode, done.stdout.decode(errors="replace")


def make_keys(folder, count):
    keys = []
    for at in range(count):
        key = os.path.join(folder, "probe-%02d" % at)
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True, timeout=s.WAIT)
        keys.append(key)
    return keys


def bans_of(tree, address):
    return [r for r in tree.log_records() if r.code == BANNED and address in r.message]


def check_few_keys(results, tree, port, known, probes, own):
    # Three keys refused, then the account's: a person's client as it is.
    code, out = sftp(tree, port, known, probes[:3] + [own])
    results.check("a client whose last key is the account's logs in", code == 0, out)


def check_probe(results, tree, port, known, probes):
    # Connection after connection, each offering fifteen keys: the server
    # ends each after ten, and the address is banned before the sixty are
    # tried (twenty points: ten probes a connection, and its end without a
    # login).
    ended = 0
    for start in range(0, KEYS, 15):
        code, out = sftp(tree, port, known, probes[start:start + 15], source=PROBER)
        results.check("no probing connection logs in", code != 0, out)
        if bans_of(tree, PROBER):
            break
        ended += 1
    results.check("the address is banned", h.wait_until(lambda: bans_of(tree, PROBER), s.WAIT),
                  tree.log_records()[-8:])
    ban = bans_of(tree, PROBER)[0].message
    results.check("the ban names the key probes as its cause", KEY_PROBE_CAUSE + "×" in ban, ban)
    refused = [r for r in tree.log_records() if r.code == 3000142 and PROBER in r.message]
    results.check("a connection is ended after %d keys refused" % MOST_REFUSED_KEYS, len(refused) >= 1,
                  tree.log_records()[-8:])
    code, out = sftp(tree, port, known, probes[:1], source=PROBER)
    results.check("the banned address is not served", code != 0, out)


def main():
    missing = [p for p in ("sftp", "ssh-keygen") if subprocess.run(
        ["which", p], stdout=subprocess.DEVNULL).returncode != 0]
    if missing:
        print("missing: " + " ".join(missing))
        return 77
    options = s.parse_arguments()
    results = h.Results("sftp_key_probes")
    tree = h.Tree(options, [h.Account("alice", PASSWORD, "/alice")], defender=True)
    service = notify = None
    try:
        # The defender's defaults, but loopback scored and no lock of the
        # account: the probes are the address's offence, not the account's.
        h.write_defender_settings(tree.data, {"allowList": "", "perAddressLimit": 0})
        os.makedirs(os.path.join(tree.root, "alice"))
        s.install_programs(tree, options)
        tree.write_config()
        port = h.free_port()
        keys = os.path.join(tree.base, "keys")
        os.makedirs(keys)
        own = make_keys(keys, 1)[0].replace("probe-00", "own")
        os.rename(os.path.join(keys, "probe-00"), own)
        os.rename(os.path.join(keys, "probe-00.pub"), own + ".pub")
        probes = make_keys(keys, KEYS)
        for words in (("account", "change", "alice", "--add-key", own + ".pub"),
                      ("settings", "set", "sftp-port", str(port))):
            code, out, err = s.admin(tree, *words)
            results.equal(" ".join(words[:3]), (code, err), (0, ""))
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        s.drain_stderr(service)
        notify.wait_for("READY=1")
        known = os.path.join(tree.base, "known_hosts")
        results.run("few keys", check_few_keys, results, tree, port, known, probes, own)
        results.run("probe", check_probe, results, tree, port, known, probes)
        code, out = sftp(tree, port, known, [own])
        results.check("another address is served throughout", code == 0, out)
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        s.finish(service, notify, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
