#pragma once
// One setting as every part of the system knows it: its element in its
// file, its type, default and bounds, the check that refuses a value (with
// the message that names the field on the page and on the command line),
// its key for orva-ftpd-admin, its control on its page, when a change takes
// effect and a line that says what it is. A file's settings are a table of
// these rows (SettingsFile.h); the readers and writers, the pages, the admin
// command and the reload work from the rows, never from a list of their own.
//
// Rows are constant data, written with designated initialisers: a field
// left out takes the default given here.
#include <string>
#include <vector>

// A setting's value: number for SWITCH (0 or 1) and NUMBER, text for the
// others (a LIST as its items joined by ", ").
struct SettingValue {
    long long number = 0;
    std::string text = {};

    bool operator==(const SettingValue& other) const = default;
};

enum class SettingType {
    SWITCH,  // on or off; TRUE or FALSE in the file
    NUMBER,  // a whole number within [minimum, maximum]
    TEXT,    // a text, held to .check when it has one
    PATH,    // a path in the records' form ("C:\..."); the command line takes a Linux path
    FOLDER,  // a folder below the FTP root ("/pub", "${user}"): no drive, no step up
    CHOICE,  // one of .choices
    LIST,    // items separated by commas (addresses, prefixes...), each held to .check
};

// When a changed value is taken by a running server.
enum class SettingEffect {
    AT_ONCE,        // for the next command, or by the window at once
    NEXT_SESSION,   // by the sessions that begin afterwards
    NEXT_TRANSFER,  // by the transfers that begin afterwards
    NEXT_START,     // when the server starts next
};

// Whether a setting is the site's (the same on every server of a site that
// shares its records) or this machine's own (ports, paths, the log).
enum class SettingGroup { SITE, MACHINE };

// A check of a text value (or of one item of a LIST); true when it may be used.
using SettingTextCheck = bool (*)(const std::string& text);

struct SettingRow {
    const char* element = "";      // the element in the file
    SettingType type = SettingType::TEXT;
    long long defaultNumber = 0;   // SWITCH (1: on) and NUMBER
    const char* defaultText = "";  // the other types
    long long minimum = 0;         // NUMBER
    long long maximum = 0;
    const char* unit = "";         // NUMBER: what it counts ("seconds", "KiB/s", "bytes")
    bool suffixes = false;         // NUMBER: the command line also takes K, M and G (times 1024)
    const char* choices = "";      // CHOICE: the values, separated by "|"
    SettingTextCheck check = nullptr;
    const char* checkText = "";    // what .check asks for, as describe shows it
    // A text of lines (LF or CR LF between them); any other control
    // character is refused in every text, as in no text a person types.
    bool lines = false;
    // The row's checks hold only while this SWITCH row of the same file is
    // on (-1: always): a certificate matters only while TLS is offered.
    int onlyWhen = -1;

    const char* adminKey = nullptr;      // orva-ftpd-admin's key; null: not on the command line
    const char* adminName = "";          // what the command line's refusals call it
    const char* adminRefusal = nullptr;  // the command line's refusal when .check fails; "%s": the value
    int pageControl = 0;                 // the identifier of its control on its page; 0: none
    int pageScale = 1;                   // the page shows the value divided by this (bytes as KB)
    const char* pageRefusal = "";        // the page's refusal, naming the field

    SettingEffect effect = SettingEffect::NEXT_START;
    SettingGroup group = SettingGroup::MACHINE;
    const char* description = "";
    const char* defaultNote = nullptr;  // describe's default where the value alone says too little
};

namespace SettingRows {

SettingValue defaultValue(const SettingRow& row);
// What an element left out reads as in a file that keeps the original's
// reading (config.xml): 0, FALSE or empty.
SettingValue clearedValue(const SettingRow& row);

// The file's text of a value, and back. Numbers, switches and texts follow
// the records' conventions (decimal digits; TRUE or FALSE, any case; the
// text as it stands): a text that is no number reads as 0.
SettingValue fromFile(const SettingRow& row, const std::string& text);
std::string toFile(const SettingRow& row, const SettingValue& value);

// Whether the value is within the row's bounds, one of its choices and
// passes its check (every item of a LIST); a text holding a control
// character (a line break but in a row of lines) never is.
bool accepts(const SettingRow& row, const SettingValue& value);

// A LIST's items, blanks around each removed, empty ones left out.
std::string joinList(const std::string& items);
std::vector<std::string> splitList(const std::string& items);

// The bounds as describe shows them: "1-65535 seconds", "on|off",
// "P-256|RSA-3072", the check's text.
std::string range(const SettingRow& row);
// The default as describe shows it.
std::string shownDefault(const SettingRow& row);
const char* effectText(SettingEffect effect);
// The type's name as the API and the references give it ("switch", "number" ...).
const char* typeName(SettingType type);

// The row's message with "%s" replaced by the value (outside text is never
// a format).
std::string fill(const char* message, const std::string& value);
// The command line's refusal of a value the row does not take: its own
// text, or what it is, its range and the value.
std::string adminRefusal(const SettingRow& row, const std::string& value);

}  // namespace SettingRows
