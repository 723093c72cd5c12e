"""Lays an installed tree out for the in-process whole-program tests (the
C++ tests under tests/program), through the server harness, so both kinds of
test use one layout of the dist/ trees.

    layout_tree.py --server CoreDev --dist DIST --base EMPTY_FOLDER --spec SPEC_JSON

SPEC_JSON names a JSON file:
    {"accounts": [[name, password, status, userDir, loginDir], ...],
     "rules": [{"name": ..., "request_type": ..., ...}, ...],   # Rule() arguments
     "user_number": 10, "is_failure": true,
     "config": {"initStart": "FALSE", ...}}                     # config.xml values
Prints the tree as "key=value" lines: program, bin, data, root, port,
config, account, failure, log (Linux paths)."""

import argparse
import json
import os
import sys

import programharness as program
from programharness import harness


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--base", required=True)
    parser.add_argument("--spec", required=True)
    options = parser.parse_args()
    options.server = os.path.abspath(options.server)
    with open(options.spec, encoding="utf-8") as f:
        spec = json.load(f)

    accounts = [harness.Account(name, password, user_dir, login_dir, status)
                for name, password, status, user_dir, login_dir in spec.get("accounts", [])]
    rules = [harness.Rule(**rule) for rule in spec.get("rules", [])]
    tree = harness.Tree(options, accounts, rules=rules, user_number=spec.get("user_number", 10),
                        is_failure=spec.get("is_failure", True), base=options.base)
    values = program.override_config(tree, tree.write_config(), spec.get("config", {}))

    print("program=%s" % tree.program)
    print("bin=%s" % os.path.join(tree.program, "bin"))
    print("data=%s" % tree.data)
    print("root=%s" % tree.root)
    print("port=%s" % values["port"])
    print("config=%s" % tree.config_path)
    print("account=%s" % tree.account_path)
    print("failure=%s" % tree.failure_path)
    print("log=%s" % tree.log_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
