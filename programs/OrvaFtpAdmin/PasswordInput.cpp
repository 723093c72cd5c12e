/*
 * Gets a new password either from one line of standard input or from two matching entries on the
 * controlling terminal. Both ways end in the same test for an empty password, and a refusal leaves
 * by exception.
 */
#include "PasswordInput.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "AdminText.h"

namespace {

// One line from the terminal with its echo off; the echo comes back even
// when the read fails.
std::string askHidden(int terminal, const char* prompt)
{
    if (write(terminal, prompt, std::char_traits<char>::length(prompt)) < 0) refuseFailure("cannot ask for a password");
    termios saved {};
    if (tcgetattr(terminal, &saved) != 0) refuseFailure("cannot ask for a password: no terminal");
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still shows the newline while ECHO is off, so the next prompt starts on a line of its
    // own.
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH drops what was typed before the echo went off, so keys pressed early do not become
    // part of the password.
    tcsetattr(terminal, TCSAFLUSH, &quiet);
    std::string line;
    char c = 0;
    bool ended = false;
    while (read(terminal, &c, 1) == 1) {
        if (c == '\n') {
            ended = true;
            break;
        }
        line += c;
    }
    // The saved settings go back before the refusal below, which throws and would otherwise leave
    // the terminal silent.
    tcsetattr(terminal, TCSAFLUSH, &saved);
    if (!ended) refuseInput("no password given");
    return line;
}

}  // namespace

std::string readNewPassword(bool fromStandardInput)
{
    std::string password;
    if (fromStandardInput) {
        if (!std::getline(std::cin, password)) refuseInput("no password on standard input");
        // getline removes only the \n, so a line ended by \r\n would keep the \r as a last
        // character of the password.
        if (!password.empty() && password.back() == '\r') password.pop_back();
    } else {
        // /dev/tty is the controlling terminal even when standard input is redirected. O_NOCTTY
        // keeps the open from acquiring one.
        const int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (terminal < 0) refuseInput("no terminal to ask for the password on; use --password-stdin");
        try {
            password = askHidden(terminal, "New password: ");
            const std::string again = askHidden(terminal, "Again: ");
            if (again != password) refuseInput("the two passwords differ; nothing changed");
        } catch (...) {
            // The refusals inside the try throw past the close below, so the descriptor is closed
            // here and the same exception goes on to main.
            close(terminal);
            throw;
        }
        close(terminal);
    }
    if (password.empty()) refuseInput("the password is empty; nothing changed");
    return password;
}
