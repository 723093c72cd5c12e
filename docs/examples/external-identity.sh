#!/bin/sh
# An external identity source for orva-ftpd as a shell program
# (external-identity-program), with jq and sha256sum: the question comes as
# one line of JSON on standard input, the answer goes to standard output.
# The people who may log in are in external-identity-users beside this
# script, a line each: NAME SHA256-OF-PASSWORD HOME, e.g.
#
#     sam 5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8 /ext/sam
#
# With external-identity-amend on, the server asks about its own accounts
# and the directory's users too (the question's "account" is set, its
# password proven by the server and not sent). external-identity-amend
# beside this script changes them, a line each: NAME QUOTA-BYTES (the
# quota for that login), or NAME deny (the login refused); any other name
# is left as it is.
#
#     alice 1048576
#     mallory deny
#
# Every value from the question is taken by jq and compared as a string:
# nothing of it is ever run, expanded or written into a command line.
set -eu
users="$(dirname "$0")/external-identity-users"
amendments="$(dirname "$0")/external-identity-amend"
question=$(head -n 1)
user=$(printf '%s\n' "$question" | jq -r '.user')
account=$(printf '%s\n' "$question" | jq -r '.account // ""')
if [ -n "$account" ]; then
    if [ -f "$amendments" ]; then
        while read -r name quota; do
            [ "$name" = "$user" ] || continue
            if [ "$quota" = deny ]; then
                jq -n -c '{result: "deny"}'
            else
                jq -n -c --argjson bytes "$quota" '{result: "allow", quota: {bytes: $bytes}}'
            fi
            exit 0
        done < "$amendments"
    fi
    jq -n -c '{result: "unknown"}'
    exit 0
fi
type=$(printf '%s\n' "$question" | jq -r '.secret.type')
if [ "$type" != password ]; then
    jq -n -c '{result: "unknown"}'
    exit 0
fi
given=$(printf '%s\n' "$question" | jq -j '.secret.password' | sha256sum | cut -d ' ' -f 1)
while read -r name hash home; do
    [ "$name" = "$user" ] || continue
    if [ "$hash" = "$given" ]; then
        jq -n -c --arg home "$home" '{result: "allow", home: $home, protocols: ["ftp", "sftp", "web"]}'
    else
        jq -n -c '{result: "deny"}'
    fi
    exit 0
done < "$users"
jq -n -c '{result: "unknown"}'
