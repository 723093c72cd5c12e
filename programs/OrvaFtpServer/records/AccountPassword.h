#pragma once
// The one place where account passwords are made and checked; every program
// that sets or tests a password (the settings window, the install, the
// server's login) goes through it.
//
// An account's stored form (orva3::type::Password, keyed by the
// installation's key file) holds a salted yescrypt hash of the password
// bytes as crypt(3) writes it ("$y$..."), the form /etc/shadow uses, made
// through libxcrypt's crypt_r. Accounts written before it hold the
// lower-case hexadecimal SHA-256 digest of the password instead: they are
// still accepted, and the caller rewrites them with make() at their next
// successful login.
//
// Threads: every function works on its arguments alone.
#include <string>

#include "orva3/type/Password.h"

class AccountPassword {
public:
    enum Check {
        WRONG = 0,     // no match, or a stored form that decodes to nothing
        RIGHT = 1,     // matches the current form
        RIGHT_OLD = 2  // matches the old SHA-256 form: rewrite it
    };

    // A stored form of a new hash of the password (a fresh random salt
    // each time); empty stored form when no hash could be made (no random
    // bytes, no key file), which matches no password.
    static orva3::type::Password make(const std::string& plain);
    // The password text compared with a stored form, in constant time
    // for texts of equal length.
    static Check check(const orva3::type::Password& stored, const std::string& plain);
    // A salted yescrypt hash of the password as crypt(3) writes it
    // ("$y$..."), kept as it is where no key file applies (the web
    // console's administrators); empty when none could be made.
    static std::string yescrypt(const std::string& plain);
    // The password against such a hash, in constant time.
    static bool matchesYescrypt(const std::string& hash, const std::string& plain);
    // The decoded text of a stored form is a hash of the current form.
    static bool isCurrentForm(const std::string& decoded);
    // The password checked against a hash of the cost every account's hash
    // has (libxcrypt's default) that no password matches: what a login
    // that checks no account's hash (a name no account has, one disabled or
    // locked) spends instead, so that its time tells nobody which names
    // are accounts. Always false.
    static bool checkDecoy(const std::string& plain);
    // That hash's method and cost, as a hash begins: "$y$j9T$".
    static std::string decoyCost();
    // The method and cost a hash begins with; empty for a text that is none.
    static std::string costOf(const std::string& hash);
};
