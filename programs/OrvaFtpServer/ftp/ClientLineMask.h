#pragma once
// What the log may show of the line a client sent.
//
// A line whose first four letters are PASS, in any case, carries a password
// in the rest of the line, however the client wrote it: "PASS pw",
// "PASS:pw", "PASS,pw", PASS and a control byte or 0x7F-0x81, a bare LF, a
// tab, a CR inside. Whatever stands before those letters is skipped: blanks,
// tabs, a BOM, Telnet's IAC IP and DM, and terminal escape sequences whole
// ("\x1B[0m" would otherwise leave its final "m" in front of them). The
// parser leaves the rest in the command word, in the argument, or in both,
// and the records show the rest as "****".
//
// From a USER line until the session logs in (a login pending, or one just
// refused), a client may type its password into a line of any other shape
// too: every such line is shown as "****" unless it is a well-formed known
// command (three or four ASCII letters that the session serves, then
// nothing or a blank and an argument without control bytes).
//
// A name that a USER line gave and that no account has (a password typed
// into the name, as like as not) is shown by its first two characters and
// "******", wherever a record shows it: the USER line, the session's user,
// the failed login.
//
// The session gives every received line to setLine before it writes any
// record, and every value of every record passes show: so no record, now or
// added later, shows the rest of such a line.
#include <atomic>
#include <cstddef>
#include <string>

class ClientLineMask {
public:
    static const char* const MASK;       // "****"
    static const char* const NAME_MASK;  // "******", behind a name's first two characters

    // The line now being handled, as the parser split it, in the records'
    // form; known: its command word is one the session serves; sent: the
    // line's bytes as they came (command word, blank, argument).
    void setLine(const std::string& command, const std::string& argument, bool known,
                 const std::string& sent = std::string());
    // Set by a USER line, cleared by a successful login; any thread.
    void setLoginPending(bool pending);
    bool isLoginPending() const { return loginPending; }
    // The name of the USER line now handled, in the records' form (shown)
    // and as the session keeps it (system), when no account has it; empty
    // texts when the name is an account's.
    void setRefusedName(const std::string& shownName, const std::string& systemName);
    // A record's value as the log may show it. A value that is a refused
    // name shows as its first two characters and "******". While a password
    // line is handled, a value that holds that line (its first four letters
    // PASS) becomes everything up to them and "****", and its argument (in
    // any case) becomes "****"; while a line that is no well-formed known
    // command is handled with a login pending, its command word, argument
    // and whole line become "****"; any other line's values show as they
    // are.
    std::string show(const std::string& value) const;
    // True when show gives every value as it is.
    bool showsAll() const { return !wholeLine && !passwordLine && refusedShown.empty(); }

    // The text as it may be shown on its own: up to the first four letters
    // and " ****" when they are PASS and anything follows them, else the
    // text unchanged.
    static std::string maskPasswordLine(const std::string& text);
    // Three or four ASCII letters, then nothing or an argument without
    // control bytes.
    static bool isWellFormed(const std::string& command, const std::string& argument);
    // The first two characters of a Shift_JIS text and "******".
    static std::string maskName(const std::string& name);

private:
    // True, with the end of the four letters in wordEnd, when the first
    // four letters are PASS.
    static bool beginsWithPass(const std::string& text, std::size_t& wordEnd);

    bool passwordLine = false;
    bool wholeLine = false;
    // The line's command word and argument in upper case, while masked.
    std::string command;
    std::string argument;
    std::string refusedShown;
    std::string refusedSystem;
    std::string refusedMasked;
    std::atomic<bool> loginPending{false};
};
