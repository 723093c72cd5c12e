// Desktop entries as freedesktop.org defines them: values
// escaped, Exec arguments quoted, field codes' "%" doubled.
#include "DesktopEntry.h"

#include <cstdio>

namespace win32::shell {

namespace {

// Turns a DesktopEntry into entry text and reads the target back out of such text. On the way out
// each Exec argument goes through quoteExecArgument, and the joined line then through escapeValue;
// a link's path goes through fileUrl and then escapeValue. desktopEntryTarget undoes these layers
// in reverse order, so a change to one side needs its counterpart on the other. The functions
// share no mutable state.
bool isReserved(char c) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    return reserved.find(c) != std::string::npos;
}

}  // namespace

std::string quoteExecArgument(const std::string& argument) {
    std::string plain;
    // An empty argument has to come out as a pair of quotes; unquoted it would vanish between the
    // spaces that join the arguments.
    bool quote = argument.empty();
    for (char c : argument) {
        if (isReserved(c)) quote = true;
        plain += c == '%' ? std::string("%%") : std::string(1, c);
    }
    if (!quote) return plain;
    std::string quoted = "\"";
    for (char c : plain) {
        // Within the quotes these four take a backslash: a $b becomes "a \$b" here, and
        // escapeValue later doubles that backslash, so the file holds "a \\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string escapeValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        // Readers of the format skip blanks after the equals sign, so a leading space needs \s to
        // survive, while later ones stay as they are.
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out += c;
        }
    }
    return out;
}

std::string fileUrl(const std::string& path) {
    std::string url = "file://";
    // Unsigned, so that a byte such as 0xE3 prints as %E3; a negative char would widen to FFFFFFE3
    // and be cut off by the four-byte buffer.
    for (unsigned char c : path) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            url += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            url += hex;
        }
    }
    return url;
}

std::string desktopEntryText(const DesktopEntry& e) {
    std::string text = "[Desktop Entry]\n";
    text += "Version=1.0\n";
    text += e.application ? "Type=Application\n" : "Type=Link\n";
    text += "Name=" + escapeValue(e.name) + "\n";
    if (!e.comment.empty()) text += "Comment=" + escapeValue(e.comment) + "\n";
    if (e.application) {
        // Quoting comes first and escaping last, over the whole line, since a reader undoes the
        // key's escapes before it splits the arguments.
        std::string exec = quoteExecArgument(e.target);
        for (const auto& argument : e.arguments) exec += " " + quoteExecArgument(argument);
        text += "Exec=" + escapeValue(exec) + "\n";
        if (!e.workingDirectory.empty()) text += "Path=" + escapeValue(e.workingDirectory) + "\n";
        text += "Terminal=false\n";
    } else {
        text += "URL=" + escapeValue(fileUrl(e.target)) + "\n";
    }
    if (!e.icon.empty()) text += "Icon=" + escapeValue(e.icon) + "\n";
    return text;
}

namespace {

// A value with the key-file format's escapes undone.
std::string unescapeValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        // Two backslashes become one here; an unknown escape loses its backslash and keeps its
        // letter.
        default: out += value[i];
        }
    }
    return out;
}

// The first argument of an Exec value (its escapes undone already).
std::string firstExecArgument(const std::string& exec) {
    std::string argument;
    size_t i = 0;
    if (!exec.empty() && exec[0] == '"') {
        // Ends at the first quote without a backslash before it; an escaped one is stepped onto
        // and copied as text.
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            argument += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' '; ++i) argument += exec[i];
    }
    std::string plain;
    for (size_t j = 0; j < argument.size(); ++j) {
        plain += argument[j];
        // Skips the second sign of a pair, so 100%% gives 100%, while a lone % stays.
        if (argument[j] == '%' && j + 1 < argument.size() && argument[j + 1] == '%') ++j;
    }
    return plain;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool desktopEntryTarget(const std::string& text, std::string& target) {
    std::string exec, url;
    bool inEntry = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] == '[') {
            // Keys count only below the exact [Desktop Entry] header; the next group header
            // switches them off again.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        // The first non-empty value wins, so a repeated key changes nothing.
        if (line.compare(0, 5, "Exec=") == 0 && exec.empty()) exec = unescapeValue(line.substr(5));
        if (line.compare(0, 4, "URL=") == 0 && url.empty()) url = unescapeValue(line.substr(4));
    }
    // Exec takes precedence: once it has a value, URL is not looked at, even if Exec yields no
    // target.
    if (!exec.empty()) {
        target = firstExecArgument(exec);
        return !target.empty();
    }
    const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    target.clear();
    for (size_t i = scheme.size(); i < url.size(); ++i) {
        // Both digits must lie within the string, else -1 leaves the % as plain text. %E3 gives 14
        // * 16 + 3 = 227.
        int high = i + 2 < url.size() ? hexValue(url[i + 1]) : -1, low = i + 2 < url.size() ? hexValue(url[i + 2]) : -1;
        if (url[i] == '%' && high >= 0 && low >= 0) {
            target += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            target += url[i];
        }
    }
    return !target.empty();
}

}  // namespace win32::shell
