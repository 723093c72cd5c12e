"""Session ids over the service's life: many short FTP sessions in a row,
with SFTP ones among them, each logs in and out. A hook on logins records
ORVA_SESSION and the event's JSON; every session's id is its own (none
repeats, in the hook's environment or in its JSON), though the system hands
the same thread ids out again. Two sessions open at once are listed under
their ids, and session kill ID ends that one and leaves the other
working."""

import json
import os
import subprocess

import serviceharness as s
from serviceharness import h

PASSWORD = "Secret-1"
FTP_SESSIONS = 120
SFTP_EVERY = 20  # one SFTP session after this many FTP ones

# One line a run, in one write: ORVA_SESSION, then the event's JSON.
RECORDER = '#!/bin/sh\nline=$(cat)\necho "$ORVA_SESSION $line" >> "$(dirname "$0")/got"\n'
# Every session's hook runs one after another, each a process of its own
# below the hooks' keeper: a loaded machine (or a sanitizer's build) takes a
# while over them all. The wait goes on while hooks still arrive, and ends
# when none has come for this long.
NONE_CAME_WITHIN = 60


def got(folder):
    path = os.path.join(folder, "got")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [{"session": line.split(" ", 1)[0], "json": json.loads(line.split(" ", 1)[1])}
                for line in f if line.strip()]


def sftp_session(tree, port):
    """One SFTP session of OpenSSH's sftp by password: logs in, lists, ends."""
    batch = os.path.join(tree.base, "batch")
    with open(batch, "w") as f:
        f.write("ls\n")
    # sftp's -b asks for batch mode unless an option before it says otherwise.
    done = subprocess.run(["sshpass", "-p", PASSWORD, "sftp", "-P", str(port),
                           "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                           "-o", "PubkeyAuthentication=no", "-o", "BatchMode=no", "-o", "LogLevel=ERROR",
                           "-b", batch, "ann@127.0.0.1"],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=s.WAIT, start_new_session=True)
    return done.returncode, done.stderr.decode(errors="replace")


def check_ids(results, tree, hooks, sftp_port):
    sftp_made = 0
    for number in range(FTP_SESSIONS):
        ftp = h.login(tree.port, "ann", PASSWORD)
        ftp.quit()
        if sftp_port and (number + 1) % SFTP_EVERY == 0:
            code, err = sftp_session(tree, sftp_port)
            results.equal("SFTP session %d (%s)" % (sftp_made + 1, err.strip()), code, 0)
            sftp_made += 1
    wanted = FTP_SESSIONS + sftp_made
    came = -1
    while came < len(got(hooks)) < wanted:
        came = len(got(hooks))
        h.wait_until(lambda: len(got(hooks)) > came, NONE_CAME_WITHIN)
    entries = got(hooks)
    results.equal("every login reached the hook", len(entries), wanted)
    from_env = [e["session"] for e in entries]
    from_json = [str(e["json"]["session"]) for e in entries]
    results.equal("the environment's id is the JSON's", from_env, from_json)
    results.equal("no session's id repeats", len(set(from_env)), len(from_env))
    results.check("ids are numbers", all(i.isdigit() for i in from_env), from_env[:5])
    results.equal("both protocols counted", sorted({e["json"]["protocol"] for e in entries}),
                  ["ftp", "sftp"] if sftp_made else ["ftp"])


def session_ids(tree):
    code, out, err = s.admin(tree, "session", "list", "--json")
    if code != 0:
        raise RuntimeError("session list failed: " + err)
    return [entry["id"] for entry in json.loads(out)["sessions"] if entry["account"] == "ann"]


def check_kill(results, tree):
    first = h.login(tree.port, "ann", PASSWORD)
    h.wait_until(lambda: len(session_ids(tree)) == 1, s.WAIT)
    before = set(session_ids(tree))
    second = h.login(tree.port, "ann", PASSWORD)
    h.wait_until(lambda: len(session_ids(tree)) == 2, s.WAIT)
    (newer,) = set(session_ids(tree)) - before
    code, out, err = s.admin(tree, "session", "kill", str(newer))
    results.check("session kill ID ends it (%s)" % err, code == 0 and "ended session %d" % newer in out, out)
    try:
        reply = second.getresp()
    except Exception as error:  # the 421, or the connection's end
        reply = str(error)
    results.check("its client reads 421", reply.startswith("421"), reply)
    results.equal("the other session goes on", first.pwd(), "/")
    results.equal("and is the one still listed", set(session_ids(tree)), before)
    first.quit()
    second.close()


def main():
    options = s.parse_arguments()
    results = h.Results("service_session_ids")
    tree = h.Tree(options, [h.Account("ann", PASSWORD, "/ann")])
    service = None
    notify = None
    try:
        os.makedirs(os.path.join(tree.root, "ann"))
        s.install_programs(tree, options)
        tree.write_config()
        hooks = os.path.join(tree.base, "hooks")
        os.makedirs(hooks)
        recorder = os.path.join(hooks, "record.sh")
        with open(recorder, "w") as f:
            f.write(RECORDER)
        os.chmod(recorder, 0o755)
        code, out, err = s.admin(tree, "hooks", "add", "--events", "login",
                                 "--command", recorder)
        results.equal("the login hook added (%s)" % err, code, 0)
        sftp_port = None
        if subprocess.run(["which", "sshpass", "sftp"], stdout=subprocess.DEVNULL).returncode == 0:
            sftp_port = h.free_port()
            code, _, err = s.admin(tree, "settings", "set", "sftp-port", str(sftp_port))
            results.equal("sftp-port set (%s)" % err, code, 0)
        else:
            print("sshpass or OpenSSH's sftp is missing: FTP sessions alone")
        notify = s.NotifySocket(tree.base)
        service = s.Service(tree, notify)
        notify.wait_for("READY=1")
        results.run("ids", check_ids, results, tree, hooks, sftp_port)
        results.run("kill", check_kill, results, tree)
        results.equal("the service stops cleanly", service.stop(), 0)
    finally:
        s.finish(service, notify, tree)
    return results.finish()


if __name__ == "__main__":
    h.main_guard(main)
