// Desktop entries as freedesktop.org defines them: values
// escaped, Exec arguments quoted, field codes' "%" doubled.
#include "DesktopEntry.h"

#include <cstdio>

namespace win32::shell {

namespace {

bool isReserved(char c) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    return reserved.find(c) != std::string::npos;
}

}  // namespace

std::string quoteExecArgument(const std::string& argument) {
    std::string plain;
    bool quote = argument.empty();
    for (char c : argument) {
        if (isReserved(c)) quote = true;
        plain += c == '%' ? std::string("%%") : std::string(1, c);
    }
    if (!quote) return plain;
    std::string quoted = "\"";
    for (char c : plain) {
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
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out += c;
        }
    }
    return out;
}

std::string fileUrl(const std::string& path) {
    std::string url = "file://";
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

}  // namespace win32::shell
