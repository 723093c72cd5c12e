"""The setup and removal wizards load no SSH library: libssh (libssh.so.N),
which only the server's SFTP engine needs, is none of the libraries ldd
shows for either program. (libssh2, which libcurl may bring, is another
library.)

    layout_libraries.py PROGRAM...

Prints each program that loads it, with ldd's line, and ends with 1; ends
with 0 when none does."""

import re
import subprocess
import sys

LIBSSH = re.compile(r"^\s*(libssh\.so\.\d+)\b")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    faults = []
    for program in sys.argv[1:]:
        shown = subprocess.run(["ldd", program], capture_output=True, text=True, check=False)
        if shown.returncode != 0:
            faults.append("ldd cannot read %s: %s" % (program, shown.stderr.strip()))
            continue
        faults += ["%s loads libssh: %s" % (program, line.strip())
                   for line in shown.stdout.splitlines() if LIBSSH.match(line)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
