#pragma once
// What the log may show of the line a client sent.
//
// A line whose first four letters (after whatever is no ASCII letter: blanks,
// tabs, a BOM, Telnet's IAC IP) are PASS, in any case, carries a password in
// the rest of the line, however the client wrote it: "PASS pw", "PASS:pw",
// "PASS,pw", PASS and a control byte or 0x7F-0x81, a bare LF, a tab, a CR
// inside. The parser leaves that rest in the command word, in the argument,
// or in both, and the records show the rest as "****".
//
// Between the 331 that asks for a password and the login's outcome, a client
// may type its password into a line of any other shape too: every such line
// is shown as "****" unless it is a well-formed command (three or four ASCII
// letters, then nothing or a blank and an argument without control bytes).
//
// The session gives every received line to setLine before it writes any
// record, and every value of every record passes show: so no record, now or
// added later, shows the rest of such a line.
#include <atomic>
#include <cstddef>
#include <string>

class ClientLineMask {
public:
    static const char* const MASK;  // "****"

    // The line now being handled, as the parser split it.
    void setLine(const std::string& command, const std::string& argument);
    // Set when a 331 is sent, cleared by the login's outcome; any thread.
    void setAwaitingPassword(bool awaiting);
    // A record's value as the log may show it. While a password line is
    // handled, a value that holds that line (its first four letters PASS)
    // becomes everything up to them and "****", and its argument (in any
    // case) becomes "****"; while a line that is no well-formed command is
    // handled after a 331, its command word, argument and whole line become
    // "****"; any other line's values show as they are.
    std::string show(const std::string& value) const;
    // True when show gives every value as it is (the line now handled is
    // neither a password line nor a line masked whole).
    bool showsAll() const { return !wholeLine && !passwordLine; }

    // The text as it may be shown on its own: up to the first four letters
    // and " ****" when they are PASS and anything follows them, else the
    // text unchanged.
    static std::string maskPasswordLine(const std::string& text);
    // Three or four ASCII letters, then nothing or an argument without
    // control bytes.
    static bool isWellFormed(const std::string& command, const std::string& argument);

private:
    // True, with the end of the four letters in wordEnd, when the first
    // four letters are PASS.
    static bool beginsWithPass(const std::string& text, std::size_t& wordEnd);

    bool passwordLine = false;
    bool wholeLine = false;
    std::string command;
    std::string argument;
    std::atomic<bool> awaitingPassword{false};
};
