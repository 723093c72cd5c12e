#pragma once
// What the log may show of the line a client sent. A line whose first word
// (after leading blanks and tabs, up to a blank, tab, CR or LF) is PASS, in
// any case, carries a password in the rest of the line, however the client
// wrote it: with a bare LF, a tab, a leading blank, a CR inside. The parser
// then leaves that rest in the command word, in the argument, or in both, and
// the records show the rest as "****".
//
// The session gives every received line to setLine before it writes any
// record, and every value of every record passes show: so no record, now or
// added later, shows the rest of such a line.
#include <cstddef>
#include <string>

class ClientLineMask {
public:
    static const char* const MASK;  // "****"

    // The line now being handled, as the parser split it.
    void setLine(const std::string& command, const std::string& argument);
    // A record's value as the log may show it. While a password line is
    // handled, a value that holds that line (its first word PASS) becomes the
    // word and "****", and its argument (in any case) becomes "****"; any
    // other line's values show as they are.
    std::string show(const std::string& value) const;

    // The text as it may be shown on its own: "PASS ****" (the word as
    // written) when its first word is PASS and anything follows the word,
    // else the text unchanged.
    static std::string maskPasswordLine(const std::string& text);

private:
    // True, with the word's end in wordEnd, when the first word is PASS.
    static bool beginsWithPass(const std::string& text, std::size_t& wordStart, std::size_t& wordEnd);

    bool passwordLine = false;
    std::string argument;
};
