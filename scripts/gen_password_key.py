#!/usr/bin/env python3
"""Writes the password key file that every program of the system reads.

Run once; the file is committed and shipped in the distribution. New values
make every stored password (accounts, log-level file) unreadable, so the
script refuses to replace an existing file unless --force is given.

Format: '#' comment lines, then "origin " and the 18-character origin text
as hex digits, then the 201 keys of 32 printable ASCII characters, key 0
first, one per line as hex digits.
"""
import argparse
import os
import secrets
import sys

KEY_COUNT = 201
KEY_LENGTH = 32
ORIGIN_LENGTH = 18
# Printable ASCII without the blank.
ALPHABET = "".join(chr(c) for c in range(0x21, 0x7F))

DEFAULT_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                            "dist", "appData", "cnf", "OrvaPasswordKey.txt")


def random_text(length):
    return "".join(secrets.choice(ALPHABET) for _ in range(length))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default=DEFAULT_PATH)
    parser.add_argument("--force", action="store_true",
                        help="replace an existing key file")
    args = parser.parse_args()

    path = os.path.normpath(args.output)
    if os.path.exists(path) and not args.force:
        print(f"{path} exists; keeping it (use --force to replace)", file=sys.stderr)
        return 1

    lines = [
        "# Password key file: origin text and the 201 AES-256 keys of the",
        "# password store, as hex digits. Every program reads this same file;",
        "# other values make the stored passwords unreadable. Do not edit.",
        "origin " + random_text(ORIGIN_LENGTH).encode("ascii").hex(),
    ]
    lines += [random_text(KEY_LENGTH).encode("ascii").hex() for _ in range(KEY_COUNT)]

    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")
    print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
