/*
 * Scans window text for control characters and builds the refusal that names the offending field.
 * firstWithControl asks the fields in the order given; the window overload reads the text, decides
 * whether line breaks are allowed and leaves the scan to the text overload. controlRefusal reduces
 * the caption before the field to a bare name. Nothing is remembered between calls.
 */
#include "orva3/windows/Control/FieldText.h"

#include <win32/codepage.h>


namespace orva3::windows {

namespace {

std::string textOf(HWND window) {
    // One byte more than the length, for the terminator GetWindowTextA writes; the resize to its
    // returned count drops it again.
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool isOfClass(HWND window, const char* kind) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    return std::string(name) == kind;
}

// A caption as a name: no mnemonic ("(&U)" whole, or its mark), no colon
// at its end.
std::string nameOf(std::string caption) {
    // The search resumes at the same place after an erase; "(&U)" loses exactly four bytes.
    for (std::size_t open = caption.find("(&"); open != std::string::npos; open = caption.find("(&", open)) {
        if (open + 3 < caption.size() && caption[open + 3] == ')') caption.erase(open, 4);
        else ++open;
    }
    std::string name;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const auto c = static_cast<unsigned char>(caption[i]);
        if (win32::cp932::isLeadByte(c) && i + 1 < caption.size()) {
            name += caption.substr(i++, 2);
        } else if (c != '&' || (i + 1 < caption.size() && caption[i + 1] == '&' && ++i)) {
            // After a doubled mark the index already stands on the second one, so "R&&D" yields
            // "R&D".
            name += caption[i];
        }
    }
    for (const char* colon : {"：", ":"}) {
        const std::string end = colon;
        if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
            name.resize(name.size() - end.size());
    }
    return name;
}

}  // namespace

bool FieldText::holdsControl(const std::string& text, bool lines) {
    // Neither byte ever trails a Shift_JIS lead byte.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up do not compare as negative and count as controls.
        const auto c = static_cast<unsigned char>(text[i]);
        // Only the complete pair is skipped; a lone CR or LF is still found.
        if (lines && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

bool FieldText::holdsControl(HWND field) {
    if (!field) return false;
    const bool lines = isOfClass(field, "EDIT") && (GetWindowLongA(field, GWL_STYLE) & ES_MULTILINE) != 0;
    return holdsControl(textOf(field), lines);
}

HWND FieldText::firstWithControl(std::initializer_list<HWND> fields) {
    for (HWND field : fields)
        if (holdsControl(field)) return field;
    return nullptr;
}

std::string FieldText::controlRefusal(HWND field) {
    // The caption must come directly before the field among its siblings; with another control
    // between them the general name is used.
    HWND before = field ? GetWindow(field, GW_HWNDPREV) : nullptr;
    const std::string name = before && isOfClass(before, "STATIC") ? nameOf(textOf(before)) : std::string();
    return "「" + (name.empty() ? std::string("入力欄") : name) + "」に制御文字 (タブ、DEL など) は使えません。";
}

}  // namespace orva3::windows
