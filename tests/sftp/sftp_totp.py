"""A second factor (TOTP) for the accounts' logins, on the installed server
run as a service, with real clients; codes made here by RFC 6238 (Python's
own HMAC), each checked against oathtool's where it is installed.

- orva-ftpd-admin account change --totp-enroll prints the key's otpauth://
  address once; account show says the factor is required and never shows
  the key; --totp-remove drops it.
- FTP (ftplib): "PASS secret:123456" logs in; no code, a wrong code, a
  wrong password with the right code and a code used twice are refused
  with one and the same 530; an account without the factor takes its
  password whole, colon and all.
- SFTP (paramiko): the password, then the key, each answered by a partial
  success that offers keyboard-interactive only; the code asked there logs
  in; a wrong one is refused. OpenSSH's sftp logs in with the password and
  the code given by SSH_ASKPASS.
- WebDAV (curl): Basic's password with the code appended; the web
  client's JSON login the same way.
- A wrong code counts as a wrong password: the failed login's record.

Every wait is for what the server reports (a reply, a log record), each
bounded."""

import ftplib
import logging
import os
import re
import shutil
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import paramiko  # noqa: E402
import serviceharness as s  # noqa: E402
from serviceharness import h  # noqa: E402
import webclient  # noqa: E402
import webharness as w  # noqa: E402

PASSWORD = "factor:pw"  # a colon of its own: the code is after the last one
PLAIN_PASSWORD = "plain:123456"
LOGIN_REFUSED = 3000002
ADDRESS = re.compile(r"otpauth://totp/ORVA-FTP:(\S+)\?secret=([A-Z2-7]+)&issuer=ORVA-FTP\S*")


def wrong(code):
    return "%06d" % ((int(code) + 500000) % 1000000)


def enrol(results, tree, name):
    """The account's new key, from the address the admin command prints."""
    code, out, err = s.admin(tree, "account", "change", name, "--totp-enroll")
    found = ADDRESS.search(out)
    results.check("%s enrolled (%s)" % (name, err.strip()), code == 0 and found is not None, out)
    if found is None:
        raise RuntimeError("no otpauth address printed")
    results.equal("the address names the account", found.group(1), name)
    return found.group(2)


def check_admin(results, tree):
    secret = enrol(results, tree, "gone")
    if shutil.which("oathtool"):
        made = subprocess.run(["oathtool", "--totp", "-b", secret], stdout=subprocess.PIPE, timeout=s.WAIT)
        results.equal("oathtool makes the code made here", made.stdout.decode().strip(), s.totp(secret))
    code, out, _ = s.admin(tree, "account", "show", "gone")
    results.check("account show says the factor is required", code == 0 and "totp: required" in out, out)
    results.check("and never shows its key", secret not in out, out)
    with open(tree.account_path, "rb") as f:
        results.check("account.xml holds the key", secret.encode() in f.read())
    code, _, err = s.admin(tree, "account", "change", "gone", "--totp-remove")
    results.equal("--totp-remove (%s)" % err.strip(), code, 0)
    _, out, _ = s.admin(tree, "account", "show", "gone")
    results.check("account show: none now", "totp: none" in out, out)
    with open(tree.account_path, "rb") as f:
        results.check("and the key is gone from account.xml", secret.encode() not in f.read())
    code, _, err = s.admin(tree, "account", "add", "other", "--dir", "/other", "--totp-enroll",
                           password="other-pw\nother-pw\n")
    results.check("--totp-enroll belongs to account change (%s)" % err.strip(), code != 0, err)


def ftp_login(tree, user, password):
    """The reply to PASS: its code and text."""
    ftp = ftplib.FTP()
    ftp.connect(h.HOST, tree.port, timeout=h.IO_TIMEOUT)
    try:
        try:
            return ftp.login(user, password)
        except ftplib.error_perm as error:
            return str(error)
    finally:
        try:
            ftp.quit()
        except (ftplib.Error, OSError):
            ftp.close()


def check_ftp(results, tree, secret):
    refused_before = s.log_count(tree, LOGIN_REFUSED)
    no_code = ftp_login(tree, "tina", PASSWORD)
    wrong_code = ftp_login(tree, "tina", PASSWORD + ":" + wrong(s.totp(secret)))
    wrong_password = ftp_login(tree, "tina", "factor:wrong:" + s.totp(secret))
    results.check("no code is refused with 530", no_code.startswith("530"), no_code)
    results.equal("a wrong code has the same reply", wrong_code, no_code)
    results.equal("a wrong password with the right code too", wrong_password, no_code)
    # Each counted as a wrong password is: a failed login's record.
    s.wait_log(tree, LOGIN_REFUSED, refused_before + 3)
    # Two logins one after the other: the code of now, then the next
    # step's (taken a step early, as a clock 30 seconds ahead makes it);
    # either is taken once.
    for which, code in (("the code of now", s.totp(secret)),
                        ("the next step's code", s.totp(secret, time.time() + 30))):
        results.check("the password and %s log in" % which,
                      ftp_login(tree, "tina", PASSWORD + ":" + code).startswith("230"))
        results.equal("%s once more is refused alike" % which, ftp_login(tree, "tina", PASSWORD + ":" + code), no_code)
    results.check("an account without the factor takes its password whole",
                  ftp_login(tree, "plain", PLAIN_PASSWORD).startswith("230"))


def check_running_enrolment(results, tree):
    """An enrolment while the service runs goes through its admin API and
    counts at the next login."""
    results.check("gone logs in by its password alone", ftp_login(tree, "gone", PASSWORD).startswith("230"))
    secret = enrol(results, tree, "gone")
    results.check("then its password alone is refused", ftp_login(tree, "gone", PASSWORD).startswith("530"))
    results.check("and its code of the new key logs in",
                  ftp_login(tree, "gone", PASSWORD + ":" + s.totp(secret)).startswith("230"))


def sftp_transport(port):
    transport = paramiko.Transport((h.HOST, port))
    transport.start_client(timeout=s.WAIT)
    return transport


def answer_with(code):
    asked = []

    def handler(title, instructions, prompts):
        asked.extend(prompts)
        return [code for _ in prompts]
    return handler, asked


def check_sftp(results, tree, port, secret, key):
    transport = sftp_transport(port)
    try:
        left = transport.auth_password("sam", PASSWORD)
        results.equal("the right password is a partial success offering the code", left, ["keyboard-interactive"])
        results.check("and no login yet", not transport.is_authenticated())
        handler, asked = answer_with(wrong(s.totp(secret)))
        try:
            transport.auth_interactive("sam", handler)
            results.check("a wrong code is refused", False)
        except paramiko.AuthenticationException:
            pass
        results.check("the code was asked for", len(asked) == 1 and "code" in asked[0][0].lower(), asked)
        handler, _ = answer_with(s.totp(secret))
        transport.auth_interactive("sam", handler)
        results.check("the code after the password logs in", transport.is_authenticated())
        sftp = paramiko.SFTPClient.from_transport(transport)
        results.check("and the files are served", isinstance(sftp.listdir("/"), list))
    finally:
        transport.close()

    transport = sftp_transport(port)
    try:
        left = transport.auth_publickey("sam", key)
        results.equal("the key is a partial success offering the code", left, ["keyboard-interactive"])
        # The next step's: the code of now was taken.
        handler, _ = answer_with(s.totp(secret, time.time() + 30))
        transport.auth_interactive("sam", handler)
        results.check("the code after the key logs in", transport.is_authenticated())
    finally:
        transport.close()

    transport = sftp_transport(port)
    try:
        transport.auth_password("plain", PLAIN_PASSWORD)
        results.check("an account without the factor logs in by its password alone", transport.is_authenticated())
    finally:
        transport.close()


def check_openssh(results, tree, port, secret):
    """OpenSSH's sftp, its password and its code answered by SSH_ASKPASS."""
    askpass = os.path.join(tree.base, "askpass")
    code_file = os.path.join(tree.base, "code")
    with open(askpass, "w") as f:
        f.write("#!/bin/sh\ncase \"$1\" in *assword*) printf '%%s\\n' '%s' ;; *) cat '%s' ;; esac\n"
                % (PASSWORD, code_file))
    os.chmod(askpass, 0o700)
    with open(code_file, "w") as f:
        f.write(s.totp(secret) + "\n")
    env = dict(os.environ, SSH_ASKPASS=askpass, SSH_ASKPASS_REQUIRE="force", DISPLAY=":93")
    command = ["sftp", "-P", str(port), "-o", "StrictHostKeyChecking=no",
               "-o", "UserKnownHostsFile=" + os.path.join(tree.base, "known_hosts"), "-o", "LogLevel=ERROR",
               "-o", "PubkeyAuthentication=no", "-o", "BatchMode=no", "-o", "NumberOfPasswordPrompts=1",
               "oscar@127.0.0.1"]
    done = subprocess.run(command, input=b"ls /\nbye\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=s.WAIT, env=env, start_new_session=True)
    results.check("OpenSSH's sftp logs in with the password and the code", done.returncode == 0,
                  done.stderr.decode(errors="replace"))


def check_webdav(results, port, secret):
    code = s.totp(secret)
    for password, wanted, what in ((PASSWORD, 401, "no code"),
                                   (PASSWORD + ":" + wrong(code), 401, "a wrong code"),
                                   (PASSWORD + ":" + code, 207, "the code"),
                                   (PASSWORD + ":" + code, 401, "the code once more")):
        status, _, _ = w.Curl(port, "dora", password).run("PROPFIND", "/", headers=("Depth: 0",))
        results.equal("WebDAV with %s" % what, status, wanted)


def check_web_client(results, port, secret):
    """The web client's login, as its form sends the code: after the
    password's last colon."""
    results.equal("the web client's login without the code",
                  webclient.ClientCurl(port).log_in("wendy", PASSWORD)[0], 401)
    results.equal("the web client's login with the code",
                  webclient.ClientCurl(port).log_in("wendy", PASSWORD + ":" + s.totp(secret))[0], 200)


def main():
    options = s.parse_arguments()
    logging.getLogger("paramiko").setLevel(logging.CRITICAL)
    results = h.Results("sftp_totp")
    names = ("tina", "sam", "oscar", "dora", "wendy", "gone")
    accounts = [h.Account(name, PASSWORD, "/" + name) for name in names] + \
        [h.Account("plain", PLAIN_PASSWORD, "/plain")]
    # TLS for the HTTPS port (a certificate of its own).
    tree = h.Tree(options, accounts, tls={})
    service = None
    try:
        for account in accounts:
            os.makedirs(os.path.join(tree.root, account.name))
        s.install_programs(tree, options)
        tree.write_config()
        results.run("admin", check_admin, results, tree)
        secrets = {name: enrol(results, tree, name) for name in names[:-1]}
        key_path = os.path.join(tree.base, "sam_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key_path], check=True, timeout=s.WAIT)
        code, _, err = s.admin(tree, "account", "change", "sam", "--add-key", key_path + ".pub")
        results.equal("sam's key added (%s)" % err.strip(), code, 0)
        sftp_port = h.free_port()
        code, _, err = s.admin(tree, "settings", "set", "sftp-port", str(sftp_port))
        results.equal("settings set (%s)" % err.strip(), code, 0)
        service, web_port = w.start(options, tree)
        mode = stat.S_IMODE(os.stat(tree.account_path).st_mode)
        results.equal("the keys' file is its owner's alone", mode & 0o077, 0)
        results.run("ftp", check_ftp, results, tree, secrets["tina"])
        results.run("enrolment at the running service", check_running_enrolment, results, tree)
        results.run("sftp", check_sftp, results, tree, sftp_port, secrets["sam"],
                    paramiko.Ed25519Key.from_private_key_file(key_path))
        if shutil.which("sftp"):
            results.run("openssh", check_openssh, results, tree, sftp_port, secrets["oscar"])
        results.run("webdav", check_webdav, results, web_port, secrets["dora"])
        results.run("web client", check_web_client, results, web_port, secrets["wendy"])
    finally:
        s.finish(service, getattr(tree, "notify", None), tree)
    return results.finish()


if __name__ == "__main__":
    raise SystemExit(main())
