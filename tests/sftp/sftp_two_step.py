"""Two-step logins over SFTP, on the installed server run as a service,
with OpenSSH's sftp choosing its methods by PreferredAuthentications, its
password and code answered by SSH_ASKPASS.

- An account whose steps are a key then the password logs in with both;
  the key alone, the password alone and the password with no key are
  refused (the key alone ends at the partial success that asks for the
  password, which the client has not allowed itself).
- A key then the TOTP code (keyboard-interactive, computed here by
  RFC 6238): the key and the code log in; the password and the code are
  refused.
- A group's steps hold for its member; an account without steps logs in by
  a key alone or a password alone as before.
- The log's login record names the methods that proved it, in order; a
  password given out of order is scored as a wrong one (the failed login's
  record).

Every wait is for what the server reports (the client's end, a log record),
each bounded."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402

PASSWORD = "two-step:pw"
SFTP_LOGIN = 2000143
LOGIN_REFUSED = 3000002


def admin(results, tree, *words):
    code, out, err = s.admin(tree, *words)
    results.equal("%s (%s)" % (" ".join(words), err.strip()), code, 0)
    return out


class Client:
    """OpenSSH's sftp with one key, a password and a code file for its
    askpass."""

    def __init__(self, tree, port, key):
        self.tree, self.port, self.key = tree, port, key
        self.askpass = os.path.join(tree.base, "askpass")
        self.code_file = os.path.join(tree.base, "code")
        with open(self.askpass, "w") as f:
            f.write("#!/bin/sh\ncase \"$1\" in *assword*) printf '%%s\\n' '%s' ;; *) cat '%s' ;; esac\n"
                    % (PASSWORD, self.code_file))
        os.chmod(self.askpass, 0o700)
        self.code("000000")

    def code(self, code):
        with open(self.code_file, "w") as f:
            f.write(code + "\n")

    def run(self, user, methods):
        """(status, the client's errors) of a listing with the methods."""
        env = dict(os.environ, SSH_ASKPASS=self.askpass, SSH_ASKPASS_REQUIRE="force", DISPLAY=":94")
        command = ["sftp", "-P", str(self.port), "-o", "StrictHostKeyChecking=no",
                   "-o", "UserKnownHostsFile=" + os.path.join(self.tree.base, "known_hosts"),
                   "-o", "LogLevel=ERROR", "-o", "BatchMode=no", "-o", "NumberOfPasswordPrompts=1",
                   "-o", "IdentitiesOnly=yes", "-o", "IdentityAgent=none", "-i", self.key,
                   "-o", "PreferredAuthentications=" + methods, "-o", "ConnectTimeout=%d" % s.WAIT,
                   "%s@127.0.0.1" % user]
        done = subprocess.run(command, input=b"pwd\nbye\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=s.WAIT * 2, env=env, start_new_session=True)
        return done.returncode, done.stderr.decode(errors="replace")


def login_methods(tree, user):
    """The methods of the user's SFTP login records, in order."""
    found = []
    for record in tree.log_records():
        if record.code == SFTP_LOGIN and user in record.message:
            found.append(record.message)
    return found


def check_key_then_password(results, tree, client):
    refused_before = s.log_count(tree, LOGIN_REFUSED)
    for user in ("kip", "mel"):
        for methods, wanted in (("publickey,password", 0), ("publickey", 1), ("password", 1)):
            code, err = client.run(user, methods)
            results.check("%s by %s: %s" % (user, methods, "logs in" if wanted == 0 else "refused"),
                          (code == 0) == (wanted == 0), err)
    # Each password given first, out of the order: a wrong password's score.
    s.wait_log(tree, LOGIN_REFUSED, refused_before + 2)
    logged = login_methods(tree, "kip")
    results.check("the login record names both methods in order",
                  len(logged) == 1 and "publickey,password" in logged[0], logged)


def check_key_then_code(results, tree, client, secret):
    client.code(s.totp(secret))
    code, err = client.run("kit", "publickey,keyboard-interactive")
    results.check("kit by the key then the code", code == 0, err)
    logged = login_methods(tree, "kit")
    results.check("its record names the key and the code",
                  len(logged) == 1 and "publickey,keyboard-interactive" in logged[0], logged)
    # The next step's code: the one of now was taken.
    client.code(s.totp(secret, time.time() + 30))
    code, err = client.run("kit", "password,keyboard-interactive")
    results.check("kit by the password then the code is refused", code != 0, err)
    code, err = client.run("kit", "publickey")
    results.check("kit by the key alone is refused", code != 0, err)


def check_without_steps(results, client):
    for methods in ("publickey", "password"):
        code, err = client.run("plain", methods)
        results.check("an account without steps by %s alone" % methods, code == 0, err)


def main():
    options = s.parse_arguments()
    results = h.Results("sftp_two_step")
    accounts = [h.Account(name, PASSWORD, "/" + name) for name in ("kip", "kit", "mel", "plain")]
    tree = h.Tree(options, accounts)
    service = notify = None
    try:
        for account in accounts:
            os.makedirs(os.path.join(tree.root, account.name))
        s.install_programs(tree, options)
        tree.write_config()
        key = os.path.join(tree.base, "client_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True, timeout=s.WAIT)
        for account in accounts:
            admin(results, tree, "account", "change", account.name, "--add-key", key + ".pub")
        admin(results, tree, "account", "change", "kip", "--ssh-steps", "publickey,password")
        admin(results, tree, "account", "change", "kit", "--ssh-steps", "publickey,keyboard-interactive")
        admin(results, tree, "group", "add", "stepped", "--ssh-steps", "publickey,password")
        admin(results, tree, "account", "change", "mel", "--group", "stepped")
        code, _, err = s.admin(tree, "account", "change", "kip", "--ssh-steps", "keyboard-interactive,publickey")
        results.check("steps that do not begin with a key or password are refused", code != 0, err)
        shown = admin(results, tree, "account", "show", "kip")
        results.check("account show names the steps", "publickey,password" in shown, shown)
        code, out, err = s.admin(tree, "account", "change", "kit", "--totp-enroll")
        secret = out.split("secret=")[1].split("&")[0] if code == 0 and "secret=" in out else ""
        results.check("kit enrolled (%s)" % err.strip(), secret != "", out)
        port = h.free_port()
        admin(results, tree, "settings", "set", "sftp-port", str(port))
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        client = Client(tree, port, key)
        results.run("key then password", check_key_then_password, results, tree, client)
        results.run("key then code", check_key_then_code, results, tree, client, secret)
        results.run("without steps", check_without_steps, results, client)
        results.equal("the service stops cleanly", service.stop(), 0)
        service = None
    finally:
        s.finish(service, notify, tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
