"""A PostgreSQL of the test's own: initdb in a temporary folder (as the
unprivileged postgres user when the test runs as root, since PostgreSQL
refuses to run as root), listening only on a UNIX socket in that folder,
stopped and removed at the end. Debian's PostgreSQL 15 programs."""

import glob
import os
import pwd
import shutil
import subprocess
import tempfile

WAIT = 120


def programs_folder():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    return os.path.dirname(found[-1]) if found else None


class Postgres:
    USER = "orva"
    DATABASE = "orva"

    def __init__(self):
        self.bin = programs_folder()
        if self.bin is None:
            raise RuntimeError("no PostgreSQL programs (scripts/deps installs postgresql)")
        self.holder = tempfile.TemporaryDirectory(prefix="orvapg-")
        self.folder = self.holder.name
        self.data = os.path.join(self.folder, "data")
        self.owner = None
        if os.geteuid() == 0:
            self.owner = pwd.getpwnam("postgres")
            os.chown(self.folder, self.owner.pw_uid, self.owner.pw_gid)
        os.chmod(self.folder, 0o755)
        self._run("initdb", "-D", self.data, "-A", "trust", "-U", self.USER, "-E", "UTF8", "--locale=C",
                  "--no-sync")
        self.start()
        self._run("createdb", "-h", self.folder, "-U", self.USER, self.DATABASE)

    def _run(self, program, *arguments):
        command = [os.path.join(self.bin, program)] + list(arguments)
        if self.owner is not None:
            command = ["runuser", "-u", "postgres", "--"] + command
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=WAIT, cwd=self.folder)
        if done.returncode != 0:
            raise RuntimeError("%s: %s" % (program, done.stderr.decode(errors="replace")))
        return done.stdout.decode()

    def conninfo(self, user=None):
        return "host=%s dbname=%s user=%s" % (self.folder, self.DATABASE, user or self.USER)

    def start(self):
        self._run("pg_ctl", "-D", self.data, "-w", "-l", os.path.join(self.folder, "server.log"),
                  "-o", "-k %s -c listen_addresses='' -c fsync=off" % self.folder, "start")

    def stop(self):
        self._run("pg_ctl", "-D", self.data, "-w", "-m", "fast", "stop")

    def query(self, sql):
        """psql's unaligned rows of a constant statement."""
        return self._run("psql", "-h", self.folder, "-U", self.USER, "-d", self.DATABASE, "-At", "-c", sql).strip()

    def close(self):
        try:
            self.stop()
        except Exception:  # noqa: BLE001 - stopped already
            pass
        self.holder.cleanup()
